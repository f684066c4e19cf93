// The subscription to the agent's events against the stand-in agent, with a
// simulated clock and timers for the retry schedule.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "agent/agent_event_paths.h"
#include "agent/agent_subscriber.h"
#include "agent/pel_agent.h"
#include "agent_test_support.h"
#include "base/env_guard.h"
#include "log_capture.h"

using namespace agent_test;

namespace {

// Arguments as main() gets them; kept alive for the subscriber.
struct argv_t {
    // Each pointer points into the buffer of one string in texts, so texts must not change after
    // construction; the list ends in a null pointer, as main()'s argv does.
    explicit argv_t(std::vector<std::string> args) : texts(std::move(args)) {
        for (std::string& t : texts)
            pointers.push_back(&t[0]);
        pointers.push_back(nullptr);
    }
    // Counts the strings only, not the closing null pointer.
    int argc() const { return static_cast<int>(texts.size()); }
    char** argv() { return pointers.data(); }

    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

// GLib timers in simulated time: a timer fires when the test says so, and
// the clock moves on by its interval.
class fake_timers_t {
public:
    // The closures capture this, so the object must outlive the subscriber that holds them; timer
    // ids start at 1 and are never reused.
    pel::agent_subscriber_t::timing_t timing() {
        pel::agent_subscriber_t::timing_t t;
        t.now = [this] { return now; };
        t.add_timer = [this](guint interval_ms, GSourceFunc function, gpointer data) {
            armed[++last_id] = timer_t{interval_ms, function, data};
            return last_id;
        };
        t.remove_timer = [this](guint id) { armed.erase(id); };
        return t;
    }

    // Fires the one armed timer; false when none is armed.
    bool fire() {
        // With two timers armed it cannot tell which one is due next, so it refuses to fire.
        if (armed.size() != 1)
            return false;
        const guint id = armed.begin()->first;
        // Copied out before the call, since the callback may arm or remove timers and so change
        // the map.
        const timer_t timer = armed.begin()->second;
        // The clock moves before the callback runs, in whole seconds: an interval of 10000 ms adds
        // 10.
        now += timer.interval_ms / 1000;
        // A callback that returns false ends its timer, as a GLib source does; a replacement timer
        // that the callback armed stays in place.
        if (!timer.function(timer.data))
            armed.erase(id);
        return true;
    }

    struct timer_t {
        guint interval_ms;
        GSourceFunc function;
        gpointer data;
    };
    time_t now = 1000000;
    std::map<guint, timer_t> armed;
    guint last_id = 0;
};

// The expected fallback user when USER is rejected: the account name of the real uid, or the uid
// in digits when the uid has no entry.
std::string password_name() {
    const passwd* entry = getpwuid(getuid());
    return entry ? entry->pw_name : std::to_string(getuid());
}

// The four messages of one subscription, decoded.
struct subscription_t {
    std::string scanner_user, scanner_line, warlin_user, warlin_line, scanner_path, warlin_path;
};

// Expects the two announcements first and the two subscriptions after them, with the scanner (7)
// before the monitor (61) in each pair. Each message starts with the app id, the app name and the
// process id; the name and process id are skipped. After them come the user and the command line,
// or the socket path. Fewer than four messages make at() throw.
subscription_t decode_subscription(const std::vector<request_t>& four) {
    subscription_t s;
    EXPECT_EQ(0x2012u, four.at(0).id);
    EXPECT_EQ(0x2012u, four.at(1).id);
    EXPECT_EQ(0x2010u, four.at(2).id);
    EXPECT_EQ(0x2010u, four.at(3).id);
    wire_t a = four[0].fields(), b = four[1].fields(), c = four[2].fields(), d = four[3].fields();
    EXPECT_EQ(7u, a.u32());
    a.str();
    a.u32();
    s.scanner_user = a.str();
    s.scanner_line = a.str();
    EXPECT_EQ(61u, b.u32());
    b.str();
    b.u32();
    s.warlin_user = b.str();
    s.warlin_line = b.str();
    EXPECT_EQ(7u, c.u32());
    c.str();
    c.u32();
    s.scanner_path = c.str();
    EXPECT_EQ(61u, d.u32());
    d.str();
    d.u32();
    s.warlin_path = d.str();
    return s;
}

// Keeps only the announcements and subscriptions from the agent's record, in the order they were
// sent.
std::vector<request_t> subscription_requests(const std::string& record) {
    std::vector<request_t> out;
    for (const request_t& r : requests(record))
        if (r.id == 0x2012 || r.id == 0x2010)
            out.push_back(r);
    return out;
}

// A subscriber of the stand-in agent on simulated timers, with its signals
// counted.
struct subscriber_site_t {
    // Members are built in declaration order. The agent needs the running site's address, and the
    // subscriber needs args and timers to exist already. this->args names the member, not the
    // parameter of the same name.
    subscriber_site_t(const std::vector<std::string>& args, const std::vector<std::string>& agent_switches = {})
        : site(agent_switches),
          agent(site.address()),
          args(args),
          subscriber(this->args.argc(), this->args.argv(), agent, timers.timing()),
          subscribed(subscriber.subscribed),
          status(agent.agent_status_changed) {}

    agent_site_t site;
    pel::pel_agent_t agent;
    argv_t args;
    fake_timers_t timers;
    pel::agent_subscriber_t subscriber;
    signal_count_t subscribed;
    signal_count_t status;
};

} // namespace

TEST(AgentSubscriber, AnnouncesBothIdentitiesThenRegistersBothSockets) {
    env_guard_t env;
    env.set("USER", "alice");
    subscriber_site_t t({"kavex-pel", "--scan", "/home/a b"});
    agent_site_t& site = t.site;
    pel::agent_subscriber_t& subscriber = t.subscriber;
    signal_count_t& subscribed = t.subscribed;
    signal_count_t& status = t.status;
    fake_timers_t& timers = t.timers;

    subscriber.subscribe();
    EXPECT_TRUE(subscriber.is_subscribed());
    // A successful series raises subscribed and the agent's status signal once each, and leaves no
    // retry timer armed.
    EXPECT_EQ(1, subscribed.count);
    EXPECT_EQ(1, status.count);
    EXPECT_TRUE(timers.armed.empty());
    const std::vector<request_t> sent = subscription_requests(site.record);
    ASSERT_EQ(4u, sent.size());
    const subscription_t s = decode_subscription(sent);
    const std::string pid = std::to_string(getpid());
    EXPECT_EQ("alice", s.scanner_user);
    // The announced line joins the arguments after the program name with single spaces, and keeps
    // the space inside /home/a b as it is; the monitor announces an empty line.
    EXPECT_EQ("--scan /home/a b", s.scanner_line);
    EXPECT_EQ("alice", s.warlin_user);
    EXPECT_EQ("", s.warlin_line);
    // Socket paths take the form /tmp/<app>-agent.<user>.<pid>.
    EXPECT_EQ("/tmp/scanner-agent.alice." + pid, s.scanner_path);
    EXPECT_EQ("/tmp/warlin-agent.alice." + pid, s.warlin_path);
    EXPECT_EQ((std::vector<std::string>{s.scanner_path, s.warlin_path}), subscriber.get_addresses());

    // Subscribed, a second series is not started; a closed session is.
    subscriber.subscribe();
    EXPECT_EQ(4u, subscription_requests(site.record).size());
    subscriber.resubscribe();
    EXPECT_EQ(8u, subscription_requests(site.record).size());
    EXPECT_EQ(2, subscribed.count);
}

TEST(AgentSubscriber, RefusedRegistrationLeavesTheFlagOffAndIsRetried) {
    for (const char* refused : {"0x2010", "0x2012"}) {
        SCOPED_TRACE(refused);
        // The agent refuses the first message of the given type once. The first attempt therefore
        // fails, either at the first announcement or after both announcements were accepted, and
        // the retry succeeds.
        subscriber_site_t t({"kavex-pel"}, {"--refuse-first", refused, "1"});
        pel::agent_subscriber_t& subscriber = t.subscriber;
        signal_count_t& subscribed = t.subscribed;
        signal_count_t& status = t.status;
        fake_timers_t& timers = t.timers;

        subscriber.subscribe();
        EXPECT_FALSE(subscriber.is_subscribed());
        EXPECT_EQ(0, subscribed.count);
        EXPECT_EQ(0, status.count);
        ASSERT_EQ(1u, timers.armed.size());
        EXPECT_EQ(10000u, timers.armed.begin()->second.interval_ms);

        ASSERT_TRUE(timers.fire());
        EXPECT_TRUE(subscriber.is_subscribed());
        EXPECT_EQ(1, subscribed.count);
        EXPECT_EQ(1, status.count);
        EXPECT_TRUE(timers.armed.empty()) << "a success ends the series";
        // The second attempt sends all four messages again, in their order.
        const std::vector<request_t> sent = subscription_requests(t.site.record);
        ASSERT_LE(4u, sent.size());
        // The last four recorded messages must form a whole series, so a retry starts again from
        // the first announcement.
        decode_subscription(std::vector<request_t>(sent.end() - 4, sent.end()));
    }
}

TEST(AgentSubscriber, RetriesEveryTenSecondsForTwoMinutesThenEveryThirty) {
    // The agent refuses every announcement: every attempt fails at once.
    agent_site_t site({"--refuse-first", "0x2012", "1000"});
    pel::pel_agent_t agent(site.address());
    argv_t args({"kavex-pel"});
    fake_timers_t timers;
    pel::agent_subscriber_t subscriber(args.argc(), args.argv(), agent, timers.timing());
    kavex_test::log_capture log(6);
    const time_t start = timers.now;
    // Every attempt is refused at its first announcement, so the number of announcements counts
    // the attempts one for one.
    const auto attempts = [&] { return requests_of(site.record, 0x2012).size(); };

    subscriber.subscribe();
    std::vector<time_t> at = {timers.now - start};
    // Runs until 300 simulated seconds have passed: thirteen attempts 10 s apart up to 120 s, then
    // attempts 30 s apart.
    while (timers.now - start < 300) {
        const std::size_t before = attempts();
        ASSERT_TRUE(timers.fire());
        ASSERT_EQ(before + 1, attempts());
        at.push_back(timers.now - start);
    }
    EXPECT_EQ((std::vector<time_t>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 150, 180, 210, 240, 270, 300}),
              at);
    EXPECT_FALSE(subscriber.is_subscribed());
    // A series that runs is not started twice.
    subscriber.subscribe();
    EXPECT_EQ(1u, timers.armed.size());
}

// Nineteen attempts that fail alike are one attempt and one failure in the
// log; a failure of another kind is said when it comes, and after a
// subscription the next series is said again.
TEST(AgentSubscriber, RetriesThatFailAsTheOneBeforeAreNotLoggedAgain) {
    agent_site_t site;
    // Without the agent its socket file is missing, so every attempt fails the same way.
    site.agent.reset();
    pel::pel_agent_t agent(site.address());
    argv_t args({"kavex-pel"});
    fake_timers_t timers;
    pel::agent_subscriber_t subscriber(args.argc(), args.argv(), agent, timers.timing());
    kavex_test::log_capture log(6);
    const auto said = [&] {
        std::vector<std::string> lines;
        for (const auto& line : log.lines())
            if (line.second.find("ubscribe") != std::string::npos)
                lines.push_back(line.second);
        return lines;
    };
    const std::string attempt = "attempt to subscribe to Agent events";
    const std::string missing = "cannot subscribe to Agent events - file " + site.address() + " does not exist";

    subscriber.subscribe();
    // Together with the first call this makes nineteen attempts, logged as one attempt and one
    // failure.
    for (int i = 0; i < 18; ++i)
        ASSERT_TRUE(timers.fire());
    EXPECT_EQ((std::vector<std::string>{attempt, missing}), said());

    // The agent is there now, but refuses the next two announcements.
    site.start({"--refuse-first", "0x2012", "2"});
    // Of these two fires, the first refusal is a new kind of failure and is logged; the second
    // repeats it and is not.
    ASSERT_TRUE(timers.fire());
    ASSERT_TRUE(timers.fire());
    const std::vector<std::string> refused = said();
    ASSERT_EQ(3u, refused.size());
    EXPECT_EQ(0u, refused[2].rfind("cannot subscribe to Agent events - ", 0)) << refused[2];
    EXPECT_NE(missing, refused[2]);

    // The third attempt after the restart is accepted.
    ASSERT_TRUE(timers.fire());
    EXPECT_TRUE(subscriber.is_subscribed());
    site.agent.reset();
    // After a subscription, the next series logs its attempt and its failure anew.
    subscriber.resubscribe();
    EXPECT_EQ((std::vector<std::string>{attempt, missing, refused[2], "subscribed to Agent events", attempt, missing}),
              said());
}

TEST(AgentSubscriber, UserNameInSocketPathsCannotLeaveTmp) {
    // Per these cases, USER is used only when it is non-empty, has no slash, space or newline, and
    // is not . or ..; otherwise the account name of the process is used.
    const std::string own = password_name();
    const struct {
        const char* user; // null: unset
        std::string expected;
    } cases[] = {{"alice", "alice"}, {"a.b_c-9", "a.b_c-9"}, {"../x", own},  {"..", own}, {".", own}, {"a/b", own},
                 {"", own},          {"a b", own},           {nullptr, own}, {"x\n", own}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user ? c.user : "(unset)");
        env_guard_t env;
        if (c.user)
            env.set("USER", c.user);
        else
            env.unset("USER");
        // Both socket paths take the same user part that is checked here.
        EXPECT_EQ(c.expected, pel_agent::event_socket_user());
        const std::vector<std::string> paths = pel_agent::event_socket_paths();
        EXPECT_EQ("/tmp/scanner-agent." + c.expected + "." + std::to_string(getpid()), paths.at(0));
        EXPECT_EQ("/tmp/warlin-agent." + c.expected + "." + std::to_string(getpid()), paths.at(1));
    }
}
