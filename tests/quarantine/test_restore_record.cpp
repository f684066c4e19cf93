// The record of a restore under way names its files by their whole
// identities and reads them back as written, an entry of any kind for the
// file it may replace; a record of an earlier version, which has none,
// reads as such; a text whose identities are no such thing is no record.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stdexcept>
#include <string>

#include "quarantine/restore_record.h"

namespace {

typedef pel::qu_restore_record_t::identity_t identity_t;

// The lines every record has, as an earlier version wrote them.
const std::string earlier =
    "time = 1765800000\n"
    "original_name = /home/u/t/x.bin\n"
    "mode = 33188\n"
    "uid = 1000\n"
    "gid = 1000\n"
    "p_uid = 0\n"
    "p_gid = 0\n"
    "restore_purpose = restore\n"
    "restore_stored = 2049:131075\n"
    "restore_stored_mode = 33152\n"
    "restore_stored_uid = 1000\n"
    "restore_stored_gid = 1000\n"
    "restore_staging = .kavex-pel.a1B2c3D4e5F6\n"
    "restore_placed = 41:7\n"
    "restore_replaced = 41:5\n";

// Each identity holds nine numbers. As the tests below read them, these are device, inode, size, a
// seconds and nanoseconds pair, the birth seconds and nanoseconds, the kind as mode type bits
// (32768 is S_IFREG, 40960 is S_IFLNK), and 1 or 0 for whether the birth is kept.
const std::string stored = "restore_stored_identity = 2049 131075 8 1765700000 5 1765700001 6 32768 1\n";
// The copy has size 0 and shares device 41 and inode 7 with the placed file, the same pair the
// earlier line restore_placed = 41:7 names.
const std::string copy = "restore_copy_identity = 41 7 0 1765800001 12 1765800001 12 32768 1\n";
const std::string placed = "restore_placed_identity = 41 7 8 1765700000 5 1765800001 12 32768 1\n";
// The replaced file is a symbolic link (40960) whose birth is not kept (0), and its 41 and 5 match
// restore_replaced = 41:5.
const std::string replaced = "restore_replaced_identity = 41 5 11 1765000000 0 1765000002 3 40960 0\n";

// Compares kind and birth_kept beside ==, so a round trip that lost either one fails even if ==
// does not look at them.
bool same(const identity_t& a, const identity_t& b) {
    return a == b && a.kind == b.kind && a.birth_kept == b.birth_kept;
}

TEST(RestoreRecord, ReadsItsIdentitiesBackAsWritten) {
    // The earlier lines come first and the four identity lines follow, stored first, as a record
    // of this version is laid out.
    const pel::qu_restore_record_t record = pel::qu_restore_record_t::read(earlier + stored + copy + placed + replaced);
    ASSERT_TRUE(record.identified);
    EXPECT_EQ(131075u, record.stored.inode);
    EXPECT_EQ(1765700001, record.stored.born_seconds);
    EXPECT_EQ(6, record.stored.born_nanoseconds);
    // copy, placed and replaced are optional, so they are checked before they are dereferenced;
    // stored is read as a plain member.
    ASSERT_TRUE(record.copy && record.placed && record.replaced);
    EXPECT_EQ(0u, record.copy->size);
    EXPECT_EQ(8u, record.placed->size);
    EXPECT_TRUE(record.placed->birth_kept);
    EXPECT_EQ(static_cast<mode_t>(S_IFLNK), record.replaced->kind);
    EXPECT_FALSE(record.replaced->birth_kept);

    // Writes the record back with text() and reads that again; every identity must come back
    // unchanged.
    const pel::qu_restore_record_t again = pel::qu_restore_record_t::read(record.text());
    EXPECT_TRUE(again.identified);
    EXPECT_TRUE(same(again.stored, record.stored));
    EXPECT_TRUE(same(*again.copy, *record.copy));
    EXPECT_TRUE(same(*again.placed, *record.placed));
    EXPECT_TRUE(same(*again.replaced, *record.replaced));
    // An earlier version still reads what it knows: device and inode.
    EXPECT_NE(std::string::npos, record.text().find("restore_placed = 41:7\n"));
}

// With only the earlier lines, the record reads as unidentified, has no optional identities, and
// writes no _identity key back.
TEST(RestoreRecord, OfAnEarlierVersionReadsAsOneThatNamesNoIdentity) {
    const pel::qu_restore_record_t record = pel::qu_restore_record_t::read(earlier);
    EXPECT_FALSE(record.identified);
    EXPECT_FALSE(record.copy || record.placed || record.replaced);
    EXPECT_EQ(std::string::npos, record.text().find("_identity"));
}

// Each row breaks one rule, and read must throw runtime_error for it: an empty value, a dropped
// placed line, eight or ten numbers, 1000000000 nanoseconds, kind 12345, a stored link, or a birth
// flag of 2.
TEST(RestoreRecord, IdentitiesThatAreNoSuchThingMakeNoRecord) {
    const struct {
        const char* name;
        std::string text;
    } rows[] = {
        {"no identity of the stored file", earlier + "restore_stored_identity = \n" + copy + placed + replaced},
        {"a key of the identities missing", earlier + stored + copy + replaced},
        {"a number missing",
         earlier + stored + "restore_copy_identity = 41 7 0 1765800001 12 1765800001 12 32768\n" + placed + replaced},
        {"a number too many", earlier + stored + copy + placed +
                                  "restore_replaced_identity = 41 5 11 1765000000 0 1765000002 3 40960 0 0\n"},
        {"nanoseconds of a whole second",
         earlier + stored + copy + "restore_placed_identity = 41 7 8 1765700000 1000000000 1765800001 12 32768 1\n" +
             replaced},
        {"a kind that is none",
         earlier + stored + copy + placed + "restore_replaced_identity = 41 5 11 1765000000 0 1765000002 3 12345 0\n"},
        {"a stored file that is a link",
         earlier + "restore_stored_identity = 2049 131075 8 1765700000 5 1765700001 6 40960 1\n" + copy + placed +
             replaced},
        {"a birth neither kept nor not",
         earlier + stored + "restore_copy_identity = 41 7 0 1765800001 12 1765800001 12 32768 2\n" + placed + replaced},
    };
    for (const auto& row : rows) {
        // Names the row in any failure, since all rows run in one test.
        SCOPED_TRACE(row.name);
        EXPECT_THROW(pel::qu_restore_record_t::read(row.text), std::runtime_error);
    }
}

} // namespace
