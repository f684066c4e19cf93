#include "conf/conf_stored_value.h"

#include <syslog.h>

#include <mutex>
#include <set>

#include "conf/conf_kind_if.h"
#include "conf/conf_log_mask.h"
#include "log/early_lines.h"

namespace pel {

namespace {

// Few keys, few bad values, each kept by its shortened text: the record stays
// small.
bool first_report(const std::string& source, const std::string& path, const std::string& value) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> lock(mutex);
    return reported.insert(source + '\n' + path + '\n' + value).second;
}

} // namespace

conf_stored_value_t::conf_stored_value_t(const conf_map_if& map, const std::string& section, const std::string& key)
    : map_(map), section_(section), key_(key) {
    const std::string path = section + "/" + key;
    value_ = map.do_get_value(path, conf_opt_value_t());
    // Asked of the storage, not told by the value: the program itself may
    // hold a value of no items under a key.
    missing_ = map.get_storage().count(path) == 0;
}

bool conf_stored_value_t::missing() const { return missing_; }

bool conf_stored_value_t::empty() const { return empty_value(value_); }

const conf_opt_value_t& conf_stored_value_t::value() const { return value_; }

void conf_stored_value_t::warn_once(const warning_t& text) const {
    const std::string source = map_.get_source();
    // A value too long to be a setting's is shown by its start: the warning
    // stays one readable line.
    const std::string shown = shown_conf_text(value_.get_string());
    if (!first_report(source, section_ + "/" + key_, shown))
        return;
    const std::string name = section_.empty() ? key_ : "[" + section_ + "] " + key_;
    PEL_LOG_EARLY(LOG_WARNING, text(source.c_str(), name.c_str(), shown.c_str()));
}

} // namespace pel
