// The file a scan hands to the daemon, as the walk looked at it: its
// identity, and whether the path still names that very file, unchanged, by
// the time the answer came.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/temp_dir.h"
#include "eventually.h"
#include "kavexdc/sent_look.h"

namespace {

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }

// The look the walk takes: the file itself, a link not followed.
bool look_at(const std::string& path, struct statx& st) {
    return ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                   fileact::file_identity_t::statx_mask, &st) == 0;
}

sent_look_t look(const std::string& path) {
    struct statx st;
    return look_at(path, st) ? sent_look_t(st) : sent_look_t();
}

bool same_time(const struct statx_timestamp& a, const struct statx_timestamp& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Removes the file and writes a new one at its name, as large and with the
// same time of last change. The file system may give it the freed inode at
// once (ext4 does); then only its birth and its time of change of status
// tell it from the old one, so the clock they are taken from is first let
// move past the old file's.
void replace_by_a_twin(const std::string& path) {
    struct statx old;
    ASSERT_TRUE(look_at(path, old));
    const std::string tick = path + ".tick";
    ASSERT_TRUE(kavex_test::eventually([&] {
        write(tick, "");
        struct statx st;
        return look_at(tick, st) && !same_time(st.stx_ctime, old.stx_ctime) && !same_time(st.stx_ctime, old.stx_btime);
    }));
    ASSERT_EQ(0, ::unlink(path.c_str()));
    write(path, "clean");
    const struct timespec times[2] = {{old.stx_atime.tv_sec, old.stx_atime.tv_nsec},
                                      {old.stx_mtime.tv_sec, old.stx_mtime.tv_nsec}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
    struct statx now;
    ASSERT_TRUE(look_at(path, now));
    ASSERT_EQ(old.stx_size, now.stx_size);
    ASSERT_TRUE(same_time(old.stx_mtime, now.stx_mtime));
}

TEST(SentLook, TellsWhetherThePathStillNamesTheFileLookedAtUnchanged) {
    struct row_t {
        const char* name;
        std::function<void(const std::string& path)> meanwhile;
        bool changed;
    };
    const std::vector<row_t> table = {
        {"nothing done", [](const std::string&) {}, false},
        {"read", [](const std::string& path) { std::ifstream(path).get(); }, false},
        {"written to in place", [](const std::string& path) { std::ofstream(path, std::ios::app) << "more"; }, true},
        {"another file renamed over it",
         [](const std::string& path) {
             write(path + ".new", "clean");
             ::rename((path + ".new").c_str(), path.c_str());
         },
         true},
        {"moved away and another file put at its name",
         [](const std::string& path) {
             ::rename(path.c_str(), (path + ".away").c_str());
             write(path, "clean");
         },
         true},
        {"removed", [](const std::string& path) { ::unlink(path.c_str()); }, true},
        {"removed and another file as large and as old written at its name", replace_by_a_twin, true},
    };
    for (const row_t& row : table) {
        SCOPED_TRACE(row.name);
        temp_dir_t dir;
        const std::string path = dir.path() + "/f";
        write(path, "virus");
        const boost::optional<fileact::file_identity_t> before = fileact::file_identity_t::of(path);
        const sent_look_t sent = look(path);
        ASSERT_TRUE(sent.identity());
        EXPECT_TRUE(*sent.identity() == *before);
        row.meanwhile(path);
        EXPECT_EQ(row.changed, sent.changed_at(path));
    }
}

TEST(SentLook, WhatIsNoRegularFileHasNoIdentity) {
    temp_dir_t dir;
    const std::string file = dir.path() + "/f";
    write(file, "virus");
    ASSERT_EQ(0, ::symlink(file.c_str(), (dir.path() + "/link").c_str()));
    ASSERT_EQ(0, ::mkfifo((dir.path() + "/fifo").c_str(), 0644));
    for (const char* name : {"/link", "/fifo", "/none", ""}) {
        SCOPED_TRACE(name);
        const sent_look_t sent = look(dir.path() + name);
        EXPECT_FALSE(sent.identity());
        EXPECT_FALSE(sent.changed_at(dir.path() + name));
    }
}

} // namespace
