#pragma once
// A list or a free text (paths to scan, a command, a mail template, a proxy
// host): empty is a value a person may store, and any value can be taken.
#include "conf/conf_kind_if.h"

namespace pel {

class conf_text_t final : public conf_kind_if {
public:
    bool empty_means_nothing() const override { return false; }
    bool usable(const conf_opt_value_t&) const override { return true; }
    // Nothing of its own: without a packaged file, empty.
    conf_opt_value_t fallback() const override { return conf_opt_value_t(std::string()); }
    boost::shared_ptr<const conf_kind_if> copy() const override;
};

} // namespace pel
