#include "quarantine/qu_names.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/path_utils.h"
#include "fileact/private_name.h"

namespace pel {

namespace {

// What safe_write_file puts after the name of the file it writes.
const char* const temp_suffix = ".tmp.";
const std::string::size_type temp_random_length = 6;

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Anything at all, a link or a folder included: it may be an information
// file being put in place, and a name it may belong to is never swept. A
// name too long for the file system holds nothing.
bool something_at(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 || (errno != ENOENT && errno != ENAMETOOLONG);
}

} // namespace

const char* const qu_info_suffix = "__file_info";

bool ends_as_info_name(const std::string& name) { return ends_with(name, qu_info_suffix); }

bool is_info_temp_name(const std::string& name) {
    const std::string marker = std::string(qu_info_suffix) + temp_suffix;
    const std::string::size_type pos = name.rfind(marker);
    return pos != std::string::npos && name.size() - (pos + marker.size()) == temp_random_length;
}

qu_name_kind_t qu_name_kind(const std::string& path) {
    if (something_at(path + qu_info_suffix))
        return qu_name_kind_t::entry;
    const std::string name = pel_utils::base_name(path);
    if (ends_as_info_name(name) || is_info_temp_name(name))
        return qu_name_kind_t::info;
    // A copy written where no unnamed file can be made: one whose writer
    // ended before it was named is left under such a name.
    if (fileact::is_private_name(name))
        return qu_name_kind_t::part;
    return qu_name_kind_t::entry;
}

} // namespace pel
