#pragma once
// Reads several of the agent configuration script's settings for a page, one
// run of the script after the other, beside the GTK thread. A page has one
// reader: while a read goes on, the page's refreshes start none of their
// own, so a script that hangs is never run twice at once. GTK thread only.
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "windows/es_settings/es_helpers.h"

namespace pel {
namespace es_settings {

class agent_settings_reader_t {
public:
    typedef std::vector<agent_setting_t> settings_t;
    typedef boost::function<void(const settings_t&)> done_t;

    agent_settings_reader_t();
    // A read still going delivers nothing: `done` belongs to the page.
    ~agent_settings_reader_t();
    agent_settings_reader_t(const agent_settings_reader_t&) = delete;
    agent_settings_reader_t& operator=(const agent_settings_reader_t&) = delete;

    // Reads `keys` in their order, each with its own bound, and hands the
    // settings, in the same order, to `done` on the GTK thread. Returns
    // false, and starts nothing, while a read goes on.
    bool read(const std::vector<std::string>& keys, const done_t& done);

    struct state_t;

private:
    boost::shared_ptr<state_t> state_;
};

} // namespace es_settings
} // namespace pel
