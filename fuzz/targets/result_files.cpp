// The result-list and statistics files (".results", ".sc_results",
// ".results_stats", ".sc_results_stats"), as a damaged or hostile per-user
// state file may hold them: a result list of the current version, with the
// file each row judged, or of the older one without it. Reading any of them
// keeps no more than the file could hold or ends in an exception, and what
// is read, stored and read again is the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/version.hpp>

#include "fuzz_check.h"
#include "kavexdc/parser/stats.h"
#include "scratch_file.h"
#include "journal/restored.h"
#include "threats/result_list_archive.h"
#include "threats/results_stats_serializer.h"
#include "threats/sc_results_stats_serializer.h"

namespace {

struct result_list_t {
    std::vector<pel::listed_result_t> records;

    template <class Archive>
    void save(Archive& ar, const unsigned int) const {
        pel::save_result_list(ar, records);
    }
    template <class Archive>
    void load(Archive& ar, const unsigned int version) {
        pel::load_result_list(ar, version, [this](const pel::listed_result_t& r) { records.push_back(r); });
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

} // namespace

// As the program's lists: each record followed by its file, in files of
// this version; an older file's records come without it.
BOOST_CLASS_VERSION(result_list_t, pel::result_list_version)

namespace {

void check_result_list(const std::string& path, size_t size) {
    result_list_t list;
    pel::restored_t<result_list_t> file(&list, path, false);
    try {
        file.load();
    } catch (const std::exception&) {
    }
    size_t bytes = 0;
    for (const pel::listed_result_t& r : list.records)
        bytes += r.record.path.size() + r.record.report.size() + 1;
    FUZZ_EXPECT(bytes <= size);
    file.store();
    result_list_t again;
    pel::restored_t<result_list_t> again_file(&again, path, false);
    again_file.load();
    FUZZ_EXPECT(again.records == list.records);
}

size_t entries_of(const kavex::stats::stats_t& stats) {
    size_t n = 0;
    for (const auto& report : stats.get_reports())
        n += 1 + report.second.size();
    return n;
}

bool same_counts(const kavex::stats::stats_t& a, const kavex::stats::stats_t& b) {
    return a.get_reports() == b.get_reports() && a.get_neutralized() == b.get_neutralized() &&
           a.get_statistics().by_type == b.get_statistics().by_type &&
           a.get_statistics().by_group == b.get_statistics().by_group;
}

// The Results page's statistics bound to their file, as their owner holds them.
struct results_stats_t {
    explicit results_stats_t(const std::string& path) : file(&serializer, path, false) {}
    bool same_as(const results_stats_t& o) const {
        return same_counts(stats, o.stats) && warlin == o.warlin && scanner == o.scanner;
    }

    kavex::stats::stats_t stats;
    std::uint64_t warlin = 0, scanner = 0;
    pel::results_stats_serializer_t serializer{stats.get_reports(), stats.get_neutralized(), warlin, scanner,
                                               stats.get_statistics()};
    pel::restored_t<pel::results_stats_serializer_t> file;
};

// The scan page's.
struct sc_results_stats_t {
    explicit sc_results_stats_t(const std::string& path) : file(&serializer, path, false) {}
    bool same_as(const sc_results_stats_t& o) const {
        return same_counts(stats, o.stats) && scanned == o.scanned && last_scan == o.last_scan;
    }

    kavex::stats::stats_t stats;
    std::uint64_t scanned = 0;
    pel::last_scan_t last_scan = pel::last_scan_t::unknown;
    pel::sc_results_stats_serializer_t serializer{stats.get_reports(), stats.get_neutralized(), stats.get_statistics(),
                                                  scanned, last_scan};
    pel::restored_t<pel::sc_results_stats_serializer_t> file;
};

template <class Stats>
void check_stats(const std::string& path, size_t size) {
    Stats stats(path);
    try {
        stats.file.load();
    } catch (const std::exception&) {
    }
    // Each report and entry kept was read whole, and took some characters of
    // the file.
    FUZZ_EXPECT(entries_of(stats.stats) <= size);
    stats.file.store();
    Stats again(path);
    again.file.load();
    FUZZ_EXPECT(again.same_as(stats));
}

// Runs the checks of one file. What the program wrote must read back: an
// exception on the way is a finding too, told with the file's name.
template <class Check>
void check_file(const char* name, Check check) {
    try {
        check();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        kavex_fuzz::expectation_failed() = true;
    }
}

} // namespace

// Each file is checked whatever the others gave, and the input is a finding
// when any check failed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using kavex_fuzz::scratch_file;
    check_file("results", [&] { check_result_list(scratch_file("results", data, size), size); });
    check_file("results_stats", [&] { check_stats<results_stats_t>(scratch_file("results_stats", data, size), size); });
    check_file("sc_results_stats",
               [&] { check_stats<sc_results_stats_t>(scratch_file("sc_results_stats", data, size), size); });
    FUZZ_CHECK_EXPECTATIONS();
    return 0;
}
