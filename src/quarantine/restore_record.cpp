/*
 * Turns a restore record into the text of an information file and back: the entry's status lines,
 * then "restore_" keys holding the stored file's mode and owner, a private staging name, the
 * purpose, and the files involved. Each file is written as a device:inode pair and, where the
 * record is identified, also as a nine-word identity line. read checks every key it relies on and
 * throws a runtime error naming the first one that fails, so a damaged or foreign file is not
 * taken for a record. A record's name is the stored path plus a fixed suffix, which name_for adds
 * and stored_of takes off.
 */
#include "quarantine/restore_record.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "fileact/decimal.h"
#include "fileact/identity_words.h"
#include "quarantine/info_file_line.h"
#include "quarantine/info_file_text.h"

namespace pel {

namespace {

const char* const record_suffix = "__restoring__file_info";

typedef info_file_values_t values_t;

values_t values_of(const std::string& text) { return info_file_values(text); }

[[noreturn]] void not_a_record(const std::string& key) {
    throw std::runtime_error("not a record of a restore: no valid '" + key + "'");
}

// Only plain decimal digits pass: "12" gives 12, while "", "-1", "+3" or " 7" are refused before
// strtoull could accept a sign or spaces.
uint64_t number(const std::string& text, const std::string& key) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        not_a_record(key);
    errno = 0;
    const unsigned long long n = std::strtoull(text.c_str(), nullptr, 10);
    // strtoull sets errno when the digits exceed 64 bits, e.g. "18446744073709551616", so such a
    // value is refused rather than read as the largest number.
    if (errno != 0)
        not_a_record(key);
    return n;
}

typedef qu_restore_record_t::identity_t identity_t;

// Device and inode, as earlier versions read them.
std::string id_text(const boost::optional<identity_t>& id) {
    return id ? std::to_string(static_cast<uint64_t>(id->device)) + ":" +
                    std::to_string(static_cast<uint64_t>(id->inode))
              : std::string();
}

// A key of an earlier version's: an empty value is none; a key that is
// missing, or a value that is no device and inode, is no record.
void check_id_value(const values_t& values, const std::string& key, bool may_be_none) {
    const auto found = values.find(key);
    if (found == values.end())
        not_a_record(key);
    const std::string& text = found->second;
    if (text.empty() && may_be_none)
        return;
    const std::string::size_type colon = text.find(':');
    if (colon == std::string::npos)
        not_a_record(key);
    // Both halves must be numbers: "2049:131" passes, "2049:" or ":131" does not. The values are
    // only checked; read keeps none of them.
    number(text.substr(0, colon), key);
    number(text.substr(colon + 1), key);
}

// The whole identity: device, inode, size, time of change and birth (each
// time in seconds and nanoseconds), the kind of entry and whether the birth
// is the file system's own.
std::string identity_text(const boost::optional<identity_t>& id) {
    if (!id)
        return std::string();
    std::vector<std::string> words;
    fileact::push_identity(words, *id, true);
    words.push_back(std::to_string(static_cast<uint32_t>(id->kind)));
    words.push_back(id->birth_kept ? "1" : "0");
    return fileact::line_of(words);
}

bool is_kind(uint64_t kind) {
    switch (kind) {
    case S_IFREG:
    case S_IFLNK:
    case S_IFDIR:
    case S_IFIFO:
    case S_IFSOCK:
    case S_IFCHR:
    case S_IFBLK:
        return true;
    default:
        return false;
    }
}

// An empty value is none; a key that is missing, or a value that is no
// identity (of a regular file unless `any_kind`), is no record.
boost::optional<identity_t> identity_value(const values_t& values, const std::string& key, bool any_kind) {
    const auto found = values.find(key);
    if (found == values.end())
        not_a_record(key);
    if (found->second.empty())
        return boost::none;
    const std::vector<std::string> words = fileact::words_of(found->second);
    boost::optional<identity_t> id = fileact::identity_at(words, 0, true);
    // Seven words come from identity_at, then the kind and the birth flag, nine in all, the layout
    // identity_text writes.
    if (!id || words.size() != 9)
        not_a_record(key);
    const boost::optional<uint64_t> kind = fileact::unsigned_decimal(words[7]);
    // The kind must be one of the seven file types is_kind lists (a regular file unless any_kind),
    // and the flag exactly "0" or "1".
    if (!kind || !is_kind(*kind) || (!any_kind && *kind != S_IFREG) || (words[8] != "0" && words[8] != "1"))
        not_a_record(key);
    id->kind = static_cast<mode_t>(*kind);
    id->birth_kept = words[8] == "1";
    return id;
}

uint32_t word_value(const values_t& values, const std::string& key) {
    const auto found = values.find(key);
    if (found == values.end())
        not_a_record(key);
    const uint64_t n = number(found->second, key);
    // Mode, uid and gid are kept in 32 bits: 4294967295 is the largest taken, 4294967296 is no
    // record.
    if (n > 0xffffffffu)
        not_a_record(key);
    return static_cast<uint32_t>(n);
}

std::string text_value(const values_t& values, const std::string& key) {
    const auto found = values.find(key);
    // A missing key reads as empty, so staging and purpose may be absent.
    return found == values.end() ? std::string() : found->second;
}

} // namespace

std::string qu_restore_record_t::name_for(const std::string& stored) { return stored + record_suffix; }

std::string qu_restore_record_t::stored_of(const std::string& record_name) {
    // Takes off as many characters as the suffix has without checking them, so the name must be
    // one is_record_name accepts.
    return record_name.substr(0, record_name.size() - std::string(record_suffix).size());
}

std::string qu_restore_record_t::namesake(const std::string& stored) { return stored + "__restoring"; }

bool qu_restore_record_t::is_record_name(const std::string& name) {
    const std::string suffix = record_suffix;
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string qu_restore_record_t::text() const {
    std::string text = make_info_file_text(status);
    text += info_file_line("restore_purpose", purpose).str();
    text += info_file_line("restore_stored", id_text(stored)).str();
    text += info_file_line("restore_stored_mode", stored_mode).str();
    text += info_file_line("restore_stored_uid", stored_uid).str();
    text += info_file_line("restore_stored_gid", stored_gid).str();
    // A private name of our own: letters, digits and dots only.
    text += info_file_line("restore_staging", staging).str();
    // Falls back to the copy when nothing is placed yet, so the pair key names whichever of the
    // two exists.
    text += info_file_line("restore_placed", id_text(placed ? placed : copy)).str();
    text += info_file_line("restore_replaced", id_text(replaced)).str();
    if (identified) {
        text += info_file_line("restore_stored_identity", identity_text(stored)).str();
        text += info_file_line("restore_copy_identity", identity_text(copy)).str();
        text += info_file_line("restore_placed_identity", identity_text(placed)).str();
        text += info_file_line("restore_replaced_identity", identity_text(replaced)).str();
    }
    return text;
}

qu_restore_record_t qu_restore_record_t::read(const std::string& text) {
    const values_t values = values_of(text);
    qu_restore_record_t record;
    // The pair keys are required even in an identified record; restore_stored must hold a pair,
    // the other two may be empty.
    check_id_value(values, "restore_stored", false);
    check_id_value(values, "restore_placed", true);
    check_id_value(values, "restore_replaced", true);
    record.stored_mode = word_value(values, "restore_stored_mode");
    record.stored_uid = word_value(values, "restore_stored_uid");
    record.stored_gid = word_value(values, "restore_stored_gid");
    record.staging = text_value(values, "restore_staging");
    // The staging name must stay a single entry of the folder: a slash, "." or ".." would lead out
    // of it.
    if (record.staging.find('/') != std::string::npos || record.staging == "." || record.staging == "..")
        not_a_record("restore_staging");
    record.purpose = text_value(values, "restore_purpose");
    // The presence of restore_stored_identity alone marks the record identified; the other three
    // identity keys must then be present too, though they may be empty.
    record.identified = values.count("restore_stored_identity") != 0;
    if (record.identified) {
        const boost::optional<identity_t> stored = identity_value(values, "restore_stored_identity", false);
        if (!stored)
            not_a_record("restore_stored_identity");
        record.stored = *stored;
        record.copy = identity_value(values, "restore_copy_identity", false);
        record.placed = identity_value(values, "restore_placed_identity", false);
        // Only the replaced file may be of any kind; stored, copy and placed must be regular
        // files.
        record.replaced = identity_value(values, "restore_replaced_identity", true);
    }
    read_info_file_text(text, record.status);
    // An empty or relative original name refuses the whole record.
    if (record.status.original_name.empty() || record.status.original_name[0] != '/')
        not_a_record("original_name");
    return record;
}

} // namespace pel
