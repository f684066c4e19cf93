/*
 * Ties an updater run to what the program shows. When it starts, the main form's image and the
 * tray icon animate. When it finishes, both stop, the tray and the About box are refreshed, and
 * the daemon is checked. Its exit status then sets the status bar, the tray's bases flag or a
 * journal error. Both animations are static objects made on the first call, so the references
 * captured below stay valid for the whole process.
 */
#include "core/updater_feedback.h"

#include <syslog.h>

#include <string>

#include <libintl.h>

#include "base/glade_xml.h"
#include "base/gtk_thread_check.h"
#include "base/kavex_bases.h"
#include "base/values.h"
#include "core/about.h"
#include "core/kavexd_start.h"
#include "core/scan_gate.h"
#include "desktop/pel_animation.h"
#include "desktop/pel_app_indicator_animation.h"
#include "core/pel_main.h"
#include "core/control_panel/control_panel.h"
#include "desktop/pel_pictures.h"
#include "desktop/pel_tray.h"
#include "core/pel_update.h"
#include "log/pel_log.h"
#include "journal/journal.h"

namespace pel {

namespace {

const unsigned int frame_period_ms = 100;

} // namespace

pel_animation_t& updater_image_animation(GtkImage* image) {
    static pel_animation_t animation([image](GdkPixbuf* frame) { gtk_image_set_from_pixbuf(image, frame); },
                                     pel_pictures::updater_pixbufs(), frame_period_ms);
    return animation;
}

pel_app_indicator_animation_t& updater_tray_animation(pel_tray_t& tray) {
    // A copy drives the same icon.
    static pel_app_indicator_animation_t animation(
        [icon = pel_tray_t(tray)](const pel_pictures::icon_data_t* frame) mutable { icon.set_icon(frame); },
        pel_pictures::updater_tray_icon_datas(), frame_period_ms);
    return animation;
}

void connect_updater(pel_update_t& updater, const glade_xml_t& xml, pel_tray_t& tray) {
    PEL_ASSERT_GTK_THREAD();
    pel_animation_t& image = updater_image_animation(GTK_IMAGE(xml.get("updater_img")));
    pel_app_indicator_animation_t& icon = updater_tray_animation(tray);
    // Each animation gets its own start and stop handler, so a run drives the image and the tray
    // icon together.
    updater.sig_started.connect([&image] { image.start(); });
    updater.sig_started.connect([&icon] { icon.start(); });
    updater.sig_finished.connect([&image] { image.stop(); });
    updater.sig_finished.connect([&icon] { icon.stop(); });
    updater.sig_finished.connect([] { pel_main()->update_tray(); });
    updater.sig_finished.connect(&update_about);
    // New bases may be what the daemon lacked: one that died since it last
    // answered, or whose start failed, is started again.
    updater.sig_finished.connect(&check_daemon);
    updater.sig_exited.connect(&updater_exited);
}

void updater_exited(int status) {
    PEL_ASSERT_GTK_THREAD();
    if (status == 0) {
        // The bases' state comes from the stored timestamp. Only a fresh state earns the status
        // text, while any state but outdated counts as good for the tray.
        const int state = kavex_bases::get_state(kavex_bases::get_time(values::bases_timestamp()));
        if (state == kavex_bases::bases_fresh)
            pel_main()->panel()->set_status_text(gettext("Bases have been updated."));
        pel_main()->tray_status.bases_ok = state != kavex_bases::bases_outdated;
        pel_main()->update_tray();
    } else if (status == 2) {
        // The script was interrupted: no failure to report.
        pel_main()->panel()->set_status_text("");
    } else {
        // Every other status, including signals other than SIGINT, is journaled the same way, with
        // no detail.
        journal()->mess(notify::errors, "Updater", gettext("Updater failed"));
    }
    PEL_LOG(LOG_DEBUG, "updater exited with status " << status);
}

} // namespace pel
