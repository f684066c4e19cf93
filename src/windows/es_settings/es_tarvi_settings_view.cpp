#include "windows/es_settings/es_tarvi_settings_view.h"

#include <libintl.h>
#include <sys/wait.h>

#include <boost/algorithm/string/trim.hpp>
#include <boost/make_shared.hpp>

#include "agent/agent.h"
#include "windows/es_settings/es_helpers.h"
#include "base/agent_server_fields.h"
#include "base/chooser_folder.h"
#include "base/dialogs.h"
#include "base/glade_xml.h"
#include "base/pel_process_bounded.h"
#include "base/text_utils.h"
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
      port_spin_(form.get("spinbutton1")),
      apply_state_(boost::make_shared<apply_state_t>()) {
    signals_.connect(pubkey_filechooser_, "file-set", &es_tarvi_settings_view_t::file_set, this);
    signals_.connect(address_entry_, "changed", &es_tarvi_settings_view_t::entry_changed, this);
    signals_.connect(port_spin_, "changed", &es_tarvi_settings_view_t::entry_changed, this);
    // Until a key file is known, its chooser opens at home.
    pel_utils::open_chooser_near(GTK_FILE_CHOOSER(pubkey_filechooser_), "");
}

es_tarvi_settings_view_t::~es_tarvi_settings_view_t() { apply_state_->alive = false; }

std::string es_tarvi_settings_view_t::get_es_address() const { return gtk_entry_get_text(GTK_ENTRY(address_entry_)); }

// The text the field shows, not its own value, which keeps the last number
// while the text is empty and turns a number past its range into 65535.
std::string es_tarvi_settings_view_t::port_text() const { return gtk_entry_get_text(GTK_ENTRY(port_spin_)); }

unsigned es_tarvi_settings_view_t::get_es_port() const {
    return static_cast<unsigned>(pel_utils::port_of(port_text()));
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
    if (tracking_) {
        edited_ = true;
        ++apply_state_->edits;
    }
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
    const int port_number = pel_utils::port_of(port.value);
    if (port_number == 0) {
        PEL_LOG(LOG_WARNING, "Couldn't convert port (" << port.value
                                                       << "): not a whole number from 1 to 65535. Maybe agent config "
                                                          "is corrupted?");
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

bool es_tarvi_settings_view_t::acceptable(const pel_utils::agent_server_fields_t& fields) const {
    const boost::optional<pel_utils::agent_field_refusal_t> refused =
        pel_utils::refused_agent_field(fields, gettext("Apply"));
    if (!refused)
        return true;
    GtkWidget* field = address_entry_;
    if (refused->field == pel_utils::agent_field_t::port)
        field = port_spin_;
    else if (refused->field == pel_utils::agent_field_t::key_file)
        field = pubkey_filechooser_;
    PEL_LOG(LOG_WARNING, refused->text);
    // The chooser cannot take the keyboard itself; its button does.
    if (gtk_widget_get_can_focus(field))
        gtk_widget_grab_focus(field);
    else
        gtk_widget_child_focus(field, GTK_DIR_TAB_FORWARD);
    pel_utils::show_warning(refused->text);
    return false;
}

void es_tarvi_settings_view_t::do_apply() {
    if (!edited_)
        return;
    // What is checked is what is sent: the fields are read once.
    pel_utils::agent_server_fields_t fields;
    fields.address = get_es_address();
    fields.port_text = port_text();
    fields.key_file = get_es_pubkey();
    if (!acceptable(fields)) {
        // The edits stay, to be mended and applied.
        gtk_widget_set_sensitive(form_.get("apply_button"), TRUE);
        return;
    }
    const std::string& script = agent_script();
    std::vector<std::string> args = {
        script, "-e", "yes", "-a", fields.address, "-p", std::to_string(pel_utils::port_of(fields.port_text)), "-r"};
    if (!fields.key_file.empty()) {
        args.push_back("-k");
        args.push_back(fields.key_file);
    }
    // Beside the GTK thread: the script may wait for the server. The fields
    // count as applied only once it went through; a failure, or a run that
    // passes its bound and is stopped, keeps the edits for another Apply
    // and says why in a box and in the journal.
    const boost::shared_ptr<apply_state_t> state = apply_state_;
    const unsigned edits = state->edits;
    GtkWidget* const apply_button = form_.get("apply_button");
    start_bounded(script, args, agent_script_apply_bound_ms(),
                  [this, state, edits, apply_button](const bounded_run_t& run) {
                      if (run.failure.empty() && run.status == 0) {
                          PEL_LOG(LOG_INFO, "agent settings applied");
                          if (state->alive && state->edits == edits)
                              edited_ = false;
                          return;
                      }
                      std::string reason = run.failure;
                      if (reason.empty())
                          reason = boost::algorithm::trim_copy(run.err);
                      if (reason.empty())
                          reason = pel_utils::format(gettext("the agent configuration script ended with status %d"),
                                                     WIFEXITED(run.status) ? WEXITSTATUS(run.status) : run.status);
                      // The journal keeps what the script wrote as it wrote it.
                      const std::string& told = run.failure.empty() && !run.err.empty() ? run.err : reason;
                      journal()->mess(notify::errors, "Pelmora", gettext("Couldn't modify agent settings: ") + told);
                      if (state->alive)
                          gtk_widget_set_sensitive(apply_button, TRUE);
                      pel_utils::show_warning(gettext("Couldn't modify agent settings: ") + reason);
                  });
}

} // namespace es_settings
} // namespace pel
