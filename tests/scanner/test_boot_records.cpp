#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/disk_utils.h"
#include "base/pel_io.h"
#include "kavexdc/standin_daemon.h"
#include "mount_stand_in.h"
#include "scanner/pel_scanner.h"
#include "scanner_events.h"

typedef std::vector<std::string> paths_t;

namespace {

// A loop device on a small image, detached again at the end.
class loop_device_t {
public:
    explicit loop_device_t(const std::string& image) {
        std::string out;
        if (::geteuid() != 0 || run_program({"/sbin/losetup", "-f", "--show", image}, out) != 0)
            return;
        device_ = out.substr(0, out.find('\n'));
    }
    ~loop_device_t() {
        std::string out;
        if (!device_.empty())
            run_program({"/sbin/losetup", "-d", device_}, out);
    }
    const std::string& device() const { return device_; }

private:
    std::string device_;
};

} // namespace

// Boot records are read from whole disks of the partition table. A loop
// device is the only one a test can make, and counts only where the kernel
// gives it a geometry.
TEST(BootRecords, ScanAndCureOfADisk) {
    temp_dir_t dir;
    std::string boot(512, '\0');
    boot.replace(100, 19, "KAVEX-TEST-INFECTED");
    const std::string image = dir.write("disk.img", boot + std::string(64 * 1024, '\0'));
    loop_device_t loop(image);
    if (loop.device().empty())
        GTEST_SKIP() << "no loop device can be attached here (needs root and a free loop device)";
    if (!pel::disk_utils::is_disk(loop.device()))
        GTEST_SKIP() << loop.device() << " is no whole disk to the partition table test (no geometry)";

    mount_stand_in_t mount("/dev/sda1 on / type ext4 (rw)\n");
    pel::pel_io_t queue;
    pel::pel_io = &queue;
    const std::shared_ptr<void> unpublish(nullptr, [](void*) { pel::pel_io = nullptr; });
    standin_daemon_t daemon(dir.path());
    ASSERT_EQ(0, daemon.start());
    {
        pel::pel_scanner_t scanner(daemon.socket());
        scanner_events_t events(scanner);
        scanner.set_enabled(true);
        scanner.set_es_rights(true);
        const std::string file = dir.write("tree/clean.txt", "clean");
        scanner.scan({loop.device(), dir.path() + "/tree"}, true, {}, false, 0, 0);
        ASSERT_TRUE(eventually([&] { return events.finished == 1; }));
        const std::vector<report_t> reports = events.reports();
        ASSERT_EQ(1u, reports.size());
        EXPECT_EQ(loop.device(), reports[0].path);
        EXPECT_EQ(paths_t{loop.device() + " infected with Test.Kavex.Virus"}, reports[0].lines);
        EXPECT_TRUE(reports[0].automatic);
        // The boot record and the one file.
        EXPECT_EQ(2u, scanner.scanned());

        scanner.cure(loop.device(), true);
        ASSERT_TRUE(eventually([&] { return events.cured().size() == 1; }));
        EXPECT_EQ(loop.device(), events.cured()[0].outcome.path);
        EXPECT_EQ(pel::cure_outcome_t::cured, events.cured()[0].outcome.verdict);
        // A boot-record cure never carries the monitor's flag.
        EXPECT_FALSE(events.cured()[0].outcome.monitor);
    }
}

// A disk whose boot record the daemon gave no answer for is reported as not
// scanned, with the reason, never left out as if its boot record were clean.
TEST(BootRecords, ADiskWithoutAnAnswerIsReportedNotScanned) {
    temp_dir_t dir;
    const std::string image = dir.write("disk.img", std::string(512 + 64 * 1024, '\0'));
    loop_device_t loop(image);
    if (loop.device().empty())
        GTEST_SKIP() << "no loop device can be attached here (needs root and a free loop device)";
    if (!pel::disk_utils::is_disk(loop.device()))
        GTEST_SKIP() << loop.device() << " is no whole disk to the partition table test (no geometry)";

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
        pel::pel_scanner_t scanner(daemon ? daemon->socket() : home.path() + "/nobody-listens.sock");
        scanner_events_t events(scanner);
        std::atomic<int> unreachable{0};
        scanner.daemon_unreachable.connect([&] { ++unreachable; });
        scanner.set_enabled(true);
        scanner.set_es_rights(true);
        scanner.scan({loop.device()}, false, {}, false, 0, 0);
        ASSERT_TRUE(eventually([&] { return events.finished == 1; }));
        const std::vector<report_t> reports = events.reports();
        ASSERT_EQ(1u, reports.size());
        EXPECT_EQ(loop.device(), reports[0].path);
        EXPECT_EQ(paths_t{loop.device() + " - scanning of this object is aborted (" + row.reason + ")"},
                  reports[0].lines);
        EXPECT_EQ(0u, scanner.scanned());
        EXPECT_EQ(1u, scanner.not_scanned());
        EXPECT_EQ(row.unreachable, unreachable.load());
    }
}
