/*
 * Keeps the counts behind the Results page's statistics panel and pushes them to the screen and,
 * in central-protection mode, to the agent. The stats_store_t holds every number and stats_rows_t
 * draws what it holds. Redraws that also ask the monitor for its scanned count pass through
 * update_view(true), which allows at most one per second through a static shared by every
 * instance; plain redraws go straight to update_view_now(false) or wait for draw_. A ten-second
 * time-out refreshes while the main widget is visible and the monitor runs, and a ten-minute
 * periodic timer sends what grew since the last send.
 */
#include "threats/results_stats.h"

#include <libintl.h>
#include <syslog.h>
#include <unistd.h>

#include <ctime>
#include <exception>
#include <sstream>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include "agent/agent.h"
#include "agent/global_stat.h"
#include "base/after_turn.h"
#include "base/glade_xml.h"
#include "base/gsignals_holder.h"
#include "base/gtk_helpers.h"
#include "base/logged_call.h"
#include "base/pel_error.h"
#include "base/pel_timeout.h"
#include "base/values.h"
#include "log/pel_log.h"
#include "monitor/warlin_api.h"
#include "monitor/warlin_stats.h"
#include "threats/stats_rows.h"
#include "threats/stats_store.h"

namespace pel {

namespace {

// Both in milliseconds: the panel's periodic refresh every ten seconds and the agent send every
// ten minutes.
const guint view_refresh_ms = 10000;
const unsigned long send_interval_ms = 600000;

// Refreshing updates ask the monitor over its socket; however many come in,
// the whole program does that at most once a second.
time_t last_view_refresh = 0;

// The monitor's counters as the central server is told them.
global_stat_t monitor_global_stat(const warlin_api_t::statistics_t& w) {
    // Copies the monitor's counters slot by slot into the agent's eight statistics.
    global_stat_t current;
    current[global_stat_t::cured] = w.counters[warlin::stats::cured];
    current[global_stat_t::errors] = w.counters[warlin::stats::errors];
    current[global_stat_t::scanned] = w.counters[warlin::stats::files_scanned];
    current[global_stat_t::infected] = w.counters[warlin::stats::infected];
    current[global_stat_t::malicious] = w.counters[warlin::stats::malicious];
    current[global_stat_t::suspicious] = w.counters[warlin::stats::suspicious];
    current[global_stat_t::moved] = w.counters[warlin::stats::moved];
    current[global_stat_t::deleted] = w.counters[warlin::stats::deleted];
    return current;
}

void log_global_stats(const char* name, const global_stat_t& stat) {
    if (log_level() < LOG_DEBUG)
        return;
    // The names are paired with stat[0] to stat[7] by position, so their order must follow the
    // slots' indexes in global_stat_t.
    static const char* const words[] = {"cured",     "errors",     "scanned", "infected",
                                        "malicious", "suspicious", "moved",   "deleted"};
    std::ostringstream line;
    line << "global stats name:" << name;
    for (std::size_t i = 0; i < 8; ++i)
        line << ", " << words[i] << ":" << stat[i];
    PEL_LOG(LOG_DEBUG, line.str());
}

} // namespace

class results_stats_t::impl {
public:
    // draw_ redraws without refresh, so a burst of scanner results never asks the monitor over its
    // socket.
    impl(const glade_xml_t* form, const std::string& path, const warlin_api_t& monitor)
        : form_(form),
          monitor_(monitor),
          store_(stats_store_t::results_page, path),
          rows_(form, store_.rows()),
          draw_([this] { update_view_now(false); }) {}
    // The one-second trailing refresh holds a raw this, so a pending one is removed before the
    // panel goes.
    ~impl() {
        if (trailing_refresh_ != 0)
            g_source_remove(trailing_refresh_);
    }
    impl(const impl&) = delete;
    impl& operator=(const impl&) = delete;

    bool monitor_running() const { return monitor_.get_status() == warlin_api_t::user_running; }

    void update_view(bool refresh);
    void update_view_now(bool refresh);
    void clear();
    void send_global_stats();

    // Sends the growth of `current` over `last` and adds it to `last`. A
    // failure is logged and leaves `last`, so the same growth goes again.
    void send_part(const char* name, const pel_agent::agent_app_id_t& app, const global_stat_t& current,
                   global_stat_t& last);

    static void on_show(GtkWidget*, impl* self) {
        pel::logged_call([&] { self->update_view(true); });
    }
    static gboolean on_refresh_timeout(gpointer data);
    static gboolean on_trailing_refresh(gpointer data);

    const glade_xml_t* form_;
    warlin_api_t monitor_;
    stats_store_t store_;
    stats_rows_t rows_;
    gsignals_holder_t signals_;
    global_stat_t last_sent_warlin_;
    global_stat_t last_sent_scanner_;
    pel_timeout_t send_timer_;
    GtkWidget* main_widget_ = nullptr;
    guint trailing_refresh_ = 0;
    // The numbers of the scanner's results, drawn once the GTK thread's
    // turn is over: a scan hands its results over by the hundred, and each
    // draw sets every label and stripe anew. Last: gone before what it draws.
    after_turn_t draw_;
};

void results_stats_t::impl::update_view(bool refresh) {
    if (!refresh) {
        update_view_now(false);
        return;
    }
    const time_t now = time(nullptr);
    // Example: three refreshing updates in one second. The first draws and records the second. The
    // second finds now <= last_view_refresh and schedules one trailing draw. The third finds
    // trailing_refresh_ set and does nothing.
    if (now <= last_view_refresh) {
        // Held back, the counts just changed would stay unshown until some
        // later update: draw them once the second has passed.
        if (trailing_refresh_ == 0)
            trailing_refresh_ = g_timeout_add(1000, &impl::on_trailing_refresh, this);
        return;
    }
    last_view_refresh = now;
    update_view_now(true);
}

gboolean results_stats_t::impl::on_trailing_refresh(gpointer data) {
    impl* self = static_cast<impl*>(data);
    // Cleared before update_view runs, so that a call still in the same second may schedule
    // another.
    self->trailing_refresh_ = 0;
    pel::logged_call([&] { self->update_view(true); });
    // FALSE removes the one-shot source.
    return FALSE;
}

void results_stats_t::impl::update_view_now(bool refresh) {
    // Without refresh, or with the monitor stopped, the monitor's count last stored is shown
    // unchanged.
    if (refresh && monitor_running())
        store_.set_monitor_scanned(monitor_.get_statistics().counters[warlin::stats::files_scanned]);
    rows_.show(store_.rows());
}

void results_stats_t::impl::clear() {
    // Sending first keeps the growth made before the clear. The last-sent totals are then zeroed
    // because the counts restart from zero.
    if (agent()->get_es_mode()) {
        // What grew before the clear still reaches the server.
        send_global_stats();
        last_sent_warlin_.clear();
        last_sent_scanner_.clear();
    }
    store_.clear();
    // A stopped monitor cannot clear its own counts, so its statistics file is removed instead.
    if (monitor_running())
        monitor_.clear_stats();
    else
        ::unlink((values::kavex_dir() + "/.warlin_stats").c_str());
    // At once, not rate-limited: the page must not go on showing the counts
    // the user has just cleared.
    last_view_refresh = time(nullptr);
    update_view_now(true);
}

void results_stats_t::impl::send_part(const char* name, const pel_agent::agent_app_id_t& app,
                                      const global_stat_t& current, global_stat_t& last) {
    try {
        // Example: last holds 10 scanned and current holds 15. Then 5 is sent and last becomes 15.
        // An all-zero delta sends nothing.
        global_stat_t delta = current;
        delta -= last;
        if (delta == global_stat_t())
            return;
        if (!agent()->send_global_stat(app, delta))
            throw pel_error_t("", std::string("the agent refused the ") + name + " statistics");
        log_global_stats(name, delta);
        // Only after the agent accepted it, so a refused or thrown send is retried with the same
        // growth.
        last += delta;
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, e.what());
    }
}

void results_stats_t::impl::send_global_stats() {
    if (!agent()->get_es_mode()) {
        PEL_LOG(LOG_DEBUG, gettext("is not ES mode, ignoring"));
        return;
    }
    try {
        // In its own try, so a failure to reach the monitor still lets the scanner's part be sent.
        if (monitor_running())
            send_part("warlin", pel_agent::warlin_app_id(), monitor_global_stat(monitor_.get_statistics()),
                      last_sent_warlin_);
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, e.what());
    }
    send_part("scanner", pel_agent::scanner_app_id(), store_.scanner_global_stat(), last_sent_scanner_);
}

gboolean results_stats_t::impl::on_refresh_timeout(gpointer data) {
    // The weak pointer is owned by the source and freed by its destroy notify. Once the panel is
    // gone, FALSE ends the source.
    const boost::shared_ptr<impl> self = static_cast<boost::weak_ptr<impl>*>(data)->lock();
    if (!self)
        return FALSE;
    pel::logged_call([&] {
        // Hidden, or with the monitor stopped, nothing can have changed that only a refresh would
        // show.
        if (pel_gtk_widget_get_visibility(self->main_widget_) && self->monitor_running())
            self->update_view(true);
    });
    return TRUE;
}

results_stats_t::results_stats_t(const glade_xml_t* form, const std::string& path, const warlin_api_t& monitor)
    : impl_(boost::make_shared<impl>(form, path, monitor)) {
    // Draws once at start from the file just read, together with the monitor's current count.
    impl_->update_view(true);
    impl_->main_widget_ = form->get_widget("main_widget");
    impl_->signals_.connect(impl_->main_widget_, "show", &impl::on_show, impl_.get());
    // The time-out holds the panel weakly: it ends with the panel.
    g_timeout_add_full(G_PRIORITY_DEFAULT, view_refresh_ms, &impl::on_refresh_timeout, new boost::weak_ptr<impl>(impl_),
                       [](gpointer data) { delete static_cast<boost::weak_ptr<impl>*>(data); });
    // The send timer is a member of impl, so its raw capture cannot outlive the panel.
    impl* self = impl_.get();
    impl_->send_timer_.signal.connect([self] { self->send_global_stats(); });
    impl_->send_timer_.start(send_interval_ms, pel_timeout_t::periodic);
}

void results_stats_t::add(const std::string& path, const std::vector<kavex::parser::entry_t>& entries,
                          bool from_monitor) {
    impl_->store_.add(path, entries);
    // A monitor object also counts as one more the monitor scanned. When the monitor is running,
    // the refresh may replace that local count with the monitor's own.
    if (from_monitor) {
        impl_->store_.set_monitor_scanned(impl_->store_.monitor_scanned() + 1);
        impl_->update_view(true);
    } else {
        // Scanner results are drawn after the current GTK turn, once per burst rather than once
        // per result.
        impl_->draw_.ask();
    }
}

void results_stats_t::set_neutralized(const std::string& path, kavex::parser::entry_type action) {
    impl_->store_.set_neutralized(path, action);
}

void results_stats_t::increment_scanner_scanned(std::uint64_t n) {
    impl_->store_.set_scanner_scanned(impl_->store_.scanner_scanned() + n);
    // Without refresh, so a scan's running count is shown at once and never rate-limited.
    impl_->update_view(false);
}

void results_stats_t::add_scan_time(std::int64_t seconds) { impl_->store_.add_scan_time(seconds); }

void results_stats_t::add_scan_size(std::uint64_t bytes) { impl_->store_.add_scan_size(bytes); }

void results_stats_t::update_view(bool refresh) { impl_->update_view(refresh); }

void results_stats_t::clear() { impl_->clear(); }

void results_stats_t::store() { impl_->store_.store(); }

void results_stats_t::send_global_stats() { impl_->send_global_stats(); }

} // namespace pel
