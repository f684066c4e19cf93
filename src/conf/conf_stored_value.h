#pragma once
// A setting's value as a back end holds it, for the readings that check what
// they read (numbers, yes or no): whether the key is there at all, whether
// its value is empty, and the warning for a value the setting cannot take.
#include <functional>
#include <string>

#include "conf/conf_map_if.h"

namespace pel {

class conf_stored_value_t {
public:
    // The value under section/key; a key the back end lacks is logged as
    // skipped, as by every other reading.
    conf_stored_value_t(const conf_map_if& map, const std::string& section, const std::string& key);

    // The back end has no such key: the setting keeps what it held.
    bool missing() const;
    // No item, or one blank item ("Key = " in a file). Where empty means
    // nothing it reads as the packaged value, without a warning.
    bool empty() const;
    const conf_opt_value_t& value() const;

    // The warning for a value the setting cannot take, made by text from the
    // back end's source (the file), the key's name ("Key" or
    // "[Section] Key") and the value as shown (a long one cut short). Start-up
    // reads a file several times over (alone, under the agent layer,
    // refreshed), so it is said once per process for each source, key and
    // value; said before the configured log exists, it is kept for that log.
    typedef std::function<std::string(const char* source, const char* name, const char* shown)> warning_t;
    void warn_once(const warning_t& text) const;

private:
    const conf_map_if& map_;
    std::string section_;
    std::string key_;
    bool missing_;
    conf_opt_value_t value_;
};

} // namespace pel
