/*
 * Holds a form check by pointer, and copy gives conf_keys_t::add its own instance.
 */
#include "conf/conf_form.h"

namespace pel {

conf_form_t::conf_form_t(check_t check) : check_(check) {}

boost::shared_ptr<const conf_kind_if> conf_form_t::copy() const {
    return boost::shared_ptr<const conf_kind_if>(new conf_form_t(*this));
}

} // namespace pel
