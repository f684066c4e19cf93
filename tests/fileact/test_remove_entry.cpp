// Remove takes out of its folder the judged file and nothing else: whatever
// was put at its path, or on the way to it, stays as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "fileact/remove_entry.h"
#include "fileact_fixture.h"

namespace {

using namespace fileact_test;

// Rows race the remove the same way: something is done to the path or its folder after judging,
// and the remove must refuse without touching what is there.
TEST(RemoveEntry, RemovesTheJudgedFileOnly) {
    struct row_t {
        const char* name;
        // Done between the judgement and the remove.
        std::function<void(const std::string& top)> meanwhile;
        std::string refusal;
        // What the path holds afterwards, "<gone>" when nothing.
        std::string at_path;
    };
    // In the in-place write row the file is the same one but its content differs, and the expected
    // refusal is still "changed".
    const std::vector<row_t> table = {
        {"the judged file", [](const std::string&) {}, "none", "<gone>"},
        {"written to in place: no longer the content judged",
         [](const std::string& top) { std::ofstream(top + "/a/f", std::ios::app) << " more"; }, "changed",
         "virus more"},
        {"another file moved over it",
         [](const std::string& top) {
             write_text(top + "/a/new", "a clean document");
             ::rename((top + "/a/new").c_str(), (top + "/a/f").c_str());
         },
         "changed", "a clean document"},
        {"a link to root's file put in its place",
         [](const std::string& top) {
             ::unlink((top + "/a/f").c_str());
             ::symlink((top + "/root/f").c_str(), (top + "/a/f").c_str());
         },
         "changed", "root's own"},
        {"a fifo put in its place",
         [](const std::string& top) {
             ::unlink((top + "/a/f").c_str());
             ::mkfifo((top + "/a/f").c_str(), 0644);
         },
         "changed", "<fifo>"},
        {"its folder swapped for a link to root's folder",
         [](const std::string& top) {
             ::rename((top + "/a").c_str(), (top + "/a.old").c_str());
             ::symlink((top + "/root").c_str(), (top + "/a").c_str());
         },
         "walk", "root's own"},
        {"gone", [](const std::string& top) { ::unlink((top + "/a/f").c_str()); }, "open", "<gone>"},
    };
    for (const row_t& row : table) {
        SCOPED_TRACE(row.name);
        temp_dir_t dir;
        const std::string top = dir.path();
        make_dir(top + "/a", person, 0755);
        make_dir(top + "/root", 0, 0700);
        make_file(top + "/root/f", "root's own", 0, 0600);
        make_file(top + "/a/f", "virus", person, 0644);
        // Recorded before meanwhile, so rows test a remove that acts on a stale judgement.
        const fileact::file_identity_t judged = identity(top + "/a/f");
        row.meanwhile(top);
        EXPECT_EQ(row.refusal, refusal_of([&] { fileact::remove_entry(top + "/a/f", judged); }));
        const std::string path = top + "/a/f";
        struct stat st;
        // stat follows links, so the link row reads root's file through it.
        const bool there = ::stat(path.c_str(), &st) == 0;
        // A fifo is checked before read_text because opening a fifo for reading waits for a
        // writer.
        EXPECT_EQ(row.at_path, !there ? "<gone>" : S_ISFIFO(st.st_mode) ? "<fifo>" : read_text(path));
        // Root's file as it was, and no name of ours left in the folder.
        EXPECT_EQ("root's own", read_text(top + "/root/f"));
        EXPECT_EQ(std::vector<std::string>{"f"}, names_in(top + "/root"));
        // After the folder swap the original entries sit in "a.old"; in either case no private
        // name of the remove may be left behind.
        for (const std::string& name : names_in(top + (exists_lstat(top + "/a.old") ? "/a.old" : "/a")))
            EXPECT_EQ(std::string::npos, name.find(".kavex-pel.")) << name;
    }
}

} // namespace
