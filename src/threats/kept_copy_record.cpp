#include "threats/kept_copy_record.h"

#include <cctype>
#include <stdexcept>

#include "base/path_utils.h"
#include "quarantine/info_file_text.h"
#include "threats/action_record.h"

namespace pel_actions {

namespace {

const char* const record_prefix = "kept.";
const char* const record_suffix = ".info";
const std::size_t random_letters = 6;

[[noreturn]] void bad(const std::string& what) { throw std::invalid_argument("bad record of a kept copy: " + what); }

bool is_entry_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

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

std::string kept_folder_of(const std::string& record_name) {
    return record_name.substr(0, record_name.size() - std::string(record_suffix).size());
}

std::string kept_copy_text(const kept_copy_t& copy) { return pel::make_info_file_text(copy); }

kept_copy_t parse_kept_copy(const std::string& text, const std::string& own_folder, const std::string& tmp) {
    kept_copy_t copy;
    try {
        pel::read_info_file_text(text, copy);
    } catch (const std::exception& e) {
        bad(e.what());
    }
    if (copy.original_name.empty() || copy.original_name[0] != '/' ||
        !is_entry_name(pel_utils::base_name(copy.original_name)))
        bad("no original name");
    if (copy.state != "temp" && !copy.state.empty())
        bad("state " + copy.state);
    const std::string& at = copy.quarantine_name;
    const std::string folder = pel_utils::dir_name(at);
    if (!is_entry_name(pel_utils::base_name(at)))
        bad("no place of the copy");
    const bool backup = folder == own_folder && pel_utils::base_name(at) == kept_copy_name(copy.original_name);
    const bool moved = pel_utils::dir_name(folder) == tmp && is_moved_name(pel_utils::base_name(folder));
    if (!backup && !moved)
        bad("the copy is not where a kept copy may be: " + at);
    // Stored, a "temp" entry is a backup the Quarantine page deletes once
    // it is old: a moved file is never one, a backup always.
    if (backup != (copy.state == "temp"))
        bad("state " + copy.state + " of the copy at " + at);
    return copy;
}

std::string kept_copy_name(const std::string& original) { return pel_utils::base_name(original); }

} // namespace pel_actions
