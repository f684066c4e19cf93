#include "scanner/scan_mode.h"

#include <libintl.h>

#include "scanner/path_lists.h"

namespace pel {

scan_mode_t::scan_mode_t(bool constant, bool editable, const std::string& name, const std::vector<path_list_t>& lists)
    : constant_(constant), editable_(editable), name_(name), lists_(lists) {}

// Every holder takes its reference when it takes hold, so the count comes
// back to zero but never below: a mode is only destroyed by a release at
// zero, which no holder makes. A user mode removed from the chooser thus
// stays allocated until the program ends, where a row or a signal argument
// may still point to it.
void intrusive_ptr_add_ref(scan_mode_t* mode) { ++mode->holders_; }

void intrusive_ptr_release(scan_mode_t* mode) {
    if (mode->holders_ > 0)
        --mode->holders_;
    else
        delete mode;
}

scan_mode_t::ptr_t scan_mode_t::express_mode() {
    static const ptr_t mode(new scan_mode_t(true, false, gettext("Express scan"),
                                            {*path_lists::get_binaries(), *path_lists::get_mails(),
                                             *path_lists::get_temporary(), *path_lists::get_programfiles()}));
    return mode;
}

scan_mode_t::ptr_t scan_mode_t::full_mode() {
    static const ptr_t mode(new scan_mode_t(true, false, gettext("Full scan"), {*path_lists::get_full()}));
    return mode;
}

scan_mode_t::ptr_t scan_mode_t::custom_mode() {
    static const ptr_t mode(new scan_mode_t(true, true, gettext("Custom scan"), {}));
    return mode;
}

} // namespace pel
