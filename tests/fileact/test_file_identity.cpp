// The identity of a judged file, compared whole: another file at the same
// path is never taken for it, not even one at the inode the judged file
// freed with its size and time of change; what our own steps do to the
// judged file (a rename, an exchange) leaves it the judged file. An entry
// of any other kind is told the same way, as what it is.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "fileact/file_identity.h"
#include "fileact/remove_entry.h"
#include "fileact/unique_fd.h"
#include "fileact_fixture.h"

namespace {

using namespace fileact_test;

// Removes the file and writes `text` at its path, at the inode the removal
// freed, with the removed file's time of change. ext4 gives a new file the
// lowest free inode of its folder's group, so the freed one comes again at
// once, unless inodes below it are free too (other programs' files removed
// meanwhile): the tries keep their empty files aside until the freed inode
// comes, each going further up. An inode above it means another program's
// new file took it first; the files aside are given back, and the tries go
// on, a little apart, until that file goes, for a while that only bounds a
// failure. False when the file system never gave it.
bool reborn_at_freed_inode(const std::string& path, const std::string& text) {
    const struct stat old = status_of(path);
    ::unlink(path.c_str());
    std::vector<std::string> aside;
    const auto give_back = [&aside] {
        for (const std::string& name : aside)
            ::unlink(name.c_str());
        aside.clear();
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool reborn = false;
    for (unsigned long i = 0; !reborn && std::chrono::steady_clock::now() < until; ++i) {
        const std::string name = path + ".aside" + std::to_string(i);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            break;
        const ino_t ino = status_of(name).st_ino;
        ::close(fd);
        if (ino == old.st_ino) {
            write_text(name, text);
            reborn = ::rename(name.c_str(), path.c_str()) == 0;
            break;
        }
        aside.push_back(name);
        if (ino > old.st_ino || aside.size() >= 100000) {
            give_back();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    give_back();
    if (reborn)
        set_mtime(path, old.st_mtim.tv_sec, old.st_mtim.tv_nsec);
    return reborn;
}

// Whether the file system of the folder keeps birth times; where it does
// not, the time of change of status stands in, which a new mode or a
// rename moves.
bool keeps_birth(const std::string& dir) {
    struct statx st;
    return ::statx(AT_FDCWD, dir.c_str(), 0, STATX_BTIME, &st) == 0 && (st.stx_mask & STATX_BTIME);
}

TEST(FileIdentity, AnotherFileIsNeverTheJudgedOne) {
    struct row_t {
        const char* name;
        std::function<void(const std::string& path)> meanwhile;
        // Compared whole, where the birth time is kept, and by what a
        // rename leaves as it was.
        bool same;
        bool same_content;
        // Compared whole without a birth time.
        bool same_without_birth;
        // The same file with the same content since, its birth compared
        // where the file system keeps one (without, as same_content).
        bool kept;
    };
    const std::vector<row_t> table = {
        {"nothing done", [](const std::string&) {}, true, true, true, true},
        {"its mode changed", [](const std::string& path) { ::chmod(path.c_str(), 0600); }, true, true, false, true},
        {"renamed away and back, as our own steps rename it",
         [](const std::string& path) {
             ::rename(path.c_str(), (path + ".aside").c_str());
             ::rename((path + ".aside").c_str(), path.c_str());
         },
         true, true, false, true},
        {"written to in place", [](const std::string& path) { std::ofstream(path, std::ios::app) << " more"; }, false,
         false, false, false},
        {"written to in place, its size and time of change put back",
         [](const std::string& path) {
             const struct stat old = status_of(path);
             std::ofstream(path, std::ios::in | std::ios::out) << "VIRUS";
             set_mtime(path, old.st_mtim.tv_sec, old.st_mtim.tv_nsec);
         },
         // What no number can tell, where the birth time is kept.
         true, true, false, true},
        {"another file moved over it",
         [](const std::string& path) {
             write_text(path + ".new", "clean");
             ::rename((path + ".new").c_str(), path.c_str());
         },
         false, false, false, false},
        {"removed, and a new file of its size and time of change at its freed inode",
         [](const std::string& path) { ASSERT_TRUE(reborn_at_freed_inode(path, "clean")); }, false, true, false, false},
    };
    for (const row_t& row : table) {
        SCOPED_TRACE(row.name);
        temp_dir_t dir;
        const std::string path = dir.path() + "/f";
        make_file(path, "virus", person, 0644);
        set_mtime(path, 1700000000, 123456789);
        const fileact::file_identity_t judged = identity(path);
        row.meanwhile(path);
        const fileact::file_identity_t now = identity(path);
        EXPECT_EQ(keeps_birth(dir.path()) ? row.same : row.same_without_birth, now == judged);
        EXPECT_EQ(row.same_content, now.same_content(judged));
        EXPECT_EQ(keeps_birth(dir.path()) ? row.kept : row.same_content, now.kept_since(judged));
    }
}

TEST(FileIdentity, ANewFileAtTheFreedInodeIsLeftWhereTheOldOneWasJudged) {
    temp_dir_t dir;
    const std::string path = dir.path() + "/f";
    make_file(path, "virus", person, 0644);
    const fileact::file_identity_t judged = identity(path);
    ASSERT_TRUE(reborn_at_freed_inode(path, "clean"));
    EXPECT_EQ("changed", refusal_of([&] { fileact::remove_entry(path, judged); }));
    EXPECT_EQ("clean", read_text(path));
}

TEST(FileIdentity, TheSameForAPathAFolderEntryAndADescriptor) {
    temp_dir_t dir;
    const std::string path = dir.path() + "/f";
    make_file(path, "virus", person, 0644);
    const fileact::file_identity_t judged = identity(path);
    const fileact::unique_fd_t folder(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const fileact::unique_fd_t file(::open(path.c_str(), O_PATH | O_CLOEXEC));
    EXPECT_TRUE(fileact::file_identity_t::of(folder.get(), "f") == judged);
    EXPECT_TRUE(fileact::file_identity_t::of(file.get()) == judged);
    // No link is followed, and nothing but a regular file has one.
    ASSERT_EQ(0, ::symlink(path.c_str(), (path + ".link").c_str()));
    ::mkfifo((path + ".fifo").c_str(), 0644);
    for (const std::string& other : {path + ".link", path + ".fifo", dir.path()}) {
        errno = 0;
        EXPECT_FALSE(fileact::file_identity_t::of(other)) << other;
        EXPECT_EQ(EINVAL, errno) << other;
    }
    EXPECT_FALSE(fileact::file_identity_t::of(path + ".none"));
    EXPECT_EQ(ENOENT, errno);
}

// What a restore may replace at its target is whatever the person agreed
// to: an entry of any kind, a link as a link. Each is told from the others
// and from a regular file at the same inode number.
TEST(FileIdentity, AnEntryOfAnyKindIsToldAsWhatItIs) {
    temp_dir_t dir;
    const std::string path = dir.path() + "/f";
    make_file(path, "virus", person, 0644);
    ASSERT_EQ(0, ::symlink(path.c_str(), (path + ".link").c_str()));
    ASSERT_EQ(0, ::mkfifo((path + ".fifo").c_str(), 0644));
    const struct {
        std::string path;
        mode_t kind;
    } rows[] = {{path, S_IFREG}, {path + ".link", S_IFLNK}, {path + ".fifo", S_IFIFO}, {dir.path(), S_IFDIR}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        const boost::optional<fileact::file_identity_t> entry = fileact::file_identity_t::entry_of(row.path);
        ASSERT_TRUE(entry);
        EXPECT_EQ(row.kind, entry->kind);
        EXPECT_EQ(status_of(row.path).st_ino, entry->inode);
        EXPECT_TRUE(entry->kept_since(*entry));
        fileact::file_identity_t as_a_file = *entry;
        as_a_file.kind = S_IFREG;
        EXPECT_EQ(row.kind == S_IFREG, as_a_file == *entry);
    }
    EXPECT_TRUE(fileact::file_identity_t::entry_of(path) == identity(path));
    const fileact::unique_fd_t folder(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    EXPECT_TRUE(fileact::file_identity_t::entry_of(folder.get(), "f.link") ==
                fileact::file_identity_t::entry_of(path + ".link"));
    EXPECT_FALSE(fileact::file_identity_t::entry_of(path + ".none"));
    EXPECT_EQ(ENOENT, errno);
}

} // namespace
