// What the file manager waits for when it builds its context menu: the
// module's menu provider asked for its items, as the file manager asks it
// for every right click, against the floor of a provider that offers its
// item without looking (it reads the first item's URI and makes one menu
// item). Selections:
//   1 file, 100 files, 20000 files    local files, the usual case: the
//                                     module decides on the first one;
//   20000 items, the last one local   remote places before the one local
//                                     file: the module looks at each.
// Each figure is the median over the runs of the mean time of one request,
// and its ratio against the floor of the same run. Picking the entry (the
// starts of the program) is not measured: it happens once, after the menu.
//
//   bench_context_menu [--requests N] [--runs R]
//
// N requests per selection and run (2000 unless told). Measure an optimised
// build:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVEX_TESTS=OFF
//   cmake --build build-bench --target bench_context_menu && build-bench/bench/bench_context_menu
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "extension_host.h"
#include "fake_file_info.h"

namespace {

typedef std::chrono::steady_clock clock_type;

struct selection_t {
    const char* name;
    GList* files;
};

GList* make_selection(size_t count, bool only_last_local) {
    GList* files = nullptr;
    for (size_t i = 0; i < count; ++i) {
        const bool local = !only_last_local || i + 1 == count;
        const std::string uri = (local ? "file:///home/user/Documents/" : "sftp://server/home/user/Documents/") +
                                std::string("quarterly report ") + std::to_string(i) + ".pdf";
        files = g_list_prepend(files, kavex_test_file_info_new(uri.c_str()));
    }
    return g_list_reverse(files);
}

// The least a provider does for a request.
GList* floor_items(GList* files) {
    gchar* uri = nautilus_file_info_get_uri(NAUTILUS_FILE_INFO(files->data));
    NautilusMenuItem* item = nautilus_menu_item_new("Bench::item", "Label", "Label", nullptr);
    g_free(uri);
    return g_list_append(nullptr, item);
}

double mean_us(long requests, const std::function<GList*()>& request) {
    const clock_type::time_point start = clock_type::now();
    for (long i = 0; i < requests; ++i)
        g_list_free_full(request(), g_object_unref);
    return std::chrono::duration<double, std::micro>(clock_type::now() - start).count() / requests;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    long requests = 2000;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--requests" && i + 1 < argc) {
            requests = std::atol(argv[++i]);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_context_menu [--requests N] [--runs R]\n");
            return 2;
        }
    }
    if (requests < 1 || runs < 1) {
        std::fprintf(stderr, "--requests and --runs must be positive\n");
        return 2;
    }
    extension_host_t& host = extension_host_t::instance(KAVEX_NAUTILUS_MODULE);
    if (host.types().size() != 1) {
        std::fprintf(stderr, "the module lists %zu types\n", host.types().size());
        return 1;
    }
    NautilusMenuProvider* provider = NAUTILUS_MENU_PROVIDER(g_object_new(host.types()[0], nullptr));
    const std::vector<selection_t> selections = {
        {"1 file", make_selection(1, false)},
        {"100 files", make_selection(100, false)},
        {"20000 files", make_selection(20000, false)},
        {"20000 items, the last one local", make_selection(20000, true)},
    };
    for (const selection_t& s : selections) {
        GList* items = nautilus_menu_provider_get_file_items(provider, s.files);
        const guint offered = g_list_length(items);
        g_list_free_full(items, g_object_unref);
        if (offered != 1) {
            std::fprintf(stderr, "%s: %u menu items\n", s.name, offered);
            return 1;
        }
    }

    // The long selection is asked for less often: one request looks at
    // every item.
    const long slow_requests = std::max(1L, requests / 100);
    std::printf("one request for the menu, mean of %ld requests (%ld for the last), median of %d runs:\n", requests,
                slow_requests, runs);
    std::vector<double> floor_us;
    std::vector<std::vector<double>> module_us(selections.size());
    // Alternated, so that a change in the machine's load hits all alike.
    for (int r = 0; r < runs; ++r) {
        floor_us.push_back(mean_us(requests, [&] { return floor_items(selections[0].files); }));
        for (size_t i = 0; i < selections.size(); ++i)
            module_us[i].push_back(mean_us(i + 1 == selections.size() ? slow_requests : requests, [&] {
                return nautilus_menu_provider_get_file_items(provider, selections[i].files);
            }));
    }
    const double f = std::max(median(floor_us), 1e-6);
    std::printf("  %-36s %10.2f us\n", "floor (one URI read, one item)", f);
    for (size_t i = 0; i < selections.size(); ++i) {
        const double m = median(module_us[i]);
        std::printf("  %-36s %10.2f us   module / floor %8.2f\n", selections[i].name, m, m / f);
    }
    for (const selection_t& s : selections)
        g_list_free_full(s.files, g_object_unref);
    g_object_unref(provider);
    return 0;
}
