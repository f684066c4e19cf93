// The registry of component windows: pages shown inside the main window and
// windows of their own, switched by name.
#include "core/pel_main.h"

#include <syslog.h>
#include <libintl.h>

#include "base/glade_xml.h"
#include "base/gtk_thread_check.h"
#include "base/pel_error.h"
#include "core/control_panel/control_panel.h"
#include "log/pel_log.h"
#include "windows/image_window.h"

namespace pel {

// Registering a name already held drops the earlier component; the new one is initialized at once.
void pel_main_t::add_component(const component_resources_t& resources) {
    components_[resources.name].reset(new component_t(resources));
    init_component(resources.name);
}

// An unknown name yields an empty pointer, which switch_component turns into a logged error.
boost::shared_ptr<component_t> pel_main_t::component(const std::string& name) const {
    const auto found = components_.find(name);
    return found == components_.end() ? boost::shared_ptr<component_t>() : found->second;
}

void pel_main_t::init_component(const std::string& name) {
    PEL_LOG(LOG_DEBUG, "** initializing ** " << name);
    // at() throws for a name never registered.
    component_t& c = *components_.at(name);
    c.init_form();
    GtkWidget* container = xml().get("comp_container");
    // Only a built component's widget moves into the main window's container; the component's own
    // window is hidden either way.
    if (c.is_built())
        gtk_widget_reparent(c.get_main_widget(), container);
    gtk_widget_hide(GTK_WIDGET(c.get_window()));
}

void pel_main_t::switch_component(const std::string& name) {
    PEL_ASSERT_GTK_THREAD();
    try {
        const boost::shared_ptr<component_t> c = component(name);
        if (!c)
            throw pel_error_t("", std::string(gettext("no such component: '")) + name + "'");
        if (!c->inited())
            init_component(name);
        // The disks listed are those present when the user first looks.
        if (name == "Image" && !image_window_) {
            // Copied so that the status callback keeps the panel alive through its own shared
            // pointer.
            const boost::shared_ptr<pel_panel_t> panel = panel_;
            image_window_.reset(new image_window_t(c->xml_form()->xml(),
                                                   [panel](const std::string& text) { panel->set_status_text(text); }));
        }
        // Built components share one container, so the others are hidden first; a component with a
        // window of its own leaves them as they are.
        if (c->is_built())
            hide_all_components();
        c->show();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_ERR, gettext("cannot load component :") << e.what());
    }
}

void pel_main_t::hide_all_components() {
    PEL_ASSERT_GTK_THREAD();
    for (const auto& entry : components_)
        if (entry.second->is_built())
            entry.second->hide();
    // The control panel lives in the same place, so it goes too; switch_on_main shows it again.
    gtk_widget_hide(xml().get("control_panel_box"));
}

void pel_main_t::switch_on_main() {
    PEL_ASSERT_GTK_THREAD();
    hide_all_components();
    panel()->update();
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(xml().get("togglebutton1")), TRUE);
    gtk_widget_show(xml().get("control_panel_box"));
}

} // namespace pel
