/*
 * Reads the state file once at construction, keeping the keys the judge accepts in keys_ and
 * noting in exact_ whether the file names exactly those. store_around adds the state writes around
 * the settings file in one conf_store_t and makes keys_ exact again only when the store commits.
 * forget commits an empty state at once.
 */
#include "conf/agent_keys_file.h"

#include <libintl.h>
#include <syslog.h>

#include <exception>
#include <sstream>

#include "base/read_capped.h"
#include "conf/conf_log_mask.h"
#include "conf/conf_store.h"
#include "log/early_lines.h"

namespace pel {

namespace {

// A few dozen keys at most; anything larger is not the program's file.
const std::size_t max_state_bytes = 64 * 1024;

const char first_line[] = "#version: 1";

} // namespace

agent_keys_file_t::agent_keys_file_t(const std::string& settings_path, const judge_t& may_hold)
    : path_(path_beside(settings_path)) {
    std::string text;
    try {
        // A false return leaves no key and exact_ true.
        if (!pel_utils::read_file_capped(path_, max_state_bytes, text))
            return;
    } catch (const std::exception& e) {
        // Said at start-up before the configured log exists.
        PEL_LOG_EARLY(LOG_WARNING, "invalid " << path_ << ":" << e.what());
        // Not exact, so the next store rewrites the state even when keys_ look unchanged.
        exact_ = false;
        return;
    }
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // The "#version: 1" line and blank lines are skipped; the version number is not checked.
        if (line.empty() || line[0] == '#')
            continue;
        if (may_hold(line)) {
            keys_.insert(line);
        } else {
            PEL_LOG_EARLY(LOG_WARNING, "invalid " << path_ << ":" << shown_conf_text(line));
            exact_ = false;
        }
    }
}

std::string agent_keys_file_t::path_beside(const std::string& settings_path) {
    const std::string::size_type slash = settings_path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : settings_path.substr(0, slash);
    const std::string name = slash == std::string::npos ? settings_path : settings_path.substr(slash + 1);
    // "/home/u/.kavex/kavex.ini" gives "/home/u/.kavex/.kavex.ini.agent-keys"; a bare "a.ini"
    // gives "./.a.ini.agent-keys".
    return folder + "/." + name + ".agent-keys";
}

void agent_keys_file_t::add_state(conf_store_t& store, const keys_t& keys) const {
    std::string text = std::string(first_line) + "\n";
    for (const std::string& key : keys)
        text += key + "\n";
    store.add_file(path_, text);
}

void agent_keys_file_t::store_around(conf_store_t& store, const keys_t& held,
                                     const std::function<void()>& settings_file) {
    keys_t before = keys_;
    before.insert(held.begin(), held.end());
    // Example: keys_ {A}, held {B}, exact: before is {A,B}, so {A,B} is written, then the file,
    // then {B}. With keys_ and held both {A} and exact, nothing is written and the method returns
    // after the file.
    const bool widen = !exact_ || before != keys_;
    const bool narrow = before != held;
    if (widen)
        add_state(store, before);
    settings_file();
    if (!widen && !narrow)
        return;
    if (narrow)
        add_state(store, held);
    // Until the store is committed whole, the state may name any of these.
    keys_ = before;
    exact_ = false;
    // Requires the object to be owned by a boost::shared_ptr; the hook holds it alive until the
    // commit.
    const boost::shared_ptr<agent_keys_file_t> self = shared_from_this();
    store.on_commit([self, held] {
        self->keys_ = held;
        self->exact_ = true;
    });
}

void agent_keys_file_t::forget() {
    // Already known to name nothing: no write.
    if (exact_ && keys_.empty())
        return;
    conf_store_t store;
    add_state(store, keys_t());
    store.commit();
    // Cleared only after the commit, so a throw leaves keys_ and exact_ as they were.
    keys_.clear();
    exact_ = true;
}

} // namespace pel
