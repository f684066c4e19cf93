#include "conf/conf_log_mask.h"

#include <boost/algorithm/string/predicate.hpp>

namespace pel {

std::string loggable_conf_value(const std::string& key, const std::string& value) {
    if (boost::algorithm::icontains(key, "pass"))
        return "********";
    return value;
}

} // namespace pel
