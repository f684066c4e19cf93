// Links a user's process can put in the way of the root path of the file
// actions: root must never read or write through them.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actions_fixture.h"
#include "base/file_util.h"
#include "threats/actions_env.h"
#include "threats/pel_actions.h"
#include "threats/root_file_act.h"

using kavex_test::actions_fixture_t;
using kavex_test::other_uid;

namespace {

pel::file_result_t detected(const std::string& path) {
    return pel::file_result_t(path, pel::file_result_t::src_scanner, path + " infected with EICAR-Test-File\n", 1,
                              kavex::ipc::action_status_nothing);
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                out.push_back(e->d_name);
        closedir(d);
    }
    return out;
}

TEST(pel_actions, replace_as_root_does_not_follow_a_link_planted_at_the_temporary_name) {
    actions_fixture_t f;
    const std::string path = f.root_owned() + "/cured.bin";
    const std::string secret = f.root_owned() + "/secret";
    f.make_file(path, "virus", 0, 0644);
    f.make_file(secret, "root only", 0, 0600);
    const auto out = f.run([&] {
        // Between the program's write of the cured content and root's copy
        // of it, the user's process swaps the temporary file for a link to
        // a file only root may read.
        pel_actions::actions_env_t e = pel_actions::env();
        const auto to_root = e.run_as_root;
        e.run_as_root = [to_root, secret](const pel::pel_su_t::command_t& c, const std::string& what,
                                          const boost::function<void(const pel::su_outcome_t&)>& done) {
            // The cured content's copy, the last argument of a replace.
            if (c.size() > 1 && c[1] == "replace" &&
                (::unlink(c.back().c_str()) != 0 || ::symlink(secret.c_str(), c.back().c_str()) != 0))
                _exit(3);
            to_root(c, what, done);
        };
        pel_actions::set_env(e);
        pel_actions::replace_file(detected(path), "cured", kavex_test::sent_as_now(path), false);
    });
    ASSERT_TRUE(out.finished);
    ASSERT_EQ(1u, out.root_calls.size());
    EXPECT_EQ(pel_actions::file_act_program(), out.root_calls[0].at(0));
    EXPECT_EQ("virus", read_text(path));
    EXPECT_EQ("root only", read_text(secret));
    struct stat st;
    ASSERT_EQ(0, lstat(path.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0u, st.st_uid);
    EXPECT_EQ(0644u, st.st_mode & 07777);
    // Neither root's copy nor the planted link stays behind.
    EXPECT_EQ((std::vector<std::string>{"cured.bin", "secret"}), [&] {
        auto n = names_in(f.root_owned());
        std::sort(n.begin(), n.end());
        return n;
    }());
    EXPECT_TRUE(names_in(f.home() + "/.kavex/tmp").empty());
    EXPECT_EQ((std::vector<std::string>{"journal 6 cannot cure " + path +
                                        " - cannot read the new content: Too many levels of symbolic links"}),
              out.events);
}

} // namespace
