// What the tray icon shows of the protection's state.
#include "core/pel_main.h"

#include <libintl.h>

#include "base/gtk_thread_check.h"
#include "desktop/pel_pictures.h"
#include "desktop/pel_tray.h"

namespace pel {

void pel_main_t::update_tray() {
    PEL_ASSERT_GTK_THREAD();
    const bool ok = tray_status.all_ok();
    tray()->set_icon(ok ? pel_pictures::tray_icon_data() : pel_pictures::tray_warning_icon_data());
    tray()->set_tooltip(ok ? std::string(gettext("Kavex for Linux")) : tray_status.get_str());
}

} // namespace pel
