// The writer of the state files: one write at a time, in the order of the
// hand-overs; a hand-over not written yet is replaced by a later one of the
// same file and never written after it; a wait ends when the hand-over or a
// later one was tried, or after its bound, and after a bound that passed the
// next waits give up at once until a write ends; a failed write is logged,
// tried again with the newest hand-over until it lands, no sooner than its
// pause however many hand-overs come, at once for a wait, and told once when
// it starts failing and once when it lands; what was handed over is written
// before the writer ends, unless a write hangs past the writer's bound.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/state_writer.h"
#include "base/state_writer_hold.h"
#include "eventually.h"
#include "log_capture.h"
#include "temp_dir.h"

namespace {

using pel::state_writer_t;
using std::chrono::milliseconds;

// The texts made, in the order the writer made them.
class made_t {
public:
    state_writer_t::render_t text(const std::string& text) {
        return [this, text] {
            std::lock_guard<std::mutex> lock(mutex_);
            made_.push_back(text);
            return text;
        };
    }
    std::vector<std::string> made() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return made_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> made_;
};

typedef kavex_test::state_writer_hold_t hold_t;

// A failed write is tried again only when someone waits for it.
const state_writer_t::retry_t never_again{std::chrono::hours(1), std::chrono::hours(1)};
// Tries soon after one another.
const state_writer_t::retry_t soon_again{milliseconds(10), milliseconds(40)};

// What the writer told, one "failing <reason>" or "saved" a line.
class told_t {
public:
    state_writer_t::teller_t teller() {
        return [this](const std::string& path, bool failing, const std::string& reason) {
            std::lock_guard<std::mutex> lock(mutex_);
            told_.push_back(path + (failing ? ": failing " + reason : ": saved"));
        };
    }
    std::vector<std::string> told() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return told_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> told_;
};

// Two files in a folder of their own, and the texts made for them.
class StateWriter : public ::testing::Test {
protected:
    const temp_dir_t tmp;
    const std::string a = tmp.path() + "/.results", b = tmp.path() + "/.journal";
    made_t made;
};

} // namespace

TEST_F(StateWriter, ALaterHandOverReplacesTheWaitingOneAndIsNeverOvertakenByIt) {
    state_writer_t writer;
    hold_t hold(writer, a);

    const state_writer_t::ticket_t first = writer.hand_over(a, made.text("a1"));
    ASSERT_TRUE(hold.held());
    const state_writer_t::ticket_t second = writer.hand_over(a, made.text("a2"));
    const state_writer_t::ticket_t other = writer.hand_over(b, made.text("b1"));
    const state_writer_t::ticket_t third = writer.hand_over(a, made.text("a3"));
    EXPECT_LT(first, second);
    EXPECT_LT(other, third);
    // One being written, one of each file waiting.
    EXPECT_EQ(3u, writer.under_way());
    EXPECT_EQ(2u, writer.under_way(a));
    EXPECT_EQ(1u, writer.under_way(b));
    EXPECT_FALSE(exists_lstat(a));

    hold.release();
    // The replaced hand-over is waited for until the one that replaced it is
    // in the file.
    EXPECT_TRUE(writer.wait(a, second));
    EXPECT_EQ("a3", read_text(a));
    EXPECT_TRUE(writer.wait(b, other));
    EXPECT_EQ("b1", read_text(b));
    EXPECT_EQ((std::vector<std::string>{"a1", "a3", "b1"}), made.made());
    EXPECT_TRUE(writer.wait(a, first));
    EXPECT_EQ(0u, writer.under_way());
    EXPECT_EQ(0u, writer.under_way(a));
    struct stat st;
    ASSERT_EQ(0, ::stat(a.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
}

TEST_F(StateWriter, AWaitEndsAfterItsBoundAndTheNextAtOnceUntilAWriteEnds) {
    state_writer_t writer;
    hold_t hold(writer, a);
    const state_writer_t::ticket_t held = writer.hand_over(a, made.text("a1"));
    ASSERT_TRUE(hold.held());
    const state_writer_t::ticket_t after = writer.hand_over(b, made.text("b1"));

    EXPECT_FALSE(writer.wait(a, held, milliseconds(50)));
    // However long it would give the writer: the writer is stuck, and
    // every file waits behind it.
    auto next = std::async(std::launch::async, [&] { return writer.wait(b, after, std::chrono::hours(1)); });
    const bool at_once = next.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    hold.release();
    EXPECT_TRUE(at_once);
    EXPECT_FALSE(next.get());

    // Written once the writer goes on, and waited for again once it ended a
    // write.
    ASSERT_TRUE(kavex_test::eventually([&] { return writer.under_way(a) == 0; }));
    EXPECT_TRUE(writer.wait(b, after));
    EXPECT_EQ("b1", read_text(b));
    EXPECT_EQ("a1", read_text(a));
}

TEST_F(StateWriter, AFailedWriteIsLoggedLeavesTheFileAndEndsTheWait) {
    const std::string file = tmp.path() + "/.results_stats";
    const std::string nowhere = tmp.path() + "/gone/.results_stats";
    std::ofstream(file) << "before";
    const struct {
        const char* name;
        std::string path;
        state_writer_t::render_t render;
        std::string logged;
    } cases[] = {
        {"a folder that is not there", nowhere, [] { return std::string("new"); },
         "cannot store " + nowhere + " - cannot create temporary file for " + nowhere + ": No such file or directory"},
        {"an archive that fails", file, []() -> std::string { throw std::runtime_error("out of memory"); },
         "cannot store " + file + " - out of memory"},
    };
    state_writer_t writer(state_writer_t::wait_bound, never_again);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kavex_test::log_capture log;
        EXPECT_TRUE(writer.wait(c.path, writer.hand_over(c.path, c.render)));
        EXPECT_TRUE(log.has(LOG_WARNING, c.logged));
        EXPECT_TRUE(writer.failing(c.path));
        // Kept for its next try.
        EXPECT_EQ(1u, writer.under_way(c.path));
        EXPECT_FALSE(writer.busy(c.path));
    }
    EXPECT_EQ("before", read_text(file));
    EXPECT_FALSE(exists_lstat(nowhere));
    // The writer goes on, and the later hand-over is the file's next try.
    EXPECT_TRUE(writer.wait(file, writer.hand_over(file, made.text("after"))));
    EXPECT_EQ("after", read_text(file));
    EXPECT_FALSE(writer.failing(file));
    EXPECT_EQ(0u, writer.under_way(file));
}

TEST_F(StateWriter, WhatWasHandedOverIsWrittenBeforeTheWriterEnds) {
    {
        state_writer_t writer;
        hold_t hold(writer, a);
        writer.hand_over(a, made.text("a1"));
        ASSERT_TRUE(hold.held());
        writer.hand_over(a, made.text("a2"));
        writer.hand_over(b, made.text("b1"));
        hold.release();
    }
    EXPECT_EQ("a2", read_text(a));
    EXPECT_EQ("b1", read_text(b));
}

// A disk that hangs must not keep the program from ending: the writer's end
// waits its bound and leaves the write to its thread, which goes on with
// what it holds once the disk comes back.
TEST_F(StateWriter, AWriteThatHangsDoesNotKeepTheWriterFromEnding) {
    const std::string file = tmp.path() + "/.journal";
    std::ofstream(file) << "before";
    struct gate_t {
        std::mutex mutex;
        std::condition_variable changed;
        bool in = false, open = false;
    };
    const auto gate = std::make_shared<gate_t>();
    auto writer = std::make_shared<state_writer_t>(milliseconds(100));
    // The writer's copy of the hook may outlive the writer: it holds the
    // gate.
    writer->set_before_rename([gate](const std::string&) {
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->in = true;
        gate->changed.notify_all();
        gate->changed.wait(lock, [&gate] { return gate->open; });
    });
    writer->hand_over(file, [] { return std::string("new"); });
    {
        std::unique_lock<std::mutex> lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(60), [&gate] { return gate->in; }));
    }
    auto ended = std::async(std::launch::async, [&writer] { writer.reset(); });
    const bool returned = ended.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_EQ("before", read_text(file));
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->open = true;
        gate->changed.notify_all();
    }
    ended.get();
    EXPECT_TRUE(returned) << "the writer's end waited for the write that hangs";
    EXPECT_TRUE(kavex_test::eventually([&] { return read_text(file) == "new"; }));
}

namespace {

// The version numbers of the texts made for a file, "v1" and so on, in the
// order they were made.
std::vector<int> versions(const std::vector<std::string>& made) {
    std::vector<int> out;
    for (const std::string& text : made)
        if (text.size() > 1 && text[0] == 'v')
            out.push_back(std::stoi(text.substr(1)));
    return out;
}

struct cause_t {
    const char* name;
    // Puts the cause in the way of writing `file`, and takes it away.
    std::function<void(const std::string&file)> put, remove;
    const char* reason;
};

std::string folder_of(const std::string& file) { return file.substr(0, file.rfind('/')); }

} // namespace

TEST_F(StateWriter, AFileThatCannotBeWrittenIsTriedWithItsNewestStateUntilItLandsAndToldOnceEachWay) {
    const std::vector<cause_t> causes = {
        {"a folder in the file's place", [](const std::string& f) { ASSERT_EQ(0, ::mkdir(f.c_str(), 0700)); },
         [](const std::string& f) { ASSERT_EQ(0, ::rmdir(f.c_str())); }, "Is a directory"},
        {"the file's folder gone", [](const std::string& f) { ASSERT_EQ(0, ::rmdir(folder_of(f).c_str())); },
         [](const std::string& f) { ASSERT_EQ(0, ::mkdir(folder_of(f).c_str(), 0700)); }, "No such file or directory"},
    };
    for (const cause_t& c : causes) {
        SCOPED_TRACE(c.name);
        const temp_dir_t dir;
        const std::string file = dir.path() + "/folder/.journal";
        ASSERT_EQ(0, ::mkdir(folder_of(file).c_str(), 0700));
        made_t made;
        told_t told;
        state_writer_t writer(state_writer_t::wait_bound, soon_again);
        writer.set_teller(told.teller());
        c.put(file);
        writer.hand_over(file, made.text("v1"));
        // Tried again by itself, and told once.
        ASSERT_TRUE(kavex_test::eventually([&] { return made.made().size() >= 3; }));
        EXPECT_TRUE(writer.failing(file));
        writer.hand_over(file, made.text("v2"));
        writer.hand_over(file, made.text("v3"));
        ASSERT_TRUE(kavex_test::eventually([&] { return made.made().back() == "v3"; }));
        EXPECT_EQ(1u, writer.under_way(file));
        c.remove(file);
        ASSERT_TRUE(kavex_test::eventually([&] { return !writer.failing(file); }));
        EXPECT_EQ("v3", read_text(file));
        EXPECT_EQ(0u, writer.under_way(file));
        const std::vector<int> v = versions(made.made());
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << "an earlier state was tried after a later one";
        EXPECT_EQ(3, v.back());
        EXPECT_EQ((std::vector<std::string>{file + ": failing " + c.reason, file + ": saved"}), told.told());
    }
}

TEST_F(StateWriter, HandOversWhileAFileFailsWaitForItsNextTryAndAWaitTriesAtOnce) {
    state_writer_t writer(state_writer_t::wait_bound, never_again);
    told_t told;
    writer.set_teller(told.teller());
    ASSERT_EQ(0, ::mkdir(a.c_str(), 0700));
    EXPECT_TRUE(writer.wait(a, writer.hand_over(a, made.text("v1"))));
    EXPECT_TRUE(writer.failing(a));
    state_writer_t::ticket_t last = 0;
    for (int i = 2; i <= 100; ++i)
        last = writer.hand_over(a, made.text("v" + std::to_string(i)));
    EXPECT_FALSE(writer.busy(a));
    // Another file is written meanwhile; the failing one is not tried.
    EXPECT_TRUE(writer.wait(b, writer.hand_over(b, made.text("b1"))));
    EXPECT_EQ((std::vector<std::string>{"v1", "b1"}), made.made());
    EXPECT_EQ(1u, writer.under_way(a));
    EXPECT_EQ(1u, writer.under_way());

    // Still failing: a wait tries at once, and is told nothing new.
    EXPECT_TRUE(writer.wait(a, last));
    EXPECT_TRUE(writer.failing(a));
    ASSERT_EQ(0, ::rmdir(a.c_str()));
    last = writer.hand_over(a, made.text("v101"));
    EXPECT_TRUE(writer.wait(a, last));
    EXPECT_EQ("v101", read_text(a));
    EXPECT_EQ((std::vector<std::string>{"v1", "b1", "v100", "v101"}), made.made());
    EXPECT_EQ((std::vector<std::string>{a + ": failing Is a directory", a + ": saved"}), told.told());
    EXPECT_EQ(0u, writer.under_way());
}

// The program's end: every file waiting, for its turn or for its next try,
// is tried once more at once; and the writer's own end tries what still
// fails once more, gives it up and goes on.
TEST_F(StateWriter, TheEndTriesEveryWaitingFileOnceMore) {
    const std::string c = tmp.path() + "/.mode_chooser";
    ASSERT_EQ(0, ::mkdir(a.c_str(), 0700));
    ASSERT_EQ(0, ::mkdir(c.c_str(), 0700));
    auto writer = std::make_shared<state_writer_t>(std::chrono::hours(1), never_again);
    EXPECT_TRUE(writer->wait(a, writer->hand_over(a, made.text("a1"))));
    EXPECT_TRUE(writer->wait(c, writer->hand_over(c, made.text("c1"))));
    ASSERT_TRUE(writer->failing(a));
    ASSERT_EQ(0, ::rmdir(a.c_str()));
    {
        hold_t hold(*writer, b);
        writer->hand_over(b, made.text("b1"));
        ASSERT_TRUE(hold.held());
        writer->hand_over(b, made.text("b2"));
        hold.release();
        EXPECT_TRUE(writer->try_all_now());
    }
    EXPECT_EQ("a1", read_text(a));
    EXPECT_EQ("b2", read_text(b));
    EXPECT_FALSE(writer->failing(a));
    EXPECT_TRUE(writer->failing(c));
    EXPECT_EQ(1u, writer->under_way());

    writer->hand_over(c, made.text("c2"));
    kavex_test::log_capture log;
    auto ended = std::async(std::launch::async, [&writer] { writer.reset(); });
    // Its bound is an hour: an end that waited for a file that cannot be
    // written would hang here.
    ASSERT_EQ(std::future_status::ready, ended.wait_for(std::chrono::seconds(60)));
    EXPECT_TRUE(log.has(LOG_WARNING, "the writer of state files ends, " + c + " not written"));
    // Each failing file tried once at the end's first call, the last state
    // once at the writer's end.
    const std::vector<std::string> all = made.made();
    EXPECT_EQ(2, std::count(all.begin(), all.end(), "a1"));
    EXPECT_EQ(2, std::count(all.begin(), all.end(), "c1"));
    EXPECT_EQ("c2", all.back());
}

// Whoever must know that what was handed over is on disk (a record that may
// go only once what it told is kept) hears it once every file holds it: a
// file replaced by a later hand-over counts once that one is in, and a file
// that cannot be written keeps it waiting.
TEST_F(StateWriter, TheCallOnceAllIsWrittenWaitsForEveryFileToHoldWhatWasHandedOver) {
    state_writer_t writer(milliseconds(5000), soon_again);
    std::promise<void> nothing_under_way;
    writer.when_all_written([&] { nothing_under_way.set_value(); });
    EXPECT_EQ(std::future_status::ready, nothing_under_way.get_future().wait_for(std::chrono::seconds(0)));

    hold_t hold(writer, a);
    writer.hand_over(a, made.text("a0"));
    ASSERT_TRUE(hold.held());
    writer.hand_over(a, made.text("a1"));
    writer.hand_over(b, made.text("b1"));
    std::promise<std::string> written;
    writer.when_all_written([&] { written.set_value(read_text(a) + " " + read_text(b)); });
    // A later hand-over replaces the waiting one, which reaches the file only
    // with it: the call waits for it.
    writer.hand_over(a, made.text("a2"));
    std::future<std::string> heard = written.get_future();
    EXPECT_EQ(std::future_status::timeout, heard.wait_for(milliseconds(200)));
    hold.release();
    ASSERT_EQ(std::future_status::ready, heard.wait_for(std::chrono::seconds(60)));
    EXPECT_EQ("a2 b1", heard.get());

    // A folder where the file must be: the call waits until it is written.
    const std::string c = tmp.path() + "/.sc_results";
    ASSERT_EQ(0, ::mkdir(c.c_str(), 0700));
    writer.hand_over(c, made.text("c1"));
    std::promise<void> landed;
    writer.when_all_written([&] { landed.set_value(); });
    std::future<void> land = landed.get_future();
    EXPECT_EQ(std::future_status::timeout, land.wait_for(milliseconds(300)));
    ASSERT_EQ(0, ::rmdir(c.c_str()));
    ASSERT_EQ(std::future_status::ready, land.wait_for(std::chrono::seconds(60)));
    EXPECT_EQ("c1", read_text(c));
}
