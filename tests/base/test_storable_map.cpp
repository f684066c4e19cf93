#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/fs.h"
#include "base/storable_map.h"
#include "file_util.h"
#include "temp_dir.h"

namespace {

typedef pel::storable_map_t::map_t map_t;

const map_t defaults = {{"ESMode", "0"}, {"ConfirmQuit", "1"}};

map_t loaded(const std::string& path) { return pel::storable_map_t(path, defaults).data(); }

} // namespace

TEST(StorableMap, MissingFileGivesDefaultsAndStoreRoundTrips) {
    temp_dir_t tmp;
    const std::string path = tmp / ".condition";
    pel::storable_map_t m(path, defaults);
    EXPECT_EQ(defaults, m.data());
    EXPECT_FALSE(exists_lstat(path)); // nothing is written before a store

    m.data()["ESMode"] = "1";
    m.data()["with blanks"] = " two  words \n and a line ";
    m.data()[""] = "";
    m.store();
    EXPECT_EQ(0u, read_text(path).find("22 serialization::archive "));
    EXPECT_EQ(m.data(), loaded(path));
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
}

TEST(StorableMap, CopiesShareOneMap) {
    temp_dir_t tmp;
    pel::storable_map_t a(tmp / "m", defaults);
    pel::storable_map_t b = a;
    b.data()["k"] = "v";
    EXPECT_EQ("v", a.data()["k"]);
}

TEST(StorableMap, FilePairsReplaceTheDefaults) {
    temp_dir_t tmp;
    const std::string path = tmp / "m";
    {
        pel::storable_map_t m(path, {});
        m.data()["ConfirmQuit"] = "0";
        m.store();
    }
    EXPECT_EQ((map_t{{"ConfirmQuit", "0"}}), loaded(path)); // ESMode is not merged back in
}

TEST(StorableMap, ReadsAnArchiveOfAnOlderRelease) {
    temp_dir_t tmp;
    const std::string path = tmp / "m";
    write_text(path, "22 serialization::archive 9 0 0 0 0 2 0 0 0 11 ConfirmQuit 1 0 6 ESMode 1 1\n");
    EXPECT_EQ((map_t{{"ConfirmQuit", "0"}, {"ESMode", "1"}}), loaded(path));
}

TEST(StorableMap, DamagedFilesFallBackToTheDefaults) {
    const std::string big_length = "22 serialization::archive 18 0 0 0 0 1 0 0 0 3000000000 ESMode 1 1\n";
    const std::string big_signature = "3000000000 serialization::archive 18 0 0 0 0\n";
    std::string huge(2 << 20, ' ');
    const std::string contents[] = {
        "",
        "not an archive at all",
        "22 serialization::archive 18 0 0 0 0 2 0 0 0 6 ESMode 1", // cut short
        "22 serialization::archive 18 0 0 0 0 99999999999 0",
        "22 serialization::archive 18 0 0 0 0 1 0 0 0 6 ESMode 99 1", // value longer than the rest
        big_length,
        big_signature,
        std::string("\x00\xff\x01garbage", 10),
        huge,
    };
    for (const std::string& content : contents) {
        temp_dir_t tmp;
        const std::string path = tmp / "m";
        write_text(path, content);
        pel::storable_map_t m(path, defaults);
        EXPECT_EQ(defaults, m.data()) << content.substr(0, 60);
        m.store(); // the next store replaces the file with a valid archive
        EXPECT_EQ(defaults, loaded(path)) << content.substr(0, 60);
    }
}

TEST(StorableMap, TwoStoresLeaveOneArchive) {
    temp_dir_t tmp;
    const std::string path = tmp / "m";
    pel::storable_map_t m(path, defaults);
    m.data()["long"] = std::string(1000, 'l');
    m.store();
    m.data().erase("long");
    m.store();
    EXPECT_EQ(defaults, loaded(path));
    const std::string first = read_text(path);
    m.store();
    EXPECT_EQ(first, read_text(path));
}

TEST(StorableMap, AFailedStoreLeavesTheOldFileWhole) {
    temp_dir_t tmp;
    const std::string path = tmp / ".condition";
    // Stored by a child too: the thread of the writer of state files, which a
    // store here would start, would not be in the child forked below.
    const pid_t first = fork();
    if (first == 0) {
        pel::storable_map_t m(path, defaults);
        m.store();
        _exit(m.store_failed() ? 3 : 0);
    }
    int first_status = 0;
    ASSERT_EQ(first, waitpid(first, &first_status, 0));
    ASSERT_TRUE(WIFEXITED(first_status));
    ASSERT_EQ(0, WEXITSTATUS(first_status));
    const std::string before = read_text(path);

    // In a child whose files may not grow past a few bytes, as on a full
    // disk: the new archive cannot be written.
    const pid_t child = fork();
    if (child == 0) {
        pel::storable_map_t m(path, defaults);
        m.data()["big"] = std::string(100000, 'b');
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {64, 64};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
            _exit(2);
        m.store(); // logged, not thrown
        _exit(m.store_failed() ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));

    EXPECT_EQ(before, read_text(path));
    EXPECT_EQ(defaults, loaded(path));
    EXPECT_EQ(std::vector<std::string>{path}, fs::get_file_list(tmp.path())); // no temporary file left
}

TEST(StorableMap, AFailedStoreIsToldUntilAStoreSucceeds) {
    temp_dir_t tmp;
    const std::string path = tmp / ".condition";
    pel::storable_map_t m(path, defaults);
    EXPECT_FALSE(m.store_failed());
    // A folder where the file belongs: not even root can write it.
    ASSERT_EQ(0, ::mkdir(path.c_str(), 0700));
    m.data()["ESMode"] = "1";
    m.store();
    EXPECT_TRUE(m.store_failed());
    ASSERT_EQ(0, ::rmdir(path.c_str()));
    m.store();
    EXPECT_FALSE(m.store_failed());
    EXPECT_EQ("1", loaded(path)["ESMode"]);
}

TEST(StorableMap, LoadsAFileUpToTheCapAndNoLarger) {
    // The file is read in pieces up to 1 MiB: a valid archive of exactly that
    // size loads, one a byte larger is refused.
    const size_t cap = 1 << 20;
    temp_dir_t tmp;
    const std::string path = tmp / "m";
    const auto store_value_of = [&](size_t n) {
        pel::storable_map_t m(path, {});
        m.data()["k"] = std::string(n, 'v');
        m.store();
        return read_text(path).size();
    };
    const size_t overhead = store_value_of(cap - 100) - (cap - 100);
    ASSERT_EQ(cap, store_value_of(cap - overhead));
    EXPECT_EQ((map_t{{"k", std::string(cap - overhead, 'v')}}), loaded(path));
    ASSERT_EQ(cap + 1, store_value_of(cap - overhead + 1));
    EXPECT_EQ(defaults, loaded(path));
}
