/*
 * Checks that boot records of whole disks are scanned and cured through a test daemon, and that a
 * disk the daemon gives no answer for is reported as not scanned. Each test makes up a disk, has
 * `mount` print a table holding only a root file system, and publishes a local pel_io_t through
 * the global `pel::pel_io`. It then starts a pel_scanner_t whose signals a scanner_events_t
 * records. Results are awaited by polling the finish count, then read from the recorded reports
 * and the scanner's counters.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/made_up_disks.h"
#include "base/pel_io.h"
#include "kavexdc/standin_daemon.h"
#include "mount_stand_in.h"
#include "scanner/pel_scanner.h"
#include "scanner_events.h"

typedef std::vector<std::string> paths_t;

// Boot records are read from whole disks of the partition table: here disks
// the test makes up, whose boot records the stand-in daemon reads.
TEST(BootRecords, ScanAndCureOfADisk) {
    temp_dir_t dir;
    // A zeroed 512-byte record with a marker written at offset 100; the expectations below have it
    // reported as infected with Test.Kavex.Virus.
    std::string boot(512, '\0');
    boot.replace(100, 19, "KAVEX-TEST-INFECTED");
    const made_up_disks_t disks("disk", boot + std::string(64 * 1024, '\0'));
    const std::string disk = disks.path("disk");

    mount_stand_in_t mount("/dev/sda1 on / type ext4 (rw)\n");
    pel::pel_io_t queue;
    pel::pel_io = &queue;
    // Owns no pointer, but its deleter still runs at scope exit, including an early return from a
    // failed ASSERT, so the global never outlives `queue`.
    const std::shared_ptr<void> unpublish(nullptr, [](void*) { pel::pel_io = nullptr; });
    standin_daemon_t daemon(dir.path());
    ASSERT_EQ(0, daemon.start());
    {
        pel::pel_scanner_t scanner(daemon.socket());
        scanner_events_t events(scanner);
        scanner.set_enabled(true);
        scanner.set_es_rights(true);
        const std::string file = dir.write("tree/clean.txt", "clean");
        scanner.scan({disk, dir.path() + "/tree"}, true, {}, false, 0, 0);
        ASSERT_TRUE(eventually([&] { return events.finished == 1; }));
        const std::vector<report_t> reports = events.reports();
        // Only the disk is reported; the clean file under the tree adds to the scanned count but
        // not to the reports.
        ASSERT_EQ(1u, reports.size());
        EXPECT_EQ(disk, reports[0].path);
        EXPECT_EQ(paths_t{disk + " infected with Test.Kavex.Virus"}, reports[0].lines);
        EXPECT_TRUE(reports[0].automatic);
        // The boot record and the one file.
        EXPECT_EQ(2u, scanner.scanned());

        scanner.cure(disk, true);
        ASSERT_TRUE(eventually([&] { return events.cured().size() == 1; }));
        EXPECT_EQ(disk, events.cured()[0].outcome.path);
        EXPECT_EQ(pel::cure_outcome_t::cured, events.cured()[0].outcome.verdict);
        // A boot-record cure never carries the monitor's flag.
        EXPECT_FALSE(events.cured()[0].outcome.monitor);
    }
}

// A disk whose boot record the daemon gave no answer for is reported as not
// scanned, with the reason, never left out as if its boot record were clean.
TEST(BootRecords, ADiskWithoutAnAnswerIsReportedNotScanned) {
    const made_up_disks_t disks("disk", std::string(512 + 64 * 1024, '\0'));
    const std::string disk = disks.path("disk");

    mount_stand_in_t mount("/dev/sda1 on / type ext4 (rw)\n");
    pel::pel_io_t queue;
    pel::pel_io = &queue;
    const std::shared_ptr<void> unpublish(nullptr, [](void*) { pel::pel_io = nullptr; });
    const struct row_t {
        const char* name;
        bool daemon;
        std::vector<std::string> test_lines;
        std::string reason;
        int unreachable;
    } rows[] = {
        {"nobody listens", false, {}, "can't connect to kavexd", 1},
        {"an answer of another protocol", true, {"BootFirstWord = 1"}, "invlaid protocol realization", 0},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        temp_dir_t home;
        std::unique_ptr<standin_daemon_t> daemon;
        if (row.daemon) {
            daemon.reset(new standin_daemon_t(home.path(), row.test_lines));
            ASSERT_EQ(0, daemon->start()) << daemon->start_output();
        }
        // Without a daemon, the scanner is given a socket path nobody listens on.
        pel::pel_scanner_t scanner(daemon ? daemon->socket() : home.path() + "/nobody-listens.sock");
        scanner_events_t events(scanner);
        std::atomic<int> unreachable{0};
        scanner.daemon_unreachable.connect([&] { ++unreachable; });
        scanner.set_enabled(true);
        scanner.set_es_rights(true);
        scanner.scan({disk}, false, {}, false, 0, 0);
        ASSERT_TRUE(eventually([&] { return events.finished == 1; }));
        const std::vector<report_t> reports = events.reports();
        ASSERT_EQ(1u, reports.size());
        EXPECT_EQ(disk, reports[0].path);
        EXPECT_EQ(paths_t{disk + " - scanning of this object is aborted (" + row.reason + ")"}, reports[0].lines);
        EXPECT_EQ(0u, scanner.scanned());
        EXPECT_EQ(1u, scanner.not_scanned());
        // Only the row without a listener expects the unreachable signal, and only once.
        EXPECT_EQ(row.unreachable, unreachable.load());
    }
}
