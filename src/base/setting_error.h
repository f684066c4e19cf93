#pragma once
// A setting whose value the program cannot use. The file it was read from,
// its key and its value travel with the reason, so that whoever reports the
// failure can name the line a person has to mend.
#include <string>

#include "base/pel_error.h"

namespace pel {

class setting_error_t : public pel_error_t {
public:
    // The message is "<file>: <key> = <value>: <reason>".
    setting_error_t(const std::string& file, const std::string& key, const std::string& value,
                    const std::string& reason)
        : pel_error_t("", file + ": " + key + " = " + value + ": " + reason),
          file_(file),
          key_(key),
          value_(value),
          reason_(reason) {}

    const std::string& file() const { return file_; }
    const std::string& key() const { return key_; }
    const std::string& value() const { return value_; }
    const std::string& reason() const { return reason_; }

private:
    std::string file_;
    std::string key_;
    std::string value_;
    std::string reason_;
};

} // namespace pel
