#pragma once
// A setting whose text has a form of its own that the Settings window writes
// (the time of the scheduled scan, the sounds of the journal's records):
// read and kept as any text, empty included, while the agent's values are
// judged by the form, so that none the window could not have stored reaches
// a file.
#include "conf/conf_kind_if.h"

namespace pel {

class conf_form_t final : public conf_kind_if {
public:
    // Whether the window could have stored the value.
    typedef bool (*check_t)(const conf_opt_value_t& value);

    explicit conf_form_t(check_t check);

    bool empty_means_nothing() const override { return false; }
    bool usable(const conf_opt_value_t& value) const override { return check_(value); }
    // Nothing of its own: without a packaged file, empty.
    conf_opt_value_t fallback() const override { return conf_opt_value_t(std::string()); }
    boost::shared_ptr<const conf_kind_if> copy() const override;

private:
    check_t check_;
};

} // namespace pel
