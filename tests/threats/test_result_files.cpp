/*
 * Checks the files that the Results and scan pages keep on disk. One is a result list written by
 * pel::save_result_list and read back by pel::load_result_list, and two are statistics files
 * written by results_stats_serializer_t and sc_results_stats_serializer_t. Each owner builds a
 * pel::restored_t around itself or its serializer and loads in its constructor. When loading
 * throws, it logs "invalid <path>:<reason>" at warning level, and tests read that log line to tell
 * damage from a clean read. The files are Boost text archives. Tests write archives by hand, cut
 * files at chosen points and probe allocations to check three things: what was read whole
 * survives, damage is reported, and the next store writes a file that reads back without a
 * warning.
 */
#include <gtest/gtest.h>

#include <syslog.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/version.hpp>

#include "base/file_util.h"
#include "base/temp_dir.h"
#include "tests/kavexdc/alloc_probe.h"
#include "kavexdc/parser/stats.h"
#include "log_capture.h"
#include "journal/restored.h"
#include "threats/result_list_archive.h"
#include "threats/results_stats_serializer.h"
#include "threats/sc_results_stats_serializer.h"

using pel::file_result_t;

namespace {

// A result view reduced to what its file needs: one row per path, a later
// record of a path replacing the earlier one, no source kept, and the file
// each row judged.
class result_view_t {
public:
    // The load runs in the body, after file_ exists. A throwing load keeps whatever rows were
    // added before the throw and only logs it, so the view stays usable and its next store
    // rewrites the file.
    explicit result_view_t(const std::string& path) : file_(this, path, false) {
        try {
            file_.load();
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "invalid " << path << ":" << e.what());
        }
    }

    // A record for a path already shown replaces that row in place and keeps its position. judged
    // defaults to none, so callers with no file identity need not pass one. The search over rows
    // is linear.
    void add(const file_result_t& r, const boost::optional<pel::file_identity_t>& judged = boost::none) {
        for (row_t& row : rows_)
            if (row.path == r.path) {
                row = row_t{r.path, r.report, r.time, r.action_status, judged};
                return;
            }
        rows_.push_back(row_t{r.path, r.report, r.time, r.action_status, judged});
    }
    // Every record comes back with src_unknown, since rows keep no source.
    std::vector<file_result_t> records() const {
        std::vector<file_result_t> out;
        for (const row_t& row : rows_)
            out.emplace_back(row.path, file_result_t::src_unknown, row.report, row.time, row.status);
        return out;
    }
    // The file of each row, in row order: its numbers, or "none".
    std::vector<std::string> judged() const {
        std::vector<std::string> out;
        for (const row_t& row : rows_) {
            const auto& j = row.judged;
            // Fields are joined as device:inode size mtime.ns born.ns. to_string adds no zero
            // padding, so 5 nanoseconds would print as ".5".
            out.push_back(!j ? "none"
                             : std::to_string(j->device) + ":" + std::to_string(j->inode) + " " +
                                   std::to_string(j->size) + " " + std::to_string(j->mtime_seconds) + "." +
                                   std::to_string(j->mtime_nanoseconds) + " " + std::to_string(j->born_seconds) + "." +
                                   std::to_string(j->born_nanoseconds));
        }
        return out;
    }
    void store() { file_.store(); }

    template <class Archive>
    void save(Archive& ar, const unsigned int /*version*/) const {
        // Rows are rebuilt as listed records with the source fixed at unknown. The shared save
        // routine sets the layout: path, source, report, time and status, then a 0 or 1 flag and,
        // after 1, the seven identity fields.
        std::vector<pel::listed_result_t> entries;
        for (const row_t& row : rows_)
            entries.push_back(pel::listed_result_t{
                file_result_t(row.path, file_result_t::src_unknown, row.report, row.time, row.status), row.judged});
        pel::save_result_list(ar, entries);
    }
    template <class Archive>
    void load(Archive& ar, const unsigned int version) {
        // Each record read goes through add. Duplicate paths in the file therefore collapse to one
        // row with the later record winning, and any record read before a failure is already kept.
        pel::load_result_list(ar, version, [this](const pel::listed_result_t& r) { add(r.record, r.judged); });
    }
    // Sends Boost's serialize to save or to load by direction, since the two are not symmetric.
    BOOST_SERIALIZATION_SPLIT_MEMBER()

private:
    struct row_t {
        std::string path, report;
        std::int64_t time;
        kavex::ipc::action_status_t status;
        boost::optional<pel::file_identity_t> judged;
    };
    std::vector<row_t> rows_;
    // Built with a pointer back to this view, through which its load and store run.
    pel::restored_t<result_view_t> file_;
};

} // namespace

// The class version is written as the last header number. The expected text in the judged-file
// test shows it as 1, while `header` below carries 0, the layout that kept no files.
BOOST_CLASS_VERSION(result_view_t, pel::result_list_version)

namespace {

// rfind from position 0 is a prefix test, so only warnings starting with "invalid <path>:" count,
// whatever reason follows.
bool has_invalid_line(const kavex_test::log_capture& log, const std::string& path) {
    for (const auto& l : log.lines())
        if (l.first == LOG_WARNING && l.second.rfind("invalid " + path + ":", 0) == 0)
            return true;
    return false;
}

// Boost text archive header: 22 is the length of "serialization::archive" and 18 the library
// version, then two class numbers for the list object, ending in version 0.
const std::string header = "22 serialization::archive 18 0 0 ";

} // namespace

TEST(ResultList, RecordsComeBackWithSourceZeroAndOneRowPerPath) {
    temp_dir_t tmp;
    const std::string path = tmp / ".results";
    {
        // /home/u/a gets two records, and the second, at time 200 and cured, replaces the first in
        // row 0. The path with a blank and a newline must come through the text archive intact.
        result_view_t view(path);
        view.add(file_result_t("/home/u/a", file_result_t::src_scanner, "/home/u/a infected with V\n", 100,
                               kavex::ipc::action_status_nothing));
        view.add(file_result_t("/home/u/b c\nd", file_result_t::src_monitor, "/home/u/b c\nd - archive\n", -1,
                               kavex::ipc::action_status_moved));
        view.add(file_result_t("/home/u/a", file_result_t::src_scanner, "/home/u/a infected with W\n", 200,
                               kavex::ipc::action_status_cured));
        view.store();
    }
    kavex_test::log_capture log;
    result_view_t back(path);
    // An empty log shows that a file the program wrote itself reads without a warning.
    EXPECT_TRUE(log.lines().empty());
    const std::vector<file_result_t> expected = {
        file_result_t("/home/u/a", file_result_t::src_unknown, "/home/u/a infected with W\n", 200,
                      kavex::ipc::action_status_cured),
        file_result_t("/home/u/b c\nd", file_result_t::src_unknown, "/home/u/b c\nd - archive\n", -1,
                      kavex::ipc::action_status_moved),
    };
    EXPECT_EQ(expected, back.records());
}

TEST(ResultList, TwoRecordsOfOnePathInTheFileGiveOneRow) {
    temp_dir_t tmp;
    const std::string path = tmp / ".results";
    // Each record is a length-prefixed path, the source, a length-prefixed report, the time and
    // the status. The third record repeats /a and replaces the first, and its status 7 reads back
    // as cured.
    write_text(path, header + "0 0 2 /a 1 2 r1 10 0 2 /b 1 2 r2 20 5 2 /a 2 2 r3 30 7\n");
    result_view_t view(path);
    const std::vector<file_result_t> records = view.records();
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ("/a", records[0].path);
    EXPECT_EQ("r3", records[0].report);
    EXPECT_EQ(30, records[0].time);
    EXPECT_EQ(kavex::ipc::action_status_cured, records[0].action_status);
    EXPECT_EQ(file_result_t::src_unknown, records[0].source);
    EXPECT_EQ("/b", records[1].path);
}

TEST(ResultList, ARecordCutShortEndsTheListWithoutAWord) {
    temp_dir_t tmp;
    const std::string path = tmp / ".results";
    const std::string two = header + "0 0 2 /a 1 2 r1 10 0 2 /b 1 2 r2 20 5\n";
    // Cut inside every field of the second record, and an announced length
    // far beyond the input.
    for (const std::string& content :
         {two.substr(0, two.size() - 3), two.substr(0, two.size() - 8), two.substr(0, two.size() - 12),
          header + "0 0 2 /a 1 2 r1 10 0 4294967296 /b", header + "0 0 2 /a 1 2 r1 10 0 zzz"}) {
        write_text(path, content);
        kavex_test::log_capture log;
        result_view_t view(path);
        // A record cut short ends the list quietly: there is no warning, the first record is kept,
        // and storing writes a file with that one record.
        EXPECT_TRUE(log.lines().empty()) << content;
        ASSERT_EQ(1u, view.records().size()) << content;
        EXPECT_EQ("/a", view.records()[0].path);
        view.store();
        EXPECT_EQ(1u, result_view_t(path).records().size());
    }
}

TEST(ResultList, ADamagedFileIsReportedAndRewrittenAtTheNextStore) {
    temp_dir_t tmp;
    const std::string path = tmp / ".results";
    const struct {
        const char* what;
        std::string content;
        size_t kept;
    } cases[] = {
        {"damaged header", "22 serialization::archiv 18 0 0 0 0 2 /a 1 2 r1 10 0", 0},
        {"garbage", std::string("\x7f\x45\x4c\x46\x02\x01\x01\x00", 8), 0},
        {"newer library", "22 serialization::archive 99 0 0 0 0 2 /a 1 2 r1 10 0", 0},
        {"source out of range", header + "0 0 2 /a 1 2 r1 10 0 2 /b 7 2 r2 20 5", 1},
        {"status out of range", header + "0 0 2 /a 1 2 r1 10 0 2 /b 1 2 r2 20 10", 1},
    };
    // The first three cases fail before any record and keep none. The last two fail on the second
    // record's source 7 or status 10 and keep /a.
    for (const auto& c : cases) {
        write_text(path, c.content);
        kavex_test::log_capture log;
        result_view_t view(path);
        EXPECT_TRUE(has_invalid_line(log, path)) << c.what;
        EXPECT_EQ(c.kept, view.records().size()) << c.what;
        view.add(file_result_t("/new", file_result_t::src_scanner, "", 1, kavex::ipc::action_status_nothing));
        view.store();
        kavex_test::log_capture again_log;
        // After one more record and a store, the file reads back cleanly with the kept records
        // plus /new, so the damaged content is replaced, not carried along.
        EXPECT_EQ(c.kept + 1, result_view_t(path).records().size()) << c.what;
        EXPECT_TRUE(again_log.lines().empty()) << c.what;
    }
}

TEST(ResultList, AnEmptyListIsAHeaderAlone) {
    temp_dir_t tmp;
    const std::string path = tmp / ".results";
    {
        result_view_t view(path);
        // Storing an empty view writes only the header, which must load without a warning.
        view.store();
    }
    kavex_test::log_capture log;
    EXPECT_TRUE(result_view_t(path).records().empty());
    EXPECT_TRUE(log.lines().empty());
}

namespace {

// Chosen to strain the text form: a negative birth time, and nanoseconds of 999999999, the largest
// value below one second.
pel::file_identity_t judged_file(std::uint64_t inode) {
    pel::file_identity_t id;
    id.device = 2049;
    id.inode = static_cast<ino_t>(inode);
    id.size = 30;
    id.mtime_seconds = 1700000000;
    id.mtime_nanoseconds = 123456789;
    id.born_seconds = -5;
    id.born_nanoseconds = 999999999;
    return id;
}

// How result_view_t::judged() shows it.
const std::string judged_text = "2049:12 30 1700000000.123456789 -5.999999999";

// The list's own object in the current version: its rows' files follow
// their records.
const std::string header_with_files = "22 serialization::archive 18 0 1 ";

} // namespace

TEST(ResultList, EachRowKeepsTheFileItJudgedAndAnOlderFileKnowsNone) {
    temp_dir_t tmp;
    const std::string path = tmp / ".sc_results";
    {
        result_view_t view(path);
        view.add(file_result_t("/a", file_result_t::src_scanner, "r1", 10, kavex::ipc::action_status_nothing),
                 judged_file(12));
        view.add(file_result_t("/b", file_result_t::src_scanner, "r2", 20, kavex::ipc::action_status_nothing));
        view.store();
    }
    // The first row carries flag 1 and its seven numbers. The second, added without a file,
    // carries flag 0 after its status 0 and nothing more.
    EXPECT_EQ(header_with_files +
                  "0 0 2 /a 0 2 r1 10 0 1 2049 12 30 1700000000 123456789 -5 999999999 2 /b 0 2 r2 20 0 0\n",
              read_text(path));
    {
        kavex_test::log_capture log;
        const result_view_t back(path);
        EXPECT_TRUE(log.lines().empty());
        EXPECT_EQ((std::vector<std::string>{judged_text, "none"}), back.judged());
    }

    // Written by a version that kept no files: the rows come back without
    // one, and are written anew with none.
    write_text(path, header + "0 0 2 /a 1 2 r1 10 0 2 /b 1 2 r2 20 5\n");
    {
        // Version 0 rows read back with no file, and storing writes them in the current version
        // with flag 0.
        result_view_t old(path);
        EXPECT_EQ(2u, old.records().size());
        EXPECT_EQ((std::vector<std::string>{"none", "none"}), old.judged());
        old.store();
    }
    const result_view_t again(path);
    EXPECT_EQ(2u, again.records().size());
    EXPECT_EQ((std::vector<std::string>{"none", "none"}), again.judged());
}

TEST(ResultList, ADamagedFileOfARowEndsTheListThere) {
    temp_dir_t tmp;
    const std::string path = tmp / ".sc_results";
    // first is a whole file up to the end of the first row, file included, so every case starts
    // with one good row.
    const std::string first =
        header_with_files + "0 0 2 /a 1 2 r1 10 0 1 2049 12 30 1700000000 123456789 -5 999999999 ";
    const struct {
        const char* what;
        std::string content;
        bool invalid;
    } cases[] = {
        {"cut inside the second row's file", first + "2 /b 1 2 r2 20 5 1 2049 13 30", false},
        {"cut before the second row's file", first + "2 /b 1 2 r2 20 5", false},
        {"a flag that is neither 0 nor 1", first + "2 /b 1 2 r2 20 5 7 2049 13 30 1 2 3 4", true},
        {"nanoseconds of a second and more", first + "2 /b 1 2 r2 20 5 1 2049 13 30 1 1000000000 3 4", true},
        {"negative nanoseconds", first + "2 /b 1 2 r2 20 5 1 2049 13 30 1 2 3 -4", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_text(path, c.content);
        kavex_test::log_capture log;
        result_view_t view(path);
        // A cut ends the list without a warning, as it does for records. A flag other than 0 or 1,
        // or nanoseconds outside 0 to 999999999, counts as damage and is logged. In every case the
        // first row keeps its file.
        EXPECT_EQ(c.invalid, has_invalid_line(log, path));
        ASSERT_EQ(1u, view.records().size());
        EXPECT_EQ("/a", view.records()[0].path);
        EXPECT_EQ(std::vector<std::string>{judged_text}, view.judged());
        view.store();
        EXPECT_EQ(1u, result_view_t(path).records().size());
    }
}

namespace {

// Makes a level 0 entry of global threat kind with the given rest.
kavex::parser::entry_t entry(const std::string& path, kavex::parser::entry_type type, const std::string& rest) {
    return kavex::parser::entry_t(0, path, type, kavex::parser::global_threat, rest);
}

// The Results page's statistics as their owner keeps them.
struct results_stats_owner_t {
    // stats and both counters are declared before serializer, so they are constructed before
    // serializer is built from them. A load through file then fills these very members, as the
    // round-trip test checks.
    explicit results_stats_owner_t(const std::string& path)
        : serializer(stats.get_reports(), stats.get_neutralized(), warlin_scanned, scanner_scanned,
                     stats.get_statistics()),
          file(&serializer, path, false) {
        try {
            file.load();
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "invalid " << path << ":" << e.what());
        }
    }
    kavex::stats::stats_t stats;
    std::uint64_t warlin_scanned = 0;
    std::uint64_t scanner_scanned = 0;
    pel::results_stats_serializer_t serializer;
    pel::restored_t<pel::results_stats_serializer_t> file;
};

struct sc_stats_owner_t {
    // Same member order as results_stats_owner_t, with the scan page's count and last-scan state
    // in place of the two scanned counters.
    explicit sc_stats_owner_t(const std::string& path)
        : serializer(stats.get_reports(), stats.get_neutralized(), stats.get_statistics(), scanned, last_scan),
          file(&serializer, path, false) {
        try {
            file.load();
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "invalid " << path << ":" << e.what());
        }
    }
    kavex::stats::stats_t stats;
    std::uint64_t scanned = 0;
    // unknown is also what a file with no last scan, or a damaged one, leaves here.
    pel::last_scan_t last_scan = pel::last_scan_t::unknown;
    pel::sc_results_stats_serializer_t serializer;
    pel::restored_t<pel::sc_results_stats_serializer_t> file;
};

// Produces two reports, one of them with two entries, plus one neutralized path. This fills the
// reports, the neutralized set and both statistics maps.
void fill(kavex::stats::stats_t& stats) {
    stats.add("/a", {entry("/a", kavex::parser::entry_infected, "V"), entry("/a", kavex::parser::entry_joke, "J")});
    stats.add("/b b", {entry("/b b", kavex::parser::entry_probably_infected, "S")});
    stats.set_neutralized("/a", kavex::parser::entry_cured);
}

// Compares the stored parts one by one: reports, neutralized paths, and the per-type and per-group
// counts.
void expect_same(const kavex::stats::stats_t& a, const kavex::stats::stats_t& b) {
    EXPECT_EQ(a.get_reports(), b.get_reports());
    EXPECT_EQ(a.get_neutralized(), b.get_neutralized());
    EXPECT_EQ(a.get_statistics().by_type, b.get_statistics().by_type);
    EXPECT_EQ(a.get_statistics().by_group, b.get_statistics().by_group);
}

} // namespace

TEST(StatsFiles, BothRoundTripInPlace) {
    temp_dir_t tmp;
    const std::string results = tmp / ".results_stats";
    const std::string sc = tmp / ".sc_results_stats";
    kavex::stats::stats_t reference;
    fill(reference);
    {
        results_stats_owner_t o(results);
        fill(o.stats);
        o.warlin_scanned = 12;
        // 2^40 shows that the scanned count survives beyond 32 bits.
        o.scanner_scanned = 1ull << 40;
        o.file.store();
        sc_stats_owner_t s(sc);
        fill(s.stats);
        s.file.store();
    }
    kavex_test::log_capture log;
    results_stats_owner_t o(results);
    expect_same(reference, o.stats);
    EXPECT_EQ(12u, o.warlin_scanned);
    EXPECT_EQ(1ull << 40, o.scanner_scanned);
    // The 2 comes from /a's infection and /b b's probable infection.
    EXPECT_EQ(2u, o.stats.infected() + o.stats.suspicious());
    sc_stats_owner_t s(sc);
    expect_same(reference, s.stats);
    EXPECT_TRUE(log.lines().empty());
}

// The scan page's file keeps its last scan's count and how that scan went
// after the counters; one of the version before knows neither, and one
// whose last scan is no known value is damaged.
TEST(StatsFiles, TheScanPagesFileKeepsItsLastScanAndAnOlderOneKnowsNone) {
    temp_dir_t tmp;
    const std::string path = tmp / ".sc_results_stats";
    {
        sc_stats_owner_t o(path);
        fill(o.stats);
        o.scanned = 7;
        o.last_scan = pel::last_scan_t::running;
        o.file.store();
    }
    const std::string written = read_text(path);
    // Written at version 1, the file ends with the scanned count 7 and the last scan "running"
    // stored as 1.
    ASSERT_EQ(0u, written.find("22 serialization::archive 18 0 1 ")) << written;
    const std::string tail = " 7 1\n";
    ASSERT_EQ(written.size() - tail.size(), written.rfind(tail)) << written;
    {
        kavex_test::log_capture log;
        sc_stats_owner_t o(path);
        EXPECT_TRUE(log.lines().empty());
        EXPECT_EQ(7u, o.scanned);
        EXPECT_EQ(static_cast<int>(pel::last_scan_t::running), static_cast<int>(o.last_scan));
        EXPECT_EQ(2u, o.stats.get_reports().size());
    }

    // Both headers have the same length, so counts is everything between the header and the tail.
    // The cases rebuild the file around it with a chosen header and tail.
    const std::string counts = written.substr(header.size(), written.size() - header.size() - tail.size());
    const struct {
        const char* what;
        std::string content;
        bool invalid;
        std::uint64_t scanned;
    } cases[] = {
        {"the version before", header + counts + "\n", false, 0},
        {"a last scan of no known value", "22 serialization::archive 18 0 1 " + counts + " 7 5\n", true, 7},
        {"cut before the last scan", "22 serialization::archive 18 0 1 " + counts + " 7", true, 7},
    };
    // A version 0 file has no tail and reads cleanly with a count of 0. At version 1 the count 7
    // is read before the last scan fails, so the count stays 7, the last scan stays unknown and a
    // warning is logged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_text(path, c.content);
        kavex_test::log_capture log;
        sc_stats_owner_t o(path);
        EXPECT_EQ(c.invalid, has_invalid_line(log, path));
        EXPECT_EQ(2u, o.stats.get_reports().size());
        EXPECT_EQ(c.scanned, o.scanned);
        EXPECT_EQ(static_cast<int>(pel::last_scan_t::unknown), static_cast<int>(o.last_scan));
    }
}

TEST(StatsFiles, DamagedFilesAreReportedWithoutLargeAllocations) {
    temp_dir_t tmp;
    const std::string path = tmp / ".results_stats";
    // After the header: the serializer's class information, then the
    // reports' (class information, count, item version, then each pair's
    // path and entries).
    const struct {
        const char* what;
        std::string content;
        const char* why;
    } cases[] = {
        {"damaged header", "22 serialization::archivX 18 0 0 0 0 0", "invalid signature"},
        {"garbage", "\xff\xfe garbage", "input stream error"},
        {"vector of 4 billion", header + "0 0 4000000000 0 0 0 2 /a", "input stream error"},
        {"string of 4 GiB", header + "0 0 1 0 0 0 4294967296 /a", "input stream error"},
        {"entries of 4 billion", header + "0 0 1 0 0 0 2 /a 0 0 4000000000 0", "input stream error"},
        {"entry kind out of range", header + "0 0 1 0 0 0 2 /a 0 0 1 0 0 0 0 2 /a 99 6 1 V",
         "invalid report entry kind 99/6"},
        {"cut short", header + "0 0 1 0 0 0 2 /a 0 0 1 0 0 0 0 2 /a 32 6 1", "input stream error"},
    };
    // Each kind of damage is logged with its own reason, and at most one report read before it is
    // kept. Resetting, refilling and storing must then give a file that reads back two reports
    // with no warning.
    for (const auto& c : cases) {
        write_text(path, c.content);
        kavex_test::log_capture log;
        results_stats_owner_t o(path);
        // Announcing four billion items or a 2^32-byte string fails as an input stream error
        // rather than as an attempt to allocate that much.
        EXPECT_TRUE(log.has(LOG_WARNING, "invalid " + path + ":" + c.why)) << c.what;
        EXPECT_LE(o.stats.get_reports().size(), 1u) << c.what;
        o.stats.reset();
        fill(o.stats);
        o.file.store();
        kavex_test::log_capture again_log;
        results_stats_owner_t again(path);
        EXPECT_TRUE(again_log.lines().empty()) << c.what;
        EXPECT_EQ(2u, again.stats.get_reports().size()) << c.what;
    }
}

namespace {

// Whether `kept` is the first reports of `all`, each whole.
bool whole_reports_of(const kavex::stats::stats_t::reports_t& kept, const kavex::stats::stats_t::reports_t& all) {
    // A prefix test: kept may be shorter than all, but it must match all report for report from
    // the start.
    return kept.size() <= all.size() && std::equal(kept.begin(), kept.end(), all.begin());
}

// Every cut of a file written by the program keeps the reports read whole
// before the cut, and the file written back holds them alone.
template <class Owner>
void check_every_cut(const std::string& path) {
    kavex::stats::stats_t::reports_t all;
    {
        Owner o(path);
        fill(o.stats);
        o.file.store();
        all = o.stats.get_reports();
    }
    const std::string good = read_text(path);
    std::size_t kept_both = 0;
    // Cuts start at header.size(), so the header itself is never cut. Each shorter file must load
    // a prefix of whole reports, and storing and reloading must give exactly those reports.
    for (std::size_t cut = header.size(); cut < good.size(); ++cut) {
        SCOPED_TRACE(good.substr(0, cut));
        write_text(path, good.substr(0, cut));
        kavex_test::log_capture log;
        Owner o(path);
        EXPECT_TRUE(whole_reports_of(o.stats.get_reports(), all));
        // Counts the cuts at which both reports were read, which can happen only once the cut
        // falls past the end of the last report.
        if (o.stats.get_reports().size() == all.size())
            ++kept_both;
        o.file.store();
        Owner again(path);
        EXPECT_EQ(o.stats.get_reports(), again.stats.get_reports());
    }
    // The cuts after the last report's end keep both.
    EXPECT_LT(0u, kept_both);
}

} // namespace

TEST(StatsFiles, ACutFileKeepsTheReportsReadWholeAndWritesBackThemAlone) {
    temp_dir_t tmp;
    check_every_cut<results_stats_owner_t>(tmp / ".results_stats");
    check_every_cut<sc_stats_owner_t>(tmp / ".sc_results_stats");

    // Fifty reports announced, one cut inside its entries: nothing is kept,
    // and nothing made up is written back.
    const std::string path = tmp / ".results_stats";
    // Fifty reports are announced and the first announces fifty entries, then the input ends.
    write_text(path, header + "0 0 50 0 0 0 2 /a 0 0 50 0\n");
    {
        kavex_test::log_capture log;
        results_stats_owner_t o(path);
        EXPECT_TRUE(log.has(LOG_WARNING, "invalid " + path + ":input stream error"));
        EXPECT_TRUE(o.stats.get_reports().empty());
        o.file.store();
    }
    const std::string empty = tmp / "empty";
    results_stats_owner_t(empty).file.store();
    // The stored file equals one written by a fresh owner that loaded nothing, so the failed read
    // left no partial report behind.
    EXPECT_EQ(read_text(empty), read_text(path));
}

// However many reports, or entries of a report, a file announces, nothing
// larger than the file itself is allocated while it is read.
TEST(StatsFiles, AnAnnouncedCountCostsNoMoreThanTheFile) {
    temp_dir_t tmp;
    const std::string path = tmp / ".results_stats";
    const std::size_t count = 100000;
    const std::string report = "2 /a 0 0 1 0 0 0 0 2 /a 32 6 1 V";
    const struct {
        const char* what;
        std::string content;
    } cases[] = {
        {"reports", header + "0 0 " + std::to_string(count) + " 0 0 0 " + report},
        {"entries", header + "0 0 1 0 0 0 2 /a 0 0 " + std::to_string(count) + " 0 0 0 0 2 /a 32 6 1 V"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Blanks after the one whole element make the count one the file
        // could hold.
        const std::string content = c.content + std::string(count, ' ');
        write_text(path, content);
        // The probe starts recording here, so only allocations made while the owner is built and
        // the file is read are measured.
        alloc_probe::arm();
        results_stats_owner_t o(path);
        // The largest single allocation must stay below twice the file size, however many items
        // were announced.
        EXPECT_LT(alloc_probe::largest(), 2 * content.size());
        EXPECT_LE(o.stats.get_reports().size(), 1u);
    }
}
