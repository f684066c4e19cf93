// The file a scan hands to the daemon: its identity as it is sent, and
// whether that very file changed, or left its name, by the time the answer
// came, told from the file held and not from a second look at its path.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/temp_dir.h"
#include "kavexdc/sent_file.h"

namespace {

// The stream is a temporary, so it is closed and its text flushed before the call returns, and the
// later steps see the whole file.
void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }

TEST(SentFile, TellsWhetherTheFileSentChangedOrLeftItsName) {
    struct row_t {
        const char* name;
        std::function<void(const std::string& path)> meanwhile;
        bool changed;
    };
    // Reading must count as no change; writing in place, replacing, moving away and removing must
    // each count as one.
    const std::vector<row_t> table = {
        {"nothing done", [](const std::string&) {}, false},
        {"read", [](const std::string& path) { std::ifstream(path).get(); }, false},
        {"written to in place", [](const std::string& path) { std::ofstream(path, std::ios::app) << "more"; }, true},
        {"another file renamed over it",
         [](const std::string& path) {
             // Written under another name first, so that rename puts a different file at the path
             // in one step.
             write(path + ".new", "clean");
             ::rename((path + ".new").c_str(), path.c_str());
         },
         true},
        {"moved away and another file put at its name",
         [](const std::string& path) {
             ::rename(path.c_str(), (path + ".away").c_str());
             // The sent file still exists under its new name; only the path names another file
             // now, and that must also count as changed.
             write(path, "clean");
         },
         true},
        {"removed", [](const std::string& path) { ::unlink(path.c_str()); }, true},
    };
    for (const row_t& row : table) {
        SCOPED_TRACE(row.name);
        temp_dir_t dir;
        const std::string path = dir.path() + "/f";
        write(path, "virus");
        // Taken straight from the path before sending, so the sent file's own identity can be
        // checked against it.
        const boost::optional<fileact::file_identity_t> before = fileact::file_identity_t::of(path);
        const sent_file_t sent(path);
        ASSERT_TRUE(sent.identity());
        EXPECT_TRUE(*sent.identity() == *before);
        row.meanwhile(path);
        EXPECT_EQ(row.changed, sent.changed());
    }
}

TEST(SentFile, WhatIsNoRegularFileHasNoIdentity) {
    temp_dir_t dir;
    const std::string file = dir.path() + "/f";
    write(file, "virus");
    ASSERT_EQ(0, ::symlink(file.c_str(), (dir.path() + "/link").c_str()));
    ASSERT_EQ(0, ::mkfifo((dir.path() + "/fifo").c_str(), 0644));
    // A symlink, a fifo, a path to nothing and the empty path get no identity, and with nothing
    // held changed() is false.
    for (const char* name : {"/link", "/fifo", "/none", ""}) {
        SCOPED_TRACE(name);
        const sent_file_t sent(dir.path() + name);
        EXPECT_FALSE(sent.identity());
        EXPECT_FALSE(sent.changed());
    }
}

} // namespace
