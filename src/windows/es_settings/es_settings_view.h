#pragma once
// The page the program shows: read-only but for the mode's check box, which
// switches the mode (through the agent configuration dialog when the agent
// needs new settings first), and the button that starts that dialog.
#include <gtk/gtk.h>

#include "windows/es_settings/agent_settings_reader.h"
#include "windows/es_settings/es_settings_view_if.h"
#include "base/gsignals_holder.h"

namespace pel {

class glade_xml_t;

namespace es_settings {

class es_settings_view_t : public es_settings_view_if {
public:
    // Looks up the page's widgets in the settings window's form (a missing
    // one throws) and connects them. The form must outlive the page.
    explicit es_settings_view_t(const glade_xml_t& form);
    ~es_settings_view_t() override;
    es_settings_view_t(const es_settings_view_t&) = delete;
    es_settings_view_t& operator=(const es_settings_view_t&) = delete;

protected:
    void do_show() override;
    void refresh_es_related_view(bool es_mode, pel_agent_status_t status) override;
    void do_update_es_settings() override;
    void do_apply() override {}
    void do_cancel() override {}

private:
    static void es_config_button_clicked_cb(GtkWidget*, es_settings_view_t* self);
    static void es_mode_checkbutton_toggled_cb(GtkWidget*, es_settings_view_t* self);
    static void es_mode_checkbutton_released_cb(GtkWidget*, es_settings_view_t* self);
    static gboolean check_for_enable_es_mode(gpointer self);
    static gboolean try_to_enable_es_mode(gpointer self);

    // Starts reading the server's address and port unless a read goes on;
    // the labels show them once read.
    void update_agent_config_info(const bool& es_mode, const pel_agent_status_t& status);
    void show_agent_config(const agent_settings_reader_t::settings_t& settings);
    void set_switch_sensitive(bool sensitive);
    void show_agent_status(const pel_agent_status_t& status);

    const glade_xml_t& form_;
    gsignals_holder_t signals_;
    GtkWidget* es_mode_checkbutton_;
    GtkWidget* es_config_button_;
    GtkWidget* es_status_label_;
    GtkWidget* es_status_image_;
    GtkWidget* agent_status_label_;
    GtkWidget* es_address_label_ = nullptr;
    GtkWidget* es_port_label_ = nullptr;
    // The mode switch's GLib time-outs, removed with the page.
    guint poll_source_ = 0;
    guint last_try_source_ = 0;
    // Last: a read still going when the page goes delivers nothing.
    agent_settings_reader_t config_reader_;
};

} // namespace es_settings
} // namespace pel
