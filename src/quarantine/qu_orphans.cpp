// What an end of the program in the middle of putting a file into the store
// leaves behind: information files whose stored file is gone, and copies
// not named yet. Nothing lists them, but a file of the same name put into
// the store later, by a program that writes its file before its
// information, would be shown with such information, and restored to where
// it says; a copy takes the room of the file.
//
// Only what is known to be such is swept: a stored file may have any name,
// and its information may be anything the monitor wrote.
#include "quarantine/quarantine.h"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <set>
#include <sstream>

#include "base/errno_text.h"
#include "base/fs.h"
#include "base/path_utils.h"
#include "base/read_capped.h"
#include "quarantine/info_file_text.h"
#include "quarantine/qu_diagnostics.h"
#include "quarantine/qu_names.h"
#include "quarantine/restore_record.h"

namespace pel {

namespace {

bool is_number(const std::string& text) {
    return !text.empty() && text.size() <= 20 && text.find_first_not_of("0123456789") == std::string::npos;
}

// Whether the text is an information file of the entry `stored`: each of
// its lines a key an information file has with its value, its numbers
// numbers, an original name, and where it names the stored file, `stored`.
bool reads_as_info_of(const std::string& text, const std::string& stored) {
    static const std::set<std::string> keys = {"time",
                                               "quarantine_name",
                                               "quarantine_name_encoded",
                                               "original_name",
                                               "original_name_encoded",
                                               "mode",
                                               "uid",
                                               "gid",
                                               "virus_list",
                                               "ext_virus_list",
                                               "process",
                                               "p_uid",
                                               "p_gid",
                                               "type",
                                               "state",
                                               "report",
                                               "arrival",
                                               "taken_by_root"};
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find_first_not_of(" \t\r\n\v\f") == std::string::npos)
            continue;
        const std::string::size_type key_end = line.find_first_of("= \t");
        if (key_end == std::string::npos || !keys.count(line.substr(0, key_end)))
            return false;
    }
    const info_file_values_t values = info_file_values(text);
    const auto value = [&values](const char* key) {
        const auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    };
    for (const char* number : {"time", "mode", "uid", "gid"})
        if (!is_number(value(number)))
            return false;
    if (value("original_name").empty() && value("original_name_encoded").empty())
        return false;
    const std::string named = value("quarantine_name");
    return named.empty() || pel_utils::base_name(named) == pel_utils::base_name(stored);
}

// This program writes no process name into its own entries; the name it
// goes by is its own too.
bool info_of_this_program(const std::string& info_path, const std::string& stored) {
    std::string text;
    if (!pel_utils::read_file_capped(info_path, info_file_cap, text) || !reads_as_info_of(text, stored))
        return false;
    const info_file_values_t values = info_file_values(text);
    const auto found = values.find("process");
    return found == values.end() || found->second.empty() || found->second == "kavex-pel";
}

bool regular_file(const std::string& path, struct stat& st) {
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Nothing at all lies at the path, not even a link.
bool nothing_at(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

bool drop(const std::string& path, const char* what, std::vector<std::string>& dropped) {
    if (unlink(path.c_str()) != 0) {
        qu_alert(std::string(gettext("cannot remove ")) + path + " - " + pel_utils::errno_text(errno));
        return false;
    }
    qu_info(std::string(what) + path);
    dropped.push_back(path);
    return true;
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
        const qu_name_kind_t kind = qu_name_kind(path);
        struct stat st;
        if (!regular_file(path, st))
            continue;
        // A copy of ours that was never named: made by this user, and the
        // private name no information file names.
        if (kind == qu_name_kind_t::part) {
            if (st.st_uid == geteuid())
                drop(path, gettext("removed a copy that was never stored: "), dropped);
            continue;
        }
        // A record of a restore has such a name too; settle_restores deals
        // with it.
        if (kind != qu_name_kind_t::info || !is_info_file_name(name) || qu_restore_record_t::is_record_name(name))
            continue;
        const std::string stored = path.substr(0, path.size() - std::strlen(qu_info_suffix));
        if (!nothing_at(stored))
            continue;
        try {
            if (!info_of_this_program(path, stored))
                continue;
        } catch (const std::exception& e) {
            qu_alert(e.what());
            continue;
        }
        drop(path, gettext("removed an information file without its file: "), dropped);
    }
    return dropped;
}

} // namespace pel
