/*
 * Runs the subscription to the agent's events: subscribe starts a series with one immediate
 * try_to_subscr, and on_timer repeats it from GLib timers until the agent accepts. An attempt
 * announces both identities, checks that the sockets listen, and registers both sockets. Failed
 * attempts retry every 10 s until 120 s have passed since the series began, then every 30 s.
 * retrying_, timer_ and subscribed_flag_ are shared by these methods and keep at most one series
 * running.
 */
#include "agent/agent_subscriber.h"

#include <libintl.h>
#include <syslog.h>

#include <exception>

#include "agent/agent.h"
#include "agent/agent_event_paths.h"
#include "agent/pel_agent.h"
#include "base/pel_error.h"
#include "base/values.h"

namespace pel {

namespace {

// Nothing is quoted: the agent only shows the line.
std::string join_arguments(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        // Null entries are skipped without leaving an extra blank.
        if (!argv[i])
            continue;
        if (!line.empty())
            line += ' ';
        line += argv[i];
    }
    return line;
}

} // namespace

agent_subscriber_t::timing_t::timing_t()
    : now([] { return time(nullptr); }),
      add_timer([](guint interval_ms, GSourceFunc function, gpointer data) {
          return g_timeout_add(interval_ms, function, data);
      }),
      remove_timer([](guint id) { g_source_remove(id); }) {}

agent_subscriber_t::agent_subscriber_t(int argc, char** argv)
    : command_line_(join_arguments(argc, argv)), addresses_(pel_agent::event_socket_paths()), agent_(nullptr) {}

agent_subscriber_t::agent_subscriber_t(int argc, char** argv, pel_agent_t& agent, const timing_t& timing)
    : command_line_(join_arguments(argc, argv)),
      addresses_(pel_agent::event_socket_paths()),
      agent_(&agent),
      timing_(timing) {}

agent_subscriber_t::~agent_subscriber_t() {
    if (timer_)
        timing_.remove_timer(timer_);
}

// The program's client is fetched only when an attempt runs, so making a subscriber never requires
// an installed address source.
pel_agent_t& agent_subscriber_t::agent() const { return agent_ ? *agent_ : pel::agent(); }

std::vector<std::string> agent_subscriber_t::get_addresses() const { return addresses_; }

void agent_subscriber_t::arm(guint interval_ms) {
    timer_ = timing_.add_timer(interval_ms, &agent_subscriber_t::on_timer, this);
    // While this flag is set, subscribe() starts no second series beside the running timer.
    retrying_ = true;
}

void agent_subscriber_t::subscribe() {
    if (retrying_ || subscribed_flag_)
        return;
    series_start_ = timing_.now();
    // TRUE means the attempt failed inside the quick window; no timer ran it, so a new one is
    // armed at first_retry_ms.
    if (try_to_subscr(this))
        arm(first_retry_ms);
}

void agent_subscriber_t::resubscribe() {
    subscribed_flag_ = false;
    subscribe();
}

gboolean agent_subscriber_t::on_timer(gpointer data) {
    auto* self = static_cast<agent_subscriber_t*>(data);
    // Saved before the attempt, because the attempt may arm a 30 s timer that replaces timer_.
    const guint fired = self->timer_;
    const gboolean keep = try_to_subscr(self);
    // Returning FALSE removes this timer; a later one the attempt armed stays.
    if (!keep && self->timer_ == fired) {
        self->timer_ = 0;
        self->retrying_ = false;
    }
    return keep;
}

gboolean agent_subscriber_t::try_to_subscr(agent_subscriber_t* self) {
    // Once a subscription holds, any running timer ends.
    if (self->subscribed_flag_)
        return FALSE;
    // Retries that fail as the attempt before them did are not said again;
    // the first attempt after a subscription is.
    PEL_LOG_ON_CHANGE(self->attempt_said_, LOG_INFO, gettext("attempt to subscribe to Agent events"));
    try {
        pel_agent_t& agent = self->agent();
        const std::string user = values::user();
        // The scanner is announced with the program's command line, and the monitor with an empty
        // one.
        agent.i_am(pel_agent::scanner_app_id(), user, self->command_line_);
        agent.i_am(pel_agent::warlin_app_id(), user, "");
        if (self->listening_ && !self->listening_())
            throw pel_error_t("", "nothing listens at the sockets for the Agent's events");
        agent.subscr(pel_agent::scanner_app_id(), self->addresses_.at(0));
        agent.subscr(pel_agent::warlin_app_id(), self->addresses_.at(1));
        // Only now: with either registration refused the agent sends no
        // events, and the attempt must be repeated.
        self->subscribed_flag_ = true;
        self->attempt_said_.clear();
        self->failure_said_.clear();
        PEL_LOG(LOG_INFO, "subscribed to Agent events");
        // Raises the agent's status-changed signal, so listeners look at the status again once
        // events can arrive.
        agent.agent_status_changed();
    } catch (const std::exception& e) {
        PEL_LOG_ON_CHANGE(self->failure_said_, LOG_INFO,
                          gettext("cannot subscribe to Agent events") << " - " << e.what());
    }
    // A throwing slot is only logged and does not undo the subscription or bring back retries.
    if (self->subscribed_flag_) {
        self->retrying_ = false;
        try {
            self->subscribed();
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "subscribed: " << e.what());
        }
        return FALSE;
    }
    // For example, with a series begun at t=100, an attempt at t=215 returns TRUE and keeps the 10
    // s timer; at t=220 the window has closed.
    if (self->timing_.now() < self->series_start_ + quick_series_seconds)
        return TRUE;
    // From here each failed attempt arms a fresh 30 s timer and returns FALSE to drop its own, so
    // the 30 s retries go on until one succeeds.
    self->arm(later_retry_ms);
    return FALSE;
}

} // namespace pel
