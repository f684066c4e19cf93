// Information files whose stored file is gone: what an end of the program
// in the middle of putting a file into the store leaves behind. Nothing
// lists them, but a file of the same name put into the store later, by a
// program that writes its file before its information, would be shown with
// them, and restored to where they say.
#include "quarantine/quarantine.h"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "base/errno_text.h"
#include "base/fs.h"
#include "base/path_utils.h"
#include "base/read_capped.h"
#include "quarantine/info_file_text.h"
#include "quarantine/qu_diagnostics.h"
#include "quarantine/restore_record.h"

namespace pel {

namespace {

const char* const info_suffix = "__file_info";

// Far above any real record; the bound only keeps a hostile file from
// taking the memory.
const std::size_t info_file_cap = 16u << 20;

// This program writes no process name into its own entries; the name it
// goes by is its own too.
bool written_by_this_program(const std::string& info_path) {
    std::string text;
    if (!pel_utils::read_file_capped(info_path, info_file_cap, text))
        return false;
    const info_file_values_t values = info_file_values(text);
    const auto found = values.find("process");
    return found == values.end() || found->second.empty() || found->second == "kavex-pel";
}

bool regular_file(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Nothing at all lies at the path, not even a link.
bool nothing_at(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

} // namespace

std::vector<std::string> quarantine_t::drop_orphan_info_files() {
    std::vector<std::string> dropped;
    std::vector<std::string> paths;
    try {
        paths = fs::get_file_list(directory_);
    } catch (const std::exception&) {
        // No store yet: nothing was left in it.
        return dropped;
    }
    for (const std::string& path : paths) {
        const std::string name = pel_utils::base_name(path);
        // A record of a restore has such a name too; settle_restores deals
        // with it.
        if (!is_info_file_name(name) || qu_restore_record_t::is_record_name(name))
            continue;
        if (!nothing_at(path.substr(0, path.size() - std::strlen(info_suffix))) || !regular_file(path))
            continue;
        try {
            if (!written_by_this_program(path))
                continue;
        } catch (const std::exception& e) {
            qu_alert(e.what());
            continue;
        }
        if (unlink(path.c_str()) != 0) {
            qu_alert(std::string(gettext("cannot remove ")) + path + " - " + pel_utils::errno_text(errno));
            continue;
        }
        qu_info(std::string(gettext("removed an information file without its file: ")) + path);
        dropped.push_back(path);
    }
    return dropped;
}

} // namespace pel
