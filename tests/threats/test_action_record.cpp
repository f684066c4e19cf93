// The record of a file action under way, read back at the next start as
// outside input: every field comes back as written, whatever bytes a path
// or a report holds, and anything else is refused with
// std::invalid_argument, never half read.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "threats/action_record.h"

namespace {

using pel_actions::action_record_t;

// Builds one record that sets every field, each at an awkward value: line feeds and trailing
// spaces in paths, values at the ends of their ranges, negative times, and reports holding a NUL
// byte. Each case in ReadsBackAsWritten starts from a copy of it, and each table row in
// RefusesAnythingElse edits its text.
action_record_t a_record() {
    action_record_t r;
    r.as_root = true;
    r.monitor = true;
    // The explicit length keeps the NUL byte and the bytes after it in the report; a constructor
    // taking only the char pointer would stop at the NUL.
    r.result = pel::file_result_t("/home/p/odd\nname ", pel::file_result_t::src_monitor,
                                  std::string("/home/p/odd\nname  infected with X\n\0tail\n", 40), -5,
                                  kavex::ipc::action_status_nothing);
    r.mode = 0100644;
    r.uid = 65533;
    // The largest 32-bit value, so it must read back with no sign or width loss. The others field
    // gets the same value, and the table's "others out of range" row puts one more than this in
    // its place.
    r.gid = 4294967295u;
    r.request.kind = fileact::act_kind_t::move;
    r.request.report = "/home/p/.kavex/tmp/kavex-pel.Ab12Cd";
    r.request.path = "/home/p/odd\nname ";
    r.request.judged.device = 2049;
    r.request.judged.inode = 77;
    r.request.judged.size = 12;
    // A negative seconds value next to the largest possible nanosecond count checks that both ends
    // of the time read back.
    r.request.judged.mtime_seconds = -1;
    r.request.judged.mtime_nanoseconds = 999999999;
    r.request.owner = fileact::file_owner_t{65533, 100};
    r.request.to_folder = "/home/p/.kavex/tmp/kavex-pel-moved.Zz0099";
    r.request.to_name = "odd\nname ";
    r.backup = "kavex-pel.Xy98Zw";
    // The largest 64-bit value, written as "made 22" followed by those twenty digits, a space and
    // 1, which makes the 22 bytes.
    r.made = std::make_pair(uint64_t(18446744073709551615u), uint64_t(1));
    r.aside = ".kavex-pel.abcdefABCDEF";
    r.part = ".kavex-pel.partPARTpart";
    r.set = true;
    r.quarantine = "/home/p/.kavex/quarantine/odd\nname (1)";
    // Thirty-one bytes: the text, its line feed, and a trailing NUL byte that the explicit length
    // keeps.
    r.roots = std::string("aside .kavex-pel.abcdefABCDEG\n\0", 31);
    pel_actions::told_t told;
    told.type = pel::notify::errors;
    told.text = "cannot move file /home/p/odd\nname  - why\n";
    told.time = -7;
    told.status = kavex::ipc::action_status_moved;
    r.told = told;
    r.others = 4294967295u;
    r.capabilities = true;
    // The length 37 ends the string two bytes past the NUL, in the middle of the text that follows
    // it.
    r.rows_report = std::string("/home/p/odd\nname  infected with X\n\0- cured!\n", 37);
    return r;
}

// Two optionals match when both are empty, or when both are set and all four fields are equal.
bool same_told(const boost::optional<pel_actions::told_t>& a, const boost::optional<pel_actions::told_t>& b) {
    if (!a || !b)
        return !a && !b;
    return a->type == b->type && a->text == b->text && a->time == b->time && a->status == b->status;
}

// Compares field by field. The requests are compared through their argument vectors, which also
// covers the request fields this test file sets.
bool same(const action_record_t& a, const action_record_t& b) {
    return a.as_root == b.as_root && a.monitor == b.monitor && a.result == b.result && a.mode == b.mode &&
           a.uid == b.uid && a.gid == b.gid && fileact::request_args(a.request) == fileact::request_args(b.request) &&
           a.backup == b.backup && a.aside == b.aside && a.made == b.made && a.part == b.part && a.set == b.set &&
           a.quarantine == b.quarantine && a.roots == b.roots && same_told(a.told, b.told) && a.others == b.others &&
           a.capabilities == b.capabilities && a.rows_report == b.rows_report;
}

TEST(ActionRecord, ReadsBackAsWritten) {
    const action_record_t root_move = a_record();
    // The person's replace: most optional fields are emptied, so empty values and unset optionals
    // must also survive the round trip.
    action_record_t person_cure = a_record();
    person_cure.as_root = false;
    person_cure.monitor = false;
    person_cure.request.kind = fileact::act_kind_t::replace;
    person_cure.request.report.clear();
    person_cure.request.content = "";
    person_cure.backup.clear();
    person_cure.aside = ".kavex-pel.abcdefABCDEF";
    person_cure.made = boost::none;
    person_cure.part.clear();
    person_cure.set = false;
    person_cure.quarantine.clear();
    person_cure.roots.clear();
    person_cure.told = boost::none;
    person_cure.rows_report = boost::none;
    // A scan's automatic action: only the rows' Action changes.
    action_record_t action_only = a_record();
    // An empty rows report is set, unlike boost::none, and must not read back as unset.
    action_only.rows_report = std::string();
    action_record_t told_nothing = a_record();
    // A told with empty text and no status; the optional itself stays set.
    told_nothing.told->text.clear();
    told_nothing.told->status = boost::none;
    // Root's remove with the backup root makes of a file the person cannot
    // read.
    action_record_t root_remove = a_record();
    root_remove.request.kind = fileact::act_kind_t::remove;
    root_remove.request.to_folder = "/home/p/.kavex/tmp";
    // A remove's target name is the record's backup name. The table's last row gives a move's
    // arguments the remove kind and must be refused.
    root_remove.request.to_name = root_remove.backup;
    // A request an earlier version recorded, without the owner.
    action_record_t unowned = a_record();
    unowned.request.owner = boost::none;
    // Root's restore of a file it took, and its give-back: no owner, what
    // the file gets instead.
    action_record_t root_restore = a_record();
    root_restore.request.kind = fileact::act_kind_t::restore;
    root_restore.request.owner = boost::none;
    root_restore.request.path = "/home/p/.kavex/quarantine/odd\nname ";
    root_restore.request.to_folder = "/srv/shared";
    root_restore.request.uid = 65533;
    root_restore.request.gid = 0;
    root_restore.request.mode = 04750;
    action_record_t root_give = root_restore;
    root_give.request.kind = fileact::act_kind_t::give;
    root_give.request.to_folder.clear();
    root_give.request.to_name.clear();
    // Each case is written to text and parsed back. The text is printed on failure, so the field
    // that differs can be found in it.
    for (const action_record_t& r :
         {root_move, person_cure, action_only, told_nothing, root_remove, unowned, root_restore, root_give}) {
        const std::string text = pel_actions::action_record_text(r);
        EXPECT_TRUE(same(r, pel_actions::parse_action_record(text))) << text;
    }
}

TEST(ActionRecord, RefusesAnythingElse) {
    // Every row below is this valid text with one edit. Each field in it appears as its name, the
    // byte length of its value, a line feed, the value, and another line feed.
    const std::string good = pel_actions::action_record_text(a_record());
    const auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        const std::string::size_type at = text.find(from);
        // An anchor missing from the valid text throws logic_error, which fails the test instead
        // of building a row that leaves the text valid.
        if (at == std::string::npos)
            throw std::logic_error("no " + from);
        // Only the first place the anchor occurs is replaced.
        return text.replace(at, from.size(), to);
    };
    const struct {
        const char* name;
        std::string text;
    } table[] = {
        {"empty", ""},
        {"another first line", replaced("kavex-pel action 5", "kavex-pel action 6")},
        {"a rows flag of two", replaced("rows_own 1\n1", "rows_own 1\n2")},
        {"the rows' report missing", replaced("rows_report 37\n", "rows_texts 37\n")},
        {"capabilities missing", replaced("capabilities 1\n1\n", "")},
        {"owned missing", replaced("owned 1\n1\n", "")},
        {"a request without the owner it is said to have", replaced("arg 5\n65533\narg 3\n100\n", "")},
        {"others out of range", replaced("others 10\n4294967295", "others 10\n4294967296")},
        {"others missing", replaced("others 10\n4294967295\n", "")},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"without its last line feed", good.substr(0, good.size() - 1)},
        {"something after it", good + "x"},
        {"a record twice", good + good},
        {"a length beyond the end", replaced("who 4\n", "who 99999\n")},
        {"a length with a leading zero", replaced("who 4\n", "who 04\n")},
        {"a length too short", replaced("who 4\nroot", "who 3\nroot")},
        {"a field missing", replaced("monitor 1\n1\n", "")},
        {"fields in another order", replaced("mode ", "modf ")},
        {"an unknown who", replaced("who 4\nroot", "who 4\nboss")},
        {"a monitor flag of two", replaced("monitor 1\n1", "monitor 1\n2")},
        {"a status out of range", replaced("status 1\n0", "status 2\n99")},
        {"a negative uid", replaced("uid 5\n65533", "uid 5\n-6553")},
        {"a backup that is a path", replaced("backup 16\nkavex-pel.Xy98Zw", "backup 16\n../../etc/passwd")},
        {"a move folder of another pattern", replaced("kavex-pel-moved.Zz0099", "kavex-pel-moxed.Zz0099")},
        {"a move name that is a path", replaced("arg 9\nodd\nname ", "arg 9\nodd/name ")},
        {"a move name that is the parent", replaced("arg 9\nodd\nname ", "arg 2\n..")},
        {"a request of another kind", replaced("arg 4\nmove", "arg 4\nmova")},
        {"a request one argument short", replaced("request 2\n14", "request 2\n13")},
        {"a made without its inode", replaced("made 22\n18446744073709551615 1", "made 22\n1844674407370955161511")},
        {"a part that is a path", replaced("part 23\n.kavex-pel.partPARTpart", "part 23\n../kavex-pel.partPART")},
        {"a set flag of two", replaced("set 1\n1", "set 1\n2")},
        {"a quarantine name that is relative", replaced("quarantine 38\n/", "quarantine 38\nx")},
        {"a told flag of two", replaced("told 1\n1", "told 1\n2")},
        {"a told kind out of range", replaced("type 1\n6", "type 1\n9")},
        {"told rows out of range", replaced("rows 1\n5", "rows 2\n10")},
        {"told without its text", replaced("text 41\n", "texts 41\n")},
        {"roots longer than a report", replaced(std::string("roots 31\naside .kavex-pel.abcdefABCDEG\n\0", 40),
                                                "roots 4097\n" + std::string(4097, 'x'))},
        {"a remove backup that is not the record's", replaced("arg 4\nmove", "arg 6\nremove")},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // Every row must throw invalid_argument, not some other exception and not a record partly
        // filled.
        EXPECT_THROW(pel_actions::parse_action_record(row.text), std::invalid_argument);
    }
}

// Give and restore name no owner: a record that says theirs does is no
// record of this program's, and would not write back as it reads.
TEST(ActionRecord, AnOwnedFlagForAKindThatNamesNoOwnerIsRefused) {
    // Restore and give carry no owner. Their valid text holds "owned 1" with value 0, and setting
    // that flag to 1 must be refused.
    for (const fileact::act_kind_t kind : {fileact::act_kind_t::restore, fileact::act_kind_t::give}) {
        action_record_t r = a_record();
        r.request.kind = kind;
        r.request.owner = boost::none;
        r.request.path = "/home/p/.kavex/quarantine/odd\nname ";
        // A restore names a target folder and name; a give names neither.
        r.request.to_folder = kind == fileact::act_kind_t::restore ? "/srv/shared" : "";
        r.request.to_name = kind == fileact::act_kind_t::restore ? "tool" : "";
        r.request.uid = 65533;
        r.request.mode = 0750;
        const std::string text = pel_actions::action_record_text(r);
        SCOPED_TRACE(text);
        // The record without the flag must parse first, so the refusal below is due to the flag
        // alone.
        ASSERT_NO_THROW(pel_actions::parse_action_record(text));
        const std::string::size_type at = text.find("owned 1\n0\n");
        ASSERT_NE(std::string::npos, at);
        std::string owned = text;
        // Ten is the length of "owned 1", a line feed, "0" and a line feed.
        owned.replace(at, 10, "owned 1\n1\n");
        EXPECT_THROW(pel_actions::parse_action_record(owned), std::invalid_argument);
    }
}

// A record the program's earlier version left under way reads, its new
// fields empty.
TEST(ActionRecord, ARecordOfTheFirstVersionReads) {
    // A version 1 record with only the early fields. Its request count is 10: "remove", an empty
    // argument, the path, and the seven numbers 1 to 7.
    const std::string text = std::string("kavex-pel action 1\n") + "who 6\nperson\n" + "monitor 1\n0\n" +
                             "path 7\n/home/f\n" + "source 1\n1\n" + "report 0\n\n" + "time 1\n5\n" + "status 1\n0\n" +
                             "mode 1\n0\n" + "uid 1\n0\n" + "gid 1\n0\n" + "backup 0\n\n" +
                             "aside 23\n.kavex-pel.abcdefABCDEF\n" + "made 0\n\n" + "request 2\n10\n" +
                             "arg 6\nremove\n" + "arg 0\n\n" + "arg 7\n/home/f\n" + "arg 1\n1\n" + "arg 1\n2\n" +
                             "arg 1\n3\n" + "arg 1\n4\n" + "arg 1\n5\n" + "arg 1\n6\n" + "arg 1\n7\n";
    const action_record_t r = pel_actions::parse_action_record(text);
    EXPECT_EQ("/home/f", r.result.path);
    // A field that version 1 had keeps its value.
    EXPECT_EQ(".kavex-pel.abcdefABCDEF", r.aside);
    EXPECT_FALSE(r.set);
    EXPECT_TRUE(r.quarantine.empty());
    // Fields added later read as empty or false, and told as unset.
    EXPECT_FALSE(r.told);
}

// The text of a record of an earlier version: without the fields it did not
// have yet, and a request without the owner.
std::string earlier(const std::string& version, bool others) {
    action_record_t r = a_record();
    // The rows report is left unset, so that only the rows_own flag stands for it in the text.
    r.rows_report = boost::none;
    std::string text = pel_actions::action_record_text(r);
    // Replaces the version in the first line; the table's first row shows that an unknown version
    // is refused.
    text.replace(0, std::string("kavex-pel action 5").size(), "kavex-pel action " + version);
    for (const std::string& field :
         {std::string("capabilities 1\n1\n"), std::string("owned 1\n1\n"), std::string("arg 5\n65533\narg 3\n100\n"),
          std::string(others ? "" : "others 10\n4294967295\n"), std::string("rows_own 1\n0\n")})
        if (!field.empty())
            text.erase(text.find(field), field.size());
    const std::string count = "request 2\n14";
    // Removing the owner's two arguments drops the request count from 14 to 12.
    text.replace(text.find(count), count.size(), "request 2\n12");
    return text;
}

// Records of the second and third versions, without the other names (the
// second) and without capabilities and the owner in the request, read.
TEST(ActionRecord, RecordsOfTheSecondAndThirdVersionsRead) {
    for (const bool third : {false, true}) {
        SCOPED_TRACE(third ? "third" : "second");
        const action_record_t r = pel_actions::parse_action_record(earlier(third ? "3" : "2", third));
        // The second version has no others field and reads it as 0. The third keeps the largest
        // 32-bit value.
        EXPECT_EQ(third ? 4294967295u : 0u, r.others);
        EXPECT_FALSE(r.capabilities);
        EXPECT_FALSE(r.request.owner);
        EXPECT_TRUE(r.told);
        // The roots report still reads back byte for byte, including its trailing NUL.
        EXPECT_EQ(a_record().roots, r.roots);
    }
}

// A record of the fourth version, written before the rows could be told
// otherwise than with the result's report, reads whole: the rows are told
// with the result's report.
TEST(ActionRecord, ARecordOfTheFourthVersionReadsWhole) {
    action_record_t r = a_record();
    r.rows_report = boost::none;
    std::string text = pel_actions::action_record_text(r);
    text.replace(0, std::string("kavex-pel action 5").size(), "kavex-pel action 4");
    const std::string rows = "rows_own 1\n0\n";
    // Version 4 lacks only the rows_own flag. With the rows report unset, the record that is read
    // back must equal the one written.
    text.erase(text.find(rows), rows.size());
    EXPECT_TRUE(same(r, pel_actions::parse_action_record(text))) << text;
}

TEST(ActionRecord, NamesOfOurOwnOnly) {
    // A scratch name is the prefix and a dot followed by six characters. Five characters, or a
    // slash among them, is refused.
    EXPECT_TRUE(pel_actions::is_scratch_name("kavex-pel.Ab12Cd"));
    EXPECT_FALSE(pel_actions::is_scratch_name("kavex-pel.Ab12C"));
    EXPECT_FALSE(pel_actions::is_scratch_name("kavex-pel.Ab/2Cd"));
    EXPECT_TRUE(pel_actions::is_moved_name("kavex-pel-moved.Ab12Cd"));
    // The moved pattern needs the "-moved" part; a plain scratch name does not match it.
    EXPECT_FALSE(pel_actions::is_moved_name("kavex-pel.Ab12Cd"));
    EXPECT_TRUE(pel_actions::is_aside_name(".kavex-pel.abcdefABCDEF"));
    // A dot as the last of the aside name's characters is refused.
    EXPECT_FALSE(pel_actions::is_aside_name(".kavex-pel.abcdefABCDE."));
}

} // namespace
