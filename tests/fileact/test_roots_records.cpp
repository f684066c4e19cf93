// Root's records of one person at their bound: the record of a done move,
// which a later restore needs, stays however old it is while there are
// records of actions that never ended.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fileact/roots_records.h"
#include "fileact_fixture.h"

namespace {

using namespace fileact_test;

// A person of this test's alone: their records folder is its own.
constexpr uid_t asker = 4244;

fileact::roots_record_t record_of(const std::string& path, bool done) {
    fileact::roots_record_t r;
    r.kind = fileact::act_kind_t::move;
    r.asker = asker;
    r.path = path;
    r.digest = std::string(64, 'c');
    r.done = done;
    return r;
}

struct records_folder_t {
    records_folder_t() { clear(); }
    ~records_folder_t() { clear(); }
    std::string path() const { return fileact::roots_records_t::top() + "/" + std::to_string(asker); }
    void clear() const {
        if (exists_lstat(path()))
            for (const std::string& name : names_in(path()))
                ::unlink((path() + "/" + name).c_str());
    }
};

TEST(RootsRecords, AtTheirBoundDropActionsNeverEndedBeforeADoneOne) {
    const std::size_t most = fileact::roots_records_t::most;
    fileact::roots_records_t records(asker);
    const records_folder_t folder;
    const std::string kept = records.add(record_of("/a/done", true));
    // The oldest of all.
    const struct timespec long_ago[2] = {{1, 0}, {1, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, (folder.path() + "/" + kept).c_str(), long_ago, AT_SYMLINK_NOFOLLOW));
    // Records of actions cut short, written as root's program writes them.
    const std::string text = fileact::roots_record_text(record_of("/a/cut", false));
    for (std::size_t i = 1; i < most; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "0123456789abcdef.%012zu", i);
        write_text(folder.path() + "/" + name, text);
    }
    records.add(record_of("/a/new", false));
    EXPECT_TRUE(exists_lstat(folder.path() + "/" + kept));
    EXPECT_EQ(most, names_in(folder.path()).size());
    ASSERT_EQ(1u, records.of_path("/a/done").size());
    EXPECT_TRUE(records.of_path("/a/done")[0].second.done);
}

} // namespace
