// Root's record of its own action reads back what root's program writes,
// the original's extended attributes, the handle of what it left and a
// restore under way among it, and an earlier version's record as it was,
// with where its restore finds the attributes; a record that says what
// root's program never writes is refused whole.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fileact/roots_record.h"
#include "roots_records_folder.h"

namespace {

using fileact::roots_record_t;

fileact::file_identity_t identity_of(uint64_t inode) {
    fileact::file_identity_t id;
    id.device = 2049;
    id.inode = static_cast<ino_t>(inode);
    id.size = 31;
    id.mtime_seconds = -5;
    id.mtime_nanoseconds = 123456789;
    id.born_seconds = 1700000000;
    id.born_nanoseconds = 7;
    return id;
}

// A move of another user's file, done, with a restore of it under way
// without unnamed files.
roots_record_t restore_under_way() {
    roots_record_t r;
    r.kind = fileact::act_kind_t::move;
    r.asker = 65534;
    r.path = "/home/a/line\nfeed";
    r.folder_device = 2049;
    r.folder_inode = 11;
    r.judged = identity_of(12);
    r.uid = 65533;
    r.gid = 65533;
    r.mode = 0755;
    r.digest = std::string(64, 'a');
    r.made = identity_of(13);
    r.xattrs = {{"system.posix_acl_access", std::string("\x02\0\0\0", 4)}, {"user.empty", ""}};
    r.xattrs_from = fileact::xattrs_source_t::record;
    fileact::file_handle_t handle;
    handle.device = 2049;
    handle.type = 1;
    handle.bytes = std::string("\x0d\0\0\0\xff\x10\0\0", 8);
    r.handle = handle;
    r.left = "/home/a/.kavex/tmp/moved/line\nfeed";
    r.placing = identity_of(14);
    r.placing->birth_kept = true;
    r.placing_name = ".kavex-pel.placingName0";
    r.done = true;
    return r;
}

TEST(RootsRecord, ReadsBackARestoreUnderWayAsWritten) {
    const std::string text = fileact::roots_record_text(restore_under_way());
    EXPECT_EQ(0u, text.rfind("kavex-file-act record 4\n", 0));
    const roots_record_t back = fileact::parse_roots_record(text);
    EXPECT_EQ(restore_under_way().xattrs, back.xattrs);
    EXPECT_TRUE(back.xattrs_from == fileact::xattrs_source_t::record);
    ASSERT_TRUE(back.handle);
    EXPECT_TRUE(*back.handle == *restore_under_way().handle);
    EXPECT_EQ(restore_under_way().left, back.left);
    ASSERT_TRUE(back.placing);
    EXPECT_TRUE(*back.placing == identity_of(14));
    EXPECT_TRUE(back.placing->birth_kept);
    ASSERT_TRUE(back.made);
    EXPECT_FALSE(back.made->birth_kept);
    EXPECT_EQ(".kavex-pel.placingName0", back.placing_name);
    EXPECT_EQ(text, fileact::roots_record_text(back));
}

// A record of version 3 has no place of what root left, and its identities
// say nothing of how their births were taken: none counts as the file
// system's own.
TEST(RootsRecord, ReadsAVersion3RecordWithoutThePlaceOrHowBirthsWereTaken) {
    const roots_record_t back = fileact::parse_roots_record(
        fileact_test::as_earlier_version(fileact::roots_record_text(restore_under_way()), 3));
    EXPECT_EQ("", back.left);
    ASSERT_TRUE(back.handle);
    ASSERT_TRUE(back.placing);
    EXPECT_TRUE(back.placing->same_content(identity_of(14)));
    EXPECT_FALSE(back.placing->birth_kept);
    EXPECT_EQ(0u, fileact::roots_record_text(back).rfind("kavex-file-act record 4\n", 0));
}

// Each identity of the newest version is eight numbers, the last 0 or 1;
// seven are an earlier version's.
TEST(RootsRecord, RefusesAnIdentityWithoutTheWordOfItsBirth) {
    const std::string text = fileact::roots_record_text(restore_under_way());
    const std::string placing = "2049 14 31 -5 123456789 1700000000 7 1";
    ASSERT_NE(std::string::npos, text.find(placing));
    for (const std::string& other :
         {std::string("2049 14 31 -5 123456789 1700000000 7"), std::string("2049 14 31 -5 123456789 1700000000 7 2"),
          std::string("2049 14 31 -5 123456789 1700000000 7 1 1")}) {
        SCOPED_TRACE(other);
        std::string changed = text;
        const std::string::size_type at = changed.find("placing " + std::to_string(placing.size()) + "\n");
        ASSERT_NE(std::string::npos, at);
        changed.replace(at, 8 + std::to_string(placing.size()).size() + 1 + placing.size(),
                        "placing " + std::to_string(other.size()) + "\n" + other);
        EXPECT_THROW(fileact::parse_roots_record(changed), std::invalid_argument);
    }
}

TEST(RootsRecord, ReadsAnEarlierVersionsRecordAndWritesItAsTheNewest) {
    const std::string fields =
        "kind 4\nmove\nasker 5\n65534\npath 7\n/home/a\nfolder 7\n2049 11\n"
        "judged 36\n2049 12 31 -5 123456789 1700000000 7\nuid 5\n65533\ngid 5\n65533\n"
        "mode 3\n493\ncapabilities 1\n0\ndigest 64\n" +
        std::string(64, 'b') + "\nmade 0\n\ndone 1\n1\n";
    const roots_record_t back = fileact::parse_roots_record("kavex-file-act record 1\n" + fields);
    EXPECT_EQ("/home/a", back.path);
    EXPECT_TRUE(back.done);
    EXPECT_TRUE(back.xattrs.empty());
    EXPECT_FALSE(back.placing);
    // A backup of version 1 kept no attribute.
    EXPECT_TRUE(back.xattrs_from == fileact::xattrs_source_t::none);
    const std::string newest = fileact::roots_record_text(back);
    EXPECT_EQ(0u, newest.rfind("kavex-file-act record 4\n", 0));
    EXPECT_EQ(newest, fileact::roots_record_text(fileact::parse_roots_record(newest)));
    // A field of the newest version in a record of the earlier one.
    EXPECT_THROW(fileact::parse_roots_record("kavex-file-act record 1\n" + fields.substr(0, fields.size() - 9) +
                                             "placing 0\n\ndone 1\n1\n"),
                 std::invalid_argument);
}

// Where the restore of an earlier version's record finds the attributes:
// the copy root made for a move of version 1 kept them all and its backup
// none; the copy of version 2 kept all but the list, which its record holds
// unless it dropped every one past its bound.
TEST(RootsRecord, AnEarlierVersionsRecordSaysWhereItsAttributesAre) {
    roots_record_t r = restore_under_way();
    r.placing.reset();
    r.placing_name.clear();
    r.handle.reset();
    const auto from = [](const roots_record_t& record, int version) {
        return fileact::parse_roots_record(
                   fileact_test::as_earlier_version(fileact::roots_record_text(record), version))
            .xattrs_from;
    };
    EXPECT_TRUE(from(r, 2) == fileact::xattrs_source_t::record);
    r.xattrs.clear();
    EXPECT_TRUE(from(r, 2) == fileact::xattrs_source_t::stored_but_acl);
    EXPECT_TRUE(from(r, 1) == fileact::xattrs_source_t::stored);
    r.kind = fileact::act_kind_t::remove;
    r.made.reset();
    EXPECT_TRUE(from(r, 1) == fileact::xattrs_source_t::none);
}

struct fault_t {
    const char* name;
    std::function<void(roots_record_t&)> make;
};

std::ostream& operator<<(std::ostream& out, const fault_t& fault) { return out << fault.name; }

const std::vector<fault_t> faults = {
    {"capabilities_among_the_xattrs", [](roots_record_t& r) { r.xattrs.emplace_back("security.capability", "caps"); }},
    {"an_xattr_twice", [](roots_record_t& r) { r.xattrs.push_back(r.xattrs.back()); }},
    {"an_xattr_without_a_name", [](roots_record_t& r) { r.xattrs.emplace_back("", "value"); }},
    {"more_xattrs_than_kept",
     [](roots_record_t& r) {
         for (std::size_t i = r.xattrs.size(); i <= fileact::most_xattrs + 1; ++i)
             r.xattrs.emplace_back("user.a" + std::to_string(i), "");
     }},
    {"a_list_larger_than_the_system_allows",
     [](roots_record_t& r) {
         r.xattrs.emplace_back("system.posix_acl_default", std::string(fileact::most_xattr_value_bytes + 1, 'x'));
     }},
    {"xattrs_said_to_be_in_the_stored_file",
     [](roots_record_t& r) { r.xattrs_from = fileact::xattrs_source_t::stored; }},
    {"xattrs_in_the_stored_file_of_no_file_root_made",
     [](roots_record_t& r) {
         r.xattrs.clear();
         r.xattrs_from = fileact::xattrs_source_t::stored_but_acl;
         r.made.reset();
     }},
    {"a_handle_of_a_cure",
     [](roots_record_t& r) {
         r.kind = fileact::act_kind_t::replace;
         r.xattrs.clear();
         r.placing.reset();
         r.placing_name.clear();
     }},
    {"xattrs_of_more_bytes_than_kept",
     [](roots_record_t& r) { r.xattrs.emplace_back("user.big", std::string(fileact::most_xattr_bytes, 'x')); }},
    {"xattrs_of_a_cure",
     [](roots_record_t& r) {
         r.kind = fileact::act_kind_t::replace;
         r.placing.reset();
         r.placing_name.clear();
     }},
    {"a_restore_under_way_of_an_action_not_done", [](roots_record_t& r) { r.done = false; }},
    {"a_restore_under_way_of_a_cure",
     [](roots_record_t& r) {
         r.kind = fileact::act_kind_t::replace;
         r.xattrs.clear();
     }},
    {"a_placing_name_of_another_kind", [](roots_record_t& r) { r.placing_name = "tool"; }},
    {"a_place_left_by_a_cure",
     [](roots_record_t& r) {
         r.kind = fileact::act_kind_t::replace;
         r.xattrs.clear();
         r.handle.reset();
         r.placing.reset();
         r.placing_name.clear();
     }},
    {"a_place_left_of_a_relative_path", [](roots_record_t& r) { r.left = "home/a/.kavex/tmp/moved/f"; }},
    {"a_place_left_through_a_parent_folder", [](roots_record_t& r) { r.left = "/home/a/.kavex/tmp/../f"; }},
    {"a_place_left_of_an_empty_name", [](roots_record_t& r) { r.left = "/home/a//f"; }},
    {"a_place_left_that_is_a_folder", [](roots_record_t& r) { r.left = "/home/a/.kavex/tmp/"; }},
};

class RootsRecordFault : public ::testing::TestWithParam<fault_t> {};

TEST_P(RootsRecordFault, IsRefusedWhereTheRecordWithoutItReads) {
    roots_record_t r = restore_under_way();
    ASSERT_NO_THROW(fileact::parse_roots_record(fileact::roots_record_text(r)));
    GetParam().make(r);
    EXPECT_THROW(fileact::parse_roots_record(fileact::roots_record_text(r)), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Table, RootsRecordFault, ::testing::ValuesIn(faults),
                         [](const ::testing::TestParamInfo<fault_t>& info) { return std::string(info.param.name); });

} // namespace
