#pragma once
// No monitor's process holds the monitor's pid file: there is nobody to
// signal, which is no failure of the signal.
#include <libintl.h>

#include "base/pel_error.h"

namespace pel {

class warlin_not_running_t : public pel_error_t {
public:
    warlin_not_running_t() : pel_error_t("", gettext("Warlin Guard is not running")) {}
};

} // namespace pel
