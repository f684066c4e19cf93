// A state file's store armed by changes: one store for any number of changes,
// run later from the job queue, dropped when the owner stored by itself or is
// gone, armed again by the next change after a store, also one that failed,
// and put off while the file's last snapshot is still being written, but not
// while a write that failed waits for its next try, which is to write the
// newest snapshot.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <syslog.h>

#include <memory>
#include <stdexcept>

#include "base/file_util.h"
#include "base/pel_io.h"
#include "base/state_writer.h"
#include "base/state_writer_hold.h"
#include "base/store_soon.h"
#include "log_capture.h"
#include "main_loop_runner.h"
#include "temp_dir.h"

using kavex_test::run_past;
using kavex_test::run_until;
using kavex_test::run_until_idle;

namespace {

class StoreSoon : public ::testing::Test {
protected:
    void SetUp() override {
        queue.reset(new pel::pel_io_t);
        pel::pel_io = queue.get();
    }
    void TearDown() override {
        pel::pel_io = nullptr;
        queue.reset();
    }
    // Every job posted so far has run, and the store a job left for the end
    // of the turn too.
    bool queue_ran_dry() {
        return run_until([this] { return queue->queued() == 0; }) && run_until_idle();
    }

    std::unique_ptr<pel::pel_io_t> queue;
    // The file's stores hand nothing to the writer here.
    const std::string path = "/nowhere/.results";
};

} // namespace

TEST_F(StoreSoon, ManyChangesMakeOneStoreLaterAndTheNextChangeAnother) {
    int stores = 0;
    pel::store_soon_t soon(path, [&stores] { ++stores; });
    for (int i = 0; i < 1000; ++i)
        soon.changed();
    // Armed, not run: no loop has turned yet.
    EXPECT_TRUE(soon.pending());
    EXPECT_EQ(1u, pel::store_soon_t::armed_anywhere());
    EXPECT_EQ(1u, queue->queued());
    EXPECT_EQ(0, stores);
    ASSERT_TRUE(run_until([&] { return stores == 1; }));
    EXPECT_FALSE(soon.pending());
    EXPECT_EQ(0u, pel::store_soon_t::armed_anywhere());
    ASSERT_TRUE(queue_ran_dry());
    EXPECT_EQ(1, stores);

    soon.changed();
    ASSERT_TRUE(run_until([&] { return stores == 2; }));
}

TEST_F(StoreSoon, AStoreOfTheOwnerOrItsEndDropsTheArmedOne) {
    int stores = 0;
    {
        pel::store_soon_t soon(path, [&stores] { ++stores; });
        soon.changed();
        soon.stored();
        EXPECT_FALSE(soon.pending());
        EXPECT_EQ(0u, pel::store_soon_t::armed_anywhere());
        ASSERT_TRUE(queue_ran_dry());
        EXPECT_EQ(0, stores);

        // Armed again: only the new job stores, once.
        soon.changed();
        soon.stored();
        soon.changed();
        ASSERT_TRUE(queue_ran_dry());
        EXPECT_EQ(1, stores);

        soon.changed();
    }
    EXPECT_EQ(0u, pel::store_soon_t::armed_anywhere());
    ASSERT_TRUE(queue_ran_dry());
    EXPECT_EQ(1, stores);
}

TEST_F(StoreSoon, AFailedStoreIsLoggedAndTheNextChangeArmsAgain) {
    int tries = 0;
    pel::store_soon_t soon(path, [&tries] {
        if (++tries == 1)
            throw std::runtime_error("disk full");
    });
    kavex_test::log_capture log;
    soon.changed();
    ASSERT_TRUE(run_until([&] { return tries == 1; }));
    EXPECT_TRUE(log.has(LOG_WARNING, "cannot store: disk full"));
    EXPECT_FALSE(soon.pending());
    soon.changed();
    ASSERT_TRUE(run_until([&] { return tries == 2; }));
}

TEST_F(StoreSoon, WithoutAJobQueueNothingIsArmed) {
    pel::pel_io = nullptr;
    int stores = 0;
    pel::store_soon_t soon(path, [&stores] { ++stores; });
    soon.changed();
    EXPECT_FALSE(soon.pending());
    EXPECT_EQ(0u, pel::store_soon_t::armed_anywhere());
}

TEST_F(StoreSoon, AStoreWaitsWhileTheFilesLastSnapshotIsBeingWritten) {
    const temp_dir_t tmp;
    const std::string file = tmp.path() + "/.results";
    kavex_test::state_writer_hold_t hold(pel::state_writer(), file);
    pel::state_writer().hand_over(file, [] { return std::string("earlier"); });
    ASSERT_TRUE(hold.held());

    int stores = 0;
    pel::store_soon_t soon(file, [&stores] { ++stores; });
    soon.changed();
    // Past the time it was armed for: it waits, still armed.
    ASSERT_TRUE(run_past((pel::store_soon_t::delay_s + 1) * 1000));
    EXPECT_EQ(0, stores);
    EXPECT_TRUE(soon.pending());
    EXPECT_FALSE(pel::store_soon_t::all_stored());

    hold.release();
    ASSERT_TRUE(run_until([&] { return stores == 1; }));
    EXPECT_FALSE(soon.pending());
    ASSERT_TRUE(run_until([] { return pel::state_writer().under_way() == 0; }));
    EXPECT_TRUE(pel::store_soon_t::all_stored());
}

TEST_F(StoreSoon, AStoreIsHandedOverWhileTheFilesFailedWriteWaitsForItsNextTry) {
    const temp_dir_t tmp;
    const std::string file = tmp.path() + "/.results";
    // A folder in the file's place: every write of it fails, and is tried
    // again and again.
    ASSERT_EQ(0, ::mkdir(file.c_str(), 0700));
    pel::state_writer().hand_over(file, [] { return std::string("earlier"); });
    ASSERT_TRUE(run_until([&] { return pel::state_writer().failing(file); }));

    int stores = 0;
    pel::store_soon_t soon(file, [&stores, &file] {
        ++stores;
        pel::state_writer().hand_over(file, [] { return std::string("newest"); });
    });
    soon.changed();
    ASSERT_TRUE(run_until([&] { return stores == 1; }));
    EXPECT_FALSE(pel::store_soon_t::all_stored());
    ASSERT_EQ(0, ::rmdir(file.c_str()));
    ASSERT_TRUE(run_until([] { return pel::store_soon_t::all_stored(); }));
    EXPECT_EQ("newest", read_text(file));
}

// Whoever must have what was changed on disk soon hands every armed store
// over at once; the jobs armed for later then find nothing to do.
TEST_F(StoreSoon, EveryArmedStoreIsHandedOverAtOnceWhenAsked) {
    int a_stores = 0, b_stores = 0;
    pel::store_soon_t a(path, [&a_stores] { ++a_stores; });
    pel::store_soon_t b("/nowhere/.journal", [&b_stores] { ++b_stores; });
    pel::store_soon_t c("/nowhere/.condition", [] { ADD_FAILURE() << "stored unchanged"; });
    a.changed();
    b.changed();
    pel::store_soon_t::store_all_now();
    EXPECT_EQ(1, a_stores);
    EXPECT_EQ(1, b_stores);
    EXPECT_FALSE(a.pending());
    EXPECT_EQ(0u, pel::store_soon_t::armed_anywhere());
    run_past(pel::store_soon_t::delay_s * 1000 + 1500);
    EXPECT_TRUE(queue_ran_dry());
    EXPECT_EQ(1, a_stores);
    EXPECT_EQ(1, b_stores);
}
