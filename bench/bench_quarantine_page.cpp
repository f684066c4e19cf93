// The Quarantine page with many entries.
//
// The program as it runs (started in a home that is not a first start, with
// its main window and the page built from its form) with a quarantine of N
// entries laid out in the program's own format before the start: each a
// small file and its information file, its report one threat (every tenth an
// archive with a threat inside, two report lines more). Measured, for a
// small and a large N (5 000 and 20 000 unless told otherwise):
//   - the page shown, from the switch to it until its list is drawn (the
//     page cleans up, reads the quarantine and lists it);
//   - the page listed anew, shown again after another page (its list full);
// against two floors of the same run: reading the working list alone (the
// store's listing, which the page does twice: its clean-up and its list),
// and a plain tree store of the same columns filled with the same rows (each
// made whole and put in front, from the last entry to the first) before a
// plain view in a plain window takes it, until it is drawn. A list that
// fills in time linear in its entries takes about four times as long for
// 20 000 entries as for 5 000, as do the floors.
//
// Each measure is a child process of its own (the application object exists
// once per process); the figures are medians over the runs.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench_quarantine_page [--small N] [--large N] [--runs R]
//
// Measure an optimised build with a staging root (the program's data and the
// stand-in daemon are taken from it):
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVEX_TESTS=OFF
//         -DKAVEX_STAGING_ROOT=$PWD/build-rel/stage
//   cmake --build build-rel --target stage bench_quarantine_page
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "base/component.h"
#include "base/values.h"
#include "bench_child.h"
#include "bench_home.h"
#include "bench_loop.h"
#include "core/pel_main.h"
#include "quarantine/info_file_text.h"
#include "quarantine/quarantine.h"

namespace {

using bench::clock_type;
using bench::run_until;
using bench::run_until_idle;
using bench::seconds_since;

using bench::drawn_t;
using bench::figures_t;

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// N entries in the quarantine, as this program stores them.
void lay_out_entries(long entries) {
    const std::string store = pel::values::quarantine();
    ::mkdir(store.c_str(), 0700);
    const long now = static_cast<long>(std::time(nullptr));
    for (long i = 0; i < entries; ++i) {
        const bool archive = i % 10 == 0;
        const std::string name = "file-" + std::to_string(i) + (archive ? ".zip" : ".exe");
        const std::string original = "/home/user/Downloads/project-" + std::to_string(i % 97) + "/" + name;
        pel::qu_file_t::qu_file_status_t status;
        status.time = now - i;
        status.arrival = status.time;
        status.quarantine_name = store + "/" + name;
        status.original_name = original;
        status.mode = 0100644;
        status.uid = ::getuid();
        status.gid = ::getgid();
        status.report = archive ? original + " - archive ZIP\n>" + original +
                                      "/setup.exe infected with Trojan.Win32.Agent.abcd\n>" + original +
                                      "/readme.txt - Ok\n"
                                : original + " infected with EICAR-Test-File\n";
        std::ofstream(status.quarantine_name) << "content of " << name << "\n";
        std::ofstream(status.quarantine_name + "__file_info") << pel::make_info_file_text(status);
    }
}

// The floor of the view: the same columns and rows in a plain store, each
// row made whole in one step and put in front of the rows made before it,
// from the last entry to the first (a tree store counts where a row is by
// walking the rows before it), the view given the store once it is full,
// and shown in a plain window until it is drawn.
double plain_store(const pel::quarantine_t::file_list_t& list) {
    const clock_type::time_point start = clock_type::now();
    GtkTreeStore* store = gtk_tree_store_new(8, GDK_TYPE_PIXBUF, G_TYPE_STRING, GDK_TYPE_PIXBUF, G_TYPE_STRING,
                                             G_TYPE_STRING, G_TYPE_STRING, G_TYPE_UINT64, G_TYPE_STRING);
    for (auto file = list.rbegin(); file != list.rend(); ++file) {
        std::vector<std::string> lines;
        std::istringstream report((*file)->status.report);
        for (std::string line; std::getline(report, line);)
            lines.push_back(line);
        char when[64];
        const time_t t = static_cast<time_t>((*file)->status.time);
        std::strftime(when, sizeof when, "%Y/%m/%d %H:%M:%S ", std::localtime(&t));
        GtkTreeIter row;
        gtk_tree_store_insert_with_values(store, &row, nullptr, 0, 1, (*file)->status.quarantine_name.c_str(), 3,
                                          lines.empty() ? "" : lines[0].c_str(), 4,
                                          (*file)->status.original_name.c_str(), 5, "1.0 KB", 6,
                                          static_cast<guint64>((*file)->size()), 7, when, -1);
        for (std::size_t i = lines.size(); i-- > 1;)
            gtk_tree_store_insert_with_values(store, nullptr, &row, 0, 1, lines[i].c_str(), 3, lines[i].c_str(), -1);
    }
    GtkWidget* view = gtk_tree_view_new();
    for (int c : {1, 3, 4, 5, 7})
        gtk_tree_view_append_column(
            GTK_TREE_VIEW(view),
            gtk_tree_view_column_new_with_attributes("column", gtk_cell_renderer_text_new(), "text", c, nullptr));
    gtk_tree_view_set_model(GTK_TREE_VIEW(view), GTK_TREE_MODEL(store));
    g_object_unref(store);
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

// The page shown, until its list is drawn.
double show_page(GtkWidget* list) {
    drawn_t drawn(list);
    const clock_type::time_point start = clock_type::now();
    pel::pel_main()->switch_component("Quarantine");
    run_until([&] { return drawn.done; });
    const double s = seconds_since(start);
    g_signal_handler_disconnect(list, drawn.id);
    run_until_idle();
    return s;
}

// One measure in a child process: the program starts in `home` with N
// entries; the figures go to `fd`.
[[noreturn]] void child(const bench::home_t& home, int fd, long entries) {
    home.fill();
    lay_out_entries(entries);
    bench::start_program();
    pel::pel_main()->show();
    run_until_idle();

    figures_t figures;
    clock_type::time_point start = clock_type::now();
    const pel::quarantine_t::file_list_t list =
        pel::quarantine_t(pel::values::quarantine(), 0600, static_cast<uint32_t>(-1), static_cast<uint32_t>(-1))
            .get_file_list();
    figures["read_s"] = seconds_since(start);
    figures["listed"] = static_cast<double>(list.size());
    figures["plain_s"] = plain_store(list);

    GtkWidget* view = pel::pel_main()->component("Quarantine")->get_widget("quarantine_treeview");
    figures["page_s"] = show_page(view);
    figures["rows"] = gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(view)), nullptr);
    pel::pel_main()->switch_component("Results");
    run_until_idle();
    figures["again_s"] = show_page(view);

    bench::hand_over(fd, figures);
}

bool run_child(long entries, figures_t& figures) {
    return bench::run_child([&](const bench::home_t& home, int fd) { child(home, fd, entries); }, figures) &&
           figures["listed"] == entries && figures["rows"] == entries;
}

} // namespace

int main(int argc, char** argv) {
    long small = 5000, large = 20000;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--small" && i + 1 < argc) {
            small = std::atol(argv[++i]);
        } else if (arg == "--large" && i + 1 < argc) {
            large = std::atol(argv[++i]);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_quarantine_page [--small N] [--large N] [--runs R]\n");
            return 2;
        }
    }
    if (small < 1 || large < small || runs < 1) {
        std::fprintf(stderr, "--small must be positive, --large at least --small and --runs positive\n");
        return 2;
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_quarantine_page needs an X display (xvfb-run)\n");
        return 2;
    }

    std::map<long, std::map<std::string, std::vector<double>>> all;
    // Alternating, so that a machine busy at one moment weighs on both.
    for (int r = 0; r < runs; ++r)
        for (const long n : {small, large}) {
            figures_t figures;
            if (!run_child(n, figures)) {
                std::fprintf(stderr, "run %d with %ld entries failed\n", r + 1, n);
                return 1;
            }
            for (const auto& f : figures)
                all[n][f.first].push_back(f.second);
        }
    auto m = [&](long n, const char* key) { return median(all[n][key]); };

    std::printf("The Quarantine page, median of %d runs:\n", runs);
    std::printf("  %-36s %12ld %12ld\n", "entries", small, large);
    const struct {
        const char* label;
        const char* key;
    } rows[] = {
        {"reading the list alone (floor)", "read_s"},
        {"plain tree store, drawn (floor)", "plain_s"},
        {"Quarantine page, drawn", "page_s"},
        {"Quarantine page, listed anew", "again_s"},
    };
    for (const auto& row : rows)
        std::printf("  %-36s %10.3f s %10.3f s   %ld / %ld: %6.2f\n", row.label, m(small, row.key), m(large, row.key),
                    large, small, m(large, row.key) / m(small, row.key));
    std::printf("\n  %-36s %12ld %12ld\n", "against the floors", small, large);
    std::printf("  %-36s %12.2f %12.2f\n", "page / reading alone", m(small, "page_s") / m(small, "read_s"),
                m(large, "page_s") / m(large, "read_s"));
    std::printf("  %-36s %12.2f %12.2f\n", "page / plain store", m(small, "page_s") / m(small, "plain_s"),
                m(large, "page_s") / m(large, "plain_s"));
    std::printf("  %-36s %12.2f %12.2f\n", "listed anew / plain store", m(small, "again_s") / m(small, "plain_s"),
                m(large, "again_s") / m(large, "plain_s"));
    return 0;
}
