/*
 * Tests the pel::quarantine_t store as seen from the file system. Each test builds files under the
 * fixture's tmp folder, acts through the fixture's store (put, to_quarantine, restore, remove,
 * get_file_list) and then checks both the files left on disk and the list the store reads back.
 * Entries live in dir beside an information file named with "__file_info". Tests that need other
 * permissions run a lambda through as_other_user. Since that lambda ends with _exit, those tests
 * send stderr to a file and return a bool rather than using assertions inside it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "base/as_other_user.h"
#include "quarantine/info_file_text.h"
#include "store_fixture.h"

namespace {

// Takes the text after the last '/' of each entry's current_path, in list order. A path with no
// '/' gives npos, and npos + 1 wraps to 0, so the whole path is kept.
std::vector<std::string> names_in(const pel::quarantine_t::file_list_t& files) {
    std::vector<std::string> names;
    for (const auto& f : files)
        names.push_back(f->current_path.substr(f->current_path.rfind('/') + 1));
    return names;
}

// Lets TEST_F bodies use the fixture's tmp, dir, store and file helpers unqualified.
class QuarantineStore : public testing::Test, public store_fixture_t {};

TEST_F(QuarantineStore, WritesTheEntryAndItsInformationFile) {
    const std::string original = make_file("srv/t/x.bin", "virus", 0644);
    // before and after bracket the time the store writes, so the stamp must fall between them.
    const time_t before = time(nullptr);
    pel::qu_file_t file = put(original);
    const time_t after = time(nullptr);

    const std::string entry = dir + "/x.bin";
    EXPECT_EQ(entry, file.current_path);
    EXPECT_EQ(entry, file.status.quarantine_name);
    // put moves by default, so the original is gone.
    EXPECT_FALSE(exists_lstat(original));
    EXPECT_EQ("virus", read_text(entry));

    const auto lines = lines_of(read_text(entry + "__file_info"));
    // Fourteen known keys, then the arrival line.
    ASSERT_EQ(15u, lines.size());
    const long stamp = std::stol(lines[0].substr(std::string("time = ").size()));
    EXPECT_LE(before, stamp);
    EXPECT_GE(after, stamp);
    // When it arrived, after the fourteen lines every reader knows.
    ASSERT_EQ(0u, lines[14].rfind("arrival = ", 0)) << lines[14];
    const long arrival = std::stol(lines[14].substr(std::string("arrival = ").size()));
    EXPECT_LE(stamp, arrival);
    EXPECT_GE(after, arrival);
    EXPECT_EQ("quarantine_name = " + entry, lines[1]);
    EXPECT_EQ("original_name = " + original, lines[2]);
    // 33188 is S_IFREG | 0644 (0100644 octal), the mode of the file made above.
    EXPECT_EQ("mode = 33188", lines[3]);
    EXPECT_EQ("uid = " + std::to_string(getuid()), lines[4]);
    EXPECT_EQ("gid = " + std::to_string(getgid()), lines[5]);
    // Unknown fields are written with empty values; p_uid and p_gid default to 0.
    const std::vector<std::string> rest = {"virus_list = ", "ext_virus_list = ", "process = ", "p_uid = 0",
                                           "p_gid = 0",     "type = ",           "state = ",   "report = "};
    EXPECT_EQ(rest, std::vector<std::string>(lines.begin() + 6, lines.begin() + 14));

    // Entry and information are 0600 whatever the original's mode, and the folder is 0700.
    EXPECT_EQ(S_IFREG | 0600, mode_of(entry));
    EXPECT_EQ(S_IFREG | 0600, mode_of(entry + "__file_info"));
    EXPECT_EQ(S_IFDIR | 0700, mode_of(dir));
}

// A file that waited elsewhere keeps the time of its action, and arrives
// when it is put in, moved or copied.
TEST_F(QuarantineStore, AFileArrivesWhenItIsPutInWhateverItsTime) {
    // 40 days in seconds is 3456000, far outside the before/after bracket.
    const time_t long_ago = time(nullptr) - 40 * 24 * 60 * 60;
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copied" : "moved");
        pel::qu_file_t file(make_file(copy ? "a/copied.bin" : "a/moved.bin", "virus", 0644), false);
        // A time set before storing must survive into the stored information.
        file.status.time = long_ago;
        const time_t before = time(nullptr);
        store.to_quarantine(file, copy);
        const time_t after = time(nullptr);
        EXPECT_LE(before, file.status.arrival);
        EXPECT_GE(after, file.status.arrival);
        // Built again from the entry's name, so time and arrival are read back from the
        // information file rather than from memory.
        const pel::qu_file_t listed(file.status.quarantine_name, true);
        EXPECT_EQ(long_ago, listed.status.time);
        EXPECT_EQ(file.status.arrival, listed.status.arrival);
    }
}

// Every file put in keeps its entry, whatever the path or the state of the
// earlier ones: a stored file may be the only copy of it.
TEST_F(QuarantineStore, NamesEntriesAfterTheOriginalPathAndNeverReplacesOne) {
    // Each row holds the path under tmp, whether the original is kept (backup), and the entry name
    // expected.
    const struct {
        const char* rel;
        bool backup;
        const char* expected_entry;
    } steps[] = {
        {"a/x.bin", false, "x.bin"},   {"a/x.bin", false, "x.bin(1)"}, {"b/x.bin", false, "x.bin(2)"},
        {"a/x.bin", true, "x.bin(3)"}, {"a/x.bin", true, "x.bin(4)"},  {"a/x.bin", false, "x.bin(5)"},
        {"b/y.bin", true, "y.bin"},    {"b/y.bin", false, "y.bin(1)"},
    };
    std::vector<std::string> entries;
    int n = 0;
    for (const auto& s : steps) {
        // Distinct content lets each restore be matched to its step.
        const std::string content = "content " + std::to_string(++n);
        const std::string path = make_file(s.rel, content);
        const pel::qu_file_t file = put(path, s.backup);
        EXPECT_EQ(dir + "/" + s.expected_entry, file.status.quarantine_name) << n;
        // backup keeps the original in place; otherwise it is moved.
        EXPECT_EQ(s.backup, exists_lstat(path)) << n;
        entries.push_back(s.expected_entry);
        std::vector<std::string> sorted = entries;
        std::sort(sorted.begin(), sorted.end());
        // Compared after each step, so any entry lost or replaced along the way shows at that
        // step.
        EXPECT_EQ(sorted, names_in(store.get_file_list())) << n;
    }
    // Each one as it came, and each restores, here into a folder of its own.
    const auto list = store.get_file_list();
    // All eight entries are still there.
    ASSERT_EQ(std::size(steps), list.size());
    n = 0;
    for (const auto& s : steps) {
        ++n;
        SCOPED_TRACE(s.expected_entry);
        const auto found = std::find_if(list.begin(), list.end(), [&](const boost::shared_ptr<pel::qu_file_t>& f) {
            return f->current_path == dir + "/" + s.expected_entry;
        });
        ASSERT_NE(list.end(), found);
        pel::qu_file_t& entry = **found;
        EXPECT_EQ(tmp / s.rel, entry.status.original_name);
        // Backup entries carry state "temp"; moved ones carry an empty state.
        EXPECT_EQ(s.backup ? "temp" : "", entry.status.state);
        const std::string folder = tmp / ("restored/" + std::to_string(n));
        fs::create_dir_recursive(folder);
        // restore writes to original_name, so pointing it into a new folder keeps the eight
        // restores from landing on one path.
        entry.status.original_name = folder + "/x";
        store.restore(entry);
        EXPECT_EQ("content " + std::to_string(n), read_text(entry.status.original_name));
    }
    // Each restore takes its entry out of the store.
    EXPECT_TRUE(store.get_file_list().empty());
}

// The monitor writes into the same folder: its entry of the path stays, and
// so does information it has put down before its file.
TEST_F(QuarantineStore, AnEntryOfAnotherProgramIsNeverReplaced) {
    // The folder is made before the store touches it so the foreign files can be placed first.
    ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
    const std::string original = tmp / "a/x.bin";
    const std::string monitors =
        "time = 5\noriginal_name = " + original +
        "\nmode = 33188\nuid = 0\ngid = 0\nprocess = kavex-warlin\np_uid = 0\np_gid = 0\nstate = \n";
    write_text(dir + "/x.bin", "the monitor's");
    write_text(dir + "/x.bin__file_info", monitors);
    // Information with no file still claims the name x.bin(1).
    write_text(dir + "/x.bin(1)__file_info", monitors);

    const pel::qu_file_t file = put(make_file("a/x.bin", "ours"));
    // Both x.bin and x.bin(1) are taken, so the next free suffix is (2).
    EXPECT_EQ(dir + "/x.bin(2)", file.status.quarantine_name);
    EXPECT_EQ("the monitor's", read_text(dir + "/x.bin"));
    EXPECT_EQ(monitors, read_text(dir + "/x.bin__file_info"));
    EXPECT_EQ(monitors, read_text(dir + "/x.bin(1)__file_info"));
    EXPECT_EQ("ours", read_text(dir + "/x.bin(2)"));
    const auto list = store.get_file_list();
    // The lone information file x.bin(1)__file_info is not an entry.
    ASSERT_EQ(2u, list.size());
    // Sorted by name, the foreign x.bin comes before ours.
    EXPECT_EQ("kavex-warlin", list[0]->status.process);
    EXPECT_EQ(original, list[1]->status.original_name);
}

// A file put at the chosen name after it was chosen, by another program,
// stays; the incoming file stays at its place.
TEST_F(QuarantineStore, AFileThatArrivesAtTheChosenNameMeanwhileStays) {
    const std::string path = make_file("a/x.bin", "incoming");
    // The hook runs at named steps inside to_quarantine. At "info_written" it creates the chosen
    // entry name, simulating another writer between choosing the name and moving the file.
    store.set_step_hook([&](const char* step) {
        if (std::string(step) == "info_written")
            write_text(dir + "/x.bin", "arrived meanwhile");
    });
    pel::qu_file_t file(path, false);
    // The store refuses rather than overwrite.
    EXPECT_ANY_THROW(store.to_quarantine(file, false));
    EXPECT_EQ("arrived meanwhile", read_text(dir + "/x.bin"));
    EXPECT_EQ("incoming", read_text(path));
    // On failure the in-memory file still points at its original path.
    EXPECT_EQ(path, file.current_path);
    // Our information went with the attempt.
    EXPECT_FALSE(exists_lstat(dir + "/x.bin__file_info"));
}

// A name that would read as an information file, or as one being written,
// would hide the file from every listing: such a name gets a number.
TEST_F(QuarantineStore, AFileNamedLikeAnInformationFileIsListed) {
    // The second name looks like an information file still being written.
    const struct {
        const char* rel;
        const char* entry;
    } cases[] = {
        {"a/report__file_info", "report__file_info(1)"},
        {"b/report__file_info.tmp.a1B2c3", "report__file_info.tmp.a1B2c3(1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rel);
        // Content equals the relative path so the listed entry can be checked against its source.
        const pel::qu_file_t file = put(make_file(c.rel, c.rel));
        EXPECT_EQ(dir + "/" + c.entry, file.status.quarantine_name);
        const auto list = store.get_file_list();
        const auto found = std::find_if(list.begin(), list.end(), [&](const boost::shared_ptr<pel::qu_file_t>& f) {
            return f->status.original_name == tmp / c.rel;
        });
        ASSERT_NE(list.end(), found);
        EXPECT_EQ(c.rel, read_text((*found)->current_path));
    }
}

TEST_F(QuarantineStore, ReportsAFailedChownAndGoesOn) {
    // An unprivileged user cannot give a file to root.
    chmod(tmp.path().c_str(), 0777);
    const std::string err_path = tmp / "stderr.txt";
    const bool stored = as_other_user([&] {
        // stderr goes to a file because the lambda's output would not reach the test's own
        // capture.
        if (!freopen(err_path.c_str(), "w", stderr))
            return false;
        const std::string path = make_file("own/y.bin");
        // The last two arguments give ownership to uid 0 and gid 0, which an unprivileged user
        // cannot set.
        pel::quarantine_t to_root(dir, 0600, 0, 0);
        pel::qu_file_t file(path, false);
        to_root.to_quarantine(file, false);
        fflush(stderr); // the child ends with _exit
        // Storing still completes: entry and information exist and the original is gone.
        return exists_lstat(dir + "/y.bin") && exists_lstat(dir + "/y.bin__file_info") && !exists_lstat(path);
    });
    EXPECT_TRUE(stored);
    // The alert must open the captured stderr and name the entry.
    EXPECT_EQ(0u, read_text(err_path).find("quarantine (Alert): cannot perform 'chown' for " + dir + "/y.bin - "))
        << read_text(err_path);
}

TEST_F(QuarantineStore, RefusesBrokenPreconditionsWithAnError) {
    pel::qu_file_t file = put(make_file("a/x.bin"));
    // Already in the store.
    EXPECT_THROW(store.to_quarantine(file, false), std::invalid_argument);
    // Default-constructed, with only current_path set.
    pel::qu_file_t nameless;
    nameless.current_path = make_file("a/z.bin");
    // Only some exception is required here; restore names std::runtime_error.
    EXPECT_THROW(store.to_quarantine(nameless, false), std::exception);
    EXPECT_THROW(store.restore(nameless), std::runtime_error);

    // After restoring, current_path is the original name, so restoring again has nothing to do.
    store.restore(file);
    // Already at its original name.
    EXPECT_THROW(store.restore(file), std::invalid_argument);

    // Stored again from where the restore left it.
    pel::qu_file_t again = put(file.current_path);
    store.remove(again);
    // remove clears current_path, which makes a second remove a precondition error.
    EXPECT_TRUE(again.current_path.empty());
    EXPECT_THROW(store.remove(again), std::invalid_argument);
}

TEST_F(QuarantineStore, RemoveDeletesTheFileAndItsInformation) {
    pel::qu_file_t file = put(make_file("a/x.bin"));
    store.remove(file);
    EXPECT_FALSE(exists_lstat(dir + "/x.bin"));
    EXPECT_FALSE(exists_lstat(dir + "/x.bin__file_info"));
    // quarantine_name is kept after removal even though both files are deleted.
    EXPECT_EQ(dir + "/x.bin", file.status.quarantine_name);
    EXPECT_TRUE(store.get_file_list().empty());
}

// A stored file that cannot be deleted keeps its information as it was
// written, not as much of it as was read: information with an arrival that
// cannot be read, rewritten from its record, would give the backup a date.
TEST_F(QuarantineStore, AFileThatCannotBeRemovedKeepsItsInformationAsItWas) {
    // In a folder of everyone's with the sticky bit, the person may delete
    // only their own files: the information, not root's stored file.
    chmod(tmp.path().c_str(), 0777);
    ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
    // World-writable with the sticky bit: others may add files but delete only their own.
    ASSERT_EQ(0, chmod(dir.c_str(), 01777));
    write_text(dir + "/x.bin", "root's");
    const std::string info = dir + "/x.bin__file_info";
    // The arrival cannot be read as a time, and an extra key is present that the store does not
    // write.
    const std::string text = "time = 1000000000\nquarantine_name = " + dir +
                             "/x.bin\noriginal_name = /home/pat/x.bin\nmode = 33188\nuid = 65534\ngid = 65534\n"
                             "virus_list = \next_virus_list = \nprocess = \np_uid = 0\np_gid = 0\ntype = \n"
                             "state = temp\nreport = \narrival = tomorrow\nextra_line = of another program\n";
    write_text(info, text);
    // Owned by 65534, the information could be deleted by that user while the entry, owned by the
    // test user, cannot.
    ASSERT_EQ(0, chown(info.c_str(), 65534, 65534));
    const std::string err_path = tmp / "stderr.txt";
    EXPECT_TRUE(as_other_user([&] {
        if (!freopen(err_path.c_str(), "w", stderr))
            return false;
        const pel::quarantine_t::file_list_t list = store.get_file_list();
        if (list.size() != 1)
            return false;
        // remove must fail, since the entry cannot be deleted.
        try {
            store.remove(*list[0]);
            return false;
        } catch (const std::exception&) {
        }
        // A failed remove leaves current_path set.
        return !list[0]->current_path.empty();
    })) << read_text(err_path);
    EXPECT_EQ("root's", read_text(dir + "/x.bin"));
    // Byte for byte: neither the extra line nor the unreadable arrival was rewritten.
    EXPECT_EQ(text, read_text(info));
    const pel::quarantine_t::file_list_t list = store.get_file_list();
    ASSERT_EQ(1u, list.size());
    // An arrival that cannot be read is reported through date_unknown.
    EXPECT_TRUE(list[0]->status.date_unknown);
}

TEST_F(QuarantineStore, RestoreGivesBackModeOwnerAndContent) {
    const std::string original = make_file("a/ro.bin", "kept", 0444);
    // Ownership can only be changed and checked as root.
    if (getuid() == 0) {
        ASSERT_EQ(0, chown(original.c_str(), 1234, 4321));
    }
    pel::qu_file_t file = put(original);
    // In the store the file is 0600, whatever it was before.
    EXPECT_EQ(S_IFREG | 0600, mode_of(file.current_path));

    auto list = store.get_file_list();
    ASSERT_EQ(1u, list.size());
    store.restore(*list[0]);
    EXPECT_EQ(original, list[0]->current_path);
    EXPECT_EQ("kept", read_text(original));
    // Mode and, as root, owner and group come back from the stored information.
    EXPECT_EQ(S_IFREG | 0444, mode_of(original));
    if (getuid() == 0) {
        struct stat st;
        ASSERT_EQ(0, lstat(original.c_str(), &st));
        EXPECT_EQ(1234u, st.st_uid);
        EXPECT_EQ(4321u, st.st_gid);
    }
    EXPECT_FALSE(exists_lstat(dir + "/ro.bin"));
    EXPECT_FALSE(exists_lstat(dir + "/ro.bin__file_info"));
    // Nothing of ours is left beside the target.
    EXPECT_EQ(std::vector<std::string>{original}, fs::get_file_list(tmp / "a"));
}

TEST_F(QuarantineStore, RestoreReplacesAnExistingTarget) {
    const std::string original = make_file("a/x.bin", "old infected");
    pel::qu_file_t file = put(original);
    // A newer file now sits at the original path.
    make_file("a/x.bin", "current");
    store.restore(file);
    // The stored content replaces it.
    EXPECT_EQ("old infected", read_text(original));
    EXPECT_TRUE(store.get_file_list().empty());
}

TEST_F(QuarantineStore, RestoreIntoALockedFolderChangesNothing) {
    const std::string original = make_file("locked/x.bin", "infected");
    pel::qu_file_t file = put(original);
    make_file("locked/x.bin", "current");
    // The store belongs to the user who restores; the folder is not writable.
    chmod(tmp.path().c_str(), 0755);
    // As root, the store is handed to 65534 so the user running the restore owns it.
    if (getuid() == 0) {
        ASSERT_EQ(0, chown(dir.c_str(), 65534, 65534));
        ASSERT_EQ(0, chown(file.current_path.c_str(), 65534, 65534));
        ASSERT_EQ(0, chown(file.get_info_file_name().c_str(), 65534, 65534));
    }
    // Read-only folder: no name can be created or replaced inside it.
    chmod((tmp / "locked").c_str(), 0555);

    EXPECT_TRUE(as_other_user([&] {
        try {
            // -1, -1 is the uid/gid pair this call passes instead of the fixture's.
            pel::quarantine_t(dir, 0600, -1, -1).restore(file);
            return false;
        } catch (const std::exception& e) {
            // The error names the file the user wanted back.
            const std::string what = e.what();
            // The message must name the original path and must not contain ".restore.".
            return what.find(original) != std::string::npos && what.find(".restore.") == std::string::npos;
        }
    }));
    // Target, stored entry and listing are all as before the attempt.
    EXPECT_EQ("current", read_text(original));
    EXPECT_EQ("infected", read_text(dir + "/x.bin"));
    EXPECT_EQ(1u, store.get_file_list().size());
    EXPECT_EQ(std::vector<std::string>{original}, fs::get_file_list(tmp / "locked"));
    // Makes the folder writable again so the fixture can clean it up.
    chmod((tmp / "locked").c_str(), 0755);
}

TEST_F(QuarantineStore, ListsForeignEntriesAndSkipsOddOnes) {
    ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
    write_text(dir + "/w.exe", "w");
    // The keys come in any order. An escaped \n in report becomes a real newline, a
    // quarantine_name pointing elsewhere gives way to the entry's real path, and a line with no
    // separator is reported but does not stop parsing.
    write_text(dir + "/w.exe__file_info",
               "report = line one\\nline two\\n\n"
               "time = 1600000000\n"
               "quarantine_name = /elsewhere/w.exe\n"
               "original_name = /home/u/w.exe\n"
               "mode = 33261\nuid = 7\ngid = 8\n"
               "process = kavex-warlin\np_uid = 1000\np_gid = 1000\n"
               "virus_list = EICAR-Test-File\n"
               "state = \n"
               "garbage_without_separators\n");
    // A file with no information is still listed, with defaults.
    write_text(dir + "/bare.bin", "no information");
    // Information with no file is not listed.
    write_text(dir + "/orphan.bin__file_info", "time = 1\noriginal_name = /gone\n");
    // A leftover temporary information file is neither listed nor reported.
    write_text(dir + "/crashed.bin__file_info.tmp.a1B2c3", "time = 1\n");
    write_text(dir + "/nomode.bin", "m");
    // This information has no mode line. The store alerts, keeps time and original_name, and takes
    // uid from the file itself.
    write_text(dir + "/nomode.bin__file_info", "time = 5\noriginal_name = /n/nomode.bin\nuid = 3\n");
    // A fifo and a dangling link are reported; the fifo, the link and the subfolder are not
    // listed.
    ASSERT_EQ(0, mkfifo((dir + "/fifo").c_str(), 0600));
    ASSERT_EQ(0, symlink("/nonexistent/target", (dir + "/dangling").c_str()));
    ASSERT_EQ(0, mkdir((dir + "/subdir").c_str(), 0700));

    testing::internal::CaptureStderr();
    const time_t before = time(nullptr);
    const auto list = store.get_file_list();
    const std::string err = testing::internal::GetCapturedStderr();

    // Only the three regular files with content are listed, sorted by name.
    ASSERT_EQ((std::vector<std::string>{"bare.bin", "nomode.bin", "w.exe"}), names_in(list));
    const auto& bare = list[0]->status;
    EXPECT_EQ("", bare.original_name);
    EXPECT_EQ(dir + "/bare.bin", bare.quarantine_name);
    // Without information, time is taken at listing.
    EXPECT_LE(before, bare.time);
    // 14 is the length of "no information".
    EXPECT_EQ(14u, list[0]->size());

    const auto& nomode = list[1]->status;
    EXPECT_EQ(5, nomode.time);
    EXPECT_EQ("/n/nomode.bin", nomode.original_name);
    EXPECT_EQ(getuid(), nomode.uid); // after the bad key: the file's own

    const auto& w = list[2]->status;
    EXPECT_EQ(1600000000, w.time);
    // The path read back is where the entry is, not what the information said.
    EXPECT_EQ(dir + "/w.exe", w.quarantine_name);
    EXPECT_EQ("/home/u/w.exe", w.original_name);
    EXPECT_EQ(33261u, w.mode);
    EXPECT_EQ(7u, w.uid);
    EXPECT_EQ("kavex-warlin", w.process);
    EXPECT_EQ(1000u, w.p_gid);
    EXPECT_EQ(std::vector<std::string>{"EICAR-Test-File"}, w.virus_list);
    EXPECT_EQ("line one\nline two\n", w.report);

    EXPECT_NE(std::string::npos,
              err.find("quarantine (Alert): cannot set information from file: " + dir + "/nomode.bin__file_info - "))
        << err;
    EXPECT_NE(std::string::npos, err.find("EXCEPTION: parsing line 'garbage_without_separators'")) << err;
    EXPECT_NE(std::string::npos, err.find("quarantine (Alert): ")) << err;
    EXPECT_NE(std::string::npos, err.find(dir + "/fifo")) << err;
    EXPECT_NE(std::string::npos, err.find(dir + "/dangling")) << err;
    EXPECT_EQ(std::string::npos, err.find("crashed")) << err;
}

// dir was never created here.
TEST_F(QuarantineStore, AMissingDirectoryGivesAnEmptyListAndOneAlert) {
    testing::internal::CaptureStderr();
    EXPECT_TRUE(store.get_file_list().empty());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0u, err.find("quarantine (Alert): ")) << err;
    // Exactly one line of stderr: one alert.
    EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
}

} // namespace

namespace {

// Whether to_quarantine succeeds or throws, the file the link points to must keep its mode and
// content.
TEST_F(QuarantineStore, TheStoresModeIsGivenToTheStoredEntryNeverThroughALink) {
    // A link put where the file to store was: the file it names keeps its
    // mode.
    const std::string elsewhere = make_file("other/file", "someone's", 0644);
    const std::string link = tmp / "link";
    ASSERT_EQ(0, symlink(elsewhere.c_str(), link.c_str()));
    // Built by hand with a link as current path and an original name elsewhere.
    pel::qu_file_t file;
    file.current_path = link;
    file.status.original_name = tmp / "srv/x.bin";
    try {
        store.to_quarantine(file, false);
    } catch (const std::exception&) {
    }
    EXPECT_EQ(S_IFREG | 0644, mode_of(elsewhere));
    EXPECT_EQ("someone's", read_text(elsewhere));
}

} // namespace
