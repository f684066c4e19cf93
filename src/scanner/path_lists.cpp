/*
 * Builds the predefined path lists. Each getter keeps its list in a function-local static, so the
 * list is built by the first call and the same shared pointer is returned afterwards. make()
 * passes the name through gettext and copies the given paths in; the list's type then decides how
 * fill_stores refreshes them. Glob lists hold shell patterns, fixed lists plain paths, and the
 * computed lists start with none.
 */
#include "scanner/path_lists.h"

#include <libintl.h>

#include <cstdlib>

#include <boost/algorithm/string/split.hpp>

#include "base/disk_utils.h"
#include "base/values.h"
#include "base/path_selector.h"

namespace pel {
namespace path_lists {

namespace {

// Computed lists take the default: they have no paths until their first refresh.
list_ptr_t make(const char* name, path_list_t::list_type_t type, const std::vector<std::string>& paths = {}) {
    return list_ptr_t(new path_list_t(gettext(name), type, paths.begin(), paths.end()));
}

} // namespace

list_ptr_t get_disks() {
    static const list_ptr_t list = make("Master boot records", path_list_t::disks);
    return list;
}

list_ptr_t get_removable() {
    static const list_ptr_t list = make("Removable media", path_list_t::removable);
    return list;
}

list_ptr_t get_remote() {
    static const list_ptr_t list = make("Remote disks", path_list_t::remote_mounts);
    return list;
}

list_ptr_t get_local() {
    static const list_ptr_t list = make("Local discs", path_list_t::local_mounts);
    return list;
}

list_ptr_t get_full() {
    static const list_ptr_t list = make("Full scan", path_list_t::fixed, {"/"});
    return list;
}

list_ptr_t get_full_for_livecd() {
    // The disks are read once, at the first call; the list is fixed, so a disk that appears later
    // is not added.
    static const list_ptr_t list = [] {
        std::vector<std::string> paths(1, "/mnt/disk");
        for (const std::string& disk : disk_utils::get_stored_disks())
            paths.push_back(disk);
        return make("Full scan", path_list_t::fixed, paths);
    }();
    return list;
}

list_ptr_t get_programfiles() {
    // "/.[!.]*": hidden entries, but neither "..", nor names such as "..x".
    static const list_ptr_t list = make("Program files", path_list_t::glob, {values::home() + "/.[!.]*"});
    return list;
}

list_ptr_t get_temporary() {
    static const list_ptr_t list =
        make("Temporary files", path_list_t::glob, {"/tmp", "/var/tmp", values::home() + "/.mozilla/firefox/*/Cache"});
    return list;
}

list_ptr_t get_mails() {
    static const list_ptr_t list = [] {
        const std::string home = values::home();
        return make("Mail boxes", path_list_t::glob,
                    {
                        "/var/mail/" + values::user(),
                        home + "/*/share/apps/kmail/mail",
                        home + "/*/share/apps/kmail/imap",
                        home + "/.*/share/apps/kmail/mail",
                        home + "/.*/share/apps/kmail/imap",
                        home + "/.mozilla-thunderbird/*/Mail",
                        home + "/.evolution/mail",
                        home + "/Mail",
                        home + "/mbox",
                    });
    }();
    return list;
}

list_ptr_t get_binaries() {
    // PATH is read once, at the first call; a later change of the environment does not reach this
    // list.
    static const list_ptr_t list = make("System executable files", path_list_t::fixed, system_binary_dirs());
    return list;
}

std::vector<std::string> system_binary_dirs() {
    path_selector_templ<std::vector> dirs;
    // The standard directories go in first, so a PATH entry below one of them is dropped: PATH
    // "/usr/bin/x:/opt/bin" adds only "/opt/bin".
    for (const char* dir : {"/bin", "/sbin", "/usr/bin", "/usr/sbin", "/usr/local/bin", "/usr/local/sbin"})
        dirs.add_path(dir);
    dirs.add_pathes(path_env_dirs());
    return dirs.get_store();
}

std::vector<std::string> path_env_dirs() {
    std::vector<std::string> dirs;
    const char* path = std::getenv("PATH");
    if (!path || !*path)
        return dirs;
    // Splitting "/bin::/opt/bin:" gives "/bin", "", "/opt/bin", ""; the loop below drops the empty
    // pieces.
    boost::algorithm::split(dirs, path, [](char c) { return c == ':'; });
    std::vector<std::string> out;
    for (const std::string& d : dirs)
        if (!d.empty())
            out.push_back(d);
    return out;
}

} // namespace path_lists
} // namespace pel
