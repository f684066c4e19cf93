// Replace puts the new content in the judged file's place only while that
// file, with the content that was judged, is at the path; the new file
// keeps the original's owner, mode, access control list and extended
// attributes; anything put at the path, or at the new file's own name,
// while it is written stays, and so does root's file a link points to.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "base/as_other_user.h"
#include "fileact/file_content.h"
#include "fileact/replace_entry.h"
#include "fileact_fixture.h"

namespace {

using namespace fileact_test;

// The private name the new file takes right before the exchange.
const char* const temp_name = ".kavex-pel.rowTempName0";

// A private name of ours in the folder.
std::string private_name_in(const std::string& dir) {
    for (const std::string& name : names_in(dir))
        if (name.rfind(".kavex-pel.", 0) == 0)
            return name;
    return "";
}

struct row_t {
    const char* name;
    // Done after the judgement, before the replace starts.
    std::function<void(const std::string& top)> before;
    // Done while the new content is written.
    std::function<void(const std::string& top)> while_written;
    std::string refusal;
    // What the path holds afterwards.
    std::string at_path;
};

void nothing(const std::string&) {}

TEST(ReplaceEntry, PutsTheNewContentInTheJudgedFilesPlaceOnly) {
    const std::vector<row_t> table = {
        {"the judged file", nothing, nothing, "none", "cured"},
        {"written to after it was judged",
         [](const std::string& top) { std::ofstream(top + "/a/f", std::ios::app) << " more"; }, nothing, "changed",
         "virus more"},
        {"another file moved over it before",
         [](const std::string& top) {
             write_text(top + "/a/new", "a clean document");
             ::rename((top + "/a/new").c_str(), (top + "/a/f").c_str());
         },
         nothing, "changed", "a clean document"},
        {"another file moved over it while the new one is written", nothing,
         [](const std::string& top) {
             write_text(top + "/a/new", "a clean document");
             ::rename((top + "/a/new").c_str(), (top + "/a/f").c_str());
         },
         "changed", "a clean document"},
        {"a link to root's file put at the new file's name while it is written", nothing,
         [](const std::string& top) {
             const std::string name = top + "/a/" + temp_name;
             ::unlink(name.c_str());
             ::symlink((top + "/root/f").c_str(), name.c_str());
         },
         "interfered", "virus"},
        {"a link to root's file put in its place", nothing,
         [](const std::string& top) {
             ::unlink((top + "/a/f").c_str());
             ::symlink((top + "/root/f").c_str(), (top + "/a/f").c_str());
         },
         "changed", "root's own"},
        {"its folder swapped for a link to root's folder before",
         [](const std::string& top) {
             ::rename((top + "/a").c_str(), (top + "/a.old").c_str());
             ::symlink((top + "/root").c_str(), (top + "/a").c_str());
         },
         nothing, "walk", "root's own"},
    };
    for (const row_t& row : table) {
        SCOPED_TRACE(row.name);
        temp_dir_t dir;
        const std::string top = dir.path();
        make_dir(top + "/a", person, 0755);
        make_dir(top + "/root", 0, 0700);
        make_file(top + "/root/f", "root's own", 0, 0600);
        make_file(top + "/a/f", "virus", person, 0644);
        const fileact::file_identity_t judged = identity(top + "/a/f");
        row.before(top);
        fileact::replace_names_t names;
        names.temp = temp_name;
        EXPECT_EQ(row.refusal, refusal_of([&] {
                      fileact::replace_entry(
                          top + "/a/f", judged,
                          [&](int fd) {
                              row.while_written(top);
                              fileact::write_all(fd, "cured");
                          },
                          names);
                  }));
        EXPECT_EQ(row.at_path, read_text(top + "/a/f"));
        EXPECT_EQ("root's own", read_text(top + "/root/f"));
        EXPECT_EQ(0600u, status_of(top + "/root/f").st_mode & 07777);
        EXPECT_EQ(0u, status_of(top + "/root/f").st_uid);
        EXPECT_EQ(std::vector<std::string>{"f"}, names_in(top + "/root"));
        // No file of ours is left; a link planted at our name may be.
        const std::string left = private_name_in(top + (exists_lstat(top + "/a.old") ? "/a.old" : "/a"));
        if (!left.empty()) {
            EXPECT_TRUE(S_ISLNK(status_of(top + "/a/" + left).st_mode)) << left;
        }
    }
}

TEST(ReplaceEntry, TheNewFileKeepsOwnerModeAclAndExtendedAttributes) {
    temp_dir_t dir;
    const std::string top = dir.path();
    make_dir(top + "/a", 0, 0755);
    const std::string path = top + "/a/f";
    make_file(path, "virus", person, 04750);
    const std::string acl = acl_granting_read(acl_reader);
    set_xattr(path, "system.posix_acl_access", acl);
    set_xattr(path, "user.kept", "a value");
    set_xattr(path, "trusted.kept", "root's value");
    // Before 1970, with a fraction of a second.
    set_mtime(path, -12346, 500000000);
    const mode_t mode = status_of(path).st_mode & 07777;
    fileact::file_identity_t made;
    ASSERT_EQ("none", refusal_of([&] {
                  made = fileact::replace_entry(path, identity(path), [](int fd) { fileact::write_all(fd, "cured"); });
              }));
    EXPECT_EQ("cured", read_text(path));
    EXPECT_EQ(identity(path), made);
    const struct stat st = status_of(path);
    EXPECT_EQ(person, st.st_uid);
    EXPECT_EQ(person, st.st_gid);
    EXPECT_EQ(mode, st.st_mode & 07777);
    EXPECT_EQ(acl, xattr_of(path, "system.posix_acl_access"));
    EXPECT_EQ("a value", xattr_of(path, "user.kept"));
    EXPECT_EQ("root's value", xattr_of(path, "trusted.kept"));
    EXPECT_EQ(std::vector<std::string>{"f"}, names_in(top + "/a"));
}

TEST(ReplaceEntry, ThePersonsOwnReplaceKeepsTheAclToo) {
    temp_dir_t dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string top = dir.path();
    make_dir(top + "/a", person, 0755);
    const std::string path = top + "/a/f";
    make_file(path, "virus", person, 0640);
    const std::string acl = acl_granting_read(acl_reader);
    set_xattr(path, "system.posix_acl_access", acl);
    set_xattr(path, "user.kept", "a value");
    const fileact::file_identity_t judged = identity(path);
    EXPECT_TRUE(as_other_user([&] {
        try {
            fileact::replace_entry(path, judged, [](int fd) { fileact::write_all(fd, "cured"); });
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }));
    EXPECT_EQ("cured", read_text(path));
    EXPECT_EQ(0640u, status_of(path).st_mode & 07777);
    EXPECT_EQ(acl, xattr_of(path, "system.posix_acl_access"));
    EXPECT_EQ("a value", xattr_of(path, "user.kept"));
}

} // namespace
