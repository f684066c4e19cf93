#pragma once
// Which keys of a settings file hold values the central server's agent gave:
// the program's own state, kept beside the file, so that a start knows what
// the agent held when the program last ran, and a key the agent stopped
// sending meanwhile takes its packaged value, as it does within a run.
//
// The state is written aside and renamed, in the store of the settings file
// itself: the keys the file is about to hold from the agent are added before
// the file is put in place, and the keys it no longer holds from the agent
// are dropped only after. A kill at any moment leaves a state that names
// every key the file holds from the agent (and perhaps one it no longer
// holds, which a central start sets to its packaged value once more).
#include <functional>
#include <set>
#include <string>

#include <boost/enable_shared_from_this.hpp>

namespace pel {

class conf_store_t;

class agent_keys_file_t : public boost::enable_shared_from_this<agent_keys_file_t> {
public:
    typedef std::set<std::string> keys_t;
    // Whether a key ("/Key", "Section/Key") may be one the agent gave.
    typedef std::function<bool(const std::string& path)> judge_t;

    // Reads the state of the settings file at settings_path. A missing file
    // holds no key; a damaged one, or a line naming a key the agent may not
    // give, is logged, left out and replaced at the next store.
    agent_keys_file_t(const std::string& settings_path, const judge_t& may_hold);

    // Every key the state file may name now.
    const keys_t& keys() const { return keys_; }

    // The settings file made ready by `settings_file`, holding the keys
    // `held` from the agent, with the state around it in `store`: first the
    // state naming every key it named and `held`, then the settings file,
    // then the state naming `held` alone; each only where the state changes.
    void store_around(conf_store_t& store, const keys_t& held, const std::function<void()>& settings_file);
    // No key holds the agent's value any longer: the state says so at once.
    // Throws what the store throws; the state then still names the keys.
    void forget();

    // ".<name>.agent-keys" beside the settings file at settings_path.
    static std::string path_beside(const std::string& settings_path);

private:
    void add_state(conf_store_t& store, const keys_t& keys) const;

    std::string path_;
    // What the state file may name: all it names, and perhaps more.
    keys_t keys_;
    // Whether it names exactly keys_.
    bool exact_ = true;
};

} // namespace pel
