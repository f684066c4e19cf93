// The lock file that tells the main program the dialog is open, and the
// monitor's pid file that OK removes when nobody holds it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/owned_lock_file.h"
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

// What lies beside the lock file under a name made from its own.
std::vector<std::string> beside_lock_file() {
    std::vector<std::string> out;
    const std::filesystem::path lock(lock_path);
    for (const auto& e : std::filesystem::directory_iterator(lock.parent_path()))
        if (e.path() != lock && e.path().filename().string().rfind(lock.filename().string(), 0) == 0)
            out.push_back(e.path().string());
    return out;
}

bool held_by(pid_t pid) {
    return kavex_test::run_until([&] { return pel_utils::file_lock_holder(lock_path) == pid; });
}

} // namespace

TEST(HubsetupLock, HeldWhileTheWindowIsShownAndFreeAfter) {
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
    // Its outcome is not the first one's to tell.
    EXPECT_EQ("open", left_record());

    write_text(go, "");
    EXPECT_EQ(255, first.wait());
    // The file stays, free, with what became of the first dialog's settings.
    EXPECT_EQ(0, pel_utils::file_lock_holder(lock_path));
    EXPECT_EQ("not-applied", left_record());
}

// Whatever lies at the path when the dialog starts, the dialog holds its
// lock on a plain file of its own there while it is open, the main program
// of any user reads it as open, and the file is left with the dialog's own
// record after. Nothing a link or a second name leads to is touched.
TEST(HubsetupLock, AnythingElseAtThePathGivesWayToTheDialogsOwnFile) {
    const uid_t other = 65534;
    const struct {
        const char* what;
        std::function<void(const dialog_site_t&)> plant;
        // Another process holds a lock on what was planted: none, a write
        // lock of root's, a read lock of another user's.
        short held;
        uid_t holder;
    } cases[] = {
        {"nothing", [](const dialog_site_t&) {}, F_UNLCK, 0},
        {"a file of root's left over", [](const dialog_site_t&) { write_text(lock_path, ""); }, F_UNLCK, 0},
        {"a file of root's left over, that another user holds a read lock on",
         [](const dialog_site_t&) { write_text(lock_path, "applied 1000000000000000000\n"); }, F_RDLCK, other},
        {"a file of another user's",
         [&](const dialog_site_t&) {
             write_text(lock_path, "");
             ASSERT_EQ(0, ::chown(lock_path, other, other));
         },
         F_UNLCK, 0},
        {"a file of another user's, locked",
         [&](const dialog_site_t&) {
             write_text(lock_path, "");
             ASSERT_EQ(0, ::chown(lock_path, other, other));
         },
         F_WRLCK, 0},
        {"a link to a file of root's",
         [](const dialog_site_t& site) { ASSERT_EQ(0, ::symlink((site.dir / "system-file").c_str(), lock_path)); },
         F_UNLCK, 0},
        {"a second name of a file of root's",
         [](const dialog_site_t& site) { ASSERT_EQ(0, ::link((site.dir / "system-file").c_str(), lock_path)); },
         F_UNLCK, 0},
        {"a FIFO", [](const dialog_site_t&) { ASSERT_EQ(0, ::mkfifo(lock_path, 0666)); }, F_UNLCK, 0},
        {"a directory of another user's",
         [&](const dialog_site_t&) {
             ASSERT_EQ(0, ::mkdir(lock_path, 0755));
             ASSERT_EQ(0, ::chown(lock_path, other, other));
         },
         F_UNLCK, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialog_site_t site;
        const std::string target = site.dir / "system-file";
        write_text(target, "keep\n");
        ::chmod(target.c_str(), 0600);
        c.plant(site);
        std::unique_ptr<lock_holder_t> squatter;
        if (c.held != F_UNLCK) {
            squatter.reset(new lock_holder_t(lock_path, c.held, c.holder));
            ASSERT_TRUE(squatter->locked());
            // Before the dialog, the main program of a user does not take
            // another user's lock for the dialog.
            EXPECT_FALSE(pel_utils::owned_file_locked(lock_path, 1000));
        }
        const std::string go = site.dir / "go";
        dialog_run_t run(site, {"-d"}, cancel_when(go));
        EXPECT_TRUE(kavex_test::run_until([&] {
            return pel_utils::file_lock_holder(lock_path) == run.pid() ||
                   run.output().find("without the lock") != std::string::npos;
        }));
        EXPECT_EQ(run.pid(), pel_utils::file_lock_holder(lock_path));
        struct stat st = {};
        EXPECT_EQ(0, ::lstat(lock_path, &st));
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(1u, st.st_nlink);
        EXPECT_EQ(0u, st.st_uid);
        EXPECT_EQ(0644u, st.st_mode & 07777);
        // What the main program of root, or of a user, reads: the dialog is
        // open.
        EXPECT_TRUE(pel_utils::owned_file_locked(lock_path, 0));
        EXPECT_TRUE(pel_utils::owned_file_locked(lock_path, 1000));

        write_text(go, "");
        EXPECT_EQ(255, run.wait());
        EXPECT_EQ("not-applied", left_record());
        EXPECT_EQ("keep\n", read_text(target));
        ASSERT_EQ(0, ::lstat(target.c_str(), &st));
        EXPECT_EQ(0600u, st.st_mode & 07777);
        EXPECT_EQ(1u, st.st_nlink);
        // A directory is moved aside whole, never removed: nothing else
        // lies beside the lock file.
        const std::vector<std::string> aside = beside_lock_file();
        if (std::string(c.what) == "a directory of another user's") {
            ASSERT_EQ(1u, aside.size());
            ASSERT_EQ(0, ::lstat(aside[0].c_str(), &st));
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(other, st.st_uid);
            ::rmdir(aside[0].c_str());
        } else {
            EXPECT_TRUE(aside.empty());
        }
    }
}

// A file of root's that others may write, as the lock file once was, may be
// open for writing by anybody: the dialog takes a file of its own instead,
// and what is written through such a descriptor afterwards is not read as
// the dialog's record.
TEST(HubsetupLock, AFileOthersMayWriteIsReplacedByOneOfTheDialogsOwn) {
    dialog_site_t site;
    write_text(lock_path, "");
    ASSERT_EQ(0, ::chmod(lock_path, 0666));
    struct stat planted;
    ASSERT_EQ(0, ::lstat(lock_path, &planted));
    const int writer = ::open(lock_path, O_WRONLY | O_CLOEXEC);
    ASSERT_LE(0, writer);
    dialog_run_t run(site, {}, [] { click("button1"); });
    EXPECT_EQ(255, run.wait());
    const std::string forged = "applied 9000000000000000000\n";
    EXPECT_EQ(static_cast<ssize_t>(forged.size()), ::pwrite(writer, forged.data(), forged.size(), 0));
    ::close(writer);
    struct stat left;
    ASSERT_EQ(0, ::lstat(lock_path, &left));
    EXPECT_NE(planted.st_ino, left.st_ino);
    EXPECT_EQ(0644u, left.st_mode & 07777);
    EXPECT_EQ("not-applied", left_record());
}

// What the main program of a user reads as the dialog: a lock held on a
// plain file of root's or of that user's, with one name.
TEST(HubsetupLock, OnlyALockOnAFileOfRootsOrTheUsersOwnStandsForTheDialog) {
    const uid_t user = 1000;
    const struct {
        const char* what;
        uid_t owner;
        bool second_name;
        bool held;
        bool open;
    } cases[] = {
        {"root's, held", 0, false, true, true},
        {"the user's, held", user, false, true, true},
        {"another user's, held", 65534, false, true, false},
        {"root's, held, with a second name", 0, true, true, false},
        {"root's, free", 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialog_site_t site;
        write_text(lock_path, "");
        ASSERT_EQ(0, ::chown(lock_path, c.owner, c.owner));
        const std::string other_name = site.dir / "other-name";
        if (c.second_name) {
            ASSERT_EQ(0, ::link(lock_path, other_name.c_str()));
        }
        std::unique_ptr<lock_holder_t> holder;
        if (c.held) {
            holder.reset(new lock_holder_t(lock_path));
            ASSERT_TRUE(holder->locked());
        }
        EXPECT_EQ(c.open, pel_utils::owned_file_locked(lock_path, user));
    }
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

// With nowhere to put its lock file the dialog still runs, but says first,
// in a box, that the program that started it will not learn what it did.
TEST(HubsetupLock, ALockThatCannotBeHadIsToldBeforeTheSettingsCanChange) {
    dialog_site_t site;
    const std::filesystem::path lock_dir = std::filesystem::path(lock_path).parent_path();
    std::filesystem::remove_all(lock_dir);
    static std::string told;
    dialog_run_t run(
        site, {},
        [] {
            EXPECT_TRUE(kavex_test::run_until([] { return !told.empty(); }));
            EXPECT_EQ(0u, told.find("The agent configuration dialog cannot hold its lock file: the program that "
                                    "started it will not know whether the settings changed.\n\ncannot make a lock "
                                    "file beside " +
                                    std::string(lock_path) + " - "))
                << told;
            click("button2");
        },
        [] {
            static dialog_answer_t answer(
                [](GtkDialog* box) {
                    told = message_text(box);
                    gtk_dialog_response(box, GTK_RESPONSE_CLOSE);
                },
                is_message_dialog);
        });
    EXPECT_EQ(0, run.wait());
    EXPECT_NE(std::string::npos, run.output().find("running without the lock")) << run.output();
    EXPECT_EQ(1u, site.applies().size());
    std::filesystem::create_directories(lock_dir);
    ::chmod(lock_dir.c_str(), 01777);
}
