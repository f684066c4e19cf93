// A Remove and a Cure that keep a backup, and a Move, when nothing can be
// made in the per-user temporary folder (~/.kavex on a file system with no
// free inode, or a link at ~/.kavex/tmp): the action is not done, and the
// journal names the action, the file and why, as the actions' other
// failures do ("cannot remove <path> - cannot write <folder>: <why>"). The
// file stays as it was; nothing is made where the link leads.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actions_fixture.h"
#include "base/file_util.h"
#include "base/folder_names.h"
#include "core/private_mounts.h"
#include "quarantine/quarantine.h"
#include "threats/pel_actions.h"

using kavex_test::actions_fixture_t;
using kavex_test::names_in;
using kavex_test::other_uid;

namespace {

const std::string content = "head KAVEX-TEST-INFECTED tail\n";

struct action_t {
    const char* name;
    const char* refusal;
    std::function<void(const pel::file_result_t&)> run;
};

const std::vector<action_t> actions = {
    {"remove", "cannot remove ", [](const pel::file_result_t& r) { pel_actions::remove(r, false); }},
    {"cure", "cannot cure ",
     [](const pel::file_result_t& r) {
         pel_actions::replace_file(r, "cured", kavex_test::sent_as_now(r.path), false);
     }},
    {"move", "cannot move file ", [](const pel::file_result_t& r) { pel_actions::move(r, false); }},
};

enum class cause_t { no_free_inode, a_link_at_tmp };

struct row_t {
    std::string name;
    action_t action;
    cause_t cause;
};

void PrintTo(const row_t& r, std::ostream* os) { *os << r.name; }

std::vector<row_t> rows() {
    std::vector<row_t> out;
    for (const action_t& a : actions) {
        out.push_back(row_t{std::string(a.name) + "_with_no_free_inode", a, cause_t::no_free_inode});
        out.push_back(row_t{std::string(a.name) + "_with_a_link_at_tmp", a, cause_t::a_link_at_tmp});
    }
    return out;
}

// ~/.kavex on a file system of its own whose every inode is taken once its
// folders are made; false where none can be mounted.
bool kavex_without_free_inodes(const actions_fixture_t& f) {
    bool in_user_namespace = false;
    if (!app_test::private_mounts(in_user_namespace) || in_user_namespace)
        return false;
    const std::string kavex = f.home() + "/.kavex";
    if (::mount("tmpfs", kavex.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m,nr_inodes=64,mode=0700") != 0)
        return false;
    for (const std::string& d : {kavex, kavex + "/tmp", kavex + "/quarantine"})
        actions_fixture_t::make_dir(d, other_uid, 0700);
    for (int i = 0;; ++i) {
        const int fd = ::open((kavex + "/inode" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return errno == ENOSPC;
        ::close(fd);
    }
}

class ActionsWithoutTemporaryFiles : public ::testing::TestWithParam<row_t> {};

} // namespace

TEST_P(ActionsWithoutTemporaryFiles, SayWhichFileWhichActionAndWhyAndDoNothing) {
    const row_t& row = GetParam();
    actions_fixture_t f;
    const std::string tmp = std::filesystem::canonical(f.home()).string() + "/.kavex/tmp";
    const std::string elsewhere = f.writable() + "/elsewhere";
    std::string why;
    if (row.cause == cause_t::no_free_inode) {
        if (!kavex_without_free_inodes(f))
            GTEST_SKIP() << "no file system can be mounted here";
        why = "No space left on device";
    } else {
        actions_fixture_t::make_dir(elsewhere, other_uid, 0700);
        ASSERT_EQ(0, ::rmdir(tmp.c_str()));
        ASSERT_EQ(0, ::symlink(elsewhere.c_str(), tmp.c_str()));
        why = "Not a directory";
    }
    const std::string path = f.writable() + "/threat.bin";
    actions_fixture_t::make_file(path, content, other_uid, 0644);
    const pel::file_result_t result(path, pel::file_result_t::src_scanner, path + " infected with Test.Kavex.Virus\n",
                                    1, kavex::ipc::action_status_nothing);

    const auto out = f.run([&] { row.action.run(result); }, true);
    ASSERT_TRUE(out.finished);
    std::vector<std::string> naming;
    for (const std::string& e : out.events)
        if (e.find(path) != std::string::npos)
            naming.push_back(e);
    EXPECT_EQ(std::vector<std::string>{"journal 6 " + std::string(row.action.refusal) + path + " - cannot write " +
                                       tmp + ": " + why},
              naming)
        << ::testing::PrintToString(out.events);
    EXPECT_EQ(content, read_text(path));
    EXPECT_TRUE(out.root_calls.empty());
    if (row.cause == cause_t::a_link_at_tmp) {
        EXPECT_TRUE(names_in(elsewhere).empty()) << ::testing::PrintToString(names_in(elsewhere));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ActionsWithoutTemporaryFiles, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<row_t>& info) { return info.param.name; });
