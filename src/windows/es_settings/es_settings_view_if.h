#pragma once
// The central-protection page of the settings window: whether the mode is on,
// the agent's state, the server the agent is configured for, and whether the
// administrator allows leaving the mode. GTK thread only.
#include <string>

#include <boost/function.hpp>

#include "agent/agent_status.h"

namespace pel {
namespace es_settings {

// Where update_view puts the status text: the program installs its main
// window's status bar at start-up, a test a place of its own; until then the
// text is only shown on the page.
typedef boost::function<void(const std::string&)> status_bar_t;
void set_status_bar(const status_bar_t& status_bar);

class es_settings_view_if {
public:
    virtual ~es_settings_view_if() = default;

    void show() { do_show(); }
    void update_es_settings() { do_update_es_settings(); }
    void apply() { do_apply(); }
    void cancel() { do_cancel(); }

    // Reads the mode and the agent's status, journals a status that needs new
    // settings (at most every 20 s), puts the status text in the installed
    // status bar, refreshes the page, and leaves the mode when the agent says
    // it works alone.
    void update_view();

protected:
    virtual void do_show() = 0;
    virtual void refresh_es_related_view(bool es_mode, pel_agent_status_t status) = 0;
    virtual void do_update_es_settings() = 0;
    virtual void do_apply() = 0;
    virtual void do_cancel() = 0;
};

} // namespace es_settings
} // namespace pel
