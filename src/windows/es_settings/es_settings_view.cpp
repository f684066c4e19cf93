#include "windows/es_settings/es_settings_view.h"

#include <libintl.h>
#include <unistd.h>

#include "agent/agent.h"
#include "windows/es_settings/es_helpers.h"
#include "base/glade_xml.h"
#include "base/gtk_helpers.h"
#include "base/name_views.h"
#include "base/pel_su.h"
#include "base/owned_lock_file.h"
#include "log/pel_log.h"

namespace pel {
namespace es_settings {

namespace {

// The dialog's lock is looked at twice a second while the mode waits for it;
// once it is free the agent gets 2 s to take the new settings.
const guint poll_interval_ms = 500;
const guint last_try_delay_ms = 2000;

} // namespace

es_settings_view_t::es_settings_view_t(const glade_xml_t& form)
    : form_(form),
      es_mode_checkbutton_(form.get("es_mode_checkbutton")),
      es_config_button_(form.get("es_config_button")),
      es_status_label_(form.get("es_status_label")),
      es_status_image_(form.get("es_status_image")),
      agent_status_label_(form.get("agent_status_label")) {
    signals_.connect(es_config_button_, "clicked", &es_settings_view_t::es_config_button_clicked_cb, this);
    signals_.connect(es_mode_checkbutton_, "toggled", &es_settings_view_t::es_mode_checkbutton_toggled_cb, this);
    signals_.connect(es_mode_checkbutton_, "released", &es_settings_view_t::es_mode_checkbutton_released_cb, this);
}

es_settings_view_t::~es_settings_view_t() {
    if (poll_source_)
        g_source_remove(poll_source_);
    if (last_try_source_)
        g_source_remove(last_try_source_);
}

void es_settings_view_t::do_show() {
    for (const char* name : {"label73", "alignment3", "agent_status_label", "es_permission_label"})
        gtk_widget_show(form_.get(name));
}

void es_settings_view_t::refresh_es_related_view(bool es_mode, pel_agent_status_t status) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(es_mode_checkbutton_), es_mode);
    gtk_label_set_text(GTK_LABEL(es_status_label_), es_status_text(es_mode, status).c_str());
    es_status_icon(es_mode, status, es_status_image_);
    update_agent_config_info(es_mode, status);
    if (status.agent_standalone())
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(es_mode_checkbutton_), FALSE);
}

void es_settings_view_t::do_update_es_settings() {
    pel_agent_t& client = agent();
    const bool allowed = client.get_rights().get(pel_rights::standalone_mode) || !client.get_es_mode() ||
                         client.get_status().require_reconfigure();
    set_switch_sensitive(allowed);
    GtkWidget* permission = form_.get("es_permission_label");
    gtk_label_set_text(GTK_LABEL(permission),
                       allowed ? ""
                               : gettext("The disabling from central protection server is forbidden by the "
                                         "administrator."));
    pel_gtk_widget_set_visibility(permission, !allowed);
}

void es_settings_view_t::update_agent_config_info(const bool&, const pel_agent_status_t&) {
    if (!es_address_label_) {
        es_address_label_ = form_.get("es_address_label");
        es_port_label_ = form_.get("es_port_label");
    }
    // While a read goes on (a slow or hung script) its own result comes; a
    // second run beside it would only add another.
    config_reader_.read({"ServerHost", "ServerPort"},
                        [this](const agent_settings_reader_t::settings_t& settings) { show_agent_config(settings); });
}

// A value the script did not give is shown as the page shows an empty one:
// never a value left from an earlier read, nor one that would stand for
// something else.
void es_settings_view_t::show_agent_config(const agent_settings_reader_t::settings_t& settings) {
    const agent_setting_t& host = settings.at(0);
    const agent_setting_t& port = settings.at(1);
    if (!host.known)
        PEL_LOG(LOG_WARNING, "Couldn't get ES-server host: " << host.failure);
    if (!port.known)
        PEL_LOG(LOG_WARNING, "Couldn't get ES-server port: " << port.failure);
    // A host name may be 253 characters long: the labels shorten it, and
    // their tooltips show it whole.
    pel_utils::set_label_name(es_address_label_, host.value);
    pel_utils::set_label_name(es_port_label_, port.value);
}

void es_settings_view_t::set_switch_sensitive(bool sensitive) {
    gtk_widget_set_sensitive(es_mode_checkbutton_, sensitive);
    gtk_widget_set_sensitive(es_config_button_, sensitive);
}

// Shown only when new settings are what the agent needs.
void es_settings_view_t::show_agent_status(const pel_agent_status_t& status) {
    gtk_label_set_text(GTK_LABEL(agent_status_label_), status.nice_desc().c_str());
    pel_gtk_widget_set_visibility(agent_status_label_, status.require_reconfigure() && !status.agent_standalone());
}

void es_settings_view_t::es_config_button_clicked_cb(GtkWidget*, es_settings_view_t*) { start_agent_config_gui(); }

void es_settings_view_t::es_mode_checkbutton_toggled_cb(GtkWidget* button, es_settings_view_t* self) {
    pel_gtk_widget_set_visibility(self->form_.get("agent_info"),
                                  gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)));
}

void es_settings_view_t::es_mode_checkbutton_released_cb(GtkWidget* button, es_settings_view_t* self) {
    const bool active = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button));
    gtk_widget_hide(self->agent_status_label_);
    pel_agent_t& client = agent();
    if (!active) {
        client.set_es_mode(false);
        return;
    }
    const pel_agent_status_t status = client.get_status();
    PEL_LOG(LOG_INFO, "agent:" << status.nice_desc());
    self->show_agent_status(status);
    if (status.es_ok()) {
        // The mode's signal refreshes the page, which ticks the box again.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), FALSE);
        client.set_es_mode(true);
        return;
    }
    if (status.require_reconfigure())
        start_agent_config_gui();
    self->set_switch_sensitive(false);
    if (self->poll_source_)
        g_source_remove(self->poll_source_);
    self->poll_source_ = g_timeout_add(poll_interval_ms, &es_settings_view_t::check_for_enable_es_mode, self);
}

gboolean es_settings_view_t::check_for_enable_es_mode(gpointer data) {
    es_settings_view_t* self = static_cast<es_settings_view_t*>(data);
    pel_agent_t& client = agent();
    const pel_agent_status_t status = client.get_status();
    if (status.es_ok() || status.es_wait()) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(self->es_mode_checkbutton_), FALSE);
        client.set_es_mode(true);
    }
    // Only a lock file of root's or of this user's stands for the dialog:
    // anyone may lock a file of their own in /tmp.
    if (pel_utils::owned_file_locked(dialog_lock_file(), geteuid()))
        return TRUE;
    self->poll_source_ = 0;
    if (self->last_try_source_)
        g_source_remove(self->last_try_source_);
    self->last_try_source_ = g_timeout_add(last_try_delay_ms, &es_settings_view_t::try_to_enable_es_mode, self);
    return FALSE;
}

gboolean es_settings_view_t::try_to_enable_es_mode(gpointer data) {
    es_settings_view_t* self = static_cast<es_settings_view_t*>(data);
    self->last_try_source_ = 0;
    gtk_widget_hide(self->agent_status_label_);
    gtk_label_set_text(GTK_LABEL(self->agent_status_label_), "");
    self->set_switch_sensitive(true);
    pel_agent_t& client = agent();
    const pel_agent_status_t status = client.get_status();
    if (status.es_ok() || status.es_wait()) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(self->es_mode_checkbutton_), TRUE);
        client.set_es_mode(true);
    } else if (status.require_reconfigure() && !status.agent_standalone()) {
        self->show_agent_status(status);
    }
    return FALSE;
}

} // namespace es_settings
} // namespace pel
