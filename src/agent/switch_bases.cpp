#include "agent/switch_bases.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include <boost/system/system_error.hpp>

#include "base/errno_text.h"
#include "base/fs.h"
#include "base/path_utils.h"
#include "base/pel_error.h"
#include "base/values.h"
#include "conf/scanner_conf.h"
#include "log/pel_log.h"

namespace pel {

namespace {

const char base_files[] = "*.vdb";

bool is_base_file_name(const std::string& name) {
    const std::string suffix = ".vdb";
    // What "*.vdb" matches: no hidden file.
    return !name.empty() && name[0] != '.' && name.size() >= suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool is_regular_file(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Where path lives: its directory made canonical, then its own name (not
// followed when it is a link). The path itself when its directory is gone.
std::string location(const std::string& path) {
    const std::string dir = pel_utils::realpath(pel_utils::dir_name(path));
    if (dir.empty())
        return path;
    return (dir == "/" ? dir : dir + "/") + pel_utils::base_name(path);
}

// Whether path is the file at target, or a chain of links that ends there.
bool leads_to(std::string path, const std::string& target) {
    for (int hops = 0; hops < 40; ++hops) {
        if (location(path) == target)
            return true;
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
        if (n <= 0)
            return false;
        const std::string next(buf, static_cast<std::size_t>(n));
        path = next[0] == '/' ? next : pel_utils::dir_name(path) + "/" + next;
    }
    return true; // a loop of links: nothing worth linking to
}

// The user's own bases are deleted only when the old pattern is exactly the
// base files of the per-user bases directory: a pattern that merely begins
// with that directory ("…/bases_old/*.vdb", "…/bases/../x/*") names files
// that are not ours to delete.
bool is_users_bases_pattern(const std::string& pattern) {
    if (pel_utils::base_name(pattern) != base_files)
        return false;
    const std::string dir = pel_utils::realpath(pel_utils::dir_name(pattern));
    const std::string bases = pel_utils::realpath(values::bases());
    return !dir.empty() && dir == bases;
}

void delete_users_bases() {
    std::vector<std::string> files;
    try {
        files = fs::get_file_list(pel_utils::realpath(values::bases()));
    } catch (const boost::system::system_error& e) {
        PEL_LOG(LOG_WARNING, e.what());
        return;
    }
    for (const std::string& path : files) {
        if (!is_base_file_name(pel_utils::base_name(path)) || !is_regular_file(path))
            continue;
        PEL_LOG(LOG_DEBUG, "Deleting " << path);
        if (::unlink(path.c_str()) != 0)
            PEL_LOG(LOG_WARNING, path << ": " << pel_utils::errno_text(errno));
    }
}

// Puts a link to target in place of the per-user engine. The link is made
// beside it and renamed over it, so a failure leaves the old engine in place.
void link_users_engine(const std::string& target) {
    const std::string engine = values::kavex_dll();
    const std::string temporary = engine + ".new-" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0)
        throw pel_error_t("", "cannot create link " + temporary + " to " + target, errno);
    if (::rename(temporary.c_str(), engine.c_str()) != 0) {
        const int err = errno;
        ::unlink(temporary.c_str());
        throw pel_error_t("", "cannot replace " + engine, err);
    }
}

void copy_bases(const std::string& pattern) {
    for (const std::string& source : pel_utils::glob(pattern, 0)) {
        const std::string target = values::bases() + "/" + pel_utils::base_name(source);
        PEL_LOG(LOG_DEBUG, "Copying " << source << " to " << target);
        try {
            fs::copy_file(source, target);
        } catch (const boost::system::system_error& e) {
            PEL_LOG(LOG_WARNING, source << ": " << e.code().message());
        }
    }
}

void switch_to_system_bases(const std::string& ini) {
    scanner_conf_t conf;
    conf.init_config(ini);
    const std::string old_bases = conf.daemon_virus_base;
    conf.daemon_virus_base = values::sys_bases() + "/" + base_files;
    conf.daemon_engine_path = values::sys_kavex_dll();
    conf.store_config(ini, false);

    if (!is_users_bases_pattern(old_bases)) {
        PEL_LOG(LOG_WARNING, "Bases location is not default, skip deleting");
        PEL_LOG(LOG_INFO, ini << " is switched to ES mode");
        return;
    }
    delete_users_bases();
    PEL_LOG(LOG_INFO, ini << " was switched to ES mode");
}

void switch_to_users_bases(const std::string& ini) {
    scanner_conf_t conf;
    conf.init_config(ini);
    const std::string old_bases = conf.daemon_virus_base;
    const std::string old_engine = conf.daemon_engine_path;
    conf.daemon_virus_base = values::bases() + "/" + base_files;
    conf.daemon_engine_path = values::kavex_dll();

    // Already pointing at the per-user engine (or at a link to it), the old
    // path would give a link to itself and no engine at all.
    const bool own_engine = leads_to(old_engine, location(values::kavex_dll()));
    link_users_engine(own_engine ? values::sys_kavex_dll() : old_engine);
    if (!fs::directory_exists(values::bases()))
        fs::create_dir_recursive(values::bases());
    conf.store_config(ini, false);

    copy_bases(old_bases);
    PEL_LOG(LOG_INFO, ini << " was switched to standalone mode");
}

} // namespace

void switch_bases(const std::string& ini, bool es_mode) {
    if (es_mode)
        switch_to_system_bases(ini);
    else
        switch_to_users_bases(ini);
}

} // namespace pel
