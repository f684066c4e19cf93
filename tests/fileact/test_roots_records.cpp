// Root's records of one person at their bound: the record of a done move,
// which a later restore needs, stays however old it is while there are
// records of actions that never ended, or of what is gone or put back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/temp_dir.h"
#include "fileact/file_handle.h"
#include "fileact/roots_records.h"
#include "fileact/unique_fd.h"
#include "fileact_fixture.h"

namespace {

using namespace fileact_test;

// A person of each test's alone: their records folder is its own.
constexpr uid_t asker = 4244;
constexpr uid_t second_asker = 4249;

fileact::roots_record_t record_of(const std::string& path, bool done, uid_t by = asker) {
    fileact::roots_record_t r;
    r.kind = fileact::act_kind_t::move;
    r.asker = by;
    r.path = path;
    r.digest = std::string(64, 'c');
    r.done = done;
    return r;
}

struct records_folder_t {
    explicit records_folder_t(uid_t uid = asker) : of(uid) { clear(); }
    ~records_folder_t() { clear(); }
    std::string path() const { return fileact::roots_records_t::top() + "/" + std::to_string(of); }
    void clear() const {
        if (exists_lstat(path()))
            for (const std::string& name : names_in(path()))
                ::unlink((path() + "/" + name).c_str());
    }
    uid_t of;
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

// Records whose file root left in the person's folder is gone, and of a
// restore whose new file is at its place, go first; the record of a file
// still there stays, the oldest of all.
TEST(RootsRecords, AtTheirBoundDropRecordsOfWhatIsGoneOrPutBackFirst) {
    const std::size_t most = fileact::roots_records_t::most;
    fileact::roots_records_t records(second_asker);
    const records_folder_t folder(second_asker);
    temp_dir_t persons;
    const auto handle_of = [](const std::string& path) {
        const fileact::unique_fd_t fd(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        return fileact::handle_of(fd.get());
    };
    const std::string stored = persons.path() + "/stored";
    write_text(stored, "theirs");
    fileact::roots_record_t there = record_of("/a/there", true, second_asker);
    there.made = identity(stored);
    there.handle = handle_of(stored);
    ASSERT_TRUE(there.handle);
    const std::string kept = records.add(there);
    const struct timespec long_ago[2] = {{1, 0}, {1, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, (folder.path() + "/" + kept).c_str(), long_ago, AT_SYMLINK_NOFOLLOW));
    // A file root left that was removed since, and a restore put back.
    const std::string removed = persons.path() + "/removed";
    write_text(removed, "theirs");
    fileact::roots_record_t gone = record_of("/a/gone", true, second_asker);
    gone.made = identity(removed);
    gone.handle = handle_of(removed);
    ASSERT_EQ(0, ::unlink(removed.c_str()));
    const std::string place = persons.path() + "/place";
    write_text(place, "theirs");
    fileact::roots_record_t put_back = record_of(place, true, second_asker);
    put_back.placing = identity(place);
    for (std::size_t i = 1; i < most; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "0123456789abcdef.%012zu", i);
        write_text(folder.path() + "/" + name, fileact::roots_record_text(i % 2 ? gone : put_back));
    }
    const fileact::unique_fd_t persons_folder(::open(persons.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    records.add(record_of("/a/new", false, second_asker), persons_folder.get());
    // The one still there, and the new one.
    EXPECT_EQ(2u, names_in(folder.path()).size());
    EXPECT_TRUE(exists_lstat(folder.path() + "/" + kept));
}

} // namespace
