/*
 * Copies a text kind through the kind interface, keeping its type.
 */
#include "conf/conf_text.h"

namespace pel {

boost::shared_ptr<const conf_kind_if> conf_text_t::copy() const {
    return boost::shared_ptr<const conf_kind_if>(new conf_text_t(*this));
}

} // namespace pel
