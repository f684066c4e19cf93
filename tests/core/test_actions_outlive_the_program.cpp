// Remove, Quarantine and Cure in the running program, ended by SIGKILL or
// SIGTERM at each step of the action and started again, as an ordinary user
// with a second user owning the folders root is asked for and a root front
// end (xterm running su) that hands the command to root: before the root
// question is answered, while su asks for the password, after root acted
// and before the program read its report, and at each step of the person's
// own action (its record written, its backup made, the file set aside or
// moved out, the cured copy written, named, exchanged). At the next start
// the file is at its path or in the Quarantine with its record, the journal
// says what became of it, a password window left open ended with the
// program, and nothing of the action is left in the person's temporary
// folder nor in the file's folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app_child.h"
#include "base/su_stand_ins.h"
#include "conf/pel_conf.h"
#include "fileact/step_hook.h"
#include "quarantined.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;
using pel_test::read_file;

// Owns the folder whose file the person asks root to act on.
constexpr uid_t second_user = 65533;

const std::string content = "head KAVEX-TEST-INFECTED tail\n";
const std::string cured_content = "head  tail\n";

enum class kind_t { remove, move, cure };

// Where the program is ended.
enum class at_t {
    // A step of the person's own action (row_t::step).
    step,
    // The question how root is asked for is on the screen.
    root_question,
    // su asks for the password in the terminal.
    password,
    // Root's program has acted; su has not ended yet.
    root_acted,
};

// What became of the file.
enum class after_t { at_path, removed, quarantined, cured };

struct row_t {
    const char* name;
    kind_t kind;
    bool root;
    at_t at;
    const char* step;
    int signal;
    after_t after;
    // The journal line that says it, with "<path>".
    std::string journal;
    // The file is another user's in a folder the person may write: the
    // person's own cure of it turns into root's.
    bool shared_folder = false;
    // The password window does not end with the program (a front end made
    // set-user-ID cannot be signalled by the person): it is answered once
    // the program has started again.
    bool front_end_outlives = false;
};

std::ostream& operator<<(std::ostream& out, const row_t& row) { return out << row.name; }

const char* item_of(kind_t kind) {
    switch (kind) {
    case kind_t::remove:
        return "popup_menuitem_delete";
    case kind_t::move:
        return "popup_menuitem_quarantine";
    case kind_t::cure:
        break;
    }
    return "popup_menuitem_cure";
}

const std::string ended = " - the program was ended before it was done";

const std::vector<row_t> table = {
    {"root_remove_killed_at_the_root_question", kind_t::remove, true, at_t::root_question, "", SIGKILL,
     after_t::at_path, "cannot remove <path>" + ended},
    {"root_remove_killed_under_the_password", kind_t::remove, true, at_t::password, "", SIGKILL, after_t::at_path,
     "cannot remove <path>" + ended},
    {"root_remove_killed_after_root_acted", kind_t::remove, true, at_t::root_acted, "", SIGKILL, after_t::removed,
     "<path> - removed while the program was not running"},
    {"root_remove_terminated_after_root_acted", kind_t::remove, true, at_t::root_acted, "", SIGTERM, after_t::removed,
     "<path> - removed while the program was not running"},
    {"root_move_killed_under_the_password", kind_t::move, true, at_t::password, "", SIGKILL, after_t::at_path,
     "cannot move file <path>" + ended},
    {"root_move_terminated_under_the_password", kind_t::move, true, at_t::password, "", SIGTERM, after_t::at_path,
     "cannot move file <path>" + ended},
    {"root_move_killed_after_root_acted", kind_t::move, true, at_t::root_acted, "", SIGKILL, after_t::quarantined,
     "<path> - moved to Quarantine while the program was not running"},
    {"root_move_terminated_at_the_root_question", kind_t::move, true, at_t::root_question, "", SIGTERM,
     after_t::at_path, "cannot move file <path>" + ended},
    {"root_cure_killed_after_root_acted", kind_t::cure, true, at_t::root_acted, "", SIGKILL, after_t::cured,
     "<path> - cured while the program was not running"},
    {"root_cure_terminated_after_root_acted", kind_t::cure, true, at_t::root_acted, "", SIGTERM, after_t::cured,
     "<path> - cured while the program was not running"},
    {"root_cure_killed_under_the_password", kind_t::cure, true, at_t::password, "", SIGKILL, after_t::at_path,
     "cannot cure <path>" + ended},
    {"root_cure_killed_at_the_root_question", kind_t::cure, true, at_t::root_question, "", SIGKILL, after_t::at_path,
     "cannot cure <path>" + ended},
    {"own_remove_killed_once_recorded", kind_t::remove, false, at_t::step, "recorded", SIGKILL, after_t::at_path,
     "cannot remove <path>" + ended},
    {"own_remove_killed_with_its_backup_made", kind_t::remove, false, at_t::step, "backup made", SIGKILL,
     after_t::at_path, "cannot remove <path>" + ended},
    {"own_remove_killed_with_the_file_set_aside", kind_t::remove, false, at_t::step, "set aside", SIGKILL,
     after_t::removed, "<path> - removed"},
    {"own_move_killed_with_the_file_moved_out", kind_t::move, false, at_t::step, "moved", SIGKILL, after_t::quarantined,
     "<path> - moved to Quarantine"},
    {"own_cure_killed_while_the_cured_copy_is_written", kind_t::cure, false, at_t::step, "content written", SIGKILL,
     after_t::at_path, "cannot cure <path>" + ended},
    {"own_cure_terminated_while_the_cured_copy_is_written", kind_t::cure, false, at_t::step, "content written", SIGTERM,
     after_t::cured, "<path> - cured"},
    {"own_cure_killed_with_the_cured_copy_named", kind_t::cure, false, at_t::step, "linked", SIGKILL, after_t::at_path,
     "cannot cure <path>" + ended},
    {"own_cure_killed_right_after_the_exchange", kind_t::cure, false, at_t::step, "exchanged", SIGKILL, after_t::cured,
     "<path> - cured"},
    {"shared_folder_cure_killed_after_root_acted", kind_t::cure, true, at_t::root_acted, "", SIGKILL, after_t::cured,
     "<path> - cured while the program was not running", true},
    {"shared_folder_cure_killed_at_the_root_question", kind_t::cure, true, at_t::root_question, "", SIGKILL,
     after_t::at_path, "cannot cure <path>" + ended, true},
    {"root_remove_killed_under_a_password_window_that_stays", kind_t::remove, true, at_t::password, "", SIGKILL,
     after_t::at_path, "cannot remove <path>" + ended, false, true},
    {"root_move_killed_under_a_password_window_that_stays", kind_t::move, true, at_t::password, "", SIGKILL,
     after_t::at_path, "cannot move file <path>" + ended, false, true},
    {"root_cure_terminated_under_a_password_window_that_stays", kind_t::cure, true, at_t::password, "", SIGTERM,
     after_t::at_path, "cannot cure <path>" + ended, false, true},
};

// A process that still runs (a zombie has ended).
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const std::string::size_type paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] != 'Z';
}

// Waits for a condition of other processes; the bound only turns a hang into
// a failure.
template <typename Condition>
bool wait_for(const Condition& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

pid_t pid_in(const std::string& file) {
    std::ifstream in(file);
    pid_t pid = 0;
    in >> pid;
    return pid;
}

// Writes a line to the FIFO when somebody still reads it.
bool answer_fifo(const std::string& fifo) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, "x\n", 2) == 2;
    ::close(fd);
    return written;
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(dir))
        return names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ActionsOutliveTheProgram : public ::testing::TestWithParam<row_t> {};

TEST_P(ActionsOutliveTheProgram, TheNextStartSaysWhatBecameOfTheFile) {
    const row_t& row = GetParam();
    user_engine_home_t home({});
    const std::string top = home.top.path();
    const auto make_dir = kavex_test::actions_fixture_t::make_dir;
    const auto make_file = kavex_test::actions_fixture_t::make_file;
    const std::string folder = top + (row.root ? "/others" : "/mine");
    make_dir(folder, row.root ? second_user : 0, row.shared_folder ? 0777 : 0755);
    const std::string path = folder + "/threat.bin";
    make_file(path, content, row.root ? second_user : 0, 0644);

    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    kavex_test::su_root_bridge_t root;
    temp_dir_t cues;
    ::chmod(cues.path().c_str(), 0777);
    for (const char* fifo : {"/password", "/go-on"}) {
        ASSERT_EQ(0, ::mkfifo((cues.path() + fifo).c_str(), 0666));
        ::chmod((cues.path() + fifo).c_str(), 0666);
    }

    const int first = run_app(home.path, {}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_main()->conf()->QuarantineKeep = true;
        pel::pel_scanner->result_report(path, {path + " infected with Test.Kavex.Virus"}, false,
                                        pel::scanned_file_t{pel::file_identity_t::of(path)});
        ASSERT_TRUE(queue_drained());
        give_to_user(home.path);
        if (!row.root)
            give_to_user(folder);
        ASSERT_EQ(0, setgid(kavex_test::other_uid));
        ASSERT_EQ(0, setuid(kavex_test::other_uid));
        setenv("SU_STAND_IN_ROOT", root.dir().c_str(), 1);
        if (row.at == at_t::password)
            setenv("SU_STAND_IN_ASK", cues.path().c_str(), 1);
        if (row.front_end_outlives)
            setenv("SU_STAND_IN_OUTLIVE", "1", 1);
        if (row.at == at_t::root_acted)
            setenv("SU_STAND_IN_AFTER", cues.path().c_str(), 1);
        // The program's end as the session or the person's kill brings it:
        // SIGTERM is answered by its exit through the main loop.
        const auto end_program = [&row] {
            ::kill(::getpid(), row.signal);
            run_until([] { return false; });
            ADD_FAILURE() << "the program did not end";
        };
        if (row.at == at_t::step) {
            const std::string step = row.step;
            const int signal = row.signal;
            fileact::set_step_hook([step, signal](const char* reached) {
                if (step == reached) {
                    fileact::set_step_hook(fileact::step_hook_t());
                    ::kill(::getpid(), signal);
                }
            });
        }
        ASSERT_TRUE(select_only(path)) << "no row " << path;
        gtk_menu_item_activate(GTK_MENU_ITEM(page(item_of(row.kind))));
        if (row.at == at_t::step) {
            // A cure reaches its steps once the daemon has answered.
            run_until([] { return false; });
            ADD_FAILURE() << "the program did not end at " << row.step;
            return;
        }
        ASSERT_TRUE(run_until([] { return visible(widget("su_dialog")); }));
        if (row.at == at_t::root_question)
            return end_program();
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_radiobutton")), TRUE);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_save_checkbutton")), FALSE);
        gtk_button_clicked(GTK_BUTTON(widget("su_ok_button")));
        const std::string cue = cues.path() + (row.at == at_t::password ? "/asking" : "/acted");
        ASSERT_TRUE(run_until([&] { return ::access(cue.c_str(), F_OK) == 0; }));
        end_program();
    });
    if (row.signal == SIGKILL) {
        EXPECT_TRUE(WIFSIGNALED(first) && WTERMSIG(first) == SIGKILL) << "wait status " << first;
    } else {
        EXPECT_TRUE(WIFEXITED(first) && WEXITSTATUS(first) == SIGTERM) << "wait status " << first;
    }
    // The terminal asking for the password, or su still in it once root
    // acted, ended with the program; a password typed into it later does
    // nothing.
    pid_t su = 0;
    if (row.at == at_t::password || row.at == at_t::root_acted) {
        const bool asking = row.at == at_t::password;
        su = pid_in(cues.path() + (asking ? "/asking" : "/acted"));
        ASSERT_LT(0, su);
        if (row.front_end_outlives) {
            EXPECT_TRUE(running(su)) << "su ended with the program";
        } else {
            EXPECT_TRUE(wait_for([su] { return !running(su); })) << "su outlived the program";
            if (answer_fifo(cues.path() + (asking ? "/password" : "/go-on")))
                wait_for([su] { return !running(su); });
        }
    }

    const bool second = app_passes(
        home.path, {},
        [&] {
            ASSERT_TRUE(queue_drained());
            const std::string expected = with_path(row.journal, path);
            const std::vector<std::string> said = journal_lines_naming(path);
            EXPECT_EQ(1, std::count(said.begin(), said.end(), expected)) << ::testing::PrintToString(said);
            // Nothing said of the file's fate but the truth.
            for (const char* done : {" - removed", " - moved to Quarantine", " - cured"}) {
                if (expected.find(done) != std::string::npos)
                    continue;
                for (const std::string& line : said) {
                    EXPECT_EQ(std::string::npos, line.find(path + done)) << line;
                }
            }
        },
        [&home] {
            // The display's key, which only root may read, for the person.
            const char* key = std::getenv("XAUTHORITY");
            if (key) {
                const std::string own = home.path + "/.Xauthority";
                std::ofstream(own) << read_file(key);
                if (::chown(own.c_str(), kavex_test::other_uid, kavex_test::other_uid) != 0)
                    _exit(body_failed);
                setenv("XAUTHORITY", own.c_str(), 1);
            }
            if (setgid(kavex_test::other_uid) != 0 || setuid(kavex_test::other_uid) != 0)
                _exit(body_failed);
        });
    EXPECT_TRUE(second);
    // The password typed into the window left open, once the program has
    // settled the action: root's program finds its report claimed and does
    // nothing.
    if (row.front_end_outlives) {
        EXPECT_TRUE(answer_fifo(cues.path() + "/password"));
        EXPECT_TRUE(wait_for([su] { return !running(su); })) << "su did not end once answered";
    }

    const std::vector<std::string> stored = quarantined(home.path);
    const auto in_quarantine = static_cast<std::size_t>(std::count(stored.begin(), stored.end(), path));
    switch (row.after) {
    case after_t::at_path:
        EXPECT_EQ(content, read_file(path));
        // The backup of an action that did not happen is dropped.
        EXPECT_EQ(0u, in_quarantine);
        break;
    case after_t::removed:
    case after_t::quarantined:
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
        // The backup, or the file itself.
        EXPECT_EQ(1u, in_quarantine);
        break;
    case after_t::cured:
        EXPECT_EQ(cured_content, read_file(path));
        EXPECT_EQ(1u, in_quarantine);
        break;
    }
    // Nothing of the action in the file's folder.
    EXPECT_EQ(row.after == after_t::removed || row.after == after_t::quarantined
                  ? std::vector<std::string>{}
                  : std::vector<std::string>{"threat.bin"},
              names_in(folder));
    // Nor in the person's temporary folder: no record, no backup, no moved
    // file or its folder, no report (a root command still asking for its
    // password when the program ended finds its report claimed and gone,
    // and refuses once answered).
    const std::string tmp = home.kavex_dir() + "/tmp";
    for (const std::string& name : names_in(tmp)) {
        EXPECT_NE("actions", name);
        EXPECT_NE(0u, name.rfind("kavex-pel", 0)) << tmp << "/" << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ActionsOutliveTheProgram, ::testing::ValuesIn(table),
                         [](const ::testing::TestParamInfo<row_t>& info) { return std::string(info.param.name); });

} // namespace
