/*
 * Tests pel::restored_t<T>, which ties an object to a file in Boost text archive form. load()
 * reads the file into the object and marks that a read was attempted, and store() writes the
 * object back only after such an attempt. With the automatic flag set, construction loads and
 * destruction stores. owner_t follows the program's pattern of catching load errors and logging
 * "invalid <path>:". The tests cover missing and empty files, damaged input with announced sizes
 * kept in bounds, the file size cap, interrupted writes and unwritable paths.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include "base/file_util.h"
#include "base/fs.h"
#include "base/temp_dir.h"
#include "log_capture.h"
#include "journal/restored.h"

namespace {

// n is read before words, so how far a damaged read got shows in n: 9 means the fault came after
// the int.
struct state_t {
    int n = 0;
    std::vector<std::string> words;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/) {
        ar& n& words;
    }
};

// An owner as the program's owners are built: it reads once, in a guard that
// logs a damaged file and goes on with what was read.
struct owner_t {
    // Built with automatic off, so nothing is read until load() in the body. state is declared
    // first, so it is built before file and destroyed after it.
    explicit owner_t(const std::string& path) : file(&state, path, false) {
        try {
            file.load();
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "invalid " << path << ":" << e.what());
        }
    }
    state_t state;
    pel::restored_t<state_t> file;
};

// Goes through owner_t so that a load attempt comes before store(), which writes nothing
// otherwise.
void write_state(const std::string& path, int n, const std::vector<std::string>& words) {
    owner_t o(path);
    o.state.n = n;
    o.state.words = words;
    o.file.store();
}

// rfind with position 0 is a starts-with test on each warning line.
bool has_invalid_line(const kavex_test::log_capture& log, const std::string& path) {
    for (const auto& l : log.lines())
        if (l.first == LOG_WARNING && l.second.rfind("invalid " + path + ":", 0) == 0)
            return true;
    return false;
}

} // namespace

TEST(Restored, MissingOrEmptyFileReadsNothingAndTheFirstStoreMakesIt) {
    temp_dir_t tmp;
    // A missing file and an empty file both make load() return false, leave n at 5 and log
    // nothing, yet still count as attempted.
    for (const bool empty : {false, true}) {
        const std::string path = tmp / (empty ? "empty" : "missing");
        if (empty)
            write_text(path, "");
        kavex_test::log_capture log;
        state_t s;
        s.n = 5;
        pel::restored_t<state_t> file(&s, path, false);
        EXPECT_FALSE(file.attempted());
        EXPECT_FALSE(file.load());
        EXPECT_TRUE(file.attempted());
        EXPECT_EQ(5, s.n);
        EXPECT_TRUE(log.lines().empty());

        // A space, an empty string and a newline check that strings come back unchanged.
        s.words = {"a b", "", "line\nfeed"};
        file.store();
        state_t back;
        pel::restored_t<state_t> again(&back, path, false);
        EXPECT_TRUE(again.load());
        EXPECT_EQ(5, back.n);
        EXPECT_EQ(s.words, back.words);
        struct stat st;
        ASSERT_EQ(0, stat(path.c_str(), &st));
        // The file is created with mode 0600.
        EXPECT_EQ(0600u, st.st_mode & 07777);
    }
}

TEST(Restored, AStoreBeforeAnyReadWritesNothing) {
    temp_dir_t tmp;
    const std::string path = tmp / "state";
    state_t s;
    s.n = 7;
    pel::restored_t<state_t> file(&s, path, false);
    // No load came first, so nothing is written, and an existing file is never replaced by an
    // object that was never read.
    file.store();
    EXPECT_FALSE(exists_lstat(path));

    write_state(path, 1, {"kept"});
    const std::string before = read_text(path);
    pel::restored_t<state_t> unread(&s, path, false);
    unread.store();
    EXPECT_EQ(before, read_text(path));
}

TEST(Restored, AutomaticReadsWhenMadeAndWritesWhenDestroyed) {
    temp_dir_t tmp;
    const std::string path = tmp / "state";
    write_state(path, 3, {"x"});
    state_t s;
    {
        // Automatic mode loads n=3 on construction, and the destructor stores the changed n=4.
        pel::restored_t<state_t> file(&s, path, true);
        EXPECT_EQ(3, s.n);
        s.n = 4;
    }
    owner_t o(path);
    EXPECT_EQ(4, o.state.n);
}

TEST(Restored, DamagedFilesAreReportedWithoutLargeAllocationsAndReplacedAtTheNextStore) {
    const std::string header = "22 serialization::archive 18 0 0 ";
    struct damaged_t {
        const char* what;
        std::string content;
        int n_read; // what the read put into the object before the fault
    } cases[] = {
        {"damaged header", "22 serialization::archiv 18 0 0 1 0 0", 0},
        {"garbage", std::string("\x00\xff\x13garbage\n", 11), 0},
        {"newer than the library", "22 serialization::archive 250 0 0 1 0 0", 0},
        {"string of 4 GiB", header + "9 1 0 4294967296 abc", 9},
        {"vector of 4 billion", header + "9 4000000000 0 3 abc", 9},
        {"cut short", header + "9 2 0 3 abc 5 de", 9},
    };
    for (const damaged_t& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir_t tmp;
        const std::string path = tmp / "state";
        write_text(path, c.content);
        kavex_test::log_capture log;
        owner_t o(path);
        EXPECT_TRUE(o.file.attempted());
        EXPECT_TRUE(has_invalid_line(log, path));
        EXPECT_EQ(c.n_read, o.state.n);
        // At most the two words present in the input, so no vector of the announced size was
        // allocated.
        EXPECT_LE(o.state.words.size(), 2u);

        o.state.n = 11;
        // The next store replaces the damaged file with one that loads cleanly.
        o.file.store();
        owner_t again(path);
        EXPECT_EQ(11, again.state.n);
    }
}

TEST(Restored, AnAnnouncedCountOrLengthBeyondTheInputIsRefusedAsTheInputEnding) {
    // The refusal comes before any allocation of the announced size: an
    // allocation would have ended in std::bad_alloc, not in this error.
    temp_dir_t tmp;
    const std::string path = tmp / "state";
    // Announced counts and lengths far above the input must fail as a stream error.
    for (const std::string& content : {std::string("22 serialization::archive 18 0 0 1 18446744073709551615 0"),
                                       std::string("22 serialization::archive 18 0 0 1 1 0 3000000000 x")}) {
        write_text(path, content);
        state_t s;
        pel::restored_t<state_t> file(&s, path, false);
        try {
            file.load();
            ADD_FAILURE() << content;
        } catch (const boost::archive::archive_exception& e) {
            EXPECT_EQ(boost::archive::archive_exception::input_stream_error, e.code) << content;
        }
    }
}

TEST(Restored, AFileLargerThanTheCapIsNotRead) {
    temp_dir_t tmp;
    const std::string path = tmp / "state";
    // A sparse file: large on paper, nothing on the disk.
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    ASSERT_EQ(0, ftruncate(fileno(f), off_t(pel::restored_file_cap) + 1));
    fclose(f);
    kavex_test::log_capture log;
    owner_t o(path);
    EXPECT_TRUE(has_invalid_line(log, path));
    o.file.store();
    EXPECT_LT(fs::filesize(path), 1000);
}

namespace {

// Stores a large state in a child whose files may not grow past a few bytes,
// as on a full disk; with `killed` the limit's signal ends the child in the
// middle of the write, as a kill would.
int store_in_limited_child(const std::string& path, bool killed) {
    // The child loads, fills about 100 KB of words and caps its file size at 64 bytes. With
    // SIGXFSZ ignored the write fails and store() logs the failure; with the default action the
    // signal kills the child. Exit code 0 only if state_writer() reports path as failing.
    const pid_t child = fork();
    if (child == 0) {
        owner_t o(path);
        o.state.words.assign(1000, std::string(100, 'w'));
        signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
        struct rlimit lim = {64, 64};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
            _exit(2);
        o.file.store();
        _exit(pel::state_writer().failing(path) ? 0 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

} // namespace

TEST(Restored, AStoreStoppedByAFileSizeLimitOrAKillLeavesTheOldFileWhole) {
    temp_dir_t tmp;
    const std::string path = tmp / "state";
    // Not through the program's writer of state files: its thread, started
    // here, would not be in the children.
    state_t old;
    old.n = 2;
    old.words = {"old"};
    // Written directly, so that no writer thread is started in the parent before the fork.
    write_text(path, pel::archive_text(old));
    const std::string before = read_text(path);

    const int limited = store_in_limited_child(path, false);
    ASSERT_TRUE(WIFEXITED(limited));
    EXPECT_EQ(0, WEXITSTATUS(limited)); // logged, not thrown
    // The old file is unchanged byte for byte after the failed write.
    EXPECT_EQ(before, read_text(path));

    const int killed = store_in_limited_child(path, true);
    // The default action of SIGXFSZ ended the child during the write.
    ASSERT_TRUE(WIFSIGNALED(killed));
    EXPECT_EQ(SIGXFSZ, WTERMSIG(killed));
    EXPECT_EQ(before, read_text(path));

    owner_t o(path);
    EXPECT_EQ(2, o.state.n);
    EXPECT_EQ(std::vector<std::string>{"old"}, o.state.words);
}

TEST(Restored, AFileThatCannotBeWrittenIsLoggedAndTheObjectKept) {
    temp_dir_t tmp;
    // The parent directory does not exist, so store() cannot create the file. It logs a warning
    // starting "cannot store <path>" and leaves the object untouched.
    const std::string path = tmp.path() + "/missing-dir/state";
    kavex_test::log_capture log;
    owner_t o(path);
    o.state.n = 8;
    o.file.store();
    EXPECT_FALSE(exists_lstat(path));
    EXPECT_EQ(8, o.state.n);
    bool logged = false;
    for (const auto& l : log.lines())
        logged = logged || (l.first == LOG_WARNING && l.second.rfind("cannot store " + path, 0) == 0);
    EXPECT_TRUE(logged);
}
