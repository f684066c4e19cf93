/*
 * Tests how the user's name, home and real name are found, from USER and HOME or else from the
 * password entry of the real uid. It also tests how $USER, $HOME and $REAL_NAME are replaced in
 * text, and the per-user and installation paths built on them. KAVEX_STAGING_ROOT is empty in an
 * ordinary build, where the home comes from the password database only. In a staged build it holds
 * a prefix, and HOME places the per-user directory.
 */
#include "kavex_test_paths.h"
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <boost/filesystem/operations.hpp>

#include "base/current_env.h"
#include "base/values.h"
#include "env_guard.h"
#include "temp_dir.h"

namespace {

// A user name expected to be missing from the password database, so no home or real name can be
// found for it.
const char* const unknown_user = "kavex-no-such-user-4711";

std::string uid_home() {
    passwd* pw = getpwuid(getuid());
    // Empty when the real uid has no entry or no home field.
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

} // namespace

TEST(CurrentEnv, UnknownUserHasNameButNoHome) {
    env_guard_t env;
    env.set("USER", unknown_user);
    env.unset("HOME");
    const pel_utils::current_env_t cur = pel_utils::get_cur_env();
    EXPECT_EQ(unknown_user, cur.user);
    EXPECT_EQ("", cur.home);
    EXPECT_EQ("", cur.real_name);
    // With an empty home, every per-user path starts at "/.kavex".
    EXPECT_EQ("/.kavex", pel::values::kavex_dir());
    EXPECT_EQ("/.kavex/bases/timestamp.orig", pel::values::bases_timestamp());
}

TEST(CurrentEnv, WithoutUserTheRealUidEntryIsUsed) {
    env_guard_t env;
    env.unset("USER");
    env.unset("HOME");
    passwd* pw = getpwuid(getuid());
    ASSERT_NE(nullptr, pw);
    const pel_utils::current_env_t cur = pel_utils::get_cur_env();
    EXPECT_EQ(pw->pw_name, cur.user);
    EXPECT_EQ(uid_home(), cur.home);
    EXPECT_EQ(pw->pw_name, pel::values::user());
}

TEST(CurrentEnv, StagedBuildFollowsHome) {
    // sizeof a string literal counts its terminator, so 1 means the staging root is the empty
    // string.
    if (sizeof(KAVEX_STAGING_ROOT) <= 1)
        GTEST_SKIP() << "ordinary build: the home directory comes from the password database only";
    env_guard_t env;
    env.set("HOME", "/some/where");
    EXPECT_EQ("/some/where", pel_utils::get_cur_env().home);
    EXPECT_EQ("/some/where/.kavex/.kavex-pel.pid", pel::values::pid_file());
}

TEST(ReplacePatterns, ReplacesEveryOccurrence) {
    env_guard_t env;
    env.unset("USER");
    env.unset("HOME");
    const std::string home = uid_home();
    ASSERT_FALSE(home.empty());
    const std::string user = pel_utils::get_cur_env().user;
    EXPECT_EQ(home + "/a:" + home + "/b", pel_utils::replace_patterns("$HOME/a:$HOME/b"));
    EXPECT_EQ("/tmp/" + user + "-" + user, pel_utils::replace_patterns("/tmp/$USER-$USER"));
    EXPECT_EQ("no patterns", pel_utils::replace_patterns("no patterns"));
}

TEST(ReplacePatterns, EmptyValuesLeaveThePatternInPlace) {
    env_guard_t env;
    env.set("USER", unknown_user);
    env.unset("HOME");
    // A pattern whose value is empty stays as written rather than vanishing.
    EXPECT_EQ(std::string(unknown_user) + " $HOME $REAL_NAME", pel_utils::replace_patterns("$USER $HOME $REAL_NAME"));
}

TEST(Values, PerUserPathsHangOffTheKavexDirectory) {
    env_guard_t env;
    env.set("USER", unknown_user);
    env.unset("HOME");
    struct {
        std::string value, expected;
    } cases[] = {
        {pel::values::kavex_ini(), "/.kavex/kavex32.ini"},
        {pel::values::kavex_dll(), "/.kavex/kavex32.dll"},
        {pel::values::bases(), "/.kavex/bases"},
        {pel::values::tmp_dir(), "/.kavex/tmp"},
        {pel::values::quarantine(), "/.kavex/quarantine"},
        {pel::values::pel_socket(), "/.kavex/.kavex-pel"},
        {pel::values::pid_file(), "/.kavex/.kavex-pel.pid"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, c.value);
}

TEST(Values, InstallationPathsCarryTheStagingRoot) {
    const std::string root = KAVEX_STAGING_ROOT;
    EXPECT_EQ(root + "/opt/kavex", pel::values::kavex_bin_dir());
    EXPECT_EQ(root + "/etc/kavex/kavex32.ini", pel::values::sys_kavex_ini());
    EXPECT_EQ(root + "/var/kavex/bases", pel::values::sys_bases());
    const std::string dll = pel::values::sys_kavex_dll();
    // The library may sit in either of two directories, and both are accepted.
    EXPECT_TRUE(dll == root + "/var/kavex/lib/kavex32.dll" || dll == root + "/opt/kavex/lib/kavex32.dll") << dll;
}

// A staged build places the per-user directory under $HOME: a fresh one
// per test.
class StagedHome : public ::testing::Test {
protected:
    void SetUp() override {
        if (sizeof(KAVEX_STAGING_ROOT) <= 1)
            GTEST_SKIP() << "needs a staged build to place the per-user directory";
        // env is declared after tmp, so it is destroyed first and restores HOME before the
        // directory it pointed to is removed.
        env.set("HOME", tmp.path());
    }
    temp_dir_t tmp;
    env_guard_t env;
};

TEST_F(StagedHome, BasesTimestampPrefersANonEmptyFile) {
    const std::string bases = tmp / ".kavex/bases";
    boost::filesystem::create_directories(bases);
    const std::string stamp = bases + "/timestamp";
    std::ofstream(stamp).close();
    // The plain timestamp path is returned only when it names a non-empty file that is not a
    // symbolic link; otherwise the .orig path is returned.
    EXPECT_EQ(stamp + ".orig", pel::values::bases_timestamp()); // empty
    std::ofstream(stamp) << "1700000000\n";
    EXPECT_EQ(stamp, pel::values::bases_timestamp());
    unlink(stamp.c_str());
    std::ofstream(tmp / "real") << "1700000000\n";
    ASSERT_EQ(0, symlink((tmp / "real").c_str(), stamp.c_str()));
    EXPECT_EQ(stamp + ".orig", pel::values::bases_timestamp()); // links are passed over
}

TEST_F(StagedHome, KavexDirIsCreatedPrivate) {
    // A zero umask makes the 0700 checked below come from create_kavex_dir itself.
    const mode_t old = umask(0);
    const bool made = pel::values::create_kavex_dir();
    umask(old);
    ASSERT_TRUE(made);
    struct stat st;
    ASSERT_EQ(0, stat((tmp / ".kavex").c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(0700u, st.st_mode & 07777);
    EXPECT_TRUE(pel::values::create_kavex_dir()); // already there
}

TEST_F(StagedHome, KavexDirCannotBeMadeOverAFile) {
    std::ofstream(tmp / ".kavex") << "x";
    // A regular file in the directory's place makes creation return false.
    EXPECT_FALSE(pel::values::create_kavex_dir());
}
