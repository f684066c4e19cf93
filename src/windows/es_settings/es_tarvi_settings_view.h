#pragma once
// The editable form of the central-protection page: the server's address,
// port and key file are edited in the settings window itself and Apply hands
// them to the agent configuration script.
#include <string>

#include <boost/shared_ptr.hpp>
#include <gtk/gtk.h>

#include "base/agent_server_fields.h"
#include "windows/es_settings/agent_settings_reader.h"
#include "windows/es_settings/es_settings_view_if.h"
#include "base/gsignals_holder.h"

namespace pel {

class glade_xml_t;

namespace es_settings {

class es_tarvi_settings_view_t : public es_settings_view_if {
public:
    // The form must outlive the page.
    explicit es_tarvi_settings_view_t(const glade_xml_t& form);
    // An apply still running touches nothing of the page when it ends; its
    // failure is told all the same.
    ~es_tarvi_settings_view_t() override;
    es_tarvi_settings_view_t(const es_tarvi_settings_view_t&) = delete;
    es_tarvi_settings_view_t& operator=(const es_tarvi_settings_view_t&) = delete;

    std::string get_es_address() const;
    // The port the field shows; 0 when it shows no whole number from 1 to
    // 65535.
    unsigned get_es_port() const;
    std::string get_es_pubkey() const;

protected:
    void do_show() override;
    void refresh_es_related_view(bool es_mode, pel_agent_status_t status) override;
    void do_update_es_settings() override;
    void do_apply() override;
    void do_cancel() override;

private:
    static void file_set(GtkWidget*, es_tarvi_settings_view_t* self);
    static void entry_changed(GtkWidget*, es_tarvi_settings_view_t* self);

    void changed();
    std::string port_text() const;
    // Whether the fields can be handed to the script as they are, by the
    // checks the agent configuration dialog makes. A refused field is named
    // in a box and given the focus.
    bool acceptable(const pel_utils::agent_server_fields_t& fields) const;
    void update_status_view(bool es_mode, const pel_agent_status_t& status);
    void update_endpoint_area(const agent_setting_t& host, const agent_setting_t& port);
    void update_pubkey(const agent_setting_t& key);
    // Reads the script's settings into the widgets once they come (unless
    // the person edited them meanwhile); while a read goes on, its own
    // settings come.
    void fill();

    const glade_xml_t& form_;
    gsignals_holder_t signals_;
    GtkWidget* status_image_;
    GtkWidget* connection_status_;
    GtkWidget* pubkey_filechooser_;
    GtkWidget* address_entry_;
    GtkWidget* port_spin_;
    bool edited_ = false;
    bool tracking_ = false;
    // What an apply's end needs of the page: whether it is still there, and
    // the count of the person's edits, so that an apply that went through
    // marks the fields unedited only when nothing was edited since it
    // started.
    struct apply_state_t {
        bool alive = true;
        unsigned edits = 0;
    };
    boost::shared_ptr<apply_state_t> apply_state_;
    // Last: a read still going when the page goes delivers nothing.
    agent_settings_reader_t reader_;
};

} // namespace es_settings
} // namespace pel
