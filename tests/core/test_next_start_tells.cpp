// What the next start tells, in the journal, of an action the program's end
// cut off or that was refused before it acted, in the running program as an
// ordinary user: what happened, once.
// - A Remove, Move or Cure refused before its step (no free inode or no
//   room left in ~/.kavex once its record was written, a link at
//   ~/.kavex/tmp, root's program refusing it) was told when it was refused:
//   the program quits, and the next start tells nothing more of it, never
//   that the program was ended before it was done. Root's refusal the
//   program never read is told by the next start, with its reason.
// - A restore from the Quarantine page ended at each of its steps, to a
//   folder on the Quarantine's file system or on another one, over a file or
//   not: the next start tells it finished ("restored to") or undone, with
//   where the file is. One whose restored file the person edited since is
//   finished, and the file it replaced over is kept, told where: never left
//   in the Quarantine under the threat's name.
// - A Move run as root, ended once root's program had said it was done,
//   with something else at the name its file waits at (a file, a link, a
//   folder: the person moved the file away for a while): the first start
//   tells root's word and where the file is looked for, and the start after
//   the file is back stores it; with the file there, it is stored at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app_child.h"
#include "as_the_person.h"
#include "base/dialog_answer.h"
#include "base/folder_names.h"
#include "base/staged_cue.h"
#include "base/store_soon.h"
#include "base/su_stand_ins.h"
#include "conf/pel_conf.h"
#include "fileact/step_hook.h"
#include "journal/journal.h"
#include "quarantine/quarantine.h"
#include "quarantined.h"
#include "result_lists.h"
#include "root_and_quarantine_rows.h"
#include "small_file_system.h"
#include "su_cues.h"
#include "threat_actions.h"
#include "user_engine_home.h"
#include "windows/qu_free_space.h"

namespace {

using namespace app_test;
using kavex_test::names_in;
using pel_test::read_file;

// Owns the folder whose file the person asks root to act on.
constexpr uid_t second_user = 65533;

const std::string content = "head KAVEX-TEST-INFECTED tail\n";
const std::string users = "the user's own file\n";
const std::string edit = "the person's edit\n";

enum class path_t { refused, restore, root_move };
enum class cause_t { no_free_inode, no_room, link_at_tmp, roots_refusal, roots_refusal_unread };
// What is at the name where root's moved file waits at the next start.
enum class held_t { the_file, a_file, a_link, a_folder };

struct row_t {
    std::string name;
    path_t path;
    kind_t kind = kind_t::remove;
    cause_t cause = cause_t::no_room;
    // The step of the restore it is ended at.
    std::string step;
    // The restore's folder is on another file system than the Quarantine.
    bool other_fs = false;
    // A file is at the restore's target; the person agrees to replace it.
    bool replaces = false;
    // The person edits the file at the target before the next start.
    bool edited = false;
    held_t held = held_t::the_file;
    // What the next start tells naming the file (the target of a restore),
    // each line once and nothing else: "<path>" the file, "<moved>" where
    // root's moved file waits, "<kept>" where the replaced file is kept.
    std::vector<std::string> told;
};

void PrintTo(const row_t& row, std::ostream* os) { *os << row.name; }

const char* word_of(kind_t kind) {
    switch (kind) {
    case kind_t::remove:
        return "remove";
    case kind_t::move:
        return "move";
    case kind_t::cure:
        break;
    }
    return "cure";
}

const char* refusal_of(kind_t kind) {
    switch (kind) {
    case kind_t::remove:
        return "cannot remove ";
    case kind_t::move:
        return "cannot move file ";
    case kind_t::cure:
        break;
    }
    return "cannot cure ";
}

bool roots(cause_t cause) { return cause == cause_t::roots_refusal || cause == cause_t::roots_refusal_unread; }

row_t refused(kind_t kind, cause_t cause, std::vector<std::string> told = {}) {
    const char* causes[] = {"no_free_inode", "no_room", "a_link_at_tmp", "roots_refusal", "roots_refusal_unread"};
    row_t row;
    row.name = std::string(word_of(kind)) + "_refused_" + causes[static_cast<int>(cause)];
    row.path = path_t::refused;
    row.kind = kind;
    row.cause = cause;
    row.told = std::move(told);
    return row;
}

const std::string undone =
    "cannot restore x.bin to <path> - the program was ended before it was done - it is in the Quarantine as before";
const std::string restored = "x.bin restored to <path>";
const std::string overwritten = restored + "The existing file is overwritten.";

row_t restore(const std::string& step, bool other_fs, bool replaces, bool edited, const std::string& told) {
    row_t row;
    row.name = std::string(other_fs ? "restore_to_another_file_system" : "restore") + (replaces ? "_over_a_file" : "") +
               "_ended_at_" + step + (edited ? "_then_edited" : "");
    row.path = path_t::restore;
    row.step = step;
    row.other_fs = other_fs;
    row.replaces = replaces;
    row.edited = edited;
    row.told = {told};
    return row;
}

row_t root_move(held_t held, const std::string& told) {
    const char* helds[] = {"its_file", "a_file", "a_link", "a_folder"};
    row_t row;
    row.name =
        std::string("root_move_ended_after_roots_done_with_") + helds[static_cast<int>(held)] + "_at_its_waiting_name";
    row.path = path_t::root_move;
    row.held = held;
    row.told = {told};
    return row;
}

const std::string root_moved_held =
    "<path> - the command run as root says it moved it to <moved> - something else is there now - it is left as it "
    "is, and the file is looked for there at the next start";

std::vector<row_t> rows() {
    std::vector<row_t> table;
    for (const kind_t kind : {kind_t::remove, kind_t::move, kind_t::cure})
        for (const cause_t cause :
             {cause_t::no_free_inode, cause_t::no_room, cause_t::link_at_tmp, cause_t::roots_refusal})
            table.push_back(refused(kind, cause));
    table.push_back(refused(kind_t::remove, cause_t::roots_refusal_unread,
                            {"cannot remove <path> - the file changed since the threat was found in it"}));
    // Each step of the store, on one file system and across two.
    for (const bool other_fs : {false, true}) {
        for (const char* step : {"restore_marked", "restore_mode_set"})
            table.push_back(restore(step, other_fs, false, false, undone));
        if (other_fs)
            for (const char* step :
                 {"restore_copy_named", "restore_copy_recorded", "restore_copy_piece_written", "restore_copied"})
                table.push_back(restore(step, other_fs, false, false, undone));
        table.push_back(restore("restore_placed", other_fs, false, false, restored));
        if (other_fs)
            table.push_back(restore("restore_stored_dropped", other_fs, false, false, restored));
        table.push_back(restore("restore_record_dropped", other_fs, false, false, restored));
        // Over a file: before the exchange, after it, once the replaced file
        // went.
        table.push_back(restore(other_fs ? "restore_copied" : "restore_mode_set", other_fs, true, false, undone));
        table.push_back(restore("restore_placed", other_fs, true, false, overwritten));
        table.push_back(restore("restore_old_dropped", other_fs, true, false, overwritten));
        // The restored file edited by the person after the cut.
        table.push_back(restore("restore_placed", other_fs, false, true, restored));
        table.push_back(restore(
            "restore_placed", other_fs, true, true,
            restored + (other_fs ? " - the file it replaced is kept at <kept>"
                                 : " - the file it replaced is kept in the Quarantine, as a backup named x.bin")));
        table.push_back(restore("restore_old_dropped", other_fs, true, true, overwritten));
    }
    table.push_back(root_move(held_t::the_file, "<path> - moved to Quarantine while the program was not running"));
    for (const held_t held : {held_t::a_file, held_t::a_link, held_t::a_folder})
        table.push_back(root_move(held, root_moved_held));
    return table;
}

std::string replaced_in(std::string text, const std::string& mark, const std::string& by) {
    const std::string::size_type at = text.find(mark);
    return at == std::string::npos ? text : text.replace(at, mark.size(), by);
}

// A start of the program as the person, from its beginning: the journal
// lines it tells naming `key`, as it has settled what an earlier run left,
// are `told` (each "<path>" read as `key`), once each and nothing else; then
// `also`.
void next_start_tells(const std::string& home, const std::string& key, std::vector<std::string> told,
                      const std::function<void()>& also = {}) {
    for (std::string& line : told)
        line = replaced_in(line, "<path>", key);
    EXPECT_TRUE(app_passes(
        home, {},
        [&] {
            ASSERT_TRUE(queue_drained());
            std::vector<std::string> said;
            for (const auto& m : pel::journal()->get_messages())
                if (m.is_new && m.text.find(key) != std::string::npos)
                    said.push_back(m.text);
            EXPECT_EQ(told, said);
            if (also)
                also();
        },
        [&home] { become_the_person(home); }));
}

// The program ended by itself on `signal` (SIGTERM: through its main loop,
// as a quit).
::testing::AssertionResult ended_by(int status, int signal) {
    if (signal == SIGKILL ? WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL
                          : WIFEXITED(status) && WEXITSTATUS(status) == signal)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "wait status " << status;
}

void end_program(int signal) {
    ::kill(::getpid(), signal);
    run_until([] { return false; });
    ADD_FAILURE() << "the program did not end";
}

// The file of the action, the person's own in a folder of theirs or, where
// root is asked, the second user's in theirs; a threat on the scan page.
struct threat_t {
    threat_t(const user_engine_home_t& home, bool as_root)
        : folder(home.top.path() + (as_root ? "/others" : "/mine")), path(folder + "/threat.bin") {
        const uid_t owner = as_root ? second_user : 0;
        kavex_test::actions_fixture_t::make_dir(folder, owner, 0755);
        kavex_test::actions_fixture_t::make_file(path, content, owner, 0644);
    }

    // Found by a scan, in the program still root's; then the person's, who
    // chooses the row.
    void found_and_chosen(const user_engine_home_t& home, bool as_root) const {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_main()->conf()->QuarantineKeep = true;
        pel::pel_scanner->result_report(path, {path + " infected with Test.Kavex.Virus"}, false,
                                        pel::scanned_file_t{pel::file_identity_t::of(path)});
        ASSERT_TRUE(due_jobs_drained());
        ASSERT_TRUE(run_until([] { return pel::store_soon_t::all_stored(); }));
        give_to_user(home.path);
        if (!as_root)
            give_to_user(folder);
        ASSERT_EQ(0, setgid(other_uid));
        ASSERT_EQ(0, setuid(other_uid));
        ASSERT_TRUE(select_only(path)) << "no row " << path;
    }

    const std::string folder;
    const std::string path;
};

// The person's records of actions under way.
std::vector<std::string> action_records(const user_engine_home_t& home) {
    const std::string dir = home.kavex_dir() + "/tmp/actions";
    return std::filesystem::exists(dir) ? names_in(dir) : std::vector<std::string>{};
}

void refused_then_next_start(const row_t& row) {
    user_engine_home_t home({});
    small_fs::unmount_t unmount;
    const bool full = row.cause == cause_t::no_free_inode || row.cause == cause_t::no_room;
    const std::string kavex = home.kavex_dir();
    if (full) {
        if (!small_fs::on_small_file_system(kavex, row.cause == cause_t::no_free_inode ? small_fs::few_inodes
                                                                                       : small_fs::small_size))
            GTEST_SKIP() << "no file system can be mounted here";
        unmount.mounted = kavex;
    }
    const bool as_root = roots(row.cause);
    const threat_t threat(home, as_root);
    const std::string& path = threat.path;
    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    // Root's program finds the file written to since it was judged, and
    // refuses.
    kavex_test::su_root_bridge_t root(
        0, [path](std::vector<std::string>&) { std::ofstream(path, std::ios::app) << "a line saved since\n"; });
    su_cues_t cues;
    const bool unread = row.cause == cause_t::roots_refusal_unread;

    const int first = run_app(home.path, {}, [&] {
        ASSERT_NO_FATAL_FAILURE(threat.found_and_chosen(home, as_root));
        setenv("SU_STAND_IN_ROOT", root.dir().c_str(), 1);
        if (unread)
            setenv("SU_STAND_IN_AFTER", cues.path().c_str(), 1);
        if (row.cause == cause_t::link_at_tmp) {
            ASSERT_EQ(0, ::rename((kavex + "/tmp").c_str(), (kavex + "/tmp.away").c_str()));
            ASSERT_EQ(0, ::symlink((kavex + "/tmp.away").c_str(), (kavex + "/tmp").c_str()));
        }
        if (full) {
            const bool inodes = row.cause == cause_t::no_free_inode;
            fileact::set_step_hook([kavex, inodes](const char* reached) {
                if (std::string(reached) != "recorded")
                    return;
                fileact::set_step_hook(fileact::step_hook_t());
                if (inodes)
                    small_fs::take_every_inode(kavex);
                else
                    small_fs::fill_up(kavex);
            });
        }
        gtk_menu_item_activate(GTK_MENU_ITEM(page(item_of(row.kind))));
        if (as_root) {
            ASSERT_TRUE(answer_root());
        }
        if (unread) {
            ASSERT_TRUE(run_until([&] { return ::access(cues.acted().c_str(), F_OK) == 0; }));
            return end_program(SIGKILL);
        }
        const std::string refusal = refusal_of(row.kind) + path + " - ";
        ASSERT_TRUE(run_until([&] {
            for (const std::string& line : journal_lines_naming(path))
                if (line.rfind(refusal, 0) == 0)
                    return true;
            return false;
        })) << ::testing::PrintToString(journal_lines_naming(path));
        end_program(SIGTERM);
    });
    ASSERT_TRUE(ended_by(first, unread ? SIGKILL : SIGTERM));
    if (unread) {
        const pid_t su = pid_in(cues.acted());
        if (!wait_for([su] { return !running(su); }) && answer_fifo(cues.go_on()))
            wait_for([su] { return !running(su); });
    }
    // Room again, and the person's folder back in place.
    if (row.cause == cause_t::no_free_inode)
        small_fs::give_inodes_back(kavex);
    if (row.cause == cause_t::no_room)
        small_fs::make_room(kavex);
    if (row.cause == cause_t::link_at_tmp) {
        ASSERT_EQ(0, ::unlink((kavex + "/tmp").c_str()));
        ASSERT_EQ(0, ::rename((kavex + "/tmp.away").c_str(), (kavex + "/tmp").c_str()));
    }

    next_start_tells(home.path, path, row.told);
    EXPECT_EQ(as_root ? content + "a line saved since\n" : content, read_file(path));
    EXPECT_TRUE(action_records(home).empty()) << ::testing::PrintToString(action_records(home));
}

// The restore's entry: x.bin in the Quarantine as the program leaves it
// (mode 0600), of the person's file at `target` (mode 0644).
void put_entry(const user_engine_home_t& home, const std::string& target) {
    const std::string store = home.kavex_dir() + "/quarantine";
    const std::string stored = store + "/x.bin";
    ::mkdir(store.c_str(), 0700);
    std::ofstream(stored) << content;
    ::chmod(stored.c_str(), 0600);
    std::ofstream(stored + "__file_info")
        << "time = " << (time(nullptr) - 3600) << "\nquarantine_name = " << stored << "\noriginal_name = " << target
        << "\nmode = " << (S_IFREG | 0644) << "\nuid = " << other_uid << "\ngid = " << other_uid
        << "\nvirus_list = \next_virus_list = \nprocess = \np_uid = 0\np_gid = 0\ntype = \nstate = \nreport = "
        << target << " infected with EICAR-Test-File\\n\n";
    // Neither aged nor offered for removal when the page shows.
    std::ofstream(home.kavex_dir() + "/kavex-pel.conf") << "#version: 2\nQuarantineTimeout = 30\nQuarantineSize = 50\n";
}

std::vector<pel::qu_file_t> entries(const user_engine_home_t& home) {
    pel::quarantine_t store(home.kavex_dir() + "/quarantine", static_cast<uint32_t>(-1), static_cast<uint32_t>(-1),
                            static_cast<uint32_t>(-1));
    std::vector<pel::qu_file_t> out;
    for (const auto& f : store.get_file_list())
        out.push_back(*f);
    return out;
}

void restore_then_next_start(const row_t& row) {
    user_engine_home_t home({});
    temp_dir_t other_file_system("/dev/shm");
    ::chmod(other_file_system.path().c_str(), 0755);
    const std::string folder = (row.other_fs ? other_file_system.path() : home.path) + "/t";
    const std::string target = folder + "/x.bin";
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
    struct stat a, b;
    ASSERT_EQ(0, ::stat(folder.c_str(), &a));
    ASSERT_EQ(0, ::stat(home.path.c_str(), &b));
    if ((a.st_dev != b.st_dev) != row.other_fs)
        GTEST_SKIP() << "/dev/shm is on the home's file system";
    put_entry(home, target);
    if (row.replaces)
        std::ofstream(target) << users;
    give_to_user(folder);

    const int first = run_app(home.path, {}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        give_to_user(home.path);
        ASSERT_EQ(0, setgid(other_uid));
        ASSERT_EQ(0, setuid(other_uid));
        set_qu_free_space(1 << 30, 1 << 30);
        pel::pel_main()->switch_component("Quarantine");
        ASSERT_TRUE(run_until([] { return select_stored("x.bin"); }));
        setenv(pel::staged_cue_variable, (row.step + " " + std::to_string(SIGKILL)).c_str(), 1);
        if (row.replaces)
            when([] { return shown_window(is_message_dialog) != nullptr; },
                 [] { gtk_dialog_response(GTK_DIALOG(shown_window(is_message_dialog)), GTK_RESPONSE_YES); });
        gtk_menu_item_activate(GTK_MENU_ITEM(quarantine_page("restore_menuitem")));
        run_until([] { return false; });
        ADD_FAILURE() << "the program did not end at " << row.step;
    });
    ASSERT_TRUE(ended_by(first, SIGKILL));
    if (row.edited)
        std::ofstream(target, std::ios::app) << edit;
    const std::string kept = private_name_in(folder);
    std::vector<std::string> told;
    for (const std::string& line : row.told)
        told.push_back(replaced_in(line, "<kept>", folder + "/" + kept));

    next_start_tells(home.path, target, told);
    const bool finished = told[0].find(" restored to ") != std::string::npos;
    const bool kept_beside = told[0].find(" is kept at ") != std::string::npos;
    const bool kept_in_store = told[0].find(" is kept in the Quarantine") != std::string::npos;
    const std::vector<pel::qu_file_t> stored = entries(home);
    if (!finished) {
        // The entry as it was, and the target as it was.
        ASSERT_EQ(1u, stored.size());
        EXPECT_EQ(content, read_file(stored[0].current_path));
        EXPECT_EQ(target, stored[0].status.original_name);
        EXPECT_EQ("", stored[0].status.state);
        EXPECT_EQ(row.replaces ? users : "<none>", std::filesystem::exists(target) ? read_file(target) : "<none>");
        EXPECT_EQ(row.replaces ? std::vector<std::string>{"x.bin"} : std::vector<std::string>{}, names_in(folder));
        return;
    }
    EXPECT_EQ(row.edited ? content + edit : content, read_file(target));
    // What the restore replaced: gone as agreed, or kept where the line
    // says, never listed as the threat.
    std::vector<std::string> beside = {"x.bin"};
    if (kept_beside) {
        beside.push_back(kept);
        EXPECT_EQ(users, read_file(folder + "/" + kept));
    }
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, names_in(folder));
    if (!kept_in_store) {
        EXPECT_TRUE(stored.empty()) << ::testing::PrintToString(names_in(home.kavex_dir() + "/quarantine"));
        return;
    }
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ(users, read_file(stored[0].current_path));
    EXPECT_EQ(target, stored[0].status.original_name);
    EXPECT_EQ("temp", stored[0].status.state);
    EXPECT_EQ("", stored[0].status.report);
    struct stat st {};
    ASSERT_EQ(0, ::lstat(stored[0].current_path.c_str(), &st));
    EXPECT_EQ(static_cast<mode_t>(S_IFREG | 0600), st.st_mode);
}

void root_move_then_next_start(const row_t& row) {
    user_engine_home_t home({});
    const threat_t threat(home, true);
    const std::string& path = threat.path;
    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    kavex_test::su_root_bridge_t root;
    su_cues_t cues;

    const int first = run_app(home.path, {}, [&] {
        ASSERT_NO_FATAL_FAILURE(threat.found_and_chosen(home, true));
        setenv("SU_STAND_IN_ROOT", root.dir().c_str(), 1);
        setenv("SU_STAND_IN_AFTER", cues.path().c_str(), 1);
        gtk_menu_item_activate(GTK_MENU_ITEM(page(item_of(kind_t::move))));
        ASSERT_TRUE(answer_root());
        ASSERT_TRUE(run_until([&] { return ::access(cues.acted().c_str(), F_OK) == 0; }));
        end_program(SIGKILL);
    });
    ASSERT_TRUE(ended_by(first, SIGKILL));
    const pid_t su = pid_in(cues.acted());
    if (!wait_for([su] { return !running(su); }) && answer_fifo(cues.go_on()))
        wait_for([su] { return !running(su); });

    // Where root's program put the file: the one folder of the move.
    const std::string tmp = std::filesystem::canonical(home.kavex_dir() + "/tmp").string();
    std::string moved;
    for (const std::string& name : names_in(tmp))
        if (name.rfind("kavex-pel-moved.", 0) == 0)
            moved = tmp + "/" + name + "/threat.bin";
    ASSERT_FALSE(moved.empty()) << ::testing::PrintToString(names_in(tmp));
    ASSERT_EQ(content, read_file(moved));
    // The person moves the file away for a while, and something else is at
    // its name.
    const std::string away = home.path + "/away.bin";
    if (row.held != held_t::the_file) {
        ASSERT_EQ(0, ::rename(moved.c_str(), away.c_str()));
        if (row.held == held_t::a_file)
            std::ofstream(moved) << users;
        else if (row.held == held_t::a_link)
            ASSERT_EQ(0, ::symlink(away.c_str(), moved.c_str()));
        else
            ASSERT_EQ(0, ::mkdir(moved.c_str(), 0700));
        ASSERT_EQ(0, ::lchown(moved.c_str(), other_uid, other_uid));
    }
    std::vector<std::string> told;
    for (const std::string& line : row.told)
        told.push_back(replaced_in(line, "<moved>", moved));

    next_start_tells(home.path, path, told);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    if (row.held == held_t::the_file) {
        EXPECT_EQ(std::vector<std::string>{path}, quarantined(home.path));
        EXPECT_TRUE(action_records(home).empty());
        return;
    }
    // Nothing was done through that name; the record waits for the file.
    EXPECT_TRUE(quarantined(home.path).empty());
    EXPECT_EQ(1u, action_records(home).size());
    EXPECT_EQ(content, read_file(away));
    if (row.held == held_t::a_file) {
        EXPECT_EQ(users, read_file(moved));
    }

    // The file back at its name: the start after stores it.
    std::filesystem::remove(moved);
    ASSERT_EQ(0, ::rename(away.c_str(), moved.c_str()));
    next_start_tells(home.path, path, {"<path> - the file left at " + moved + " is in the Quarantine now"});
    EXPECT_EQ(std::vector<std::string>{path}, quarantined(home.path));
    EXPECT_TRUE(action_records(home).empty());
}

class NextStartTells : public ::testing::TestWithParam<row_t> {};

TEST_P(NextStartTells, WhatHappenedToTheActionOnce) {
    const row_t& row = GetParam();
    switch (row.path) {
    case path_t::refused:
        return refused_then_next_start(row);
    case path_t::restore:
        return restore_then_next_start(row);
    case path_t::root_move:
        break;
    }
    root_move_then_next_start(row);
}

INSTANTIATE_TEST_SUITE_P(Table, NextStartTells, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<row_t>& info) { return info.param.name; });

} // namespace
