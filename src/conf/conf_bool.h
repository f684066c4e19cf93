#pragma once
// A yes-or-no setting and the value the packaged settings give it. Files are
// edited by hand; a value that is none of the words for yes or no is taken as
// the packaged value, with one warning that names the file, the key and the
// value, rather than as no.
#include <string>

#include <boost/optional.hpp>

#include "conf/conf_map_if.h"

namespace pel {

class conf_bool_t {
public:
    explicit conf_bool_t(bool packaged);

    // "yes", "true" or "1", and "no", "false" or "0", in any letter case,
    // blanks around allowed, as the one item of the value. Nothing else.
    static boost::optional<bool> parse(const conf_opt_value_t& value);

    // The setting from the back end: a key the back end lacks leaves member
    // as it is; an empty value (what the program stores for a parameter the
    // agent no longer sends) reads as no, as it always has, without a
    // warning; any other value that does not parse gives the packaged value
    // and a warning line naming the back end's source, the key and the value
    // (once per process for each of them).
    bool read(const conf_map_if& map, const std::string& section, const std::string& key, bool member) const;

private:
    bool packaged_;
};

} // namespace pel
