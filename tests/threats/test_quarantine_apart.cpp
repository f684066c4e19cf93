// Whether the Quarantine lies on another file system than the per-user
// temporary folder, where root brings another user's file: a folder not
// made yet counts as the nearest folder above it that is there, a link to
// the Quarantine is followed, and what cannot be looked at is never taken
// for another file system.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/env_guard.h"
#include "base/temp_dir.h"
#include "threats/quarantine_apart.h"

namespace {

enum class store_t {
    // Neither folder is made yet.
    not_made,
    // A folder in the home.
    in_the_home,
    // A link to a folder on another file system.
    link_across,
    // A link to a folder on another file system that is not there.
    dangling_link_across,
    // The temporary folder a link to another file system, the Quarantine in
    // the home.
    tmp_across,
};

struct row_t {
    const char* name;
    store_t store;
    bool apart;
};

class QuarantineApart : public ::testing::TestWithParam<row_t> {};

TEST_P(QuarantineApart, IsKnownOnlyFromFoldersThatAreThere) {
    const row_t& row = GetParam();
    temp_dir_t home;
    temp_dir_t other_disk("/dev/shm");
    struct stat a, b;
    ASSERT_EQ(0, ::stat(home.path().c_str(), &a));
    ASSERT_EQ(0, ::stat(other_disk.path().c_str(), &b));
    ASSERT_NE(a.st_dev, b.st_dev) << "/dev/shm is on the file system of " << home.path();
    env_guard_t env;
    env.set("HOME", home.path());
    const std::string kavex = home.path() + "/.kavex";
    const std::string away = other_disk.path() + "/folder";
    if (row.store != store_t::not_made) {
        ASSERT_EQ(0, ::mkdir(kavex.c_str(), 0700));
    }
    switch (row.store) {
    case store_t::not_made:
        break;
    case store_t::in_the_home:
        ASSERT_EQ(0, ::mkdir((kavex + "/quarantine").c_str(), 0700));
        ASSERT_EQ(0, ::mkdir((kavex + "/tmp").c_str(), 0700));
        break;
    case store_t::link_across:
        ASSERT_EQ(0, ::mkdir(away.c_str(), 0700));
        ASSERT_EQ(0, ::symlink(away.c_str(), (kavex + "/quarantine").c_str()));
        break;
    case store_t::dangling_link_across:
        ASSERT_EQ(0, ::symlink(away.c_str(), (kavex + "/quarantine").c_str()));
        break;
    case store_t::tmp_across:
        ASSERT_EQ(0, ::mkdir(away.c_str(), 0700));
        ASSERT_EQ(0, ::symlink(away.c_str(), (kavex + "/tmp").c_str()));
        break;
    }
    EXPECT_EQ(row.apart, pel_actions::quarantine_apart_from_tmp());
}

INSTANTIATE_TEST_SUITE_P(Table, QuarantineApart,
                         ::testing::Values(row_t{"not_made", store_t::not_made, false},
                                           row_t{"in_the_home", store_t::in_the_home, false},
                                           row_t{"link_across", store_t::link_across, true},
                                           row_t{"dangling_link_across", store_t::dangling_link_across, false},
                                           row_t{"tmp_across", store_t::tmp_across, true}),
                         [](const ::testing::TestParamInfo<row_t>& info) { return std::string(info.param.name); });

} // namespace
