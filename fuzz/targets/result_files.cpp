// The result-list and statistics files (".results", ".sc_results",
// ".results_stats", ".sc_results_stats"), as a damaged or hostile per-user
// state file may hold them. Reading either keeps no more than the file
// could hold or ends in an exception, and what is read, stored and read
// again is the same.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include <boost/serialization/split_member.hpp>

#include "fuzz_check.h"
#include "kavexdc/parser/stats.h"
#include "scratch_file.h"
#include "journal/restored.h"
#include "threats/result_list_archive.h"
#include "threats/results_stats_serializer.h"
#include "threats/sc_results_stats_serializer.h"

namespace {

struct result_list_t {
    std::vector<pel::file_result_t> records;

    template <class Archive>
    void save(Archive& ar, const unsigned int) const {
        pel::save_result_list(ar, records);
    }
    template <class Archive>
    void load(Archive& ar, const unsigned int) {
        pel::load_result_list(ar, [this](const pel::file_result_t& r) { records.push_back(r); });
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

void check_result_list(const std::string& path, size_t size) {
    result_list_t list;
    pel::restored_t<result_list_t> file(&list, path, false);
    try {
        file.load();
    } catch (const std::exception&) {
    }
    size_t bytes = 0;
    for (const pel::file_result_t& r : list.records)
        bytes += r.path.size() + r.report.size() + 1;
    FUZZ_CHECK(bytes <= size);
    file.store();
    result_list_t again;
    pel::restored_t<result_list_t> again_file(&again, path, false);
    again_file.load();
    FUZZ_CHECK(again.records == list.records);
}

size_t entries_of(const kavex::stats::stats_t& stats) {
    size_t n = 0;
    for (const auto& report : stats.get_reports())
        n += 1 + report.second.size();
    return n;
}

void check_stats(const std::string& path, size_t size) {
    kavex::stats::stats_t stats;
    std::uint64_t warlin = 0, scanner = 0;
    pel::results_stats_serializer_t s(stats.get_reports(), stats.get_neutralized(), warlin, scanner,
                                      stats.get_statistics());
    pel::restored_t<pel::results_stats_serializer_t> file(&s, path, false);
    try {
        file.load();
    } catch (const std::exception&) {
    }
    // Each report and entry takes some characters of the file, even when
    // the read stopped half-way.
    FUZZ_CHECK(entries_of(stats) <= size);
    file.store();

    kavex::stats::stats_t again;
    std::uint64_t warlin2 = 0, scanner2 = 0;
    pel::results_stats_serializer_t s2(again.get_reports(), again.get_neutralized(), warlin2, scanner2,
                                       again.get_statistics());
    pel::restored_t<pel::results_stats_serializer_t> again_file(&s2, path, false);
    again_file.load();
    FUZZ_CHECK(again.get_reports() == stats.get_reports() && again.get_neutralized() == stats.get_neutralized() &&
               again.get_statistics().by_type == stats.get_statistics().by_type &&
               again.get_statistics().by_group == stats.get_statistics().by_group && warlin2 == warlin &&
               scanner2 == scanner);
}

void check_sc_stats(const std::string& path, size_t size) {
    kavex::stats::stats_t stats;
    pel::sc_results_stats_serializer_t s(stats.get_reports(), stats.get_neutralized(), stats.get_statistics());
    pel::restored_t<pel::sc_results_stats_serializer_t> file(&s, path, false);
    try {
        file.load();
    } catch (const std::exception&) {
    }
    FUZZ_CHECK(entries_of(stats) <= size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check_result_list(kavex_fuzz::scratch_file("results", data, size), size);
    check_stats(kavex_fuzz::scratch_file("results_stats", data, size), size);
    check_sc_stats(kavex_fuzz::scratch_file("sc_results_stats", data, size), size);
    return 0;
}
