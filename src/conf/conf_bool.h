#pragma once
// A yes-or-no setting and the value the packaged settings give it. Files are
// edited by hand; a value that is none of the words for yes or no is taken as
// the packaged value, with one warning that names the file, the key and the
// value, rather than as no.
#include <string>

#include <boost/optional.hpp>

#include "conf/conf_kind_if.h"

namespace pel {

class conf_bool_t final : public conf_kind_if {
public:
    explicit conf_bool_t(bool packaged);

    // "yes", "true" or "1", and "no", "false" or "0", in any letter case,
    // blanks around allowed, as the one item of the value. Nothing else.
    static boost::optional<bool> parse(const conf_opt_value_t& value);

    // The setting from the back end: a key the back end lacks leaves member
    // as it is; an empty value reads as the packaged value without a
    // warning; any other value that does not parse gives the packaged value
    // and a warning line naming the back end's source, the key and the value
    // (once per process for each of them). The packaged value is the
    // packaged file's, when it is given and holds a yes or no, else the one
    // given here.
    bool read(const conf_map_if& map, const std::string& section, const std::string& key, bool member,
              const conf_map_if* packaged = nullptr) const;

    bool empty_means_nothing() const override { return true; }
    bool usable(const conf_opt_value_t& value) const override { return static_cast<bool>(parse(value)); }
    conf_opt_value_t fallback() const override { return conf_opt_value_t(packaged_); }
    boost::shared_ptr<const conf_kind_if> copy() const override;

private:
    bool packaged_;
};

} // namespace pel
