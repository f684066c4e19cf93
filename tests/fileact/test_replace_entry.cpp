// Replace puts the new content in the judged file's place only while that
// file, with the content that was judged, is at the path; the new file
// keeps the original's owner, mode, access control list and extended
// attributes, and has no others (none from its folder's default list);
// anything put at the path, or at the new file's own name, while it is
// written stays, and so does root's file a link points to. The person
// leaves a file alone whose owner and group they could not give a new one.
#include <gtest/gtest.h>

#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "base/as_other_user.h"
#include "fileact/file_content.h"
#include "fileact/replace_entry.h"
#include "fileact_fixture.h"
#include "single_threaded.h"

namespace {

using namespace fileact_test;

// Another user, and a group the person and that user share.
constexpr uid_t other_user = 4243;
constexpr gid_t shared_group = 4244;

// Runs the check as the person, in the shared group besides their own and
// in no other; its result.
bool as_person_with_shared_group(const std::function<bool()>& check) {
    // fork copies only the calling thread, so waiting first keeps the child from inheriting locks
    // held by threads that no longer exist.
    kavex_test::wait_until_single_threaded();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Groups and gid are set before the uid: once the process is the person, it can no longer
        // change them. Any failure exits 2, which reads as false.
        const gid_t groups[] = {shared_group};
        if (::setgroups(1, groups) != 0 || ::setgid(person) != 0 || ::setuid(person) != 0)
            _exit(2);
        // The check's bool becomes exit code 0 or 1.
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Only a normal exit with 0 counts; a signal or any other code gives false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void set_owner(const std::string& path, uid_t owner, gid_t group, mode_t mode) {
    // chmod comes after chown because a chown can clear set-ID bits, so a mode like 02754 is only
    // kept if given last.
    if (::chown(path.c_str(), owner, group) != 0 || ::chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("cannot give " + path + " its owner and mode");
}

std::string owner_group_mode(const std::string& path) {
    const struct stat st = status_of(path);
    // Decimal fields, so owner 4243, group 4244 and mode 0664 read "4243:4244 436"; equal strings
    // before and after show nothing changed.
    return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + std::to_string(st.st_mode & 07777);
}

// The private name the new file takes right before the exchange.
const char* const temp_name = ".kavex-pel.rowTempName0";

// A private name of ours in the folder.
std::string private_name_in(const std::string& dir) {
    // rfind at position 0 is a starts-with test; the first matching name in names_in order is
    // returned, "" when there is none.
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

// A no-op usable for either hook.
void nothing(const std::string&) {}

// Rows race the replace either before it starts or from inside the writer callback, after the new
// file exists under its private name and before the content goes in.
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
        fileact::act_names_t names;
        names.aside = temp_name;
        EXPECT_EQ(row.refusal, refusal_of([&] {
                      fileact::replace_entry(
                          top + "/a/f", judged,
                          [&](int fd) {
                              // Runs inside the writer, so the race happens at exactly this point
                              // of the replace in every run.
                              row.while_written(top);
                              fileact::write_all(fd, "cured");
                          },
                          names);
                  }));
        // read_text follows links, so the link rows read root's file here.
        EXPECT_EQ(row.at_path, read_text(top + "/a/f"));
        EXPECT_EQ("root's own", read_text(top + "/root/f"));
        // Root's file keeps its mode and owner: nothing was applied through a link.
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

// Root replaces a person's set-user-ID file. A trusted.* attribute can be set only by root, so it
// shows root's copy carries even those over.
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
    // Taken before the replace so the new file's bits, set-user-ID included, are compared against
    // it.
    const mode_t mode = status_of(path).st_mode & 07777;
    fileact::file_identity_t made;
    ASSERT_EQ("none", refusal_of([&] {
                  made = fileact::replace_entry(path, identity(path), [](int fd) { fileact::write_all(fd, "cured"); });
              }));
    EXPECT_EQ("cured", read_text(path));
    // The returned identity is the new file's, now at the path.
    EXPECT_EQ(identity(path), made);
    const struct stat st = status_of(path);
    EXPECT_EQ(person, st.st_uid);
    EXPECT_EQ(person, st.st_gid);
    EXPECT_EQ(mode, st.st_mode & 07777);
    EXPECT_EQ(acl, xattr_of(path, "system.posix_acl_access"));
    EXPECT_EQ("a value", xattr_of(path, "user.kept"));
    EXPECT_EQ("root's value", xattr_of(path, "trusted.kept"));
    // The folder holds only "f": no private name is left.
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
    // A throw is turned into false, so a failed replace shows as a failed expectation instead of
    // escaping the child.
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

namespace {

// The person, in their own group and the shared one, replaces a file. Where they could not give
// the new file the original's owner and group the replace refuses with "owner" and leaves the
// file; otherwise it goes through with owner, group and mode unchanged.
TEST(ReplaceEntry, ThePersonGivesANewFileNothingThatIsNotTheirs) {
    struct row_t {
        const char* name;
        mode_t folder_mode;
        gid_t folder_group;
        uid_t owner;
        gid_t group;
        mode_t mode;
        // A default access control list on the folder.
        bool default_list;
        std::string refusal;
    };
    // In the set-group-ID row the person is in the shared group, so the new file can take that
    // group with 02754 intact.
    const std::vector<row_t> table = {
        {"another user's file in a folder of mode 0777", 0777, 0, other_user, other_user, 0664, false, "owner"},
        {"another user's file in a folder of mode 1777", 01777, 0, other_user, other_user, 0666, false, "owner"},
        {"another user's file of a shared group in a folder of mode 0775", 0775, shared_group, other_user, shared_group,
         0664, false, "owner"},
        {"the person's own file of a group they are not in", 0755, person, person, other_user, 0664, false, "owner"},
        {"the person's own file of the shared group, set-group-ID", 0755, person, person, shared_group, 02754, false,
         "none"},
        {"the person's own file in a folder with a default list", 0755, person, person, person, 0640, true, "none"},
    };
    for (const row_t& row : table) {
        SCOPED_TRACE(row.name);
        temp_dir_t dir;
        ::chmod(dir.path().c_str(), 0755);
        const std::string top = dir.path();
        make_dir(top + "/a", 0, 0755);
        // The folder is the person's only for their own files; other rows get a root-owned folder
        // with the row's group and mode, such as sticky 01777.
        set_owner(top + "/a", row.owner == person ? person : 0, row.folder_group, row.folder_mode);
        if (row.default_list)
            set_xattr(top + "/a", "system.posix_acl_default", acl_granting_read(acl_reader));
        const std::string path = top + "/a/f";
        make_file(path, "virus", row.owner, row.mode);
        ::removexattr(path.c_str(), "system.posix_acl_access");
        // make_file gives one id; this sets the row's group and then its mode.
        set_owner(path, row.owner, row.group, row.mode);
        const std::string before = owner_group_mode(path);
        const fileact::file_identity_t judged = identity(path);
        // True only if the child's refusal word matched the row's.
        EXPECT_TRUE(as_person_with_shared_group([&] {
            return refusal_of([&] {
                       fileact::replace_entry(path, judged, [](int fd) { fileact::write_all(fd, "cured"); });
                   }) == row.refusal;
        }));
        // Only accepted rows change the content; owner, group and mode stay in every row.
        EXPECT_EQ(row.refusal == "none" ? "cured" : "virus", read_text(path));
        EXPECT_EQ(before, owner_group_mode(path));
        EXPECT_EQ("<none>", xattr_of(path, "system.posix_acl_access"));
        EXPECT_EQ(std::vector<std::string>{"f"}, names_in(top + "/a"));
    }
}

// Root replaces another user's file in a folder whose default list grants acl_reader; the new file
// must end with the original's list, or none, never the folder's.
TEST(ReplaceEntry, InAFolderWithADefaultListTheNewFileHasExactlyTheOriginalsList) {
    for (const bool own_list : {false, true}) {
        SCOPED_TRACE(own_list ? "a list of its own" : "no list");
        temp_dir_t dir;
        const std::string top = dir.path();
        make_dir(top + "/a", other_user, 0777);
        set_xattr(top + "/a", "system.posix_acl_default", acl_granting_read(acl_reader));
        const std::string path = top + "/a/f";
        // Only the list given here: not the one it took from its folder.
        make_file(path, "virus", other_user, 0640);
        ::removexattr(path.c_str(), "system.posix_acl_access");
        set_owner(path, other_user, other_user, 0640);
        // Grants the person, unlike the folder default, so a match can only come from the
        // original.
        const std::string list = acl_granting_read(person);
        if (own_list)
            set_xattr(path, "system.posix_acl_access", list);
        const std::string before = owner_group_mode(path);
        ASSERT_EQ("none", refusal_of([&] {
                      fileact::replace_entry(path, identity(path), [](int fd) { fileact::write_all(fd, "cured"); });
                  }));
        EXPECT_EQ("cured", read_text(path));
        EXPECT_EQ(before, owner_group_mode(path));
        EXPECT_EQ(own_list ? list : "<none>", xattr_of(path, "system.posix_acl_access"));
    }
}

} // namespace
