// What a file action did is read from the file afterwards, never from the
// status a root front end ends with: the terminal front end ends with 0
// whatever su did. An action that did not happen says why, hands no record
// on and leaves no backup copy in the Quarantine.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actions_fixture.h"
#include "base/file_util.h"
#include "quarantine/quarantine.h"
#include "threats/pel_actions.h"

using kavex_test::actions_fixture_t;
using kavex_test::other_uid;

namespace {

pel::file_result_t detected(const std::string& path) {
    return pel::file_result_t(path, pel::file_result_t::src_scanner, path + " infected with EICAR-Test-File\n", 1,
                              kavex::ipc::action_status_nothing);
}

std::vector<pel::qu_file_t> stored(const actions_fixture_t& f) {
    const uint32_t unchanged = static_cast<uint32_t>(-1);
    std::vector<pel::qu_file_t> out;
    for (const auto& q : pel::quarantine_t(f.store(), unchanged, unchanged, unchanged).get_file_list())
        out.push_back(*q);
    return out;
}

// How the root front end behaves.
enum class front_end_t {
    // Runs the command as root (the test process runs it).
    runs,
    // Ends with 0 and ran nothing: a wrong password at su's prompt, Ctrl-C.
    says_zero,
    // Ends with 1 and ran nothing.
    says_one,
    // The person cancelled the question.
    cancelled,
};

// Replaces the fixture's root runner inside the child, for one row.
void use_front_end(front_end_t kind, const std::function<void()>& before_command = {}) {
    pel_actions::actions_env_t e = pel_actions::env();
    const auto to_root = e.run_as_root;
    e.run_as_root = [kind, to_root, before_command](const pel::pel_su_t::command_t& c, const std::string& what,
                                                    const boost::function<void(const pel::su_outcome_t&)>& done) {
        if (before_command)
            before_command();
        switch (kind) {
        case front_end_t::runs:
            to_root(c, what, done);
            break;
        case front_end_t::says_zero:
            done(pel::su_outcome_t{false, 0});
            break;
        case front_end_t::says_one:
            done(pel::su_outcome_t{false, 1 << 8});
            break;
        case front_end_t::cancelled:
            done(pel::su_outcome_t{true, 0});
            break;
        }
    };
    pel_actions::set_env(e);
}

struct row_t {
    const char* name;
    // "remove", "move" or "cure".
    std::string action;
    front_end_t front_end;
    // The user writes this to the end of the file after the cure read it
    // (before_root: while root's command is being asked for).
    std::string appended;
    bool before_root;
    // The events; "<path>" stands for the file's path.
    std::vector<std::string> events;
    // What the file holds afterwards; "<gone>" when it is gone.
    std::string content;
    // The backups and entries of the Quarantine: their original names.
    std::size_t stored;
};

std::string filled(std::string text, const std::string& path) {
    const std::string::size_type at = text.find("<path>");
    return at == std::string::npos ? text : text.replace(at, 6, path);
}

// The file is the user's own, in a folder only root may change; backups are
// on.
TEST(pel_actions, what_an_action_did_is_read_from_the_file) {
    const std::string changed = "journal 6 cannot cure <path> - the file changed while it was being cured";
    const std::vector<row_t> rows = {
        {"remove, root ran it",
         "remove",
         front_end_t::runs,
         "",
         false,
         {"journal 7 <path> - removed", "results 6 <path>", "scan 6 <path>"},
         "<gone>",
         1},
        {"remove, status 0 and nothing ran",
         "remove",
         front_end_t::says_zero,
         "",
         false,
         {"journal 6 cannot remove <path> - the command run as root did not remove it"},
         "virus",
         0},
        {"remove, cancelled", "remove", front_end_t::cancelled, "", false, {}, "virus", 0},
        {"move, root ran it",
         "move",
         front_end_t::runs,
         "",
         false,
         {"journal 7 <path> - moved to Quarantine", "results 5 <path>", "scan 5 <path>"},
         "<gone>",
         1},
        {"move, status 0 and nothing ran",
         "move",
         front_end_t::says_zero,
         "",
         false,
         {"journal 6 cannot move file <path> - the command run as root did not move it"},
         "virus",
         0},
        {"move, status 1",
         "move",
         front_end_t::says_one,
         "",
         false,
         {"journal 6 cannot move file <path> - the command run as root did not move it"},
         "virus",
         0},
        {"cure, root ran it",
         "cure",
         front_end_t::runs,
         "",
         false,
         {"journal 7 <path> - cured", "results 7 <path>", "scan 7 <path>"},
         "cured",
         1},
        {"cure, status 0 and nothing ran",
         "cure",
         front_end_t::says_zero,
         "",
         false,
         {"journal 6 cannot cure <path> - the command run as root did not replace it"},
         "virus",
         0},
        {"cure, cancelled", "cure", front_end_t::cancelled, "", false, {}, "virus", 0},
        {"cure, written to after it was read",
         "cure",
         front_end_t::runs,
         " appended",
         false,
         {changed},
         "virus appended",
         0},
        // The file as it was judged is only in the backup now: it stays.
        {"cure, written to while root is asked",
         "cure",
         front_end_t::runs,
         " appended",
         true,
         {changed},
         "virus appended",
         1},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        actions_fixture_t f;
        const std::string path = f.root_owned() + "/threat.bin";
        f.make_file(path, "virus", other_uid, 0644);
        const auto append = [&] { std::ofstream(path, std::ios::app) << row.appended; };
        const auto out = f.run(
            [&] {
                use_front_end(row.front_end, row.before_root ? std::function<void()>(append) : nullptr);
                const pel::file_identity_t sent = kavex_test::sent_as_now(path);
                if (!row.before_root && !row.appended.empty())
                    append();
                if (row.action == "remove")
                    pel_actions::remove(detected(path), false);
                else if (row.action == "move")
                    pel_actions::move(detected(path), false);
                else
                    pel_actions::replace_file(detected(path), "cured", sent, false);
            },
            true);
        ASSERT_TRUE(out.finished);
        std::vector<std::string> events;
        for (const std::string& e : row.events)
            events.push_back(filled(e, path));
        EXPECT_EQ(events, out.events);
        EXPECT_EQ(row.content, exists_lstat(path) ? read_text(path) : "<gone>");
        const auto entries = stored(f);
        EXPECT_EQ(row.stored, entries.size());
        for (const auto& entry : entries)
            EXPECT_EQ(path, entry.status.original_name);
    }
}

} // namespace
