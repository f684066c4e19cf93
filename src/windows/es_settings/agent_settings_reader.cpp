/*
 * Reads agent settings one key at a time, in order: each answer is appended and the next key is
 * asked for, until all keys are answered and done gets them. The shared state refuses a second
 * read while one runs and, once the reader is destroyed, stops the chain without calling done.
 */
#include "windows/es_settings/agent_settings_reader.h"

#include <boost/make_shared.hpp>

#include "base/gtk_thread_check.h"

namespace pel {
namespace es_settings {

// Touched on the GTK thread only: the script's runs hand their settings
// over through the job queue.
struct agent_settings_reader_t::state_t {
    bool alive = true;
    bool reading = false;
};

namespace {

typedef boost::shared_ptr<agent_settings_reader_t::state_t> state_ptr;

void read_from(const state_ptr& state, const std::vector<std::string>& keys,
               const boost::shared_ptr<agent_settings_reader_t::settings_t>& got,
               const agent_settings_reader_t::done_t& done) {
    // The callbacks hold the state, not the reader, so this check still works after the reader is
    // destroyed.
    if (!state->alive)
        return;
    // With no keys, done is called at once with an empty list.
    if (got->size() == keys.size()) {
        state->reading = false;
        done(*got);
        return;
    }
    query_agent_setting(keys[got->size()], [state, keys, got, done](const agent_setting_t& setting) {
        got->push_back(setting);
        read_from(state, keys, got, done);
    });
}

} // namespace

agent_settings_reader_t::agent_settings_reader_t() : state_(boost::make_shared<state_t>()) {}

agent_settings_reader_t::~agent_settings_reader_t() { state_->alive = false; }

bool agent_settings_reader_t::read(const std::vector<std::string>& keys, const done_t& done) {
    PEL_ASSERT_GTK_THREAD();
    if (state_->reading)
        return false;
    state_->reading = true;
    read_from(state_, keys, boost::make_shared<settings_t>(), done);
    return true;
}

} // namespace es_settings
} // namespace pel
