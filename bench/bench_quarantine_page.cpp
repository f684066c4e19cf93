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
//   - the page opened from the Tools menu, from the control panel;
// against two floors of the same run: reading the working list alone (the
// store's listing, which the page does twice: its clean-up and its list),
// and a plain tree store of the same columns filled with the same rows (each
// made whole and put in front, from the last entry to the first) before a
// plain view in a plain window takes it, until it is drawn. A list that
// fills in time linear in its entries takes about four times as long for
// 20 000 entries as for 5 000, as do the floors.
//
// And the start beside those entries with copies an earlier run kept for
// the Quarantine waiting in ~/.kavex/tmp/kept (a few and many, 20 and 500
// unless told otherwise; each a backup of a file of its own, which the
// start stores), from the start until the main window is drawn, against the
// same home with no copy kept (the floor).
//
// Each measure is a child process of its own (the application object exists
// once per process); the figures are medians over the runs.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench_quarantine_page [--small N] [--large N] [--runs R]
//       [--kept-few K] [--kept-many K]
//
// Measure an optimised build with a staging root (the program's data and the
// stand-in daemon are taken from it):
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVEX_TESTS=OFF
//         -DKAVEX_STAGING_ROOT=$PWD/build-rel/stage
//   cmake --build build-rel --target stage bench_quarantine_page
#include <dirent.h>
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
#include "base/glade_xml.h"
#include "base/values.h"
#include "bench_child.h"
#include "bench_home.h"
#include "bench_loop.h"
#include "core/pel_main.h"
#include "quarantine/info_file_text.h"
#include "quarantine/quarantine.h"
#include "threats/kept_copy_record.h"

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

// K copies kept for the Quarantine as the program keeps them when it cannot
// store them at once: each a backup in a folder of its own in "kept", beside
// its record.
void lay_out_kept(long copies) {
    const std::string tmp = pel::values::kavex_dir() + "/tmp";
    const std::string kept = tmp + "/kept";
    ::mkdir(tmp.c_str(), 0700);
    ::mkdir(kept.c_str(), 0700);
    for (long i = 0; i < copies; ++i) {
        // Six digits, as a record's name has six letters or digits.
        const std::string number = std::to_string(i);
        const std::string folder =
            kept + "/kept." + std::string(6 - std::min<std::size_t>(6, number.size()), '0') + number;
        ::mkdir(folder.c_str(), 0700);
        pel_actions::kept_copy_t copy;
        copy.time = static_cast<int64_t>(std::time(nullptr)) - i;
        copy.original_name = "/home/user/Documents/letter-" + std::to_string(i) + ".doc";
        copy.quarantine_name = folder + "/letter-" + std::to_string(i) + ".doc";
        copy.state = "temp";
        copy.mode = 0100644;
        copy.uid = ::getuid();
        copy.gid = ::getgid();
        copy.report = copy.original_name + " infected with EICAR-Test-File\n";
        std::ofstream(copy.quarantine_name) << "content of " << copy.original_name << "\n";
        std::ofstream(folder + ".info") << pel_actions::kept_copy_text(copy);
    }
}

// Records of kept copies left in "kept": those the start did not store.
double kept_left() {
    double left = 0;
    if (DIR* dir = ::opendir((pel::values::kavex_dir() + "/tmp/kept").c_str())) {
        while (const dirent* e = ::readdir(dir))
            left += pel_actions::is_kept_record_name(e->d_name);
        ::closedir(dir);
    }
    return left;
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

// From `open` until `list` is drawn.
double until_drawn(GtkWidget* list, const std::function<void()>& open) {
    drawn_t drawn(list);
    const clock_type::time_point start = clock_type::now();
    open();
    run_until([&] { return drawn.done; });
    const double s = seconds_since(start);
    g_signal_handler_disconnect(list, drawn.id);
    run_until_idle();
    return s;
}

// The page shown, until its list is drawn.
double show_page(GtkWidget* list) {
    return until_drawn(list, [] { pel::pel_main()->switch_component("Quarantine"); });
}

// The page opened as the person opens it, from the control panel.
double open_page(GtkWidget* list, const std::function<void()>& open) {
    pel::pel_main()->switch_on_main();
    run_until_idle();
    return until_drawn(list, open);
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
    const pel::glade_xml_t& form = pel::pel_main()->xml();
    figures["menu_s"] =
        open_page(view, [&] { gtk_menu_item_activate(GTK_MENU_ITEM(form.get("quarantine_menuitem"))); });
    figures["panel_s"] = open_page(view, [&] { gtk_button_clicked(GTK_BUTTON(form.get("button6"))); });

    bench::hand_over(fd, figures);
}

bool run_child(long entries, figures_t& figures) {
    return bench::run_child([&](const bench::home_t& home, int fd) { child(home, fd, entries); }, figures) &&
           figures["listed"] == entries && figures["rows"] == entries;
}

// One start in a child process: the program starts in `home` with N entries
// and K kept copies, until its main window is drawn.
[[noreturn]] void start_child(const bench::home_t& home, int fd, long entries, long copies) {
    home.fill();
    lay_out_entries(entries);
    lay_out_kept(copies);
    // On the disk, as a home is at a start: the start's first write made to
    // last (a stored copy's information) would otherwise wait for all the
    // files just laid out.
    ::sync();
    figures_t figures;
    const clock_type::time_point start = clock_type::now();
    bench::start_program();
    GtkWidget* window = pel::pel_main()->xml().get("window1");
    drawn_t drawn(window);
    pel::pel_main()->show();
    run_until([&] { return drawn.done; });
    figures["start_s"] = seconds_since(start);
    figures["kept_left"] = kept_left();
    bench::hand_over(fd, figures);
}

bool run_start(long entries, long copies, figures_t& figures) {
    return bench::run_child([&](const bench::home_t& home, int fd) { start_child(home, fd, entries, copies); },
                            figures) &&
           figures["kept_left"] == 0;
}

} // namespace

int main(int argc, char** argv) {
    long small = 5000, large = 20000;
    long few = 20, many = 500;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--small" && i + 1 < argc) {
            small = std::atol(argv[++i]);
        } else if (arg == "--large" && i + 1 < argc) {
            large = std::atol(argv[++i]);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (arg == "--kept-few" && i + 1 < argc) {
            few = std::atol(argv[++i]);
        } else if (arg == "--kept-many" && i + 1 < argc) {
            many = std::atol(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: bench_quarantine_page [--small N] [--large N] [--runs R] [--kept-few K] "
                         "[--kept-many K]\n");
            return 2;
        }
    }
    if (small < 1 || large < small || runs < 1 || few < 1 || many < few) {
        std::fprintf(stderr,
                     "--small must be positive, --large at least --small, --runs positive, --kept-few "
                     "positive and --kept-many at least --kept-few\n");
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
            for (const long k : {0L, few, many}) {
                figures_t started;
                if (!run_start(n, k, started)) {
                    std::fprintf(stderr, "run %d of the start with %ld entries and %ld kept copies failed\n", r + 1, n,
                                 k);
                    return 1;
                }
                all[n]["start_s_" + std::to_string(k)].push_back(started["start_s"]);
            }
        }
    auto m = [&](long n, const std::string& key) { return median(all[n][key]); };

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
        {"Quarantine page, from the Tools menu", "menu_s"},
        {"Quarantine page, from the panel", "panel_s"},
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
    std::printf("  %-36s %12.2f %12.2f\n", "Tools menu / shown", m(small, "menu_s") / m(small, "page_s"),
                m(large, "menu_s") / m(large, "page_s"));
    std::printf("  %-36s %12.2f %12.2f\n", "control panel / shown", m(small, "panel_s") / m(small, "page_s"),
                m(large, "panel_s") / m(large, "page_s"));

    std::printf("\nThe start until its window is drawn, with copies kept for the Quarantine, median of %d runs:\n",
                runs);
    std::printf("  %-36s %12ld %12ld\n", "entries", small, large);
    const std::string floor = "start_s_0";
    std::printf("  %-36s %10.3f s %10.3f s\n", "start, no copy kept (floor)", m(small, floor), m(large, floor));
    for (const long k : {few, many}) {
        const std::string key = "start_s_" + std::to_string(k);
        const std::string label = "start, " + std::to_string(k) + " copies kept";
        std::printf("  %-36s %10.3f s %10.3f s\n", label.c_str(), m(small, key), m(large, key));
    }
    std::printf("\n  %-36s %12ld %12ld\n", "against the floor", small, large);
    for (const long k : {few, many}) {
        const std::string key = "start_s_" + std::to_string(k);
        const std::string label = std::to_string(k) + " copies kept / no copy kept";
        std::printf("  %-36s %12.2f %12.2f\n", label.c_str(), m(small, key) / m(small, floor),
                    m(large, key) / m(large, floor));
    }
    return 0;
}
