/*
 * Turns an action record into text and back: action_record_text writes a version line, then key
 * and value fields in one fixed order, and parse_action_record takes them in that same order,
 * checking each value as it goes. Writing always uses the newest version line. Reading accepts any
 * of five version lines, and reads a later group of fields only when the version line says it was
 * written. After the fields, the request is parsed and checked against the record's other fields,
 * so that a parsed record's move, restore and backup names have the expected form. Any value it
 * cannot accept throws std::invalid_argument.
 */
#include "threats/action_record.h"

#include <stdexcept>
#include <vector>

#include "base/path_utils.h"
#include "fileact/act_failure.h"
#include "fileact/decimal.h"
#include "fileact/field_text.h"
#include "fileact/private_name.h"
#include "threats/held_tmp.h"
#include "threats/left_scratch_files.h"

namespace pel_actions {

namespace {

// Put at the top of every record written; the four older lines are only recognised when reading.
const char* const first_line = "kavex-pel action 5\n";
const char* const fourth_version_line = "kavex-pel action 4\n";
const char* const third_version_line = "kavex-pel action 3\n";
const char* const second_version_line = "kavex-pel action 2\n";
const char* const first_version_line = "kavex-pel action 1\n";
// A record is far shorter (a path and a daemon's report); a longer text is
// no record and is not read whole.
const std::size_t longest_record = 1 << 20;
// Upper bound on the count of request arguments a record may carry; the count must also be at
// least 1.
const std::size_t most_args = 16;

// Every rejection goes through here, so a caller catches one exception type for any malformed
// record, whatever field failed.
[[noreturn]] void bad(const std::string& what) { throw std::invalid_argument("bad action record: " + what); }

void put(std::string& text, const char* key, const std::string& value) { fileact::put_field(text, key, value); }

class reader_t {
public:
    explicit reader_t(const std::string& text) : in_(text, "action record") {}

    std::string take(const char* key) { return in_.take(key); }

    // Reads the next field as a whole number in [low, high]. A negative low means the field may be
    // signed: it is parsed as int64_t and compared with high only when positive, so a high of
    // INT64_MAX does not overflow the comparison; otherwise it is parsed unsigned. For example
    // "mode" with low 0 and high UINT32_MAX rejects "4294967296".
    template <typename Number>
    Number number(const char* key, int64_t low, uint64_t high) {
        const std::string text = take(key);
        if (low < 0) {
            const boost::optional<int64_t> n = fileact::signed_decimal(text);
            if (!n || *n < low || (*n > 0 && static_cast<uint64_t>(*n) > high))
                bad(std::string("bad ") + key);
            return static_cast<Number>(*n);
        }
        const boost::optional<uint64_t> n = fileact::unsigned_decimal(text);
        if (!n || *n < static_cast<uint64_t>(low) || *n > high)
            bad(std::string("bad ") + key);
        return static_cast<Number>(*n);
    }

    bool at_end() const { return in_.at_end(); }

private:
    fileact::field_reader_t in_;
};

// Accepts exactly "0" or "1"; anything else, the empty text included, rejects the record.
bool flag(const std::string& text, const char* key) {
    if (text != "0" && text != "1")
        bad(std::string("bad ") + key);
    return text == "1";
}

// Fields that version 2 and later add, read in the order action_record_text writes them.
void take_second_fields(reader_t& in, action_record_t& r) {
    r.part = in.take("part");
    if (!r.part.empty() && !is_aside_name(r.part))
        bad("bad part");
    r.set = flag(in.take("set"), "set");
    r.quarantine = in.take("quarantine");
    // A quarantine, when given, must start with '/' and have a non-empty base name.
    if (!r.quarantine.empty() && (r.quarantine[0] != '/' || pel_utils::base_name(r.quarantine).empty()))
        bad("bad quarantine");
    r.roots = in.take("roots");
    if (r.roots.size() > 4096)
        bad("bad roots");
    // With told at 0 the writer puts no type, text, at or rows fields, so none are read here.
    if (!flag(in.take("told"), "told"))
        return;
    told_t told;
    told.type = static_cast<pel::notify::notify_type>(in.number<int32_t>("type", 0, pel::notify::notify_type_size - 1));
    told.text = in.take("text");
    told.time = static_cast<std::time_t>(in.number<int64_t>("at", INT64_MIN + 1, INT64_MAX));
    const std::string rows = in.take("rows");
    // An empty rows field means the told status was unset; otherwise it must be a status no
    // greater than action_status_max.
    if (!rows.empty()) {
        const boost::optional<uint64_t> status = fileact::unsigned_decimal(rows);
        if (!status || *status > static_cast<uint64_t>(kavex::ipc::action_status_max))
            bad("bad rows");
        told.status = static_cast<kavex::ipc::action_status_t>(*status);
    }
    r.told = told;
}

// The pair is written as two decimals with one blank, e.g. device 2049 and inode 131 as "2049
// 131"; no pair is written as an empty field, which made_of reads back as none.
std::string made_text(const boost::optional<std::pair<uint64_t, uint64_t>>& made) {
    return made ? std::to_string(made->first) + " " + std::to_string(made->second) : std::string();
}

boost::optional<std::pair<uint64_t, uint64_t>> made_of(const std::string& text) {
    if (text.empty())
        return boost::none;
    const std::string::size_type blank = text.find(' ');
    if (blank == std::string::npos)
        bad("bad made");
    const boost::optional<uint64_t> device = fileact::unsigned_decimal(text.substr(0, blank));
    const boost::optional<uint64_t> inode = fileact::unsigned_decimal(text.substr(blank + 1));
    if (!device || !inode)
        bad("bad made");
    return std::make_pair(*device, *inode);
}

} // namespace

bool is_scratch_name(const std::string& name) { return held_tmp_t::is_name(name, scratch_prefix); }

bool is_moved_name(const std::string& name) { return held_tmp_t::is_name(name, moved_prefix); }

bool is_aside_name(const std::string& name) { return fileact::is_private_name(name); }

// True when root's program takes the file away from its path: for a move, or for a remove with a
// to_folder, where it makes the scratch backup. A person's action or a remove without a to_folder
// gives false.
bool roots_take(const action_record_t& r) {
    return r.as_root && (r.request.kind == fileact::act_kind_t::move ||
                         (r.request.kind == fileact::act_kind_t::remove && !r.request.to_folder.empty()));
}

// Fields go out in the order parse_action_record takes them, so the two must change together.
std::string action_record_text(const action_record_t& r) {
    std::string text = first_line;
    put(text, "who", r.as_root ? "root" : "person");
    put(text, "monitor", r.monitor ? "1" : "0");
    put(text, "path", r.result.path);
    put(text, "source", std::to_string(r.result.source));
    put(text, "report", r.result.report);
    put(text, "time", std::to_string(r.result.time));
    put(text, "status", std::to_string(r.result.action_status));
    put(text, "mode", std::to_string(r.mode));
    put(text, "uid", std::to_string(r.uid));
    put(text, "gid", std::to_string(r.gid));
    put(text, "backup", r.backup);
    put(text, "aside", r.aside);
    put(text, "made", made_text(r.made));
    put(text, "part", r.part);
    put(text, "set", r.set ? "1" : "0");
    put(text, "quarantine", r.quarantine);
    put(text, "roots", r.roots);
    put(text, "told", r.told ? "1" : "0");
    if (r.told) {
        put(text, "type", std::to_string(r.told->type));
        put(text, "text", r.told->text);
        put(text, "at", std::to_string(static_cast<int64_t>(r.told->time)));
        put(text, "rows", r.told->status ? std::to_string(*r.told->status) : std::string());
    }
    put(text, "others", std::to_string(r.others));
    put(text, "capabilities", r.capabilities ? "1" : "0");
    // A request an earlier version recorded keeps its form when the record
    // is written again.
    put(text, "owned", r.request.owner ? "1" : "0");
    // rows_report is written only when rows_own is 1, and is read back only then.
    put(text, "rows_own", r.rows_report ? "1" : "0");
    if (r.rows_report)
        put(text, "rows_report", *r.rows_report);
    const std::vector<std::string> args = fileact::request_args(r.request);
    // The argument count precedes the args so the reader knows how many arg fields to take.
    put(text, "request", std::to_string(args.size()));
    for (const std::string& arg : args)
        put(text, "arg", arg);
    return text;
}

action_record_t parse_action_record(const std::string& text) {
    // Checked before any parsing, so a text over 1048576 bytes is rejected without being read.
    if (text.size() > longest_record)
        bad("too long");
    const auto begins = [&text](const char* line) { return text.compare(0, std::string(line).size(), line) == 0; };
    // Each newer version line also turns on every earlier group: a version 3 line sets third and
    // second, so part through told and others are read, but not capabilities, owned or rows_own.
    const bool fifth = begins(first_line);
    const bool fourth = fifth || begins(fourth_version_line);
    const bool third = fourth || begins(third_version_line);
    const bool second = third || begins(second_version_line);
    if (!second && !begins(first_version_line))
        bad("not a record");
    // All five version lines have the same length, so skipping the newest line's length skips
    // whichever one matched.
    const std::string fields = text.substr(std::string(first_line).size());
    reader_t in(fields);
    action_record_t r;
    const std::string who = in.take("who");
    if (who != "root" && who != "person")
        bad("bad who");
    r.as_root = who == "root";
    const std::string monitor = in.take("monitor");
    if (monitor != "0" && monitor != "1")
        bad("bad monitor");
    r.monitor = monitor == "1";
    r.result.path = in.take("path");
    r.result.source = static_cast<pel::file_result_t::event_src_t>(
        in.number<int32_t>("source", pel::file_result_t::src_unknown, pel::file_result_t::src_monitor));
    r.result.report = in.take("report");
    r.result.time = in.number<int64_t>("time", INT64_MIN + 1, INT64_MAX);
    r.result.action_status =
        static_cast<kavex::ipc::action_status_t>(in.number<int32_t>("status", 0, kavex::ipc::action_status_max));
    r.mode = in.number<uint32_t>("mode", 0, UINT32_MAX);
    r.uid = in.number<uint32_t>("uid", 0, UINT32_MAX);
    r.gid = in.number<uint32_t>("gid", 0, UINT32_MAX);
    r.backup = in.take("backup");
    if (!r.backup.empty() && !is_scratch_name(r.backup))
        bad("bad backup");
    r.aside = in.take("aside");
    if (!r.aside.empty() && !is_aside_name(r.aside))
        bad("bad aside");
    r.made = made_of(in.take("made"));
    if (second)
        take_second_fields(in, r);
    if (third)
        r.others = in.number<uint32_t>("others", 0, UINT32_MAX);
    // Records before version 4 leave owned false, so their request is parsed by the form without
    // an owner.
    bool owned = false;
    if (fourth) {
        r.capabilities = flag(in.take("capabilities"), "capabilities");
        owned = flag(in.take("owned"), "owned");
    }
    if (fifth && flag(in.take("rows_own"), "rows_own"))
        r.rows_report = in.take("rows_report");
    // Between 1 and most_args arguments; a count out of that range rejects the record before any
    // arg is read.
    const std::size_t count = in.number<std::size_t>("request", 1, most_args);
    std::vector<std::string> args;
    for (std::size_t i = 0; i < count; ++i)
        args.push_back(in.take("arg"));
    // Text left after the last arg means the input held more than one record or stray fields.
    if (!in.at_end())
        bad("more than one record");
    try {
        // An earlier version's request named no owner.
        r.request = owned ? fileact::parse_request(args) : fileact::parse_request_without_owner(args);
    } catch (const fileact::act_failure_t&) {
        bad("bad request");
    }
    // Give and restore name no owner: a record that says theirs does is
    // none this program wrote, and would not write back as it reads.
    if (owned && (r.request.kind == fileact::act_kind_t::give || r.request.kind == fileact::act_kind_t::restore))
        bad("bad owned");
    const std::string& to_name = r.request.to_name;
    // A usable single name: not empty, not "." or "..", and with no slash, so it stays inside its
    // folder.
    const bool named_well =
        !to_name.empty() && to_name != "." && to_name != ".." && to_name.find('/') == std::string::npos;
    // A move must go into a folder whose base name is a moved name, under a single plain name.
    if (r.request.kind == fileact::act_kind_t::move &&
        (!is_moved_name(pel_utils::base_name(r.request.to_folder)) || !named_well))
        bad("bad move name");
    // Only root gives back or puts back, each at a place of one name.
    if ((r.request.kind == fileact::act_kind_t::give || r.request.kind == fileact::act_kind_t::restore) && !r.as_root)
        bad("bad request");
    if (r.request.kind == fileact::act_kind_t::restore && (r.request.to_folder.empty() || !named_well))
        bad("bad restore name");
    // The backup root makes of the file it removes: a scratch name, the
    // record's own backup.
    if (r.request.kind == fileact::act_kind_t::remove && !r.request.to_folder.empty() &&
        (!is_scratch_name(to_name) || to_name != r.backup))
        bad("bad backup name");
    // The judged path must be absolute; an empty path fails here too.
    if (r.result.path.empty() || r.result.path[0] != '/')
        bad("bad path");
    return r;
}

} // namespace pel_actions
