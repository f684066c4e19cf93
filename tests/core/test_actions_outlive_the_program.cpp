// Remove, Quarantine and Cure in the running program, ended by SIGKILL or
// SIGTERM at each step of the action and started again, as an ordinary user
// with a second user owning the folders root is asked for and a root front
// end (xterm running su) that hands the command to root: before the root
// question is answered, while su asks for the password, after root acted
// and before the program read its report, at each step of the person's own
// action (its record written, its backup made, the file set aside, moved
// out or copied to another file system, the cured copy written, named,
// exchanged, the action done, its end told, its record gone); root's own
// program ended at a step of its own leaves what only root can finish, which
// the next start asks root for (test_roots_unfinished_work.cpp). Between the
// two starts the file may be written to, replaced, or its report forged. At
// the next start the journal holds exactly one true line of the action, the
// rows say what the file is, the file is at its path or in the Quarantine
// with its record, a password window left open ended with the program, and
// nothing of the action is left in the person's temporary folder nor in the
// file's folder but what the person could not remove, which the journal
// names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_child.h"
#include "base/folder_names.h"
#include "base/store_soon.h"
#include "base/su_stand_ins.h"
#include "conf/pel_conf.h"
#include "fileact/step_hook.h"
#include "quarantined.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
#include "su_cues.h"
#include "threat_actions.h"
#include "threats/action_record.h"
#include "threats/root_file_act.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;
using kavex_test::names_in;
using pel_test::read_file;

// Owns the folder whose file the person asks root to act on.
constexpr uid_t second_user = 65533;

const std::string content = "head KAVEX-TEST-INFECTED tail\n";
const std::string cured_content = "head  tail\n";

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
    // Root's program is ended (SIGKILL) at row_t::step; the program, still
    // running, tells what became of the file and is ended then.
    roots_program,
    // Root's command does not run, and a process of the person's does what
    // row_t::meanwhile says while root is asked; the program, still
    // running, tells what became of the file and is ended then.
    forged_live,
    // Nothing ends the action: the program tells what became of the file
    // and is ended then (SIGTERM).
    live,
};

// What became of the file.
enum class after_t {
    at_path,
    removed,
    quarantined,
    cured,
    // At the private name root's program gave it, which the journal names.
    set_aside,
};

// What happens to the file between the two starts.
enum class meanwhile_t {
    nothing,
    // Written to: a line appended.
    written,
    // Replaced by a new file (a new version saved by its owner).
    replaced,
    // A process of the person's writes "done" and the file's identity into
    // the empty report root's program was given.
    forged_done,
    // The same with the file written to, another one put over it, or the
    // file renamed aside (to "threat.bin.old") and another put at its path;
    // for a cure "done" and "made" name the file at the path then, a file
    // of the person's; otherwise "done" names the judged file.
    forged_written,
    forged_replaced,
    forged_set_aside,
};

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
    // The file's folder is on another file system than the Quarantine.
    bool across = false;
    meanwhile_t meanwhile = meanwhile_t::nothing;
    // Entries of the path in the Quarantine afterwards; -1: one where the
    // file was removed, moved or cured, none otherwise.
    int stored = -1;
    // A private name of root's stays in the file's folder (another user's),
    // named by the journal line.
    bool left_aside = false;
    // The file has a second name, "threat-alias", in its folder.
    bool second_name = false;
    // The file's mode; 0: 0644.
    mode_t mode = 0;
};

std::ostream& operator<<(std::ostream& out, const row_t& row) { return out << row.name; }

const std::string ended = " - the program was ended before it was done";
const std::string one_other = " - the same file is still at 1 other name";
// A cure puts the new file at the judged name only.
const std::string one_infected = " - the infected original is still at 1 other name";
// Root's word, and another file at the path since: whether root removed the
// file, or a process of the person's wrote the word and put it aside,
// nothing tells.
const std::string says_removed =
    "<path> - the command run as root says it removed it, and another file is at its path now";
const std::string not_removed = "cannot remove <path> - the command run as root did not remove it";
const std::string not_moved = "cannot move file <path> - the command run as root did not move it";
const std::string not_cured = "cannot cure <path> - the command run as root did not replace it";
const std::string changed = "the file changed since the threat was found in it";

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
    // Proven only by the step itself: the file written to, or replaced, since.
    {"own_remove_killed_once_recorded_then_written", kind_t::remove, false, at_t::step, "recorded", SIGKILL,
     after_t::at_path, "cannot remove <path> - " + changed, false, false, false, meanwhile_t::written, 0},
    {"own_remove_killed_with_its_backup_made_then_replaced", kind_t::remove, false, at_t::step, "backup made", SIGKILL,
     after_t::at_path, "cannot remove <path> - " + changed, false, false, false, meanwhile_t::replaced, 1},
    {"own_remove_killed_with_the_file_set_aside_then_another_saved", kind_t::remove, false, at_t::step, "set aside",
     SIGKILL, after_t::at_path, "<path> - removed", false, false, false, meanwhile_t::replaced, 1},
    {"own_remove_killed_once_done", kind_t::remove, false, at_t::step, "done", SIGKILL, after_t::removed,
     "<path> - removed"},
    {"own_remove_killed_once_told", kind_t::remove, false, at_t::step, "told", SIGKILL, after_t::removed,
     "<path> - removed"},
    {"own_remove_killed_once_its_record_went", kind_t::remove, false, at_t::step, "record gone", SIGKILL,
     after_t::removed, "<path> - removed"},
    {"own_move_killed_once_stored", kind_t::move, false, at_t::step, "stored", SIGKILL, after_t::quarantined,
     "<path> - moved to Quarantine"},
    {"own_move_killed_once_told", kind_t::move, false, at_t::step, "told", SIGKILL, after_t::quarantined,
     "<path> - moved to Quarantine"},
    {"own_move_across_killed_with_the_copy_whole_and_nameless", kind_t::move, false, at_t::step, "copied", SIGKILL,
     after_t::at_path, "cannot move file <path>" + ended, false, false, true},
    {"own_move_across_killed_with_the_copy_nameless_then_written", kind_t::move, false, at_t::step, "copied", SIGKILL,
     after_t::at_path, "cannot move file <path> - " + changed, false, false, true, meanwhile_t::written},
    {"own_move_across_killed_with_the_original_set_aside", kind_t::move, false, at_t::step, "set aside", SIGKILL,
     after_t::quarantined, "<path> - moved to Quarantine", false, false, true},
    {"own_move_across_killed_with_the_original_unlinked", kind_t::move, false, at_t::step, "unlinked", SIGKILL,
     after_t::quarantined, "<path> - moved to Quarantine", false, false, true},
    {"own_cure_killed_once_recorded_then_written", kind_t::cure, false, at_t::step, "recorded", SIGKILL,
     after_t::at_path, "cannot cure <path> - the file changed while it was being cured", false, false, false,
     meanwhile_t::written, 0},
    {"own_cure_killed_once_told", kind_t::cure, false, at_t::step, "told", SIGKILL, after_t::cured, "<path> - cured"},
    // Root never ran: whatever is at the path proves nothing, and root, which
    // makes the backup of what it removes, made none.
    {"root_remove_killed_under_the_password_then_a_new_version_saved", kind_t::remove, true, at_t::password, "",
     SIGKILL, after_t::at_path, "cannot remove <path> - " + changed, false, false, false, meanwhile_t::replaced, 0},
    {"root_remove_killed_at_the_root_question_then_done_forged", kind_t::remove, true, at_t::root_question, "", SIGKILL,
     after_t::at_path, "cannot remove <path> - the command run as root did not remove it", false, false, false,
     meanwhile_t::forged_done, 0},
    {"root_move_killed_at_the_root_question_then_done_forged", kind_t::move, true, at_t::root_question, "", SIGKILL,
     after_t::at_path, "cannot move file <path> - the command run as root did not move it", false, false, false,
     meanwhile_t::forged_done, 0},
    {"root_cure_killed_at_the_root_question_then_done_forged", kind_t::cure, true, at_t::root_question, "", SIGKILL,
     after_t::at_path, "cannot cure <path> - the command run as root did not replace it", false, false, false,
     meanwhile_t::forged_done, 0},
    // Root's report forged by a process of the person's: its word is
    // believed only where the files bear it out. Another user's file in a
    // folder everyone may write; the one to remove is unreadable to the
    // person, so root makes its backup.
    {"forged_remove_live_then_written", kind_t::remove, true, at_t::forged_live, "", SIGTERM, after_t::at_path,
     not_removed, true, false, false, meanwhile_t::forged_written, 0, false, false, 0600},
    {"forged_remove_live_then_replaced", kind_t::remove, true, at_t::forged_live, "", SIGTERM, after_t::at_path,
     says_removed, true, false, false, meanwhile_t::forged_replaced, 0, false, false, 0600},
    {"forged_remove_live_then_set_aside", kind_t::remove, true, at_t::forged_live, "", SIGTERM, after_t::at_path,
     says_removed, true, false, false, meanwhile_t::forged_set_aside, 0, false, false, 0600},
    {"forged_remove_at_the_next_start_then_written", kind_t::remove, true, at_t::root_question, "", SIGKILL,
     after_t::at_path, not_removed, true, false, false, meanwhile_t::forged_written, 0, false, false, 0600},
    {"forged_remove_at_the_next_start_then_replaced", kind_t::remove, true, at_t::root_question, "", SIGKILL,
     after_t::at_path, says_removed, true, false, false, meanwhile_t::forged_replaced, 0, false, false, 0600},
    {"forged_remove_at_the_next_start_then_set_aside", kind_t::remove, true, at_t::root_question, "", SIGKILL,
     after_t::at_path, says_removed, true, false, false, meanwhile_t::forged_set_aside, 0, false, false, 0600},
    {"forged_move_live_then_written", kind_t::move, true, at_t::forged_live, "", SIGTERM, after_t::at_path, not_moved,
     true, false, false, meanwhile_t::forged_written, 0},
    {"forged_move_live_then_replaced", kind_t::move, true, at_t::forged_live, "", SIGTERM, after_t::at_path, not_moved,
     true, false, false, meanwhile_t::forged_replaced, 0},
    {"forged_move_live_then_set_aside", kind_t::move, true, at_t::forged_live, "", SIGTERM, after_t::at_path, not_moved,
     true, false, false, meanwhile_t::forged_set_aside, 0},
    {"forged_move_at_the_next_start_then_written", kind_t::move, true, at_t::root_question, "", SIGKILL,
     after_t::at_path, not_moved, true, false, false, meanwhile_t::forged_written, 0},
    {"forged_move_at_the_next_start_then_replaced", kind_t::move, true, at_t::root_question, "", SIGKILL,
     after_t::at_path, not_moved, true, false, false, meanwhile_t::forged_replaced, 0},
    {"forged_move_at_the_next_start_then_set_aside", kind_t::move, true, at_t::root_question, "", SIGKILL,
     after_t::at_path, not_moved, true, false, false, meanwhile_t::forged_set_aside, 0},
    {"forged_cure_live_then_written", kind_t::cure, true, at_t::forged_live, "", SIGTERM, after_t::at_path, not_cured,
     true, false, false, meanwhile_t::forged_written, 1},
    {"forged_cure_live_then_replaced", kind_t::cure, true, at_t::forged_live, "", SIGTERM, after_t::at_path, not_cured,
     true, false, false, meanwhile_t::forged_replaced, 1},
    {"forged_cure_live_then_set_aside", kind_t::cure, true, at_t::forged_live, "", SIGTERM, after_t::at_path, not_cured,
     true, false, false, meanwhile_t::forged_set_aside, 1},
    {"forged_cure_at_the_next_start_then_written", kind_t::cure, true, at_t::root_question, "", SIGKILL,
     after_t::at_path, not_cured, true, false, false, meanwhile_t::forged_written, 1},
    {"forged_cure_at_the_next_start_then_replaced", kind_t::cure, true, at_t::root_question, "", SIGKILL,
     after_t::at_path, not_cured, true, false, false, meanwhile_t::forged_replaced, 1},
    {"forged_cure_at_the_next_start_then_set_aside", kind_t::cure, true, at_t::root_question, "", SIGKILL,
     after_t::at_path, not_cured, true, false, false, meanwhile_t::forged_set_aside, 1},
    // A file with a second name: only the judged name goes, the file stays
    // at the other, with its owner, group and mode, and the journal line
    // and the rows say so.
    {"second_name_root_remove_live", kind_t::remove, true, at_t::live, "", SIGTERM, after_t::removed,
     "<path> - removed" + one_other, false, false, false, meanwhile_t::nothing, -1, false, true},
    {"second_name_root_move_live", kind_t::move, true, at_t::live, "", SIGTERM, after_t::quarantined,
     "<path> - moved to Quarantine" + one_other, false, false, false, meanwhile_t::nothing, -1, false, true},
    {"second_name_root_cure_live", kind_t::cure, true, at_t::live, "", SIGTERM, after_t::cured,
     "<path> - cured" + one_infected, false, false, false, meanwhile_t::nothing, -1, false, true},
    {"second_name_root_move_killed_after_root_acted", kind_t::move, true, at_t::root_acted, "", SIGKILL,
     after_t::quarantined, "<path> - moved to Quarantine while the program was not running" + one_other, false, false,
     false, meanwhile_t::nothing, -1, false, true},
    {"second_name_own_remove_live", kind_t::remove, false, at_t::live, "", SIGTERM, after_t::removed,
     "<path> - removed" + one_other, false, false, false, meanwhile_t::nothing, -1, false, true},
    {"second_name_own_move_live", kind_t::move, false, at_t::live, "", SIGTERM, after_t::quarantined,
     "<path> - moved to Quarantine" + one_other, false, false, false, meanwhile_t::nothing, -1, false, true},
    {"second_name_own_cure_live", kind_t::cure, false, at_t::live, "", SIGTERM, after_t::cured,
     "<path> - cured" + one_infected, false, false, false, meanwhile_t::nothing, -1, false, true},
    {"second_name_own_cure_killed_right_after_the_exchange", kind_t::cure, false, at_t::step, "exchanged", SIGKILL,
     after_t::cured, "<path> - cured" + one_infected, false, false, false, meanwhile_t::nothing, -1, false, true},
};

// The text of the file, or "<gone>".
std::string text_at(const std::string& path) {
    return std::filesystem::exists(std::filesystem::symlink_status(path)) ? read_file(path) : "<gone>";
}

const std::string written_content = content + "a line saved since\n";
const std::string new_version = "a new version, clean\n";

// Root's command run through the root bridge: its program replaced by one
// that ends itself at `step` (as a kill at that moment would end it).
kavex_test::su_root_bridge_t::hook_t ending_roots_program_at(const std::string& step) {
    return [step](std::vector<std::string>& args) {
        if (args.size() != 3 || args[0] != "/bin/sh" || args[1] != "-c")
            return;
        const std::string program = "'" + pel_actions::file_act_program() + "'";
        const std::string::size_type at = args[2].find(program);
        if (at != std::string::npos)
            args[2].replace(at, program.size(),
                            "env 'KAVEX_TEST_KILL_AT=" + step + "' '" + KAVEX_STEPPING_FILE_ACT + "'");
    };
}

// The record of the action under way, of which there is one.
pel_actions::action_record_t the_record(const std::string& home) {
    const std::string dir = home + "/.kavex/tmp/actions";
    for (const std::string& name : names_in(dir))
        return pel_actions::parse_action_record(read_file(dir + "/" + name));
    throw std::runtime_error("no record in " + dir);
}

// As a process of the person's: "done" and the file's identity written into
// the empty report root's program was to write.
void forge_done(const std::string& report, const std::string& path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(kavex_test::other_uid) != 0 || ::setuid(kavex_test::other_uid) != 0)
            _exit(2);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            _exit(1);
        const std::string done = "done " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
                                 std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + " " +
                                 std::to_string(st.st_mtim.tv_nsec) + "\n";
        const int fd = ::open(report.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        _exit(fd >= 0 && ::write(fd, done.data(), done.size()) == static_cast<ssize_t>(done.size()) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("cannot forge " + report);
}

std::string identity_line(const char* word, const struct stat& st) {
    return std::string(word) + " " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
           std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + " " +
           std::to_string(st.st_mtim.tv_nsec) + "\n";
}

// As a process of the person's, in the folder everyone may write: the file
// written to, replaced or renamed aside, and root's report forged (see
// meanwhile_t).
void forge_over_the_file(meanwhile_t meanwhile, kind_t kind, const std::string& report, const std::string& path) {
    const std::string folder = path.substr(0, path.rfind('/'));
    struct stat judged;
    if (::lstat(path.c_str(), &judged) != 0)
        throw std::runtime_error("no " + path);
    switch (meanwhile) {
    case meanwhile_t::forged_written:
        std::ofstream(path, std::ios::app) << "a line saved since\n";
        break;
    case meanwhile_t::forged_set_aside:
        if (::rename(path.c_str(), (folder + "/threat.bin.old").c_str()) != 0)
            throw std::runtime_error("cannot set aside " + path);
        kavex_test::actions_fixture_t::make_file(path, new_version, kavex_test::other_uid, 0644);
        break;
    case meanwhile_t::forged_replaced:
        kavex_test::actions_fixture_t::make_file(folder + "/.new-version", new_version, kavex_test::other_uid, 0644);
        if (::rename((folder + "/.new-version").c_str(), path.c_str()) != 0)
            throw std::runtime_error("cannot replace " + path);
        break;
    default:
        break;
    }
    struct stat now;
    if (::lstat(path.c_str(), &now) != 0)
        throw std::runtime_error("no " + path);
    const std::string lines =
        kind == kind_t::cure ? identity_line("made", now) + identity_line("done", now) : identity_line("done", judged);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(kavex_test::other_uid) != 0 || ::setuid(kavex_test::other_uid) != 0)
            _exit(2);
        const int fd = ::open(report.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        _exit(fd >= 0 && ::write(fd, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size()) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("cannot forge " + report);
}

// What the file holds once `meanwhile` happened.
std::string content_after(meanwhile_t meanwhile) {
    switch (meanwhile) {
    case meanwhile_t::written:
    case meanwhile_t::forged_written:
        return written_content;
    case meanwhile_t::replaced:
    case meanwhile_t::forged_replaced:
    case meanwhile_t::forged_set_aside:
        return new_version;
    default:
        break;
    }
    return content;
}

const char* done_word(kind_t kind) {
    switch (kind) {
    case kind_t::remove:
        return "removed";
    case kind_t::move:
        return "moved";
    case kind_t::cure:
        break;
    }
    return "cured";
}

class ActionsOutliveTheProgram : public ::testing::TestWithParam<row_t> {};

TEST_P(ActionsOutliveTheProgram, TheNextStartSaysWhatBecameOfTheFile) {
    const row_t& row = GetParam();
    user_engine_home_t home({});
    temp_dir_t other_file_system("/dev/shm");
    ::chmod(other_file_system.path().c_str(), 0755);
    const std::string top = row.across ? other_file_system.path() : home.top.path();
    if (row.across) {
        ASSERT_NE(std::filesystem::status(top).type(), std::filesystem::file_type::not_found);
        struct stat a, b;
        ASSERT_EQ(0, ::stat(top.c_str(), &a));
        ASSERT_EQ(0, ::stat(home.path.c_str(), &b));
        ASSERT_NE(a.st_dev, b.st_dev) << "the file's folder is on the Quarantine's file system";
    }
    const auto make_dir = kavex_test::actions_fixture_t::make_dir;
    const auto make_file = kavex_test::actions_fixture_t::make_file;
    const std::string folder = top + (row.root ? "/others" : "/mine");
    const uid_t owner = row.root ? second_user : 0;
    make_dir(folder, owner, row.shared_folder ? 0777 : 0755);
    const std::string path = folder + "/threat.bin";
    make_file(path, content, owner, row.mode ? row.mode : 0644);
    const std::string alias = folder + "/threat-alias";
    if (row.second_name) {
        ASSERT_EQ(0, ::link(path.c_str(), alias.c_str()));
    }

    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    kavex_test::su_root_bridge_t::hook_t before_root;
    if (row.at == at_t::roots_program)
        before_root = ending_roots_program_at(row.step);
    if (row.at == at_t::forged_live) {
        const std::string home_path = home.path;
        const meanwhile_t meanwhile = row.meanwhile;
        const kind_t kind = row.kind;
        before_root = [home_path, path, meanwhile, kind](std::vector<std::string>& args) {
            // Root's command does not run; what it was to write is forged.
            args.clear();
            const std::string report = the_record(home_path).request.report;
            if (meanwhile == meanwhile_t::forged_done)
                forge_done(report, path);
            else
                forge_over_the_file(meanwhile, kind, report, path);
        };
    }
    kavex_test::su_root_bridge_t root(0, before_root);
    su_cues_t cues;

    const int first = run_app(home.path, {}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_main()->conf()->QuarantineKeep = true;
        pel::pel_scanner->result_report(path, {path + " infected with Test.Kavex.Virus"}, false,
                                        pel::scanned_file_t{pel::file_identity_t::of(path)});
        ASSERT_TRUE(queue_drained());
        // The scan's row is in its file before the person acts on it.
        ASSERT_TRUE(run_until([] { return pel::store_soon_t::all_stored(); }));
        const std::size_t arrived = journal_lines_naming(path).size();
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
        // Told while the program runs; it is ended right after.
        const auto told_then_end = [&] {
            ASSERT_TRUE(run_until([&] { return journal_lines_naming(path).size() > arrived; }));
            if (row.second_name) {
                ASSERT_TRUE(queue_drained());
                const std::string note = done_word(row.kind) + one_other;
                EXPECT_EQ(note, action_of(list_rows("Results"), path));
                EXPECT_EQ(note, action_of(list_rows("Scanner Panel"), path));
            }
            end_program();
        };
        ASSERT_TRUE(select_only(path)) << "no row " << path;
        gtk_menu_item_activate(GTK_MENU_ITEM(page(item_of(row.kind))));
        if (row.at == at_t::live && !row.root)
            return told_then_end();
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
        if (row.at == at_t::roots_program || row.at == at_t::forged_live || row.at == at_t::live)
            return told_then_end();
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

    // Meanwhile, before the next start.
    std::string expected_content = content;
    switch (row.meanwhile) {
    case meanwhile_t::nothing:
        break;
    case meanwhile_t::written:
        std::ofstream(path, std::ios::app) << "a line saved since\n";
        expected_content = written_content;
        break;
    case meanwhile_t::replaced:
        make_file(folder + "/.new-version", new_version, owner, 0644);
        ASSERT_EQ(0, ::rename((folder + "/.new-version").c_str(), path.c_str()));
        expected_content = new_version;
        break;
    case meanwhile_t::forged_done:
        if (row.at != at_t::forged_live)
            forge_done(the_record(home.path).request.report, path);
        break;
    case meanwhile_t::forged_written:
    case meanwhile_t::forged_replaced:
    case meanwhile_t::forged_set_aside:
        if (row.at != at_t::forged_live)
            forge_over_the_file(row.meanwhile, row.kind, the_record(home.path).request.report, path);
        expected_content = content_after(row.meanwhile);
        break;
    }
    // A private name the action gave a file in its folder: one the next
    // start finishes with, or root's in another user's folder, which it
    // names.
    const std::string aside = private_name_in(folder);

    const bool second = app_passes(
        home.path, {},
        [&] {
            ASSERT_TRUE(queue_drained());
            std::string expected = with_path(row.journal, path);
            const std::string::size_type at = expected.find("<aside>");
            if (at != std::string::npos)
                expected.replace(at, 7, folder + "/" + aside);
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
            // The rows say what the file is: a threat still, unless the
            // action happened.
            const bool unknown = expected == with_path(says_removed, path);
            std::string action = expected.rfind(path + " - ", 0) != 0 || unknown ? "" : done_word(row.kind);
            // Told at this start, the rows say the file's other names too.
            if (row.second_name && row.at != at_t::live)
                action += row.kind == kind_t::cure ? one_infected : one_other;
            EXPECT_EQ(action, action_of(list_rows("Results"), path));
            // The scan page starts empty when no row of it waits for the
            // person any more.
            const std::string on_scan_page = action_of(list_rows("Scanner Panel"), path);
            if (action.empty() || on_scan_page != "<no row>") {
                EXPECT_EQ(action, on_scan_page);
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
    const auto in_quarantine = static_cast<int>(std::count(stored.begin(), stored.end(), path));
    switch (row.after) {
    case after_t::at_path:
        EXPECT_EQ(expected_content, text_at(path));
        break;
    case after_t::removed:
    case after_t::quarantined:
        EXPECT_EQ("<gone>", text_at(path));
        break;
    case after_t::cured:
        EXPECT_EQ(cured_content, text_at(path));
        break;
    case after_t::set_aside:
        EXPECT_EQ("<gone>", text_at(path));
        EXPECT_EQ(content, text_at(folder + "/" + aside));
        break;
    }
    // The backup of an action that did not happen is dropped while the file
    // is at its path as it was; the backup, or the file itself, is kept
    // otherwise.
    EXPECT_EQ(row.stored >= 0 ? row.stored : row.after == after_t::at_path ? 0 : 1, in_quarantine);
    EXPECT_EQ(row.left_aside, !private_name_in(folder).empty()) << private_name_in(folder);
    // Nothing of the action in the file's folder but what the journal names.
    std::vector<std::string> left;
    if (text_at(path) != "<gone>")
        left.push_back("threat.bin");
    if (row.left_aside)
        left.push_back(aside);
    if (row.meanwhile == meanwhile_t::forged_set_aside) {
        left.push_back("threat.bin.old");
        EXPECT_EQ(content, text_at(folder + "/threat.bin.old"));
    }
    if (row.second_name) {
        left.push_back("threat-alias");
        // The other name keeps the file as it was, its owner's; the person's
        // own Move leaves the stored file's mode to the Quarantine.
        EXPECT_EQ(content, text_at(alias));
        struct stat st;
        ASSERT_EQ(0, ::lstat(alias.c_str(), &st));
        EXPECT_EQ(row.root ? second_user : kavex_test::other_uid, st.st_uid);
        EXPECT_EQ(row.root ? second_user : kavex_test::other_uid, st.st_gid);
        if (row.root || row.kind != kind_t::move) {
            EXPECT_EQ(0644u, st.st_mode & 07777);
        }
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, names_in(folder));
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
