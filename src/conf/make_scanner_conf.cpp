/*
 * Chooses at start-up between loading the per-user scanner settings and rebuilding them from the
 * system file, storing the rebuilt file to the per-user path.
 */
#include "conf/make_scanner_conf.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "base/fs.h"
#include "base/pel_error.h"
#include "log/pel_log.h"

namespace pel {

namespace {

struct stat stat_or_throw(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        // errno is saved first, before building the error can change it.
        const int err = errno;
        throw pel_error_t("", path, err);
    }
    return st;
}

} // namespace

boost::shared_ptr<scanner_conf_t> make_scanner_conf(const std::string& sys_ini, const std::string& user_ini) {
    const struct stat sys = stat_or_throw(sys_ini);
    if (fs::file_exists(user_ini)) {
        const struct stat user = stat_or_throw(user_ini);
        // The user file's older time must not precede the system file's newer one: user times 100
        // and 120 against system 90 and 95 pass (100 ≥ 95).
        if (std::min(user.st_mtime, user.st_ctime) >= std::max(sys.st_mtime, sys.st_ctime)) {
            boost::shared_ptr<scanner_conf_t> conf(new scanner_conf_t);
            if (conf->check_version(user_ini)) {
                conf->init_config(user_ini);
                return conf;
            }
        }
    }
    PEL_LOG(LOG_INFO, "create scanner config file");
    boost::shared_ptr<scanner_conf_t> conf(new scanner_conf_t);
    conf->init_packaged_config(sys_ini);
    conf->set_mandatory_values();
    conf->store_config(user_ini, true);
    return conf;
}

} // namespace pel
