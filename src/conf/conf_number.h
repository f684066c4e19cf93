#pragma once
// A whole-number setting: the values it can mean and the value the packaged
// settings give it. Files are edited by hand; a value that is not a number of
// the setting's range is taken as the packaged value, with a warning, rather
// than as whatever its first digits say: "1e99" must not become a size limit
// of 1 KB, nor "-5" a quarantine of no size at all.
#include <string>

#include <boost/optional.hpp>

#include "conf/conf_kind_if.h"

namespace pel {

class conf_number_t final : public conf_kind_if {
public:
    // The largest size limit of a scanned file the Settings window offers,
    // in kilobytes: 10 GiB.
    static constexpr int max_file_size_kb = 10 * 1024 * 1024;
    // The longest time-out of one file's scan it offers: a day in minutes.
    static constexpr int max_file_timeout = 1440;

    // cut_fraction: the value may carry a decimal fraction, cut toward zero
    // (a number that was edited as a floating-point one).
    conf_number_t(int min, int max, int packaged, bool cut_fraction = false);

    // The number a value holds: one item of decimal digits with an optional
    // sign (and, when fractions are cut, an optional fraction), blanks
    // around it allowed, within the range. Nothing else.
    boost::optional<int> parse(const conf_opt_value_t& value) const;

    // The setting from the back end: a key the back end lacks leaves member
    // as it is; an empty value (what a person or an older version stored)
    // reads as the packaged value without a warning; a value that does not
    // parse gives the packaged value and a warning line naming the back
    // end's source, the key and the value (once per process for each of
    // them). The packaged value is the packaged file's, when it is given and
    // holds a number of the range, else the one given here.
    int read(const conf_map_if& map, const std::string& section, const std::string& key, int member,
             const conf_map_if* packaged = nullptr) const;

    bool empty_means_nothing() const override { return true; }
    bool usable(const conf_opt_value_t& value) const override { return static_cast<bool>(parse(value)); }
    conf_opt_value_t fallback() const override { return conf_opt_value_t(packaged_); }
    boost::shared_ptr<const conf_kind_if> copy() const override;

private:
    int min_;
    int max_;
    int packaged_;
    bool cut_fraction_;
};

} // namespace pel
