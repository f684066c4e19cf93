#pragma once
// Announces the program to the central-protection agent under both of its
// application identities and registers the two sockets on which the agent
// pushes events, retrying on GLib timers until the agent accepts.
#include <ctime>
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/signals2/signal.hpp>
#include <glib.h>

#include "log/log_on_change.h"

namespace pel {

class pel_agent_t;

class agent_subscriber_t {
public:
    // The clock and the timers the retries run on; tests put simulated ones
    // in their place.
    struct timing_t {
        timing_t();
        boost::function<time_t()> now;
        boost::function<guint(guint interval_ms, GSourceFunc function, gpointer data)> add_timer;
        boost::function<void(guint id)> remove_timer;
    };

    // Retries come every first_retry_ms while less than quick_series_seconds
    // have passed since the series began, then every later_retry_ms.
    static const guint first_retry_ms = 10000;
    static const guint later_retry_ms = 30000;
    static const time_t quick_series_seconds = 120;

    // The program's arguments after its name, joined with blanks, are the
    // command line it announces. Speaks to pel::agent().
    agent_subscriber_t(int argc, char** argv);
    // Speaks to `agent`, which must outlive the subscriber.
    agent_subscriber_t(int argc, char** argv, pel_agent_t& agent, const timing_t& timing = timing_t());
    agent_subscriber_t(const agent_subscriber_t&) = delete;
    agent_subscriber_t& operator=(const agent_subscriber_t&) = delete;
    ~agent_subscriber_t();

    // Starts a series of attempts, unless one runs or the subscription holds.
    void subscribe();
    // Forgets the subscription (the agent's session ended) and subscribes.
    void resubscribe();
    // The scanner's event socket, then the monitor's.
    std::vector<std::string> get_addresses() const;
    // Asked before each registration of the sockets with the agent: whether
    // something listens at them (it may start listening then). False fails
    // the attempt, which is retried: the agent is never given an address
    // where nothing listens. Without it the sockets count as listening.
    void set_listening(const boost::function<bool()>& listening) { listening_ = listening; }

    // One attempt; the answer keeps (TRUE) or removes a timer that ran it.
    static gboolean try_to_subscr(agent_subscriber_t* subscriber);

    bool is_subscribed() const { return subscribed_flag_; }

    // Raised, on the GTK thread, after each successful subscription.
    boost::signals2::signal<void()> subscribed;

private:
    static gboolean on_timer(gpointer data);
    pel_agent_t& agent() const;
    void arm(guint interval_ms);

    const std::string command_line_;
    const std::vector<std::string> addresses_;
    pel_agent_t* const agent_;
    const timing_t timing_;
    boost::function<bool()> listening_;
    bool subscribed_flag_ = false;
    time_t series_start_ = 0;
    bool retrying_ = false;
    guint timer_ = 0;
    log_on_change_t attempt_said_;
    log_on_change_t failure_said_;
};

} // namespace pel
