// The writer of the state files: one write at a time, in the order of the
// hand-overs; a hand-over not written yet is replaced by a later one of the
// same file and never written after it; a wait ends when the file holds the
// hand-over or a later one, or after its bound, and after a bound that
// passed the next waits give up at once until a write ends; a failure is
// logged and ends the write; what was handed over is written before the
// writer ends, unless a write hangs past the writer's bound.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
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
    state_writer_t writer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kavex_test::log_capture log;
        EXPECT_TRUE(writer.wait(c.path, writer.hand_over(c.path, c.render)));
        EXPECT_TRUE(log.has(LOG_WARNING, c.logged));
        EXPECT_EQ(0u, writer.under_way());
    }
    EXPECT_EQ("before", read_text(file));
    EXPECT_FALSE(exists_lstat(nowhere));
    // The writer goes on.
    EXPECT_TRUE(writer.wait(file, writer.hand_over(file, made.text("after"))));
    EXPECT_EQ("after", read_text(file));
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
