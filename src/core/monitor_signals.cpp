/*
 * Asks the monitor through warlin_api_t to stop or to reload its settings, and journals an error,
 * under one component name, when the signal was not sent.
 */
#include "core/monitor_signals.h"

#include <libintl.h>

#include "base/text_utils.h"
#include "journal/journal.h"
#include "monitor/warlin_api.h"

namespace pel {

namespace {

const char* const component = "Warlin Guard";

} // namespace

bool stop_monitor(const warlin_api_t& api, bool quiet_when_not_running) {
    const warlin_api_t::signalled_t stopped = api.stop();
    // A monitor that is not running is still reported here unless the caller asked for quiet;
    // reload_monitor never reports it.
    if (!stopped.sent && !(stopped.not_running && quiet_when_not_running))
        journal()->mess(notify::errors, component,
                        pel_utils::format(gettext("Warlin Guard could not be stopped - %s"), stopped.reason.c_str()));
    return stopped.sent;
}

void reload_monitor(const warlin_api_t& api) {
    const warlin_api_t::signalled_t told = api.restart();
    if (!told.sent && !told.not_running)
        journal()->mess(notify::errors, component,
                        pel_utils::format(gettext("Warlin Guard could not be told to read its settings again - %s"),
                                          told.reason.c_str()));
}

} // namespace pel
