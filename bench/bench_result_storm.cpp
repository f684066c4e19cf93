// A storm of scan results, and a long history on the Results page.
//
// The program as it runs (started in a home that is not a first start, with
// its main window, the scan page and the Results page built from their forms,
// the real job queue and the real hand-over): four worker threads raise the
// scanner front end's result signal with N results (100,000 unless told
// otherwise; report lines as the daemon writes them, every tenth an archive
// with a threat inside) as fast as they can, one at a time as the front end
// does under its result mutex. Measured:
//   - each post's time on its worker (median, 99th percentile, maximum);
//   - the lateness of a 10 ms heartbeat time-out on the GTK thread during the
//     storm (median, 99th percentile, maximum);
//   - the time from the first post until both pages' lists hold every
//     result, and until the main loop has nothing left to do;
//   - the job queue's largest length, and the process's peak memory.
// Then the Results page is saved (".results" with N records) and built anew
// on a fresh copy of its form, from construction until its list is drawn;
// against two baselines of the same run: reading the file alone, and filling
// a plain tree store of the same columns with the same rows, made as the
// page makes them from its file (each row whole, put in front of the others
// from the last record to the first), in a plain window until it is drawn.
//
// Each run is a child process of its own (the application object exists
// once per process); the figures are medians over the runs.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench_result_storm [--results N] [--runs R]
//       [--no-storm] [--rescan] [--sorted]
//
// --no-storm leaves the storm out and writes ".results" with the N records
// directly, for the Results page's figures alone.
// --rescan makes each thread's second half of results a rescan of its first
// half's files: every path comes twice, and its row is replaced.
// --sorted sorts both lists by their File column, as a click on its header
// does, before the storm.
//
// Measure an optimised build with a staging root (the program's data and the
// stand-in daemon are taken from it):
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVEX_TESTS=OFF
//         -DKAVEX_STAGING_ROOT=$PWD/build-rel/stage
//   cmake --build build-rel --target stage bench_result_storm
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/version.hpp>

#include <gtk/gtk.h>

#include "base/capped_text_iarchive.h"
#include "base/component.h"
#include "base/glade_xml.h"
#include "base/read_capped.h"
#include "base/store_soon.h"
#include "base/values.h"
#include "base/xml_form.h"
#include "bench_child.h"
#include "bench_home.h"
#include "bench_loop.h"
#include "proc_field.h"
#include "base/pel_io.h"
#include "core/pel_main.h"
#include "monitor/warlin_api.h"
#include "scanner/pel_scanner.h"
#include "threats/file_result.h"
#include "threats/result_list_archive.h"
#include "threats/results.h"

namespace {

using bench::clock_type;
using bench::run_until;
using bench::run_until_idle;
using bench::seconds_since;

// The processor time the calling thread has used: on a machine busy with
// other work it tells what the GTK thread itself spent, which the wall clock
// mixes with the time it waited for a processor.
double thread_cpu_s() {
    struct timespec t = {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

using bench::drawn_t;
using bench::figures_t;

template <class T>
T percentile(std::vector<T> v, double p) {
    if (v.empty())
        return T();
    std::sort(v.begin(), v.end());
    const size_t at = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    return v[at];
}

long status_kb(const char* key) { return bench::proc_field("/proc/self/status", key); }

// What a scanning thread reports for its i-th threat: the daemon's lines.
std::vector<std::string> report_lines(int thread, long i, std::string& path) {
    path = "/home/user/Documents/project-" + std::to_string(thread) + "-" + std::to_string(i % 97) + "/file-" +
           std::to_string(i) + (i % 10 == 0 ? ".zip" : ".exe");
    if (i % 10 == 0)
        return {path + " - archive ZIP", ">" + path + "/setup.exe infected with Trojan.Win32.Agent.abcd",
                ">" + path + "/readme.txt - Ok"};
    if (i % 10 == 5)
        return {path + " probably infected with Heur.Suspicious.Packed"};
    return {path + " infected with EICAR-Test-File"};
}

// Top-level rows added to a list, counted as the model announces them.
struct row_count_t {
    static void inserted(GtkTreeModel*, GtkTreePath* path, GtkTreeIter*, gpointer data) {
        if (gtk_tree_path_get_depth(path) == 1)
            ++static_cast<row_count_t*>(data)->rows;
    }
    void watch(GtkWidget* view) {
        g_signal_connect(gtk_tree_view_get_model(GTK_TREE_VIEW(view)), "row-inserted", G_CALLBACK(inserted), this);
    }
    long rows = 0;
};

struct heartbeat_t {
    static gboolean beat(gpointer data) {
        heartbeat_t* self = static_cast<heartbeat_t*>(data);
        const clock_type::time_point now = clock_type::now();
        const double late_ms = std::chrono::duration<double, std::milli>(now - self->last).count() - 10.0;
        self->lateness_ms.push_back(std::max(0.0, late_ms));
        self->last = now;
        self->queue_peak = std::max(self->queue_peak, pel::pel_io->queued());
        return TRUE;
    }
    clock_type::time_point last = clock_type::now();
    std::vector<double> lateness_ms;
    size_t queue_peak = 0;
};

// How the storm blows.
struct storm_options_t {
    bool rescan = false;
    bool sorted = false;
};

void storm(figures_t& out, long results, int threads, const storm_options_t& options) {
    pel::pel_main_t* app = pel::pel_main();
    row_count_t scan_page, results_page;
    GtkWidget* const views[] = {app->component("Scanner Panel")->get_widget("results_treeview"),
                                app->component("Results")->get_widget("results_treeview")};
    scan_page.watch(views[0]);
    results_page.watch(views[1]);
    if (options.sorted)
        for (GtkWidget* view : views)
            gtk_tree_view_column_clicked(gtk_tree_view_get_column(GTK_TREE_VIEW(view), 0));
    run_until_idle();
    const long rss_before = status_kb("VmRSS:");

    heartbeat_t heartbeat;
    std::mutex result_mutex; // the front end emits under its own
    std::vector<std::vector<double>> post_us(static_cast<size_t>(threads));
    std::atomic<size_t> worker_queue_peak{0};
    std::vector<std::thread> workers;
    const clock_type::time_point start = clock_type::now();
    const double cpu_start = thread_cpu_s();
    heartbeat.last = start;
    const guint beat = g_timeout_add(10, &heartbeat_t::beat, &heartbeat);
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            std::vector<double>& times = post_us[static_cast<size_t>(t)];
            const long mine = results / threads + (t < results % threads ? 1 : 0);
            const long files = options.rescan ? (mine + 1) / 2 : mine;
            times.reserve(static_cast<size_t>(mine));
            std::string path;
            for (long i = 0; i < mine; ++i) {
                const std::vector<std::string> lines = report_lines(t, i % files, path);
                std::lock_guard<std::mutex> lock(result_mutex);
                const clock_type::time_point before = clock_type::now();
                pel::pel_scanner->result_report(path, lines, false, pel::scanned_file_t());
                times.push_back(std::chrono::duration<double, std::micro>(clock_type::now() - before).count());
                if (i % 64 == 0) {
                    const size_t q = pel::pel_io->queued();
                    size_t seen = worker_queue_peak;
                    while (q > seen && !worker_queue_peak.compare_exchange_weak(seen, q)) {
                    }
                }
            }
        });
    const bool complete = run_until([&] { return scan_page.rows >= results && results_page.rows >= results; });
    const double listed_s = seconds_since(start);
    const double listed_cpu_s = thread_cpu_s() - cpu_start;
    g_source_remove(beat);
    run_until_idle();
    const double settled_s = seconds_since(start);
    {
        // The files are written on a thread of their own, whose end of a
        // write wakes no main loop: a short tick looks again.
        const guint tick = g_timeout_add(
            5, [](gpointer) -> gboolean { return TRUE; }, nullptr);
        run_until([] { return pel::store_soon_t::all_stored(); });
        g_source_remove(tick);
    }
    const double stored_s = seconds_since(start);
    for (std::thread& w : workers)
        w.join();
    if (!complete) {
        std::fprintf(stderr, "the pages never showed every result (%ld, %ld of %ld)\n", scan_page.rows,
                     results_page.rows, results);
        std::exit(1);
    }
    std::vector<double> all_posts;
    for (const auto& v : post_us)
        all_posts.insert(all_posts.end(), v.begin(), v.end());
    out["post_median_us"] = percentile(all_posts, 0.5);
    out["post_p99_us"] = percentile(all_posts, 0.99);
    out["post_max_us"] = percentile(all_posts, 1.0);
    out["heartbeat_median_ms"] = percentile(heartbeat.lateness_ms, 0.5);
    out["heartbeat_p99_ms"] = percentile(heartbeat.lateness_ms, 0.99);
    out["heartbeat_max_ms"] = percentile(heartbeat.lateness_ms, 1.0);
    out["listed_s"] = listed_s;
    out["listed_cpu_s"] = listed_cpu_s;
    out["settled_s"] = settled_s;
    out["stored_s"] = stored_s;
    out["queue_peak_jobs"] = static_cast<double>(std::max(heartbeat.queue_peak, worker_queue_peak.load()));
    out["rss_before_mb"] = rss_before / 1024.0;
    out["peak_rss_mb"] = status_kb("VmHWM:") / 1024.0;
}

// Reads the list as the page's file holds it: the records inside the
// archive of one object.
struct record_list_t {
    std::vector<pel::file_result_t> records;
    template <class Archive>
    void serialize(Archive& ar, const unsigned int version) {
        pel::load_result_list(ar, version, [this](const pel::listed_result_t& r) { records.push_back(r.record); });
    }
};

} // namespace

BOOST_CLASS_VERSION(record_list_t, pel::result_list_version)

namespace {

std::vector<pel::file_result_t> read_results(const std::string& file) {
    record_list_t list;
    std::string text;
    if (!pel_utils::read_file_capped(file, std::size_t(256) << 20, text) || text.empty())
        return list.records;
    std::istringstream is(text);
    pel::capped_text_iarchive_t ar(is, text.size());
    ar >> list;
    return list.records;
}

// The floor of the Results page: the same columns and rows in a plain store,
// shown in a plain window. The rows are made as the page makes those of its
// file: each whole in one step, put in front of the rows made before it,
// from the last record to the first; a row appended to a tree store costs a
// walk over every row before it.
double plain_store(const std::vector<pel::file_result_t>& records) {
    const clock_type::time_point start = clock_type::now();
    GtkTreeStore* store =
        gtk_tree_store_new(10, GDK_TYPE_PIXBUF, G_TYPE_STRING, GDK_TYPE_PIXBUF, G_TYPE_STRING, G_TYPE_STRING,
                           G_TYPE_STRING, G_TYPE_UINT64, G_TYPE_STRING, G_TYPE_BOOLEAN, G_TYPE_INT);
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    const int text_columns[] = {1, 3, 4, 5};
    for (int c : text_columns)
        gtk_tree_view_append_column(
            GTK_TREE_VIEW(view),
            gtk_tree_view_column_new_with_attributes("column", gtk_cell_renderer_text_new(), "text", c, nullptr));
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
        std::vector<std::string> lines;
        std::istringstream report(r->report);
        for (std::string line; std::getline(report, line);)
            lines.push_back(line);
        char when[64];
        const time_t t = static_cast<time_t>(r->time);
        std::strftime(when, sizeof when, "%Y/%m/%d %H:%M:%S ", std::localtime(&t));
        GtkTreeIter row;
        gtk_tree_store_insert_with_values(store, &row, nullptr, 0, 1, r->path.c_str(), 3,
                                          lines.empty() ? "" : lines[0].c_str(), 5, when, 6,
                                          static_cast<guint64>(r->time), 7, r->report.c_str(), -1);
        for (size_t i = 1; i < lines.size(); ++i)
            gtk_tree_store_insert_with_values(store, nullptr, &row, -1, 1, lines[i].c_str(), 3, lines[i].c_str(), -1);
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    gtk_container_add(GTK_CONTAINER(window), scrolled);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    drawn_t drawn(view);
    gtk_widget_show_all(window);
    run_until([&] { return drawn.done; });
    const double s = seconds_since(start);
    gtk_widget_destroy(window);
    run_until_idle();
    return s;
}

// The Results page built anew on a fresh copy of its form, until its list
// is drawn.
double results_page() {
    pel::xml_form_t form(pel::values::kavex_bin_dir() + "/doc/kavex-pel/results_window.glade");
    form.init_form();
    GtkWidget* window = form.xml()->get_widget("window1");
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    drawn_t drawn(form.xml()->get_widget("results_treeview"));
    const clock_type::time_point start = clock_type::now();
    pel::results_t page(form.xml(), *pel::pel_main()->warlin_api());
    gtk_widget_show(window);
    run_until([&] { return drawn.done; });
    const double s = seconds_since(start);
    gtk_widget_hide(window);
    run_until_idle();
    return s;
}

// The records of a storm of N results without the storm: ".results" written
// by the program's own archive code, one record per result, of a file not
// known.
struct record_file_t {
    std::vector<pel::file_result_t> records;
    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/) {
        std::vector<pel::listed_result_t> rows;
        rows.reserve(records.size());
        for (const pel::file_result_t& r : records)
            rows.push_back(pel::listed_result_t{r, boost::none});
        pel::save_result_list(ar, rows);
    }
};

} // namespace

BOOST_CLASS_VERSION(record_file_t, pel::result_list_version)

namespace {

void write_results(long results, int threads) {
    record_file_t file;
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    std::string path;
    for (long i = 0; i < results; ++i) {
        std::string report;
        for (const std::string& line : report_lines(static_cast<int>(i % threads), i / threads, path))
            report += line + "\n";
        file.records.emplace_back(path, pel::file_result_t::src_scanner, report, now - (results - i),
                                  kavex::ipc::action_status_nothing);
    }
    std::ostringstream os;
    {
        boost::archive::text_oarchive ar(os);
        const record_file_t& object = file;
        ar << object;
    }
    std::ofstream(pel::values::kavex_dir() + "/.results") << os.str();
}

void history(figures_t& out, bool stored) {
    if (!stored)
        pel::pel_main()->results()->store();
    const std::string file = pel::values::kavex_dir() + "/.results";
    clock_type::time_point start = clock_type::now();
    const std::vector<pel::file_result_t> records = read_results(file);
    out["history_read_s"] = seconds_since(start);
    out["history_records"] = static_cast<double>(records.size());
    out["history_plain_store_s"] = plain_store(records);
    out["history_results_page_s"] = results_page();
}

// One run in a child process: the program starts in `home`, the storm
// blows, the history is loaded; the figures go to `fd`.
[[noreturn]] void child(const bench::home_t& home, int fd, long results, int threads, bool with_storm,
                        const storm_options_t& options) {
    home.fill();
    bench::start_program();
    figures_t figures;
    if (with_storm)
        storm(figures, results, threads, options);
    else
        write_results(results, threads);
    history(figures, !with_storm);
    bench::hand_over(fd, figures);
}

bool run_child(long results, int threads, bool with_storm, const storm_options_t& options, figures_t& figures) {
    return bench::run_child(
        [&](const bench::home_t& home, int fd) { child(home, fd, results, threads, with_storm, options); }, figures);
}

} // namespace

int main(int argc, char** argv) {
    long results = 100000;
    int runs = 3;
    bool with_storm = true;
    storm_options_t options;
    const int threads = 4;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--results" && i + 1 < argc) {
            results = std::atol(argv[++i]);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (arg == "--no-storm") {
            with_storm = false;
        } else if (arg == "--rescan") {
            options.rescan = true;
        } else if (arg == "--sorted") {
            options.sorted = true;
        } else {
            std::fprintf(stderr,
                         "usage: bench_result_storm [--results N] [--runs R] [--no-storm] [--rescan] [--sorted]\n");
            return 2;
        }
    }
    if (results < threads || runs < 1) {
        std::fprintf(stderr, "--results must be at least %d and --runs positive\n", threads);
        return 2;
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_result_storm needs an X display (xvfb-run)\n");
        return 2;
    }

    std::map<std::string, std::vector<double>> all;
    for (int r = 0; r < runs; ++r) {
        figures_t figures;
        if (!run_child(results, threads, with_storm, options, figures)) {
            std::fprintf(stderr, "run %d failed\n", r + 1);
            return 1;
        }
        for (const auto& f : figures)
            all[f.first].push_back(f.second);
    }
    auto m = [&](const char* key) { return percentile(all[key], 0.5); };

    if (with_storm) {
        std::printf("%ld results from %d threads into the running program%s%s, median of %d runs:\n", results, threads,
                    options.rescan ? ", every path twice" : "", options.sorted ? ", lists sorted by File" : "", runs);
        std::printf("  post on a worker (us):           median %9.2f   p99 %9.2f   max %9.1f\n", m("post_median_us"),
                    m("post_p99_us"), m("post_max_us"));
        std::printf("  10 ms heartbeat lateness (ms):   median %9.2f   p99 %9.2f   max %9.1f\n",
                    m("heartbeat_median_ms"), m("heartbeat_p99_ms"), m("heartbeat_max_ms"));
        std::printf("  every result in both lists:      %9.3f s\n", m("listed_s"));
        std::printf("    of it the GTK thread's own (CPU): %7.3f s\n", m("listed_cpu_s"));
        std::printf("  main loop idle again:            %9.3f s\n", m("settled_s"));
        std::printf("  every change in its file:        %9.3f s\n", m("stored_s"));
        std::printf("  job queue, largest length:       %9.0f jobs\n", m("queue_peak_jobs"));
        std::printf("  memory: resident before %.1f MB, peak %.1f MB\n", m("rss_before_mb"), m("peak_rss_mb"));
    }
    std::printf("\n%.0f records in \".results\", median of %d runs:\n", m("history_records"), runs);
    std::printf("  reading the file alone (floor):  %9.3f s\n", m("history_read_s"));
    std::printf("  plain tree store, drawn (floor): %9.3f s   (rows made whole, from the last, each in front)\n",
                m("history_plain_store_s"));
    std::printf("  Results page, drawn:             %9.3f s\n", m("history_results_page_s"));
    std::printf("\n  Results page / reading alone:    %9.2f\n", m("history_results_page_s") / m("history_read_s"));
    std::printf("  Results page / plain store:      %9.2f\n", m("history_results_page_s") / m("history_plain_store_s"));
    return 0;
}
