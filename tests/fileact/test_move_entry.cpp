// Move takes the judged file to its new name and nothing else; across two
// file systems the copy keeps the file's owner, mode, access control list,
// extended attributes and times, and the file goes from its folder only
// once the copy is whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "fileact/move_entry.h"
#include "fileact/unique_fd.h"
#include "fileact_fixture.h"

namespace {

using namespace fileact_test;

// Each row rebuilds the folders, records the file's identity as judged, then runs meanwhile before
// the move, so the move sees the race already lost. "none" rows move, "changed" and "walk" rows
// find something else at the path, and "rename" shows an existing file at the new name is never
// replaced.
TEST(MoveEntry, MovesTheJudgedFileOnlyAndNeverOverAnother) {
    struct row_t {
        const char* name;
        // Runs between the judgement and the move; a no-op for the plain case.
        std::function<void(const std::string& top)> meanwhile;
        std::string refusal;
        // Content at the old path afterwards, or "<gone>" when nothing is there.
        std::string at_path;
        std::string at_new_name;
    };
    const std::vector<row_t> table = {
        {"the judged file", [](const std::string&) {}, "none", "<gone>", "virus"},
        {"another file moved over it",
         [](const std::string& top) {
             // The rename puts a different file at the path, so its identity no longer matches the
             // judged one and the move refuses with "changed".
             write_text(top + "/a/new", "a clean document");
             ::rename((top + "/a/new").c_str(), (top + "/a/f").c_str());
         },
         "changed", "a clean document", "<gone>"},
        {"a link to root's file put in its place",
         [](const std::string& top) {
             ::unlink((top + "/a/f").c_str());
             ::symlink((top + "/root/f").c_str(), (top + "/a/f").c_str());
         },
         "changed", "root's own", "<gone>"},
        {"its folder swapped for a link to root's folder",
         [](const std::string& top) {
             ::rename((top + "/a").c_str(), (top + "/a.old").c_str());
             ::symlink((top + "/root").c_str(), (top + "/a").c_str());
         },
         "walk", "root's own", "<gone>"},
        {"the new name taken", [](const std::string& top) { write_text(top + "/to/moved", "taken"); }, "rename",
         "virus", "taken"},
    };
    for (const row_t& row : table) {
        SCOPED_TRACE(row.name);
        temp_dir_t dir;
        const std::string top = dir.path();
        make_dir(top + "/a", person, 0755);
        // The target folder is the person's own, 0700; root's folder is 0700 and owned by uid 0.
        make_dir(top + "/to", person, 0700);
        make_dir(top + "/root", 0, 0700);
        make_file(top + "/root/f", "root's own", 0, 0600);
        make_file(top + "/a/f", "virus", person, 0644);
        // Taken before meanwhile runs, as a judgement would be.
        const fileact::file_identity_t judged = identity(top + "/a/f");
        row.meanwhile(top);
        EXPECT_EQ(row.refusal, refusal_of([&] { fileact::move_entry(top + "/a/f", judged, top + "/to", "moved"); }));
        // exists_lstat counts a link as present, and read_text then follows it, which is why link
        // rows show "root's own" here.
        EXPECT_EQ(row.at_path, exists_lstat(top + "/a/f") ? read_text(top + "/a/f") : "<gone>");
        EXPECT_EQ(row.at_new_name, exists_lstat(top + "/to/moved") ? read_text(top + "/to/moved") : "<gone>");
        // In every row root's file keeps its content, and its folder gains no name.
        EXPECT_EQ("root's own", read_text(top + "/root/f"));
        EXPECT_EQ(std::vector<std::string>{"f"}, names_in(top + "/root"));
    }
}

TEST(MoveEntry, AcrossFileSystemsTheCopyKeepsWhatTheFileHad) {
    temp_dir_t dir;
    temp_dir_t other("/dev/shm");
    const std::string top = dir.path();
    make_dir(top + "/a", person, 0755);
    const std::string path = top + "/a/f";
    make_file(path, "virus", person, 0640);
    const std::string acl = acl_granting_read(acl_reader);
    set_xattr(path, "system.posix_acl_access", acl);
    set_xattr(path, "user.kept", "a value");
    // A time before 1970 with half a second, to show negative seconds and nanoseconds both survive
    // the copy.
    set_mtime(path, -12346, 500000000);
    const fileact::file_identity_t judged = identity(path);
    // Two file systems indeed.
    ASSERT_NE(status_of(top).st_dev, status_of(other.path()).st_dev);
    fileact::file_identity_t arrived;
    ASSERT_EQ("none", refusal_of([&] { arrived = fileact::move_entry(path, judged, other.path(), "moved"); }));
    const std::string moved = other.path() + "/moved";
    EXPECT_FALSE(exists_lstat(path));
    EXPECT_EQ("virus", read_text(moved));
    EXPECT_EQ(identity(moved), arrived);
    const struct stat st = status_of(moved);
    EXPECT_EQ(person, st.st_uid);
    // The 07777 mask keeps the set-ID and sticky bits in the comparison.
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ(-12346, st.st_mtim.tv_sec);
    EXPECT_EQ(500000000, st.st_mtim.tv_nsec);
    EXPECT_EQ(acl, xattr_of(moved, "system.posix_acl_access"));
    EXPECT_EQ("a value", xattr_of(moved, "user.kept"));
}

// What root moves into a person's folder becomes theirs; a file with other
// names stays as it is at them, its owner's, and a copy of it goes, whole
// and the person's, with only the judged name removed.
TEST(MoveEntry, AFileWithOtherNamesIsCopiedAndKeepsItsOwnerThere) {
    struct row_t {
        const char* name;
        bool second_name;
    };
    // One row has a single name; the other adds a hard link, so the inode has two names.
    for (const row_t& row : {row_t{"one name", false}, row_t{"a second name", true}}) {
        SCOPED_TRACE(row.name);
        temp_dir_t dir;
        const std::string top = dir.path();
        make_dir(top + "/bin", 0, 0755);
        make_dir(top + "/to", person, 0700);
        const std::string path = top + "/bin/tool";
        make_file(path, "virus", 0, 0755);
        set_mtime(path, 1000, 5);
        if (row.second_name) {
            // A hard link, raising st_nlink to 2, so renaming the inode would carry root's file
            // along to the person.
            ASSERT_EQ(0, ::link(path.c_str(), (top + "/bin/tool-alias").c_str()));
        }
        const fileact::file_identity_t judged = identity(path);
        // This overload takes the target as an open folder descriptor plus the owner and mode the
        // moved file gets.
        const fileact::unique_fd_t to(::open((top + "/to").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        fileact::moved_owner_t owner;
        owner.uid = person;
        owner.gid = person;
        owner.mode = 0600;
        fileact::file_identity_t arrived;
        ASSERT_EQ("none", refusal_of([&] { arrived = fileact::move_entry(path, judged, to.get(), "moved", owner); }));
        EXPECT_FALSE(exists_lstat(path));
        const std::string moved = top + "/to/moved";
        EXPECT_EQ("virus", read_text(moved));
        EXPECT_EQ(identity(moved), arrived);
        const struct stat st = status_of(moved);
        EXPECT_EQ(person, st.st_uid);
        EXPECT_EQ(0600u, st.st_mode & 07777);
        // One link at the new name in both rows: with a second name a fresh copy is made instead
        // of the shared inode.
        EXPECT_EQ(1u, st.st_nlink);
        EXPECT_EQ(1000, st.st_mtim.tv_sec);
        // With one name the inode itself is renamed and keeps its identity; with two, the copy's
        // identity differs from the judged one.
        EXPECT_EQ(row.second_name, !arrived.same_file(judged));
        if (row.second_name) {
            const struct stat alias = status_of(top + "/bin/tool-alias");
            // The alias stays root's, 0755, and now has one link, since only the judged name was
            // removed.
            EXPECT_EQ(0u, alias.st_uid);
            EXPECT_EQ(0u, alias.st_gid);
            EXPECT_EQ(0755u, alias.st_mode & 07777);
            EXPECT_EQ(1u, alias.st_nlink);
            EXPECT_EQ("virus", read_text(top + "/bin/tool-alias"));
            EXPECT_EQ(std::vector<std::string>{"tool-alias"}, names_in(top + "/bin"));
        }
    }
}

} // namespace
