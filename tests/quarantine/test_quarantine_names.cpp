// What may lie in the store beside its entries, and names that the
// information file cannot hold as they are.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "quarantine/qu_directory.h"
#include "store_fixture.h"

namespace {

// Mixes the store fixture into a GoogleTest fixture, so each test gets its own temporary directory
// and store and calls put, make_file, dir and tmp directly.
class QuarantineNames : public testing::Test, public store_fixture_t {};

TEST_F(QuarantineNames, ANameTakenByAFolderALinkOrAFifoIsSkippedAndLeftAlone) {
    ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
    ASSERT_EQ(0, mkdir((dir + "/foo").c_str(), 0700));
    write_text(dir + "/foo/inside", "the folder's own");
    const std::string linked = make_file("elsewhere/target", "linked to");
    ASSERT_EQ(0, symlink(linked.c_str(), (dir + "/bar").c_str()));
    ASSERT_EQ(0, symlink((tmp / "nowhere").c_str(), (dir + "/dangling").c_str()));
    ASSERT_EQ(0, mkfifo((dir + "/pipe").c_str(), 0600));
    // Each name is already taken in the store by a folder, a link to a file, a dangling link or a
    // FIFO. The stored file must go to that name with "(1)" added instead.
    const struct { const char* name; } cases[] = {{"foo"}, {"bar"}, {"dangling"}, {"pipe"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pel::qu_file_t file = put(make_file(std::string("x/") + c.name, "virus"));
        EXPECT_EQ(dir + "/" + c.name + "(1)", file.status.quarantine_name);
        EXPECT_EQ("virus", read_text(file.status.quarantine_name));
    }
    // None of the four is touched: the folder keeps its content and the link's target its text.
    // lstat, through mode_of, still sees the links and the FIFO.
    EXPECT_EQ("the folder's own", read_text(dir + "/foo/inside"));
    EXPECT_EQ("linked to", read_text(linked));
    EXPECT_EQ(S_IFLNK, mode_of(dir + "/bar") & S_IFMT);
    EXPECT_EQ(S_IFLNK, mode_of(dir + "/dangling") & S_IFMT);
    EXPECT_EQ(S_IFIFO, mode_of(dir + "/pipe") & S_IFMT);
}

TEST_F(QuarantineNames, TheFolderIsMadePrivateAlsoWhenItExists) {
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
    // chmod after mkdir because the umask may have cleared bits from the mode mkdir asked for.
    ASSERT_EQ(0, chmod(dir.c_str(), 0755));
    put(make_file("a/x.bin"));
    EXPECT_EQ(S_IFDIR | 0700, mode_of(dir));

    // A link in the folder's place is not followed.
    const std::string real = tmp / "real";
    ASSERT_EQ(0, mkdir(real.c_str(), 0755));
    ASSERT_EQ(0, chmod(real.c_str(), 0755));
    const std::string linked = tmp / "linked";
    ASSERT_EQ(0, symlink(real.c_str(), linked.c_str()));
    // Called on a link to a folder, make_quarantine_dir must leave the target folder's mode at
    // 0755.
    pel::make_quarantine_dir(linked);
    EXPECT_EQ(S_IFDIR | 0755, mode_of(real));
}

// Names that would not read back from a line as they were written.
TEST_F(QuarantineNames, AnOddNameRestoresToItsOwnPathAndNowhereElse) {
    const struct {
        const char* what;
        std::string rel;
        std::string encoded_end;
    } cases[] = {
        {"line feed", "a/x\ny.bin", "/a/x%0Ay.bin"},
        {"line feed and a key", "b/z\nstate = temp", "/b/z%0Astate%20%3D%20temp"},
        {"trailing blank", "c/file ", "/c/file%20"},
        {"trailing equals", "d/file=", "/d/file%3D"},
        {"percent", "e/100%\n", "/e/100%25%0A"},
    };
    // Each name holds a line feed, a blank, an '=' or a '%'. encoded_end is its tail
    // percent-encoded as %0A, %20, %3D or %25.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string original = make_file(c.rel, "virus");
        const pel::qu_file_t file = put(original);

        const auto lines = lines_of(read_text(file.get_info_file_name()));
        // The seventeen lines are the fourteen, one _encoded line after each name whose plain line
        // is left empty, and the arrival last. That moves state to index 14.
        ASSERT_EQ(17u, lines.size());
        EXPECT_EQ("quarantine_name = ", lines[1]);
        EXPECT_EQ(0u, lines[2].find("quarantine_name_encoded = " + tmp.path()));
        EXPECT_EQ("original_name = ", lines[3]);
        const std::string encoded = "original_name_encoded = " + tmp.path() + c.encoded_end;
        EXPECT_EQ(encoded, lines[4]);
        EXPECT_EQ("state = ", lines[14]);
        EXPECT_EQ(0u, lines[16].rfind("arrival = ", 0)) << lines[16];

        const auto list = store.get_file_list();
        ASSERT_EQ(1u, list.size());
        EXPECT_EQ(original, list[0]->status.original_name);
        EXPECT_EQ("", list[0]->status.state);
        store.restore(*list[0]);
        EXPECT_EQ("virus", read_text(original));
        // Nothing at the path an older reader would have taken.
        const std::string cut = original.substr(0, original.find_first_of("\n =", tmp.path().size()));
        if (cut != original) {
            EXPECT_FALSE(exists_lstat(cut)) << cut;
        }
        EXPECT_TRUE(store.get_file_list().empty());
    }
}

TEST_F(QuarantineNames, ABadEncodingIsReportedAndTheNameReadsEmpty) {
    ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
    write_text(dir + "/w.bin", "w");
    // The encoded name ends in an incomplete escape, "%0", and the record also lacks several of
    // the fourteen lines.
    write_text(dir + "/w.bin__file_info",
               "time = 5\noriginal_name = \noriginal_name_encoded = /a%0\nmode = 1\nuid = 1\ngid = 1\n"
               "p_uid = 0\np_gid = 0\n");
    testing::internal::CaptureStderr();
    // Listing does not fail on it: the entry is listed with an empty original name, and the bad
    // line is reported on stderr.
    const auto list = store.get_file_list();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ("", list[0]->status.original_name);
    EXPECT_NE(std::string::npos, err.find("EXCEPTION: parsing line 'original_name_encoded = /a%0' - ")) << err;
}

} // namespace
