/*
 * Builds and reads back the record of a kept copy. kept_copy_text takes the Quarantine's own
 * information text and appends a look line. parse_kept_copy reads that text through the
 * Quarantine's reader, then checks only names: the copy must be either a backup in its record's
 * folder or a moved file in a folder of a move in `tmp`. Every refusal is thrown as
 * std::invalid_argument through bad, so callers catch one type.
 */
#include "threats/kept_copy_record.h"

#include <cctype>
#include <stdexcept>

#include "base/path_utils.h"
#include "fileact/decimal.h"
#include "quarantine/info_file_line.h"
#include "quarantine/info_file_text.h"
#include "threats/action_record.h"

namespace pel_actions {

namespace {

const char* const record_prefix = "kept.";
const char* const record_suffix = ".info";
const std::size_t random_letters = 6;
// After the information's own lines, which the Quarantine's reader passes
// by: the copy's size, then its time of change in seconds and nanoseconds.
const char* const look_key = "kept_as";

[[noreturn]] void bad(const std::string& what) { throw std::invalid_argument("bad record of a kept copy: " + what); }

// A single name inside a folder: empty, "." and "..", a slash or a NUL are refused, so joining it
// to a folder never leaves that folder.
bool is_entry_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string look_text(const kept_look_t& look) {
    return std::to_string(look.size) + " " + std::to_string(look.mtime_seconds) + " " +
           std::to_string(look.mtime_nanoseconds);
}

// Three numbers split at the first two spaces: "10 1700 5" gives size 10, seconds 1700 and
// nanoseconds 5. Fewer than two spaces, any part that is not a decimal, or nanoseconds of
// 1000000000 or more are refused.
kept_look_t parse_look(const std::string& text) {
    const std::string::size_type first = text.find(' ');
    const std::string::size_type second = first == std::string::npos ? first : text.find(' ', first + 1);
    if (second == std::string::npos)
        bad("look " + text);
    const boost::optional<uint64_t> size = fileact::unsigned_decimal(text.substr(0, first));
    const boost::optional<int64_t> seconds = fileact::signed_decimal(text.substr(first + 1, second - first - 1));
    const boost::optional<uint64_t> nanoseconds = fileact::unsigned_decimal(text.substr(second + 1));
    if (!size || !seconds || !nanoseconds || *nanoseconds >= 1000000000)
        bad("look " + text);
    kept_look_t look;
    look.size = *size;
    look.mtime_seconds = *seconds;
    look.mtime_nanoseconds = static_cast<long>(*nanoseconds);
    return look;
}

} // namespace

// "kept.a1B2c3.info" passes, with 5 + 6 + 5 = 16 characters and six letters or digits in the
// middle; the length check comes first, so the compares and the loop stay inside the name.
bool is_kept_record_name(const std::string& name) {
    const std::string prefix = record_prefix;
    const std::string suffix = record_suffix;
    if (name.size() != prefix.size() + random_letters + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < prefix.size() + random_letters; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// Expects a name that passed is_kept_record_name: "kept.a1B2c3.info" gives "kept.a1B2c3".
std::string kept_folder_of(const std::string& record_name) {
    return record_name.substr(0, record_name.size() - std::string(record_suffix).size());
}

std::string kept_copy_text(const kept_copy_t& copy, const boost::optional<kept_look_t>& look) {
    std::string text = pel::make_info_file_text(copy);
    if (look)
        text += pel::info_file_line(look_key, look_text(*look)).str();
    return text;
}

kept_record_t parse_kept_copy(const std::string& text, const std::string& own_folder, const std::string& tmp) {
    kept_record_t record;
    kept_copy_t& copy = record.copy;
    try {
        pel::read_info_file_text(text, copy);
    } catch (const std::exception& e) {
        // The reader's own exceptions become the single type this file throws.
        bad(e.what());
    }
    const pel::info_file_values_t values = pel::info_file_values(text);
    const auto look = values.find(look_key);
    // Without a look line the record keeps no look, and the copy is then not checked against one.
    if (look != values.end())
        record.look = parse_look(look->second);
    // The original must be an absolute path whose last name is a usable entry, because a backup's
    // name is taken from it.
    if (copy.original_name.empty() || copy.original_name[0] != '/' ||
        !is_entry_name(pel_utils::base_name(copy.original_name)))
        bad("no original name");
    if (copy.state != "temp" && !copy.state.empty())
        bad("state " + copy.state);
    const std::string& at = copy.quarantine_name;
    const std::string folder = pel_utils::dir_name(at);
    if (!is_entry_name(pel_utils::base_name(at)))
        bad("no place of the copy");
    // A backup lies in its record's folder under its original's name; a moved file lies one level
    // below `tmp`, in a folder with a move's name.
    const bool backup = folder == own_folder && pel_utils::base_name(at) == kept_copy_name(copy.original_name);
    const bool moved = pel_utils::dir_name(folder) == tmp && is_moved_name(pel_utils::base_name(folder));
    if (!backup && !moved)
        bad("the copy is not where a kept copy may be: " + at);
    // Stored, a "temp" entry is a backup the Quarantine page deletes once
    // it is old: a moved file is never one, a backup always.
    if (backup != (copy.state == "temp"))
        bad("state " + copy.state + " of the copy at " + at);
    return record;
}

std::string kept_copy_name(const std::string& original) { return pel_utils::base_name(original); }

} // namespace pel_actions
