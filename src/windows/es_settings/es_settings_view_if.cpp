#include "windows/es_settings/es_settings_view_if.h"

#include <ctime>

#include "agent/agent.h"
#include "windows/es_settings/es_helpers.h"
#include "log/pel_log.h"
#include "journal/journal.h"

namespace pel {
namespace es_settings {

namespace {

// When a status that needs new settings was last journalled: a page refreshed
// every 15 s repeats it every 30 s, not at every refresh.
std::time_t last_reconfigure_record = 0;

status_bar_t& status_bar() {
    static status_bar_t installed;
    return installed;
}

} // namespace

void set_status_bar(const status_bar_t& sink) { status_bar() = sink; }

void es_settings_view_if::update_view() {
    pel_agent_t& client = agent();
    const bool mode = client.get_es_mode();
    const pel_agent_status_t status = client.get_status();
    const std::string text = es_status_text(mode, status);

    if (mode && status.require_reconfigure()) {
        const std::time_t now = std::time(nullptr);
        if (last_reconfigure_record == 0 || now - last_reconfigure_record > 20) {
            journal()->mess(notify::errors, "Pelmora", text);
            last_reconfigure_record = now;
        }
    }
    PEL_LOG(LOG_DEBUG, "update_view: agent status: " << text);
    if (mode && status_bar())
        status_bar()(status.require_reconfigure() ? status.nice_desc() : text);
    refresh_es_related_view(mode, status);
    if (status.agent_standalone())
        client.set_es_mode(false);
}

} // namespace es_settings
} // namespace pel
