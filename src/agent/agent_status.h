#pragma once
// What the central-protection agent says about itself: a state and, in the
// states "temporarily unavailable" and "error", a status code with the
// detail.
#include <string>

namespace pel {

class pel_agent_status_t {
public:
    pel_agent_status_t(int state, int code) : state_(state), code_(code) {}

    bool operator!=(const pel_agent_status_t& other) const { return state_ != other.state_ || code_ != other.code_; }
    bool operator==(const pel_agent_status_t& other) const { return !(*this != other); }

    int state() const { return state_; }
    int code() const { return code_; }

    // Central protection works (state 2).
    bool es_ok() const;
    // ... and the agent has nothing to report (code 0).
    bool es_online() const;
    // The agent is temporarily unavailable (state 3).
    bool es_wait() const;
    // The agent works without a central server (state 1).
    bool agent_standalone() const;
    // The server refused the credentials (code 3, in any state).
    bool bad_creds() const;
    // The agent needs a login and a password.
    bool require_login() const;
    // Only new connection settings can help: no answer at all, standalone, or
    // a code in states 3 and 4 that says the settings are wrong.
    bool require_reconfigure() const;

    // Texts for the user, translated.
    std::string status_desc() const;
    // Empty when central protection works.
    std::string error_desc() const;
    std::string nice_desc() const;

private:
    int state_;
    int code_;
};

} // namespace pel
