/*
 * Makes directories, singly or with their missing parents, lists a directory with its folders
 * first, and removes trees. Failures throw boost system_error, except in recursive creation, which
 * only prints them.
 */
#include "base/fs.h"

#include <dirent.h>
#include <libintl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <memory>

#include <boost/filesystem/operations.hpp>

#include "base/fs_error.h"

namespace fs {

void create_dir(const std::string& path, bool recursive) {
    if (!recursive) {
        boost::system::error_code ec;
        boost::filesystem::create_directory(path, ec);
        if (ec)
            throw_system_error(ec.value(), path);
        return;
    }
    // For "a/b/c" with only "a" present, the call recurses to "a/b", which is made, then "a/b/c"
    // is made. Any exception on the way, including the one-level call's system_error, is caught
    // here and only printed, so the recursive form never throws.
    try {
        const boost::filesystem::path parent = boost::filesystem::path(path).parent_path();
        // With ec, exists reports an error as false instead of throwing, so a parent that cannot
        // be checked is treated as missing.
        boost::system::error_code ec;
        // An empty parent ends the ascent of a relative path.
        if (!parent.empty() && !boost::filesystem::exists(parent, ec))
            create_dir(parent.string(), true);
        create_dir(path, false);
    } catch (const std::exception& e) {
        std::cerr << gettext("create directory ") << path << " - " << e.what() << std::endl;
    }
}

void create_dir_recursive(const std::string& path) { create_dir(path, true); }

std::vector<std::string> get_file_list(const std::string& dir) {
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
    if (!d)
        throw_system_error(errno, dir);
    const std::string prefix = (!dir.empty() && dir.back() == '/') ? dir : dir + "/";
    std::vector<std::string> dirs, others;
    for (;;) {
        // readdir returns null both at the end and on error; only a cleared errno tells them
        // apart.
        errno = 0;
        const dirent* e = readdir(d.get());
        if (!e) {
            if (errno != 0)
                throw_system_error(errno, dir);
            break;
        }
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string full = prefix + name;
        struct stat st;
        // stat follows links, so a link to a directory is sorted among the directories.
        if (::stat(full.c_str(), &st) == 0) {
            (S_ISDIR(st.st_mode) ? dirs : others).push_back(full);
        } else if (errno == ENOENT || errno == ENOTDIR) {
            others.push_back(full); // a dangling link is listed, not a directory
        }
        // Any other failure leaves the entry out: its kind is unknown.
    }
    std::sort(dirs.begin(), dirs.end());
    std::sort(others.begin(), others.end());
    dirs.insert(dirs.end(), others.begin(), others.end());
    return dirs;
}

void remove(const std::string& path) {
    boost::system::error_code ec;
    boost::filesystem::remove_all(path, ec);
    // A path that is already gone counts as removed.
    if (ec && ec.value() != ENOENT)
        throw_system_error(ec.value(), path);
}

} // namespace fs
