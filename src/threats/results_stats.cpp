#include "threats/results_stats.h"

#include <libintl.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <exception>
#include <sstream>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include "agent/agent.h"
#include "base/glade_xml.h"
#include "base/gsignals_holder.h"
#include "base/gtk_helpers.h"
#include "base/pel_error.h"
#include "base/pel_timeout.h"
#include "base/values.h"
#include "core/pel_main.h"
#include "monitor/warlin_api.h"
#include "monitor/warlin_stats.h"
#include "kavexdc/parser/stats.h"
#include "log/pel_log.h"
#include "agent/global_stat.h"
#include "journal/restored.h"
#include "threats/results_stats_serializer.h"
#include "threats/stats_rows.h"

namespace pel {

namespace {

const guint view_refresh_ms = 10000;
const unsigned long send_interval_ms = 600000;

// Refreshing updates ask the monitor over its socket; however many come in,
// the whole program does that at most once a second.
time_t last_view_refresh = 0;

enum stripe_index_t {
    scanned_scanner,
    scanned_warlin,
    scanned_total,
    infected,
    malicious,
    suspicious,
    threats,
    cured,
    stripe_count
};

const stats_row_t stripe_table[stripe_count] = {
    {"scanned_scanner", "grey_light"}, {"scanned_warlin", "grey"}, {"scanned_total", "grey"},
    {"infected", "turquoise_light"},   {"malicious", "turquoise"}, {"suspicious", "turquoise"},
    {"threats", "violet_light"},       {"cured", "violet"},
};

bool warlin_running() { return pel_main()->warlin_api()->get_status() == warlin_api_t::user_running; }

void log_global_stats(const char* name, const global_stat_t& stat) {
    if (log_level() < LOG_DEBUG)
        return;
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
    impl(const glade_xml_t* form, const std::string& path)
        : form_(form),
          serializer_(stats_.get_reports(), stats_.get_neutralized(), warlin_scanned_, scanner_scanned_,
                      stats_.get_statistics()),
          file_(&serializer_, path, false),
          rows_(form, stripe_table, stripe_count) {
        try {
            file_.load();
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "invalid " << path << ":" << e.what());
        }
    }

    void update_view(bool refresh);
    void update_view_now(bool refresh);
    void clear();
    void send_global_stats();

    // Sends the growth of `current` over `last` and adds it to `last`. A
    // failure is logged and leaves `last`, so the same growth goes again.
    void send_part(const char* name, const pel_agent::agent_app_id_t& app, const global_stat_t& current,
                   global_stat_t& last);

    static void on_show(GtkWidget*, impl* self) { self->update_view(true); }
    static gboolean on_refresh_timeout(gpointer data);

    const glade_xml_t* form_;
    kavex::stats::stats_t stats_;
    std::uint64_t warlin_scanned_ = 0;
    std::uint64_t scanner_scanned_ = 0;
    results_stats_serializer_t serializer_;
    restored_t<results_stats_serializer_t> file_;
    stats_rows_t rows_;
    std::int64_t scan_time_ = 0;
    std::uint64_t scan_size_ = 0;
    gsignals_holder_t signals_;
    global_stat_t last_sent_warlin_;
    global_stat_t last_sent_scanner_;
    pel_timeout_t send_timer_;
    GtkWidget* main_widget_ = nullptr;
};

void results_stats_t::impl::update_view(bool refresh) {
    if (!refresh) {
        update_view_now(false);
        return;
    }
    const time_t now = time(nullptr);
    if (now <= last_view_refresh)
        return;
    last_view_refresh = now;
    update_view_now(true);
}

void results_stats_t::impl::update_view_now(bool refresh) {
    if (refresh && warlin_running())
        warlin_scanned_ = pel_main()->warlin_api()->get_statistics().counters[warlin::stats::files_scanned];

    std::uint64_t values[stripe_count];
    values[scanned_scanner] = scanner_scanned_;
    values[scanned_warlin] = warlin_scanned_;
    values[scanned_total] = scanner_scanned_ + warlin_scanned_;
    values[infected] = stats_.infected();
    values[malicious] = stats_.malicious();
    values[suspicious] = stats_.suspicious();
    values[threats] = stats_.threats();
    values[cured] = stats_.neutralized();

    rows_.show_numbers(values);

    // Each group is drawn to the scale of its largest number (all full when
    // that is 0).
    const int groups[][3] = {{scanned_scanner, scanned_warlin, scanned_total}, {infected, malicious, suspicious}};
    for (const auto& group : groups) {
        const std::uint64_t largest = std::max({values[group[0]], values[group[1]], values[group[2]]});
        for (int i : group)
            rows_.draw(i, values[i], largest, largest);
    }
    // The pair: each of the two to the scale of the other.
    const std::uint64_t pair_size = std::max(values[threats], values[cured]);
    rows_.draw(threats, values[threats], values[cured], pair_size);
    rows_.draw(cured, values[cured], values[threats], pair_size);
}

void results_stats_t::impl::clear() {
    if (agent()->get_es_mode()) {
        // What grew before the clear still reaches the server.
        send_global_stats();
        last_sent_warlin_.clear();
        last_sent_scanner_.clear();
    }
    stats_.reset();
    warlin_scanned_ = 0;
    scanner_scanned_ = 0;
    scan_time_ = 0;
    scan_size_ = 0;
    if (warlin_running())
        pel_main()->warlin_api()->clear_stats();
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
        global_stat_t delta = current;
        delta -= last;
        if (delta == global_stat_t())
            return;
        if (!agent()->send_global_stat(app, delta))
            throw pel_error_t("", std::string("the agent refused the ") + name + " statistics");
        log_global_stats(name, delta);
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
        if (warlin_running()) {
            const warlin_api_t::statistics_t w = pel_main()->warlin_api()->get_statistics();
            global_stat_t current;
            current[global_stat_t::cured] = w.counters[warlin::stats::cured];
            current[global_stat_t::errors] = w.counters[warlin::stats::errors];
            current[global_stat_t::scanned] = w.counters[warlin::stats::files_scanned];
            current[global_stat_t::infected] = w.counters[warlin::stats::infected];
            current[global_stat_t::malicious] = w.counters[warlin::stats::malicious];
            current[global_stat_t::suspicious] = w.counters[warlin::stats::suspicious];
            current[global_stat_t::moved] = w.counters[warlin::stats::moved];
            current[global_stat_t::deleted] = w.counters[warlin::stats::deleted];
            send_part("warlin", pel_agent::warlin_app_id(), current, last_sent_warlin_);
        }
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, e.what());
    }
    global_stat_t current;
    current[global_stat_t::cured] = stats_.cured();
    current[global_stat_t::errors] = stats_.errors();
    current[global_stat_t::scanned] = scanner_scanned_;
    current[global_stat_t::infected] = stats_.infected();
    current[global_stat_t::malicious] = stats_.malicious();
    current[global_stat_t::suspicious] = stats_.suspicious();
    current[global_stat_t::moved] = stats_.moved();
    current[global_stat_t::deleted] = stats_.removed();
    current[global_stat_t::scan_time_ms] = scan_time_ == 0 ? 1 : static_cast<std::uint64_t>(scan_time_) * 1000;
    current[global_stat_t::scanned_size_low] = scan_size_ & 0xffffffffu;
    current[global_stat_t::scanned_size_high] = scan_size_ >> 32;
    send_part("scanner", pel_agent::scanner_app_id(), current, last_sent_scanner_);
}

gboolean results_stats_t::impl::on_refresh_timeout(gpointer data) {
    const boost::shared_ptr<impl> self = static_cast<boost::weak_ptr<impl>*>(data)->lock();
    if (!self)
        return FALSE;
    try {
        if (pel_gtk_widget_get_visibility(self->main_widget_) && warlin_running())
            self->update_view(true);
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, e.what());
    }
    return TRUE;
}

results_stats_t::results_stats_t(const glade_xml_t* form, const std::string& path)
    : impl_(boost::make_shared<impl>(form, path)) {
    impl_->update_view(true);
    impl_->main_widget_ = form->get_widget("main_widget");
    impl_->signals_.connect(impl_->main_widget_, "show", &impl::on_show, impl_.get());
    // The time-out holds the panel weakly: it ends with the panel.
    g_timeout_add_full(G_PRIORITY_DEFAULT, view_refresh_ms, &impl::on_refresh_timeout, new boost::weak_ptr<impl>(impl_),
                       [](gpointer data) { delete static_cast<boost::weak_ptr<impl>*>(data); });
    impl* self = impl_.get();
    impl_->send_timer_.signal.connect([self] { self->send_global_stats(); });
    impl_->send_timer_.start(send_interval_ms, pel_timeout_t::periodic);
}

void results_stats_t::add(const std::string& path, const std::vector<kavex::parser::entry_t>& entries,
                          bool from_monitor) {
    impl_->stats_.add(path, entries);
    if (from_monitor)
        ++impl_->warlin_scanned_;
    impl_->update_view(from_monitor);
}

void results_stats_t::set_neutralized(const std::string& path, kavex::parser::entry_type action) {
    impl_->stats_.set_neutralized(path, action);
}

void results_stats_t::increment_scanner_scanned(std::uint64_t n) {
    impl_->scanner_scanned_ += n;
    impl_->update_view(false);
}

void results_stats_t::add_scan_time(std::int64_t seconds) { impl_->scan_time_ += seconds; }

void results_stats_t::add_scan_size(std::uint64_t bytes) { impl_->scan_size_ += bytes; }

void results_stats_t::update_view(bool refresh) { impl_->update_view(refresh); }

void results_stats_t::clear() { impl_->clear(); }

void results_stats_t::store() { impl_->file_.store(); }

void results_stats_t::send_global_stats() { impl_->send_global_stats(); }

} // namespace pel
