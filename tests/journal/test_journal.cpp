/*
 * Tests pel::journal_t, which takes records through mess() from any thread but appends each one
 * only later, in a job on the pel_io loop. Each append announces the record through on_new_type
 * and then on_new_message. store() writes the list to a Boost text archive, and a later journal_t
 * on the same path reads it back with every record marked not new. The fixture installs a fresh
 * pel_io_t as the global pel::pel_io for each test, and run_until and run_pending drive that loop
 * on the test thread. Further tests cover damaged files, the times stored after the records, files
 * in the earlier form, and the lookup holds().
 */
#include <gtest/gtest.h>

#include <boost/archive/text_iarchive.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/file_util.h"
#include "base/temp_dir.h"
#include "base/pel_io.h"
#include "log_capture.h"
#include "main_loop_runner.h"
#include "journal/journal.h"

using kavex_test::run_pending;
using kavex_test::run_until;

namespace {

class Journal : public ::testing::Test {
protected:
    // Installed before any journal_t is built, since appends and announcements run as jobs on this
    // loop.
    void SetUp() override {
        queue.reset(new pel::pel_io_t);
        pel::pel_io = queue.get();
    }
    // Jobs still queued, such as appends posted by the last mess(), run before the global pointer
    // is cleared and the queue freed.
    void TearDown() override {
        run_pending();
        pel::pel_io = nullptr;
        queue.reset();
    }

    std::unique_ptr<pel::pel_io_t> queue;
    temp_dir_t tmp;
    // Built from tmp, so tmp has to be declared above it to be initialised first.
    const std::string path = tmp / ".journal";
};

// Splits on whitespace, so that the archive's tokens can be counted and compared one by one.
std::vector<std::string> tokens(const std::string& text) {
    std::istringstream is(text);
    std::vector<std::string> out;
    for (std::string t; is >> t;)
        out.push_back(t);
    return out;
}

} // namespace

TEST_F(Journal, RecordsFromSeveralThreadsAreAppendedOnTheLoopThreadInOrderPerThread) {
    pel::journal_t journal(path);
    // The test thread is the one that runs the loop, so every handler has to see this id.
    const std::thread::id loop_thread = std::this_thread::get_id();
    std::vector<pel::notify::notify_type> types;
    std::vector<pel::message_t> announced;
    std::atomic<bool> wrong_thread{false};
    journal.on_new_type.connect([&](pel::notify::notify_type t) {
        wrong_thread = wrong_thread || std::this_thread::get_id() != loop_thread;
        types.push_back(t);
    });
    journal.on_new_message.connect([&](const pel::message_t& m) {
        wrong_thread = wrong_thread || std::this_thread::get_id() != loop_thread;
        // The type is announced first, and the record is already in the list.
        EXPECT_EQ(announced.size() + 1, types.size());
        EXPECT_EQ(announced.size() + 1, journal.get_messages().size());
        announced.push_back(m);
    });

    // 4 threads of 200 records each gives the 800 announcements run_until waits for.
    const int threads = 4;
    const int per_thread = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&journal, t] {
            for (int i = 0; i < per_thread; ++i)
                journal.mess(pel::notify::notify_type(t), "Scanner", std::to_string(t) + " " + std::to_string(i));
        });
    for (std::thread& w : writers)
        w.join();
    // Nothing is appended until the loop runs.
    EXPECT_TRUE(journal.get_messages().empty());
    EXPECT_TRUE(announced.empty());

    ASSERT_TRUE(run_until([&] { return announced.size() == size_t(threads * per_thread); }));
    EXPECT_FALSE(wrong_thread);
    const std::vector<pel::message_t> records = journal.get_messages();
    ASSERT_EQ(announced.size(), records.size());
    std::map<int, int> next;
    // The k-th record in the list matches the k-th announcement and the k-th announced type, so
    // announcements follow list order.
    for (size_t k = 0; k < records.size(); ++k) {
        const pel::message_t& m = records[k];
        EXPECT_TRUE(m.is_new);
        EXPECT_TRUE(announced[k].is_new);
        EXPECT_EQ(m.text, announced[k].text);
        EXPECT_EQ(m.type, types[k]);
        EXPECT_EQ("Scanner", m.component);
        EXPECT_EQ(std::to_string(m.type) + " " + std::to_string(next[m.type]++), m.text);
    }
}

// Even a call made inside a loop job is deferred: the list is still empty right after the two
// calls. Identical texts are both kept, giving two records.
TEST_F(Journal, ARecordFromTheLoopThreadIsDeferredToo) {
    pel::journal_t journal(path);
    int announced = 0;
    journal.on_new_message.connect([&](const pel::message_t&) { ++announced; });
    size_t seen_inside_job = 99;
    queue->post(
        [&] {
            journal.mess(pel::notify::info, "Pelmora", "same text");
            journal.mess(pel::notify::info, "Pelmora", "same text");
            seen_inside_job = journal.get_messages().size();
        },
        0);
    ASSERT_TRUE(run_until([&] { return announced == 2; }));
    EXPECT_EQ(0u, seen_inside_job);
    EXPECT_EQ(2u, journal.get_messages().size());

    // A call from the test thread, which is the loop thread, is deferred as well and appears only
    // once the loop runs.
    journal.mess(pel::notify::errors, "Pelmora", "direct");
    EXPECT_EQ(2u, journal.get_messages().size());
    ASSERT_TRUE(run_until([&] { return announced == 3; }));
}

TEST_F(Journal, EveryTypeComesBackFromTheFileInOrderAndNotNew) {
    {
        pel::journal_t journal(path);
        // One record per notify_type value; the newline and the trailing space check that strings
        // come back unchanged from the archive.
        for (int t = 0; t < pel::notify::notify_type_size; ++t)
            journal.mess(pel::notify::notify_type(t), "Warlin Guard", "text " + std::to_string(t) + "\nsecond line ");
        ASSERT_TRUE(run_until([&] { return journal.get_messages().size() == pel::notify::notify_type_size; }));
        // Appended only by run_pending after store(), so the file keeps notify_type_size records.
        // Destroying the journal does not write it either.
        journal.mess(pel::notify::info, "Updater", "added after the store");
        journal.store();
        run_pending();
    }
    pel::journal_t again(path);
    const std::vector<pel::message_t> records = again.get_messages();
    ASSERT_EQ(size_t(pel::notify::notify_type_size), records.size());
    for (int t = 0; t < pel::notify::notify_type_size; ++t) {
        EXPECT_EQ(pel::notify::notify_type(t), records[t].type);
        EXPECT_EQ("Warlin Guard", records[t].component);
        EXPECT_EQ("text " + std::to_string(t) + "\nsecond line ", records[t].text);
        // Records read from the file come back marked not new.
        EXPECT_FALSE(records[t].is_new);
    }
}

TEST_F(Journal, LoadedRecordsComeFirstAndNewOnesFollow) {
    {
        pel::journal_t journal(path);
        journal.mess(pel::notify::scanning_finished, "Scanner", "old");
        ASSERT_TRUE(run_until([&] { return journal.get_messages().size() == 1; }));
        journal.store();
    }
    pel::journal_t journal(path);
    journal.mess(pel::notify::info, "Pelmora", "new");
    ASSERT_TRUE(run_until([&] { return journal.get_messages().size() == 2; }));
    const std::vector<pel::message_t> records = journal.get_messages();
    EXPECT_EQ("old", records[0].text);
    EXPECT_FALSE(records[0].is_new);
    EXPECT_EQ("new", records[1].text);
    EXPECT_TRUE(records[1].is_new);
}

TEST_F(Journal, ClearLeavesAnArchiveOfNoRecords) {
    pel::journal_t journal(path);
    bool announced = false;
    journal.on_new_message.connect([&](const pel::message_t&) { announced = true; });
    journal.mess(pel::notify::errors, "Scanner", "x");
    ASSERT_TRUE(run_until([&] { return announced; }));
    journal.store();
    announced = false;
    // clear() announces nothing and rewrites the file at once, with no store() call needed.
    journal.clear();
    EXPECT_FALSE(announced);
    EXPECT_TRUE(journal.get_messages().empty());

    const std::vector<std::string> t = tokens(read_text(path));
    // The header, the list's class information, its count and item version,
    // and the count of times.
    ASSERT_EQ(8u, t.size());
    // In the tokens, position 5 is the record count and position 7 is the count of times, both
    // zero here.
    EXPECT_EQ("serialization::archive", t[1]);
    EXPECT_EQ("0", t[5]);
    EXPECT_EQ("0", t[7]);
    EXPECT_TRUE(pel::journal_t(path).get_messages().empty());
}

TEST_F(Journal, ADamagedFileIsStartedAnewWithoutAWordAndReplacedAtTheNextStore) {
    {
        pel::journal_t journal(path);
        journal.mess(pel::notify::info, "Pelmora", "first");
        journal.mess(pel::notify::info, "Pelmora", "second");
        ASSERT_TRUE(run_until([&] { return journal.get_messages().size() == 2; }));
        journal.store();
    }
    const std::string good = read_text(path);
    // The header, then the list's own class information.
    const std::string head = "22 serialization::archive 18 0 0 ";
    // kept is how many records load whole before the damage; only those survive.
    struct damaged_t {
        const char* what;
        std::string content;
        size_t kept;
    } cases[] = {
        {"damaged header", "22 serialization::archivX 18 1 0 0 0 7 7 Pelmora 1 x", 0},
        {"garbage", std::string("\x01\x02\xff\xfe\n junk", 11), 0},
        {"string of 4 GiB", head + "2 0 0 0 7 7 Pelmora 5 first 7 7 Pelmora 4294967296 x", 1},
        {"count of 4 billion", head + "4000000000 0 0 0 7 7 Pelmora 1 x", 0},
        {"last record cut short", good.substr(0, good.rfind("second") + 3), 1},
        {"a string announced longer than what follows",
         head + "2 0 0 0 7 7 Pelmora 5 first 177 \x01" + std::string(3, '\0') + "Pr 11 two\ni", 1},
        {"fewer records than counted", head + "3 0 0 0 7 7 Pelmora 5 first", 1},
    };
    for (const damaged_t& c : cases) {
        SCOPED_TRACE(c.what);
        write_text(path, c.content);
        // Each damaged file loads without a log line and keeps only its whole records. store()
        // writes just those, and after clear() and one new record the file reads back as that
        // single record.
        kavex_test::log_capture log;
        pel::journal_t journal(path);
        EXPECT_TRUE(log.lines().empty());
        // Only the records read whole, and nothing made up after them.
        const std::vector<pel::message_t> kept = journal.get_messages();
        ASSERT_EQ(c.kept, kept.size());
        if (c.kept == 1) {
            EXPECT_EQ("first", kept[0].text);
        }
        journal.store();
        EXPECT_EQ(c.kept, pel::journal_t(path).get_messages().size());
        journal.clear();
        journal.mess(pel::notify::errors, "Scanner", "after");
        ASSERT_TRUE(run_until([&] { return journal.get_messages().size() == 1; }));
        journal.store();
        const std::vector<pel::message_t> back = pel::journal_t(path).get_messages();
        ASSERT_EQ(1u, back.size());
        EXPECT_EQ("after", back[0].text);
    }
}

// Boost's form of a vector of records, then the records' times.
TEST_F(Journal, TheFileIsBoostsFormOfAVectorOfRecordsThenTheirTimes) {
    {
        // The clock returns 1700000000 and then counts up, so the first record gets 1700000000 and
        // the second 1700000001, as the expected text shows.
        time_t now = 1700000000;
        pel::journal_t journal(path, [&now] { return now++; });
        journal.mess(pel::notify::info, "Pelmora", "first");
        journal.mess(pel::notify::errors, "Scanner", "two words");
        ASSERT_TRUE(run_until([&] { return journal.get_messages().size() == 2; }));
        journal.store();
    }
    // The vector of two records comes first, then the count of times, 2, and the two times in
    // record order.
    EXPECT_EQ(
        "22 serialization::archive 18 0 1 2 0 0 0 7 7 Pelmora 5 first 6 7 Scanner 9 two words 2 1700000000 "
        "1700000001\n",
        read_text(path));
}

// Each record keeps the time of its mess() call, whatever thread made it and
// however late the loop appends it, and gets it back from the file after a
// restart; records of the new run get their own.
TEST_F(Journal, EveryRecordKeepsTheTimeItWasMadeAcrossRestarts) {
    // Atomic because the worker thread's mess() reads the clock.
    std::atomic<time_t> now{1700000000};
    const auto clock = [&now] { return now.load(); };
    {
        pel::journal_t journal(path, clock);
        journal.mess(pel::notify::info, "Pelmora", "at the start");
        now = 1700000500;
        // The worker's record is made while the clock reads 1700000500. It is appended only after
        // the clock moves to 1700000900, yet it keeps 1700000500.
        std::thread([&journal] { journal.mess(pel::notify::threat_detected, "Scanner", "from a worker"); }).join();
        now = 1700000900;
        ASSERT_TRUE(run_until([&] { return journal.get_messages().size() == 2; }));
        EXPECT_EQ(1700000000, journal.get_messages()[0].time);
        EXPECT_EQ(1700000500, journal.get_messages()[1].time);
        journal.store();
    }
    // The second run's record takes 1800000000, while the two records loaded from the file keep
    // the times they were stored with.
    now = 1800000000;
    {
        pel::journal_t journal(path, clock);
        journal.mess(pel::notify::file_neutralized, "Scanner", "after the restart");
        ASSERT_TRUE(run_until([&] { return journal.get_messages().size() == 3; }));
        journal.store();
    }
    const std::vector<pel::message_t> records = pel::journal_t(path, clock).get_messages();
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ((std::vector<time_t>{1700000000, 1700000500, 1800000000}),
              (std::vector<time_t>{records[0].time, records[1].time, records[2].time}));
    EXPECT_EQ("from a worker", records[1].text);
    // After a reload even the latest record is not new.
    EXPECT_FALSE(records[2].is_new);
}

// An event told again after the program's end cut off its keeping keeps
// the time it was first told, and is found by it, appended or on its way;
// the records on their way can be appended at once, announced as any.
TEST_F(Journal, ARecordToldAgainKeepsItsFirstTimeAndIsFoundByIt) {
    // A fixed clock, so the time 1700000000 can only have come from mess_at.
    const auto clock = [] { return static_cast<time_t>(1800000000); };
    {
        pel::journal_t journal(path, clock);
        journal.mess_at(pel::notify::info, "Scanner", "/a - removed", 1700000000);
        // holds() already finds the record while it waits for the loop, before it is appended.
        EXPECT_TRUE(journal.holds(pel::notify::info, "Scanner", "/a - removed", 1700000000));
        int announced = 0;
        journal.on_new_message.connect([&announced](const pel::message_t&) { ++announced; });
        // deliver_pending() appends the waiting records at once, without the loop, and announces
        // them like any append.
        journal.deliver_pending();
        EXPECT_EQ(1, announced);
        ASSERT_EQ(1u, journal.get_messages().size());
        EXPECT_TRUE(journal.holds(pel::notify::info, "Scanner", "/a - removed", 1700000000));
        // Each record differs in just one field: type, component, a trailing space in the text, or
        // the time by one second. holds() needs all four to match.
        for (const pel::message_t& other : {pel::message_t(pel::notify::errors, "Scanner", "/a - removed", 1700000000),
                                            pel::message_t(pel::notify::info, "Pelmora", "/a - removed", 1700000000),
                                            pel::message_t(pel::notify::info, "Scanner", "/a - removed ", 1700000000),
                                            pel::message_t(pel::notify::info, "Scanner", "/a - removed", 1700000001)})
            EXPECT_FALSE(journal.holds(other.type, other.component, other.text, other.time)) << other.text;
        journal.store();
    }
    // holds() is callable on a const journal and finds records that were loaded from the file.
    const pel::journal_t again(path, clock);
    EXPECT_TRUE(again.holds(pel::notify::info, "Scanner", "/a - removed", 1700000000));
    EXPECT_EQ(1700000000, again.get_messages().at(0).time);
}

namespace {

// A record as the program's earlier versions read it.
struct earlier_record_t {
    // The earlier record layout: type, component and text, with no time.
    std::int32_t type = 0;
    std::string component;
    std::string text;
    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/) {
        ar& type& component& text;
    }
};

} // namespace

// The program's earlier files are read, their records without a time; the
// program's earlier versions, reading a plain Boost vector of records, read
// the files written now.
TEST_F(Journal, EarlierFilesReadWithoutTimesAndEarlierReadersReadNewFiles) {
    // An earlier file holds only the vector of records, with no times after it.
    write_text(path, "22 serialization::archive 18 0 0 2 0 0 0 7 7 Pelmora 5 first 6 7 Scanner 9 two words\n");
    {
        pel::journal_t journal(path, [] { return time_t(1700000000); });
        const std::vector<pel::message_t> old = journal.get_messages();
        ASSERT_EQ(2u, old.size());
        EXPECT_EQ("two words", old[1].text);
        EXPECT_EQ(pel::notify::errors, old[1].type);
        EXPECT_EQ(0, old[0].time);
        EXPECT_EQ(0, old[1].time);
        journal.mess(pel::notify::info, "Updater", "new");
        ASSERT_TRUE(run_until([&] { return journal.get_messages().size() == 3; }));
        journal.store();
    }
    const std::vector<pel::message_t> again = pel::journal_t(path).get_messages();
    ASSERT_EQ(3u, again.size());
    // The loaded records are stored again with time 0; the new one carries its clock time.
    EXPECT_EQ((std::vector<time_t>{0, 0, 1700000000}),
              (std::vector<time_t>{again[0].time, again[1].time, again[2].time}));

    // A plain vector reader stops at the end of the vector, so the times that follow do not
    // disturb it.
    std::ifstream in(path);
    boost::archive::text_iarchive ar(in);
    std::vector<earlier_record_t> earlier;
    ar >> earlier;
    ASSERT_EQ(3u, earlier.size());
    EXPECT_EQ("first", earlier[0].text);
    EXPECT_EQ("Scanner", earlier[1].component);
    EXPECT_EQ(pel::notify::info, earlier[2].type);
    EXPECT_EQ("new", earlier[2].text);
}

// Damage in the times costs times, never records.
TEST_F(Journal, DamagedTimesLeaveTheRecordsWithTheTimesReadWhole) {
    // Two whole records; each case appends a different times section.
    const std::string records = "22 serialization::archive 18 0 1 2 0 0 0 7 7 Pelmora 5 first 6 7 Scanner 3 two ";
    struct case_t {
        const char* what;
        std::string times;
        time_t first, second;
    } cases[] = {
        {"no times at all", "", 0, 0},
        {"cut after the first", "2 1700000000", 1700000000, 0},
        {"more times than records", "4 1700000000 1700000001 5 6", 1700000000, 1700000001},
        {"a count beyond the file", "4000000000 1700000000 1700000001", 0, 0},
        {"fewer times than records", "1 1700000000", 1700000000, 0},
        {"times before the epoch", "2 -5 0", 0, 0},
        {"not a number", "2 x 1700000001", 0, 0},
    };
    // Times are kept up to the first one that fails, and the rest become 0. With "x" first, even
    // the valid second time is lost. Extra times are ignored, and a count beyond the input loses
    // all times.
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        write_text(path, records + c.times);
        const std::vector<pel::message_t> read = pel::journal_t(path).get_messages();
        ASSERT_EQ(2u, read.size());
        EXPECT_EQ("two", read[1].text);
        EXPECT_EQ(c.first, read[0].time);
        EXPECT_EQ(c.second, read[1].time);
    }
}

// pel::journal() hands out the same object on every call.
TEST_F(Journal, TheProgramsJournalIsOne) { EXPECT_EQ(pel::journal(), pel::journal()); }
