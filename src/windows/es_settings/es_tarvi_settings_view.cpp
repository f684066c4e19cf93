#include "windows/es_settings/es_tarvi_settings_view.h"

#include <libintl.h>

#include <boost/lexical_cast.hpp>

#include "agent/agent.h"
#include "windows/es_settings/es_helpers.h"
#include "base/chooser_folder.h"
#include "base/glade_xml.h"
#include "base/pel_process_bounded.h"
#include "log/pel_log.h"
#include "journal/journal.h"

namespace pel {
namespace es_settings {

es_tarvi_settings_view_t::es_tarvi_settings_view_t(const glade_xml_t& form)
    : form_(form),
      status_image_(form.get("tarvi_es_status_image")),
      connection_status_(form.get("tarvi_es_connection_status")),
      pubkey_filechooser_(form.get("tarvi_es_pubkey_filechooser")),
      address_entry_(form.get("entry1")),
      port_spin_(form.get("spinbutton1")) {
    signals_.connect(pubkey_filechooser_, "file-set", &es_tarvi_settings_view_t::file_set, this);
    signals_.connect(address_entry_, "changed", &es_tarvi_settings_view_t::entry_changed, this);
    signals_.connect(port_spin_, "changed", &es_tarvi_settings_view_t::entry_changed, this);
    // Until a key file is known, its chooser opens at home.
    pel_utils::open_chooser_near(GTK_FILE_CHOOSER(pubkey_filechooser_), "");
}

std::string es_tarvi_settings_view_t::get_es_address() const { return gtk_entry_get_text(GTK_ENTRY(address_entry_)); }

unsigned es_tarvi_settings_view_t::get_es_port() const {
    const int port = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(port_spin_));
    return port > 0 ? static_cast<unsigned>(port) : 0;
}

std::string es_tarvi_settings_view_t::get_es_pubkey() const {
    gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(pubkey_filechooser_));
    const std::string out = name ? name : "";
    g_free(name);
    return out;
}

void es_tarvi_settings_view_t::file_set(GtkWidget*, es_tarvi_settings_view_t* self) { self->changed(); }

void es_tarvi_settings_view_t::entry_changed(GtkWidget*, es_tarvi_settings_view_t* self) { self->changed(); }

void es_tarvi_settings_view_t::changed() {
    if (tracking_)
        edited_ = true;
    gtk_widget_set_sensitive(form_.get("apply_button"), TRUE);
}

void es_tarvi_settings_view_t::fill() {
    reader_.read({"ServerHost", "ServerPort", "PublicKeyFile"},
                 [this](const agent_settings_reader_t::settings_t& settings) {
                     // What the person typed while the script ran stays.
                     if (edited_)
                         return;
                     // The page's own filling is no edit.
                     const bool was_tracking = tracking_;
                     tracking_ = false;
                     update_endpoint_area(settings.at(0), settings.at(1));
                     update_pubkey(settings.at(2));
                     tracking_ = was_tracking;
                 });
}

void es_tarvi_settings_view_t::do_show() {
    gtk_widget_show(form_.get("alignment9"));
    tracking_ = true;
    fill();
}

// The edits are dropped: the widgets show the script's values again.
void es_tarvi_settings_view_t::do_cancel() {
    edited_ = false;
    fill();
}

void es_tarvi_settings_view_t::refresh_es_related_view(bool es_mode, pel_agent_status_t status) {
    update_status_view(es_mode, status);
}

void es_tarvi_settings_view_t::do_update_es_settings() {
    pel_agent_t& client = agent();
    update_status_view(client.get_es_mode(), client.get_status());
}

void es_tarvi_settings_view_t::update_status_view(bool es_mode, const pel_agent_status_t& status) {
    es_status_icon(es_mode, status, status_image_);
    gtk_label_set_text(GTK_LABEL(connection_status_), es_status_text(es_mode, status).c_str());
}

// A setting the script did not give leaves its widget as it is.
void es_tarvi_settings_view_t::update_endpoint_area(const agent_setting_t& host, const agent_setting_t& port) {
    if (!host.known) {
        PEL_LOG(LOG_WARNING, "Couldn't get ES-server host: " << host.failure);
        return;
    }
    if (!port.known) {
        PEL_LOG(LOG_WARNING, "Couldn't get ES-server port: " << port.failure);
        return;
    }
    unsigned port_number = 0;
    try {
        port_number = boost::lexical_cast<unsigned>(port.value);
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING,
                "Couldn't convert port (" << port.value << "): " << e.what() << ". Maybe agent config is corrupted?");
        return;
    }
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(port_spin_), port_number);
    gtk_entry_set_text(GTK_ENTRY(address_entry_), host.value.c_str());
}

void es_tarvi_settings_view_t::update_pubkey(const agent_setting_t& key) {
    if (!key.known) {
        PEL_LOG(LOG_WARNING, "Cannot retrieve the public key filename - " << key.failure);
        return;
    }
    if (key.value.empty())
        return;
    // Kept as the chooser's file even when it is gone, so that Apply keeps
    // it; the chooser opens at the nearest folder that is still there.
    pel_utils::open_chooser_near(GTK_FILE_CHOOSER(pubkey_filechooser_), key.value);
    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(pubkey_filechooser_), key.value.c_str());
}

void es_tarvi_settings_view_t::do_apply() {
    if (!edited_)
        return;
    const std::string& script = agent_script();
    std::vector<std::string> args = {script, "-e", "yes", "-a", get_es_address(), "-p", std::to_string(get_es_port()),
                                     "-r"};
    const std::string key = get_es_pubkey();
    if (!key.empty()) {
        args.push_back("-k");
        args.push_back(key);
    }
    // Beside the GTK thread: the script may wait for the server. Its failure
    // reaches the journal when it ends; one that passes its bound is stopped
    // and told as a failure.
    start_bounded(script, args, agent_script_apply_bound_ms(), [](const bounded_run_t& run) {
        if (!run.failure.empty())
            journal()->mess(notify::errors, "Pelmora", gettext("Couldn't modify agent settings: ") + run.failure);
        else if (run.status != 0)
            journal()->mess(notify::errors, "Pelmora", gettext("Couldn't modify agent settings: ") + run.err);
    });
    edited_ = false;
}

} // namespace es_settings
} // namespace pel
