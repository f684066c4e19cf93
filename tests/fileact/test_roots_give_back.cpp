// What root's program puts in the person's folder and what it gives back
// later, as the program run as root: another user's file it moves arrives
// as a copy that stays that user's, mode 0600, without set-ID bits or
// capabilities; the person's own file arrives theirs. A file it took goes
// back (restore), or gets its owner and mode back at its place (give), only
// as root's own record of taking that very content from there says, never
// with a set-ID bit: owner, group or mode the person's side asks for
// otherwise, another content, another place, or a second time, and root's
// program changes nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "fileact/act_report.h"
#include "fileact/act_request.h"
#include "fileact/xattr_copy.h"
#include "fileact_fixture.h"

namespace {

using namespace fileact_test;

// Owns the files root is asked to move.
constexpr uid_t other_user = 4243;
const std::string content = "virus of another user's";

std::string owner_mode(const std::string& path) {
    const struct stat st = status_of(path);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + mode;
}

// A folder of root's with another user's set-user-ID program in it, which
// has capabilities too; the person's temporary folder, and one on another
// file system.
struct home_t {
    home_t() : other_disk("/dev/shm") {
        make_dir(top() + "/tmp", person, 0700);
        make_dir(moved_folder(), person, 0700);
        make_dir(other_disk.path() + "/moved", person, 0700);
        make_dir(top() + "/a", 0, 0755);
        make_file(path(), content, other_user, 04750);
        set_xattr(path(), "user.kept", "a value");
        set_xattr(path(), fileact::capability_attribute, setuid_capability());
    }
    std::string top() const { return dir.path(); }
    std::string path() const { return top() + "/a/f"; }
    std::string moved_folder() const { return top() + "/tmp/moved"; }
    std::string report() const { return top() + "/tmp/report"; }
    void new_report() const {
        ::unlink(report().c_str());
        make_file(report(), "", person, 0600);
    }
    // Root's program moves the file into the person's folder; the report's
    // last line.
    std::string move_to(const std::string& folder) const {
        new_report();
        fileact::act_request_t r;
        r.kind = fileact::act_kind_t::move;
        r.report = report();
        r.path = path();
        r.judged = identity(path());
        r.owner = owner_of(path());
        r.to_folder = folder;
        r.to_name = "f";
        run_program(fileact::request_args(r));
        return last_line();
    }
    std::string last_line() const {
        const std::string text = read_text(report());
        const std::string::size_type end = text.empty() ? 0 : text.rfind('\n', text.size() - 2);
        return end == std::string::npos ? text : text.substr(end + 1);
    }
    temp_dir_t dir;
    temp_dir_t other_disk;
};

TEST(RootsGiveBack, AnotherUsersFileArrivesTheirsUnreadableAndWithoutPrivileges) {
    for (const bool across : {false, true}) {
        SCOPED_TRACE(across ? "another file system" : "one file system");
        home_t home;
        const std::string folder = across ? home.other_disk.path() + "/moved" : home.moved_folder();
        const fileact::file_identity_t judged = identity(home.path());
        EXPECT_EQ(0u, home.move_to(folder).rfind("done ", 0)) << read_text(home.report());
        const std::string arrived = folder + "/f";
        EXPECT_FALSE(exists_lstat(home.path()));
        EXPECT_EQ(content, read_text(arrived));
        EXPECT_EQ(std::to_string(other_user) + ":" + std::to_string(other_user) + " 0600", owner_mode(arrived));
        EXPECT_EQ("<none>", xattr_of(arrived, fileact::capability_attribute));
        // Root's record holds its attributes for the restore.
        EXPECT_EQ("<none>", xattr_of(arrived, "user.kept"));
        // A copy, never the file renamed with its mode on the way.
        EXPECT_FALSE(identity(arrived).same_file(judged));
    }
}

TEST(RootsGiveBack, ThePersonsOwnFileArrivesTheirs) {
    home_t home;
    ASSERT_EQ(0, ::chown(home.path().c_str(), person, person));
    ASSERT_EQ(0, ::chmod(home.path().c_str(), 04750));
    const fileact::file_identity_t judged = identity(home.path());
    EXPECT_EQ(0u, home.move_to(home.moved_folder()).rfind("done ", 0)) << read_text(home.report());
    const std::string arrived = home.moved_folder() + "/f";
    EXPECT_TRUE(identity(arrived).same_file(judged));
    EXPECT_EQ(std::to_string(person) + ":" + std::to_string(person) + " 0600", owner_mode(arrived));
}

// The person's own file of another group, moved by root out of a folder
// everyone may write and put back by the person: root gives it its group and
// mode back.
TEST(RootsGiveBack, ThePersonsOwnFileGetsItsRecordedGroupAndModeBack) {
    home_t home;
    ASSERT_EQ(0, ::chmod((home.top() + "/a").c_str(), 01777));
    ASSERT_EQ(0, ::chown(home.path().c_str(), person, other_user));
    ASSERT_EQ(0, ::chmod(home.path().c_str(), 02750));
    ASSERT_EQ(0u, home.move_to(home.moved_folder()).rfind("done ", 0)) << read_text(home.report());
    ASSERT_EQ(0, ::rename((home.moved_folder() + "/f").c_str(), home.path().c_str()));
    fileact::act_request_t r;
    r.kind = fileact::act_kind_t::give;
    r.path = home.path();
    r.judged = identity(home.path());
    r.uid = person;
    r.gid = other_user;
    r.mode = 02750;
    home.new_report();
    r.report = home.report();
    run_program(fileact::request_args(r));
    EXPECT_EQ(0u, home.last_line().rfind("done ", 0)) << read_text(home.report());
    EXPECT_EQ(std::to_string(person) + ":" + std::to_string(other_user) + " 0750", owner_mode(home.path()));
}

// Give and restore after a move into the person's folder.
TEST(RootsGiveBack, GivesAndPutsBackOnlyWhatItsOwnRecordShowsItTook) {
    const std::string theirs = std::to_string(other_user) + ":" + std::to_string(other_user);
    struct row_t {
        const char* name;
        fileact::act_kind_t kind;
        // The move goes to the folder on another file system.
        bool across;
        // Done by the person's side between the move and the request; the
        // request as it is made.
        std::function<void(const home_t&, fileact::act_request_t&)> meanwhile;
        // The report's last line's start, and the owner and mode at the
        // place, "<none>" when nothing is there.
        std::string said;
        std::string at_place;
        // The file is still in the person's folder.
        bool still_stored;
    };
    const auto put_back_by_the_person = [](const home_t& h, fileact::act_request_t& r) {
        ASSERT_EQ(0, ::rename(r.path.c_str(), h.path().c_str()));
        r.path = h.path();
        r.judged = identity(h.path());
    };
    const std::vector<row_t> table = {
        {"restore", fileact::act_kind_t::restore, false, [](const home_t&, fileact::act_request_t&) {}, "done ",
         theirs + " 0750", false},
        {"restore across two file systems", fileact::act_kind_t::restore, true,
         [](const home_t&, fileact::act_request_t&) {}, "done ", theirs + " 0750", false},
        {"restore asking for root as the owner", fileact::act_kind_t::restore, false,
         [](const home_t&, fileact::act_request_t& r) { r.uid = 0; }, "refused unrecorded 0", "<none>", true},
        {"restore asking for another mode", fileact::act_kind_t::restore, false,
         [](const home_t&, fileact::act_request_t& r) { r.mode = 0755; }, "refused unrecorded 0", "<none>", true},
        {"restore to another place", fileact::act_kind_t::restore, false,
         [](const home_t&, fileact::act_request_t& r) { r.to_name = "g"; }, "refused unrecorded 0", "<none>", true},
        {"restore of another content", fileact::act_kind_t::restore, false,
         [](const home_t& h, fileact::act_request_t& r) {
             ASSERT_EQ(0, ::unlink(r.path.c_str()));
             make_file(r.path, "the person's own", person, 0600);
             r.judged = identity(r.path);
             (void)h;
         },
         "refused unrecorded 0", "<none>", true},
        {"restore into another folder put at the folder's name since", fileact::act_kind_t::restore, false,
         [](const home_t& h, fileact::act_request_t&) {
             ASSERT_EQ(0, ::rename((h.top() + "/a").c_str(), (h.top() + "/a-was").c_str()));
             make_dir(h.top() + "/a", 0, 0755);
         },
         "refused unrecorded 0", "<none>", true},
        {"restore over a file at the place", fileact::act_kind_t::restore, false,
         [](const home_t& h, fileact::act_request_t&) { make_file(h.path(), "new", other_user, 0644); },
         "refused rename 17", theirs + " 0644", true},
        // A file at the place is never given another owner: whoever put it
        // there may hold it open.
        {"give of another user's file at its place", fileact::act_kind_t::give, false, put_back_by_the_person,
         "refused unrecorded 0", theirs + " 0600", false},
        {"give asking for root as the owner", fileact::act_kind_t::give, false,
         [&put_back_by_the_person](const home_t& h, fileact::act_request_t& r) {
             put_back_by_the_person(h, r);
             r.uid = 0;
             r.gid = 0;
         },
         "refused unrecorded 0", theirs + " 0600", false},
        {"give at another place", fileact::act_kind_t::give, false,
         [](const home_t& h, fileact::act_request_t& r) {
             const std::string elsewhere = h.top() + "/a/g";
             ASSERT_EQ(0, ::rename(r.path.c_str(), elsewhere.c_str()));
             r.path = elsewhere;
             r.judged = identity(elsewhere);
         },
         "refused unrecorded 0", "<none>", false},
        {"give to the person's own file of other content at the place", fileact::act_kind_t::give, false,
         [](const home_t& h, fileact::act_request_t& r) {
             make_file(h.path(), "the person's script", person, 0755);
             r.path = h.path();
             r.judged = identity(h.path());
         },
         "refused unrecorded 0", std::to_string(person) + ":" + std::to_string(person) + " 0755", true},
    };
    for (const row_t& row : table) {
        SCOPED_TRACE(row.name);
        home_t home;
        const std::string folder = row.across ? home.other_disk.path() + "/moved" : home.moved_folder();
        ASSERT_EQ(0u, home.move_to(folder).rfind("done ", 0)) << read_text(home.report());
        const std::string stored = folder + "/f";
        fileact::act_request_t r;
        r.kind = row.kind;
        r.path = stored;
        r.judged = identity(stored);
        r.to_folder = home.top() + "/a";
        r.to_name = "f";
        // What the person's side asks for: the file's own, as recorded.
        r.uid = other_user;
        r.gid = other_user;
        r.mode = 04750;
        row.meanwhile(home, r);
        home.new_report();
        r.report = home.report();
        run_program(fileact::request_args(r));
        EXPECT_EQ(0u, home.last_line().rfind(row.said, 0)) << read_text(home.report());
        EXPECT_EQ(row.at_place, exists_lstat(home.path()) ? owner_mode(home.path()) : "<none>");
        EXPECT_EQ(row.still_stored, exists_lstat(stored));
        if (row.said == "done ") {
            EXPECT_EQ(content, read_text(home.path()));
            EXPECT_EQ("<none>", xattr_of(home.path(), fileact::capability_attribute));
            // What root recorded is spent: the same request again is refused.
            home.new_report();
            run_program(fileact::request_args(r));
            EXPECT_EQ(0u, home.last_line().rfind("refused ", 0)) << read_text(home.report());
        }
    }
}

} // namespace
