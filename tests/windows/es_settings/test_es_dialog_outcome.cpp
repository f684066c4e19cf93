// The central-protection page's "Agent settings" in the running program, the
// program running as an ordinary user, root asked for through a terminal
// running su that ends with 0 whatever su did: what the journal tells the
// person is what became of the settings, read from what the real dialog,
// run as root, left in its lock file. A refused password, a cancelled
// question, a dialog cancelled or killed while applying, and a record that
// anybody but the dialog of this start planted at the lock file's path,
// never read as applied.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/pid_file.h"
#include "base/su_stand_ins.h"
#include "base/temp_dir.h"
#include "core/app_child.h"
#include "core/settings_window_driver.h"
#include "journal/journal.h"
#include "kavex_test_paths.h"

namespace {

using namespace app_test;

const uid_t user = 65534;
// The staging root's: the staged dialog takes its lock there.
const std::string lock_file = KAVEX_STAGING_ROOT "/tmp/hubsetup.lock";

const std::string applied =
    "Establishing a connection. To complete this procedure, re-select the \"Use central protection server\" checkbox.";
const std::string did_not_run = "The agent settings did not change: the agent configuration dialog did not run.";
const std::string not_started = "The agent settings did not change: the agent configuration dialog was not started.";
const std::string ended_unapplied =
    "The agent settings did not change: the agent configuration dialog ended without applying them.";
const std::string killed_applying =
    "It is not known whether the agent settings changed: the agent configuration dialog ended while applying them.";
const std::string place_taken =
    "It is not known whether the agent settings changed: something else lies in the "
    "place of the agent configuration dialog's lock file.";

// The user who is neither root nor the program's, and lays things at the
// lock file's path.
const uid_t other_user = 65533;

// A record of a dialog of root's that took its lock far in the future, and
// one long ago.
const std::string future_record = "applied 9000000000000000000\n";
const std::string past_record = "applied 1000000000000000000\n";

// Runs a program as root through a bridge of the test's own: the hands of a
// person at the keyboard (xdotool on the dialog's window) and of whoever
// lays out /tmp, for a program that runs as an ordinary user. Returns the
// program's exit code.
int as_root(const kavex_test::su_root_bridge_t& bridge, const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args)
        text += a + '\0';
    // The program's children end meanwhile: a signal must not cut a step
    // short, or the bridge's answer would be taken for the next command's.
    const auto open_fifo = [&bridge](const char* name, int flags) {
        int fd;
        while ((fd = ::open((bridge.dir() + name).c_str(), flags | O_CLOEXEC)) < 0 && errno == EINTR) {
        }
        return fd;
    };
    const int out = open_fifo("/ask", O_WRONLY);
    if (out < 0)
        return -1;
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(out, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        at += static_cast<std::size_t>(n);
    }
    ::close(out);
    const int in = open_fifo("/told", O_RDONLY);
    if (in < 0)
        return -1;
    std::string told;
    char buf[16];
    for (ssize_t n; (n = ::read(in, buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        told.append(buf, static_cast<std::size_t>(n));
    }
    ::close(in);
    return told.empty() ? -1 : std::atoi(told.c_str());
}

int shell_as_root(const kavex_test::su_root_bridge_t& bridge, const std::string& line) {
    return as_root(bridge, {"/bin/sh", "-c", line});
}

// The dialog's window, as a person sees it: `keys` pressed in it ("" for
// none). False when it is not on the screen.
bool in_dialog(const kavex_test::su_root_bridge_t& hands, const std::string& keys = "") {
    std::vector<std::string> args = {"/usr/bin/xdotool", "search", "--onlyvisible", "--classname", "^hubsetup-gui$"};
    if (!keys.empty())
        args.insert(args.end(), {"key", "--window", "%1", keys});
    return as_root(hands, args) == 0;
}

// Tries `done` until it holds, a moment apart: each try asks root's hands.
bool tries_until(const std::function<bool()>& done) {
    return run_until([&] {
        if (done())
            return true;
        kavex_test::run_past(100);
        return false;
    });
}

enum class root_t {
    // su refuses the password; the terminal ends with 0 all the same.
    refused,
    // The person cancels the question how root is asked for.
    cancelled,
    // su runs the dialog as root.
    granted,
};

enum class person_t {
    // Nothing to do in the dialog.
    nothing,
    // Cancel once the dialog is up.
    cancels,
    // OK once the dialog has read the settings.
    applies,
    // OK, and the dialog is killed while the script applies the settings.
    kills_while_applying,
};

struct row_t {
    const char* name;
    // What lies at the lock file's path first ("" for nothing), laid out by
    // root: a shell line.
    std::string planted;
    root_t root;
    person_t person;
    pel::notify::notify_type type;
    std::string told;
};

// What the other user does around one row: a shell line run as that user
// before it (after root's own), what is looked at after the journal told
// the person (as the program's user), and a shell line run as the other
// user at the end.
struct others_t {
    std::string plants;
    std::function<void()> check;
    std::string clears;
};

// Runs the other user's clearing line when it goes.
struct clears_t {
    const kavex_test::su_root_bridge_t& other;
    std::string line;
    ~clears_t() {
        if (!line.empty()) {
            EXPECT_EQ(0, as_root(other, {"/bin/sh", "-c", line})) << line;
        }
    }
};

// The settings window's page as the person sees it, "Agent settings".
GtkWidget* agent_settings_button() { return sw("es_config_button"); }

// The journal lines that tell what became of the agent's settings.
std::vector<pel::message_t> verdicts() {
    std::vector<pel::message_t> out;
    for (const pel::message_t& m : pel::journal()->get_messages())
        if (m.component == "Pelmora" &&
            (m.text == applied || m.text.rfind("The agent settings did not change", 0) == 0 ||
             m.text.rfind("It is not known whether the agent settings", 0) == 0))
            out.push_back(m);
    return out;
}

// The place of the test's files: the program's home, the stand-in script's
// state, a record of root's for links to lead to.
struct site_t {
    site_t() {
        ::chmod(top.path().c_str(), 0755);
        ::mkdir(home.c_str(), 0755);
        ::mkdir((home + "/.kavex").c_str(), 0700);
        // Where GTK keeps the recently used files of the home the dialog is
        // given.
        std::filesystem::create_directories(home + "/.local/share");
        std::ofstream(home + "/.kavex/kavex-warlin.conf")
            << "#version: 3\nAddress = local:" << home << "/none.main\nMainSocket = local:" << home
            << "/none.main\nSocket = local:" << home << "/none.task\nPidFile = " << home << "/none.pid\n";
        // The stand-in configuration script's state: read by the page as the
        // user, written by the dialog as root.
        ::mkdir(script_dir.c_str(), 0777);
        ::chmod(script_dir.c_str(), 0777);
        std::ofstream(script_dir + "/ServerHost") << "central.example\n";
        std::ofstream(script_dir + "/UseEnterpriseMode") << "yes\n";
        std::ofstream(script_dir + "/record").flush();
        ::chmod((script_dir + "/record").c_str(), 0666);
        std::ofstream(root_record) << future_record;
    }

    temp_dir_t top;
    const std::string home = top.path() + "/home";
    const std::string script_dir = top.path() + "/hubsetup";
    const std::string root_record = top.path() + "/record";
};

// Runs the rows, one after the other, in one run of the program.
void run_rows(const site_t& site, const std::vector<row_t>& table, const std::vector<others_t>& others = {}) {
    const std::string& script_dir = site.script_dir;
    // The stand-in terminal first in PATH: it runs su, whose password is
    // refused or which hands the command to root, and ends with 0 whatever
    // became of it, as xterm does.
    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    front_ends.env().set("SU_STAND_IN_STATUS", "0");
    front_ends.env().set("KAVEX_HUBSETUP_SIM_DIR", script_dir);
    // Root for su, and root for the test's own hands.
    kavex_test::su_root_bridge_t root;
    kavex_test::su_root_bridge_t hands;
    // The other user's hands.
    kavex_test::su_root_bridge_t other(other_user);
    ::unlink(lock_file.c_str());

    EXPECT_TRUE(app_passes(site.home, {}, [&] {
        for (const auto& e : std::filesystem::recursive_directory_iterator(site.home))
            ::lchown(e.path().c_str(), user, user);
        ::lchown(site.home.c_str(), user, user);
        ASSERT_EQ(0, setgid(user));
        ASSERT_EQ(0, setuid(user));
        open_settings();
        for (const row_t& row : table) {
            SCOPED_TRACE(row.name);
            ASSERT_EQ(0, shell_as_root(hands, "rm -f " + lock_file));
            if (!row.planted.empty()) {
                ASSERT_EQ(0, shell_as_root(hands, row.planted));
            }
            const others_t* around = &row - table.data() < static_cast<std::ptrdiff_t>(others.size())
                                         ? &others[static_cast<std::size_t>(&row - table.data())]
                                         : nullptr;
            // Cleared however the row ends.
            const clears_t clears{other, around ? around->clears : std::string()};
            if (around && !around->plants.empty()) {
                ASSERT_EQ(0, as_root(other, {"/bin/sh", "-c", around->plants}));
            }
            ::unlink((script_dir + "/apply.hang").c_str());
            ::unlink((script_dir + "/hung").c_str());
            if (row.person == person_t::kills_while_applying)
                std::ofstream(script_dir + "/apply.hang") << "600\n";
            unsetenv("SU_STAND_IN_REFUSE");
            unsetenv("SU_STAND_IN_ROOT");
            if (row.root == root_t::refused)
                setenv("SU_STAND_IN_REFUSE", "1", 1);
            if (row.root == root_t::granted)
                setenv("SU_STAND_IN_ROOT", root.dir().c_str(), 1);
            const std::size_t told_before = verdicts().size();

            gtk_button_clicked(GTK_BUTTON(agent_settings_button()));
            ASSERT_TRUE(run_until([] { return visible(widget("su_dialog")); }));
            if (row.root == root_t::cancelled) {
                gtk_button_clicked(GTK_BUTTON(widget("su_cancel_button")));
            } else {
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_radiobutton")), TRUE);
                // Asked again for the next row.
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_save_checkbutton")), FALSE);
                gtk_button_clicked(GTK_BUTTON(widget("su_ok_button")));
            }

            if (row.person != person_t::nothing) {
                ASSERT_TRUE(tries_until([&] { return in_dialog(hands); })) << "the dialog did not come up";
            }
            // The dialog has ended once it no longer holds its lock: a look
            // for its window that fails says nothing of that (the X server
            // may refuse the look itself while other programs' windows go).
            const pid_t shown = row.person == person_t::nothing ? 0 : pel_utils::file_lock_holder(lock_file);
            const auto pressed_until_ended = [&](const std::string& keys) {
                return tries_until([&] {
                    const bool seen = in_dialog(hands, keys);
                    return shown > 0 ? pel_utils::file_lock_holder(lock_file) != shown : !seen;
                });
            };
            if (row.person == person_t::cancels) {
                // Cancel's mnemonic.
                EXPECT_TRUE(pressed_until_ended("alt+c"));
            } else if (row.person == person_t::applies) {
                // OK's mnemonic, once the dialog has read the settings and
                // OK can be pressed.
                EXPECT_TRUE(pressed_until_ended("alt+o"));
                EXPECT_NE(std::string::npos,
                          read_text(script_dir + "/record").find("\n-e\nyes\n-a\ncentral.example\n"));
            } else if (row.person == person_t::kills_while_applying) {
                ASSERT_TRUE(tries_until([&] {
                    in_dialog(hands, "alt+o");
                    return exists_lstat(script_dir + "/hung");
                }));
                const pid_t dialog = pel_utils::file_lock_holder(lock_file);
                ASSERT_LT(0, dialog);
                EXPECT_EQ(0, as_root(hands, {"/bin/kill", "-KILL", std::to_string(dialog)}));
                // The script's run, left behind by the killed dialog.
                EXPECT_EQ(0, shell_as_root(hands, "kill -KILL $(cat " + script_dir + "/hung)"));
            }

            if (!run_until([&] { return verdicts().size() > told_before; })) {
                ADD_FAILURE() << "the person was told nothing";
                continue;
            }
            kavex_test::run_pending();
            const std::vector<pel::message_t> all = verdicts();
            EXPECT_EQ(told_before + 1, all.size());
            EXPECT_EQ(row.told, all.back().text);
            EXPECT_EQ(row.type, all.back().type);
            if (around && around->check)
                around->check();
        }
        ASSERT_EQ(0, shell_as_root(hands, "rm -f " + lock_file));
    }));
    ::unlink(lock_file.c_str());
}

} // namespace

TEST(EsDialogOutcome, WhatTheDialogOfThisStartLeftIsToldNeverTheFrontEndsStatus) {
    using pel::notify::errors;
    using pel::notify::info;
    const site_t site;
    run_rows(site, {
                       {"su refuses the password", "", root_t::refused, person_t::nothing, errors, did_not_run},
                       {"the question cancelled", "", root_t::cancelled, person_t::nothing, info, not_started},
                       {"the dialog cancelled", "", root_t::granted, person_t::cancels, info, ended_unapplied},
                       {"the dialog applied", "", root_t::granted, person_t::applies, info, applied},
                       {"the dialog killed while applying", "", root_t::granted, person_t::kills_while_applying, errors,
                        killed_applying},
                   });
}

// A record at the lock file's path that the dialog of this start did not
// write, each with su refusing the password, is never read as applied. What
// no dialog could have recorded in, still there when the front end ended,
// leaves the settings unknown: a dialog that ran would have had nowhere to
// say what it did.
TEST(EsDialogOutcome, ARecordNotOfThisStartsDialogIsNeverTakenForApplied) {
    using pel::notify::errors;
    const site_t site;
    const std::string future = "printf '" + future_record.substr(0, future_record.size() - 1) + "\\n' >" + lock_file;
    run_rows(site,
             {
                 {"a record of another user's", future + " && chown 1000:1000 " + lock_file, root_t::refused,
                  person_t::nothing, errors, place_taken},
                 {"a record of the program's user", future + " && chown 65534:65534 " + lock_file, root_t::refused,
                  person_t::nothing, errors, place_taken},
                 {"a link to a record of root's", "ln -s " + site.root_record + " " + lock_file, root_t::refused,
                  person_t::nothing, errors, place_taken},
                 {"a record of root's from an earlier run",
                  "printf '" + past_record.substr(0, past_record.size() - 1) + "\\n' >" + lock_file, root_t::refused,
                  person_t::nothing, errors, did_not_run},
                 {"a FIFO", "mkfifo -m 666 " + lock_file, root_t::refused, person_t::nothing, errors, place_taken},
             });
}

// Whatever another user lays at the lock file's path, or holds on the file
// an earlier dialog left there, the dialog run as root puts a locked file of
// its own in its place, the person is told what it did, and root touched
// nothing the planted thing leads to: a directory is moved aside whole.
TEST(EsDialogOutcome, NothingAnotherUserLeavesAtTheLockChangesWhatThePersonIsTold) {
    using pel::notify::info;
    const site_t site;
    const std::string other_dir = site.top.path() + "/other";
    ::mkdir(other_dir.c_str(), 0777);
    ::chmod(other_dir.c_str(), 0777);
    const std::string ready = other_dir + "/ready";
    const std::string holder = other_dir + "/holder";
    // Root's file of an earlier dialog, readable by everyone.
    const std::string earlier = "printf '" + past_record.substr(0, past_record.size() - 1) + "\\n' >" + lock_file +
                                " && chmod 644 " + lock_file;
    // Holds a read lock on the file until killed, and says when it does.
    const std::string read_lock = "rm -f " + ready +
                                  "; /usr/bin/python3 -c 'import fcntl, os, sys, time\n"
                                  "fd = os.open(sys.argv[1], os.O_RDONLY)\n"
                                  "fcntl.lockf(fd, fcntl.LOCK_SH | fcntl.LOCK_NB)\n"
                                  "open(sys.argv[2], \"w\").close()\n"
                                  "time.sleep(600)' " +
                                  lock_file + " " + ready + " </dev/null >/dev/null 2>&1 & echo $! >" + holder +
                                  "; for i in $(seq 1200); do [ -e " + ready +
                                  " ] && exit 0; kill -0 $! || exit 1; "
                                  "sleep 0.05; done; exit 1";
    const std::string kill_holder = "kill $(cat " + holder + ")";
    const auto plain_file_of_roots = [] {
        struct stat st = {};
        EXPECT_EQ(0, ::lstat(lock_file.c_str(), &st));
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(0u, st.st_uid);
    };
    // What lies beside the lock file under a name made from its own.
    const auto beside = [] {
        std::vector<std::string> out;
        const std::filesystem::path lock(lock_file);
        for (const auto& e : std::filesystem::directory_iterator(lock.parent_path()))
            if (e.path() != lock && e.path().filename().string().rfind(lock.filename().string(), 0) == 0)
                out.push_back(e.path().string());
        return out;
    };
    const auto nothing_else = [&] {
        plain_file_of_roots();
        EXPECT_EQ(future_record, read_text(site.root_record));
        EXPECT_TRUE(beside().empty());
    };
    run_rows(
        site,
        {
            {"another user's read lock on an earlier dialog's file", earlier, root_t::granted, person_t::applies, info,
             applied},
            {"another user's directory", "", root_t::granted, person_t::applies, info, applied},
            {"another user's FIFO", "", root_t::granted, person_t::applies, info, applied},
            {"another user's link to a file of root's", "", root_t::granted, person_t::applies, info, applied},
            {"another user's file with a record", "", root_t::granted, person_t::applies, info, applied},
        },
        {
            {read_lock, nothing_else, kill_holder},
            {"mkdir -m 755 " + lock_file + " && echo keep >" + lock_file + "/kept",
             [&] {
                 plain_file_of_roots();
                 const std::vector<std::string> aside = beside();
                 ASSERT_EQ(1u, aside.size());
                 struct stat st = {};
                 ASSERT_EQ(0, ::lstat(aside[0].c_str(), &st));
                 EXPECT_TRUE(S_ISDIR(st.st_mode));
                 EXPECT_EQ(other_user, st.st_uid);
                 EXPECT_EQ("keep\n", read_text(aside[0] + "/kept"));
             },
             // The directory itself too, where it was not moved.
             "rm -rf " + lock_file + ".* && { [ ! -d " + lock_file + " ] || rm -rf " + lock_file + "; }"},
            {"mkfifo -m 666 " + lock_file, nothing_else, ""},
            {"ln -s " + site.root_record + " " + lock_file, nothing_else, ""},
            {"printf '" + future_record.substr(0, future_record.size() - 1) + "\\n' >" + lock_file, nothing_else, ""},
        });
}
