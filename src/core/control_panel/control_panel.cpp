#include "core/control_panel/control_panel.h"

#include <syslog.h>

#include <algorithm>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "base/do_main_iteraction.h"
#include "base/glade_xml.h"
#include "base/gsignals_holder.h"
#include "base/pel_color.h"
#include "core/control_panel/quarantine_tile.h"
#include "core/control_panel/results_tile.h"
#include "core/control_panel/scanner_tile.h"
#include "core/control_panel/updater_tile.h"
#include "core/control_panel/monitor_tile.h"
#include "core/kavexd_start.h"
#include "core/pel_main.h"
#include "log/pel_log.h"

namespace pel {

class pel_panel_t::impl_t {
public:
    explicit impl_t(const glade_xml_t& xml) : m_xml(xml) {
        PEL_LOG(LOG_INFO, "## construct pel panel ##");
        m_widgets.emplace_back(new panel_warlin_t(xml));
        m_widgets.emplace_back(new panel_scanner_t(xml));
        m_widgets.emplace_back(new panel_quarantine_t(xml));
        m_widgets.emplace_back(new panel_updater_t(xml));
        m_widgets.emplace_back(new panel_results_t(xml));
        gtk_widget_hide(xml.get("image_eventbox"));
        gtk_widget_hide(xml.get("image_togglebutton"));
        colour_from_theme();
        timer_ = g_timeout_add(10000, &impl_t::update_callback, this);
    }
    ~impl_t() { g_source_remove(timer_); }

    void update() {
        // The tile and the tray follow the daemon both ways: one that died
        // while nothing scanned, one that answers again.
        follow_daemon();
        for (const auto& tile : m_widgets) {
            // A pass over pending events from inside a long operation must
            // not have the panel ask the monitor or the pages meanwhile.
            if (do_main_iteraction_t::instance()->active())
                continue;
            try {
                tile->update();
            } catch (const std::exception& e) {
                PEL_LOG(LOG_WARNING, e.what());
            }
        }
    }

    // The refresh timer: the panel is read only while someone can see it;
    // the tray is seen all the time.
    static gboolean update_callback(gpointer data) {
        GtkWidget* window = pel_main()->xml().get("window1");
        if (gtk_widget_get_visible(window))
            static_cast<impl_t*>(data)->update();
        else
            follow_daemon();
        return TRUE;
    }

    const glade_xml_t& m_xml;
    std::vector<boost::shared_ptr<panel_widget_if>> m_widgets;
    gsignals_holder_t m_signals;

private:
    // Tiles alternate between the theme's background and a shade darker, on
    // a frame darker still, with the text a shade lighter than the theme's.
    void colour_from_theme() {
        GtkStyle* style = gtk_rc_get_style(m_xml.get("scanner_eventbox"));
        const GdkColor b = style->bg[GTK_STATE_NORMAL];
        const GdkColor c1 = pel_color::to_light(b, -0.05);
        const GdkColor c2 = pel_color::to_light(c1, -0.1);
        const GdkColor t = pel_color::to_light(style->fg[GTK_STATE_NORMAL], 0.5);
        for (const char* name : {"warlin_eventbox", "quarantine_eventbox", "updater_eventbox"})
            gtk_widget_modify_bg(m_xml.get(name), GTK_STATE_NORMAL, &c1);
        for (const char* name : {"scanner_eventbox", "results_eventbox"})
            gtk_widget_modify_bg(m_xml.get(name), GTK_STATE_NORMAL, &b);
        gtk_widget_modify_bg(m_xml.get("eventbox6"), GTK_STATE_NORMAL, &c2);
        const char* const views[] = {"textview1", "textview2", "textview3", "textview4", "textview5", "textview6"};
        for (int i = 0; i < 6; ++i) {
            GtkWidget* view = m_xml.get(views[i]);
            gtk_widget_modify_text(view, GTK_STATE_NORMAL, &t);
            gtk_widget_modify_base(view, GTK_STATE_NORMAL, i % 2 == 0 ? &c1 : &b);
        }
    }

    guint timer_ = 0;
};

pel_panel_t::pel_panel_t(const glade_xml_t& xml) : impl_(new impl_t(xml)) {}

pel_panel_t::~pel_panel_t() { delete impl_; }

void pel_panel_t::update() { impl_->update(); }

void pel_panel_t::update_scanner() {
    try {
        impl_->m_widgets.at(1)->update();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, e.what());
    }
}

void pel_panel_t::set_status_text(const std::string& text) {
    std::string line = text;
    std::replace(line.begin(), line.end(), '\n', ' ');
    GtkStatusbar* bar = GTK_STATUSBAR(impl_->m_xml.get("status_bar"));
    gtk_statusbar_pop(bar, 0);
    gtk_statusbar_push(bar, 0, line.c_str());
}

} // namespace pel
