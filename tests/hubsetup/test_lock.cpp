// The lock file that tells the main program the dialog is open, and the
// monitor's pid file that OK removes when nobody holds it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/pid_file.h"
#include "dialog_site.h"
#include "lock_holder.h"

using namespace hubsetup_test;

namespace {

// The body waits inside the dialog until the test lets it go on.
std::function<void()> cancel_when(const std::string& go) {
    return [go] {
        EXPECT_TRUE(kavex_test::run_until([&] { return exists_lstat(go); }));
        click("button1");
    };
}

bool held_by(pid_t pid) {
    return kavex_test::run_until([&] { return pel_utils::file_lock_holder(lock_path) == pid; });
}

} // namespace

TEST(HubsetupLock, HeldWhileTheWindowIsShownAndGoneAfter) {
    dialog_site_t site;
    const std::string go = site.dir / "go";
    dialog_run_t first(site, {"-d"}, cancel_when(go));
    ASSERT_TRUE(held_by(first.pid()));
    struct stat st;
    ASSERT_EQ(0, ::lstat(lock_path, &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0644u, st.st_mode & 07777);
    EXPECT_EQ(0u, st.st_uid);

    // A second dialog runs beside it, without the lock, and leaves the file.
    dialog_run_t second(site, {"-d"}, [] { click("button1"); });
    EXPECT_EQ(255, second.wait());
    EXPECT_NE(std::string::npos, second.output().find("is locked by another dialog"));
    EXPECT_EQ(first.pid(), pel_utils::file_lock_holder(lock_path));

    write_text(go, "");
    EXPECT_EQ(255, first.wait());
    EXPECT_FALSE(exists_lstat(lock_path));
}

TEST(HubsetupLock, ALinkPlantedAtThePathIsNotFollowed) {
    dialog_site_t site;
    const std::string target = site.dir / "system-file";
    write_text(target, "keep\n");
    ::chmod(target.c_str(), 0600);
    ASSERT_EQ(0, ::symlink(target.c_str(), lock_path));
    dialog_run_t run(site, {}, [] { click("button1"); });
    EXPECT_EQ(255, run.wait());
    struct stat st;
    ASSERT_EQ(0, ::stat(target.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ("keep\n", read_text(target));
    EXPECT_TRUE(exists_lstat(lock_path));
    EXPECT_NE(std::string::npos, run.output().find("running without the lock"));
}

TEST(HubsetupLock, AFifoPlantedAtThePathBlocksNothing) {
    dialog_site_t site;
    ASSERT_EQ(0, ::mkfifo(lock_path, 0666));
    dialog_run_t run(site, {}, [] { click("button1"); });
    EXPECT_EQ(255, run.wait());
    EXPECT_FALSE(pel_utils::file_already_locked(lock_path));
    struct stat st;
    ASSERT_EQ(0, ::lstat(lock_path, &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(HubsetupLock, AFileOfAnotherUserIsNotLocked) {
    dialog_site_t site;
    write_text(lock_path, "");
    ASSERT_EQ(0, ::chown(lock_path, 65534, 65534));
    dialog_run_t run(site, {}, [] { click("button1"); });
    EXPECT_EQ(255, run.wait());
    EXPECT_TRUE(exists_lstat(lock_path));
    EXPECT_NE(std::string::npos, run.output().find("running without the lock"));
}

// The pid file is the one the monitor's packaged settings name; settings that
// name none leave every file alone.
TEST(HubsetupLock, OkRemovesTheMonitorsPidFileWhenNobodyHoldsIt) {
    const struct {
        const char* what;
        bool held;
        bool named;
        bool removed;
        const char* logged;
    } cases[] = {
        {"left over", false, true, true, "debug:unlink:"},
        {"held by the monitor", true, true, false, " locked"},
        {"not named by the settings", false, false, false, "names no usable PidFile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialog_site_t site;
        const std::string pid_file = packaged_pid_file();
        ASSERT_EQ("kavex-warlin.pid", std::filesystem::path(pid_file).filename().string());
        write_text(pid_file, "4242\n");
        if (!c.named) {
            std::string conf = read_text(hubsetup::paths::monitor_conf());
            conf.replace(conf.find("PidFile = "), 10, "# PidFile = ");
            write_text(hubsetup::paths::monitor_conf(), conf);
        }
        std::unique_ptr<lock_holder_t> monitor;
        if (c.held) {
            monitor.reset(new lock_holder_t(pid_file));
            ASSERT_TRUE(monitor->locked());
        }
        dialog_run_t run(site, {"-d"}, [] { click("button2"); });
        EXPECT_EQ(0, run.wait());
        EXPECT_EQ(!c.removed, exists_lstat(pid_file));
        EXPECT_NE(std::string::npos, run.output().find(c.logged)) << run.output();
        monitor.reset();
        ::unlink(pid_file.c_str());
    }
}
