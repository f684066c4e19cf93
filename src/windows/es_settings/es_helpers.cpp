#include "windows/es_settings/es_helpers.h"

#include <libintl.h>

#include <algorithm>

#include "agent/agent.h"
#include "base/pel_su.h"
#include "base/pel_system.h"
#include "base/values.h"
#include "desktop/get_pel_su.h"
#include "log/pel_log.h"
#include "journal/journal.h"

namespace pel {

pel_su_t* agent_config_gui() {
    static const std::string program = values::kavex_bin_dir() + "/hubsetup-gui";
    static pel_su_t gui(pel_su_t::command_t{program}, &get_pel_su);
    return &gui;
}

namespace es_settings {

const char* const dialog_lock_file = "/tmp/hubsetup.lock";

const std::string& agent_script() {
    static const std::string path = values::kavex_bin_dir() + "/scripts/hubsetup/hubsetup.sh";
    return path;
}

std::string es_status_text(bool es_mode, const pel_agent_status_t& status) {
    if (!es_mode)
        return gettext("Central protection mode is not activated");
    if (!status.es_ok())
        return status.nice_desc();
    if (status.es_online())
        return gettext("Connection to server is successfully established.");
    return gettext("Server is temporarily unavailable.");
}

void es_status_icon(bool es_mode, const pel_agent_status_t& status, GtkWidget* image) {
    const char* stock = "gtk-no";
    if (es_mode && status.es_online())
        stock = "gtk-yes";
    else if (es_mode && (status.es_wait() || status.es_ok()))
        stock = "gtk-jump-to";
    gtk_image_set_from_stock(GTK_IMAGE(image), stock, GTK_ICON_SIZE_MENU);
}

std::string query_agent_setting(const std::string& key) {
    std::string value = get_output(agent_script(), {agent_script(), "-s", key});
    value.erase(std::remove(value.begin(), value.end(), '\n'), value.end());
    return value;
}

void start_agent_config_gui() {
    try {
        const pel_agent_status_t status = agent().get_status();
        pel_su_t* gui = agent_config_gui();
        const pel_su_t::command_t previous = gui->get_command();
        pel_su_t::command_t command = previous;
        if (status.require_login())
            command.push_back("-l");
        if (status.bad_creds())
            command.push_back("-c");
        gui->set_command(command);
        try {
            gui->start();
        } catch (...) {
            gui->set_command(previous);
            throw;
        }
        gui->set_command(previous);
    } catch (const std::exception& e) {
        PEL_LOG(LOG_INFO, e.what());
    }
}

void agent_config_gui_exited(int status) {
    if (status != 0)
        return;
    journal()->mess(notify::info, "Pelmora",
                    gettext("Establishing a connection. To complete this procedure, re-select the \"Use central "
                            "protection server\" checkbox."));
}

} // namespace es_settings
} // namespace pel
