#include "quarantine/restore_record.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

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

uint64_t number(const std::string& text, const std::string& key) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        not_a_record(key);
    errno = 0;
    const unsigned long long n = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0)
        not_a_record(key);
    return n;
}

std::string id_text(const boost::optional<qu_entry_id_t>& id) {
    return id ? std::to_string(id->device) + ":" + std::to_string(id->inode) : std::string();
}

// An empty value is none; a key that is missing, or a value that is no
// device and inode, is no record.
boost::optional<qu_entry_id_t> id_value(const values_t& values, const std::string& key) {
    const auto found = values.find(key);
    if (found == values.end())
        not_a_record(key);
    const std::string& text = found->second;
    if (text.empty())
        return boost::none;
    const std::string::size_type colon = text.find(':');
    if (colon == std::string::npos)
        not_a_record(key);
    qu_entry_id_t id;
    id.device = number(text.substr(0, colon), key);
    id.inode = number(text.substr(colon + 1), key);
    return id;
}

uint32_t word_value(const values_t& values, const std::string& key) {
    const auto found = values.find(key);
    if (found == values.end())
        not_a_record(key);
    const uint64_t n = number(found->second, key);
    if (n > 0xffffffffu)
        not_a_record(key);
    return static_cast<uint32_t>(n);
}

std::string text_value(const values_t& values, const std::string& key) {
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}

} // namespace

boost::optional<qu_entry_id_t> qu_entry_id_t::at(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return boost::none;
    return of(st);
}

qu_entry_id_t qu_entry_id_t::of(const struct stat& st) {
    qu_entry_id_t id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    return id;
}

std::string qu_restore_record_t::name_for(const std::string& stored) { return stored + record_suffix; }

std::string qu_restore_record_t::stored_of(const std::string& record_name) {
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
    text += info_file_line("restore_placed", id_text(placed)).str();
    text += info_file_line("restore_replaced", id_text(replaced)).str();
    return text;
}

qu_restore_record_t qu_restore_record_t::read(const std::string& text) {
    const values_t values = values_of(text);
    qu_restore_record_t record;
    const boost::optional<qu_entry_id_t> stored = id_value(values, "restore_stored");
    if (!stored)
        not_a_record("restore_stored");
    record.stored = *stored;
    record.stored_mode = word_value(values, "restore_stored_mode");
    record.stored_uid = word_value(values, "restore_stored_uid");
    record.stored_gid = word_value(values, "restore_stored_gid");
    record.placed = id_value(values, "restore_placed");
    record.replaced = id_value(values, "restore_replaced");
    record.staging = text_value(values, "restore_staging");
    if (record.staging.find('/') != std::string::npos || record.staging == "." || record.staging == "..")
        not_a_record("restore_staging");
    record.purpose = text_value(values, "restore_purpose");
    read_info_file_text(text, record.status);
    if (record.status.original_name.empty() || record.status.original_name[0] != '/')
        not_a_record("original_name");
    return record;
}

} // namespace pel
