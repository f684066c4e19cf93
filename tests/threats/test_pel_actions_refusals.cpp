// What stands at a detected path instead of a regular file (a link, a fifo)
// or what is gone from it: the actions refuse with the store's words, and
// neither the user nor root ever acts on it.
#include <sys/stat.h>
#include <unistd.h>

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

// Builds the record an action receives: the monitor as source, a report line naming the path, and
// action_status_nothing, so no action counts as done yet.
pel::file_result_t detected(const std::string& path) {
    return pel::file_result_t(path, pel::file_result_t::src_monitor, path + " infected with EICAR-Test-File\n", 1,
                              kavex::ipc::action_status_nothing);
}

// The three numeric arguments are all the all-ones value named unchanged; a refused action must
// leave the count at 0.
std::size_t stored_count(const actions_fixture_t& f) {
    const uint32_t unchanged = static_cast<uint32_t>(-1);
    return pel::quarantine_t(f.store(), unchanged, unchanged, unchanged).get_file_list().size();
}

// lstat reports a link as a link, not as what it points to; 0 means lstat failed, and 0 never
// equals an expected kind.
mode_t kind_of(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Every action gets true as its last argument; replace is given the identity sent_as_now reads
// from the path at call time.
const struct action_t {
    const char* name;
    std::function<void(const pel::file_result_t&)> run;
} actions[] = {
    {"remove", [](const pel::file_result_t& r) { pel_actions::remove(r, true); }},
    {"move", [](const pel::file_result_t& r) { pel_actions::move(r, true); }},
    {"replace",
     [](const pel::file_result_t& r) { pel_actions::replace_file(r, "cured", kavex_test::sent_as_now(r.path), true); }},
};

TEST(pel_actions, a_link_or_a_fifo_at_the_path_is_refused_and_left_as_it_is) {
    for (const bool keep : {false, true}) {
        for (const action_t& action : actions) {
            actions_fixture_t f;
            const std::string target = f.writable() + "/target.bin";
            f.make_file(target, "the user's", other_uid, 0644);
            const std::string secret = f.root_owned() + "/secret";
            f.make_file(secret, "root only", 0, 0600);
            const struct {
                std::string path;
                mode_t kind;
            } cases[] = {
                {f.writable() + "/link.bin", S_IFLNK},
                {f.root_owned() + "/link.bin", S_IFLNK},
                {f.writable() + "/fifo", S_IFIFO},
            };
            // The test process makes these itself before f.run: one link to a file of other_uid,
            // one to a mode 0600 file of uid 0, and a fifo.
            ASSERT_EQ(0, symlink(target.c_str(), cases[0].path.c_str()));
            ASSERT_EQ(0, symlink(secret.c_str(), cases[1].path.c_str()));
            ASSERT_EQ(0, mkfifo(cases[2].path.c_str(), 0666));
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(action.name) + " " + c.path + (keep ? " keeping backups" : ""));
                // Each case runs in the same fixture, so the checks after the inner loop cover all
                // three cases together.
                const auto out = f.run([&] { action.run(detected(c.path)); }, keep);
                ASSERT_TRUE(out.finished);
                EXPECT_EQ(std::vector<std::string>{"journal 6 " + c.path + " - is not a regular file"}, out.events);
                // No call reached the root runner, so root was never asked to touch the path.
                EXPECT_TRUE(out.root_calls.empty());
                EXPECT_EQ(c.kind, kind_of(c.path));
            }
            // Neither link's target was opened for writing or replaced through the link.
            EXPECT_EQ("the user's", read_text(target));
            EXPECT_EQ("root only", read_text(secret));
            EXPECT_EQ(0u, stored_count(f));
        }
    }
}

// The path is never created, so lstat fails with ENOENT and the action stops before any backup or
// root call.
TEST(pel_actions, a_file_gone_from_the_path_is_reported_as_such) {
    for (const action_t& action : actions) {
        SCOPED_TRACE(action.name);
        actions_fixture_t f;
        const std::string path = f.writable() + "/gone.bin";
        const auto out = f.run([&] { action.run(detected(path)); }, true);
        ASSERT_TRUE(out.finished);
        // The text after the colon is the system's message for ENOENT.
        EXPECT_EQ(std::vector<std::string>{"journal 6 cannot get information for file " + path +
                                           ": No such file or directory"},
                  out.events);
        EXPECT_FALSE(exists_lstat(path));
        EXPECT_EQ(0u, stored_count(f));
    }
}

} // namespace
