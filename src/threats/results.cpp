#include "threats/results.h"

#include <syslog.h>

#include <string>

#include <boost/make_shared.hpp>

#include "agent/agent.h"
#include "agent/pel_agent_stat.h"
#include "base/glade_xml.h"
#include "base/gsignals_holder.h"
#include "base/logged_call.h"
#include "base/values.h"
#include "log/pel_log.h"
#include "threats/report_helpers.h"
#include "threats/results_stats.h"
#include "threats/results_treeview.h"

namespace pel {

namespace {

// The entry type that says what an action status did to a file.
kavex::parser::entry_type neutralizing_entry(kavex::ipc::action_status_t status) {
    switch (status) {
    case kavex::ipc::action_status_removed:
        return kavex::parser::entry_removed;
    case kavex::ipc::action_status_cured:
        return kavex::parser::entry_cured;
    default:
        return kavex::parser::entry_moved;
    }
}

} // namespace

class results_t::impl {
public:
    impl(const glade_xml_t* form, const warlin_api_t& monitor)
        : form_(form),
          view_(boost::make_shared<results_treeview_t>(form->get_widget("results_treeview"),
                                                       values::kavex_dir() + "/.results")),
          stats_(boost::make_shared<results_stats_t>(form, values::kavex_dir() + "/.results_stats", monitor)) {
        PEL_LOG(LOG_INFO, "## construct results ##");
        signals_.connect(form->get_widget("clear_button"), "clicked", &impl::on_clear, this);
    }

    // `answer`: the record only says what became of a threat already
    // listed and counted.
    void update_stats(const file_result_t& record, const std::vector<kavex::parser::entry_t>& entries, bool answer);

    static void on_clear(GtkWidget*, impl* self) {
        logged_call([self] {
            self->view_->clear();
            self->stats_->clear();
        });
    }

    const glade_xml_t* form_;
    boost::shared_ptr<results_treeview_t> view_;
    boost::shared_ptr<results_stats_t> stats_;
    gsignals_holder_t signals_;
};

void results_t::impl::update_stats(const file_result_t& record, const std::vector<kavex::parser::entry_t>& entries,
                                   bool answer) {
    // A restore puts back a threat found and counted before: nothing new to
    // count, nothing neutralised.
    if (record.action_status == kavex::ipc::action_status_restored)
        return;
    const bool neutralized = kavex::ipc::is_neutralized(record.action_status);
    const bool from_monitor = record.source == file_result_t::src_monitor;
    // A scanner's cure, move or removal follows the detection that was
    // counted already; so does the answer to a monitor's threat that was
    // listed when it arrived. The monitor's own report of what it did comes
    // once, already dealt with.
    if ((from_monitor || !neutralized) && !answer)
        stats_->add(record.path, entries, from_monitor);
    if (!neutralized)
        return;
    // Marked before the view is refreshed, so that the refresh shows it.
    const kavex::parser::entry_type action = neutralizing_entry(record.action_status);
    stats_->set_neutralized(record.path, action);
    stats_->update_view();
    if (agent()->get_es_mode())
        send_agent_stat(from_monitor, entries, action);
}

results_t::results_t(const glade_xml_t* form, const warlin_api_t& monitor)
    : impl_(boost::make_shared<impl>(form, monitor)) {}

void results_t::add(const file_result_t& record) { add(record, parse_report(record.report)); }

void results_t::add(const file_result_t& record, const std::vector<kavex::parser::entry_t>& entries,
                    const boost::optional<file_identity_t>& judged) {
    // The monitor's threat is listed when it arrives; what the user, the
    // monitor's settings or the monitor itself then do to it comes with the
    // same report, and replaces its row.
    const bool answer =
        record.source == file_result_t::src_monitor && impl_->view_->waits_with(record.path, record.report);
    impl_->view_->add(record, entries, judged);
    impl_->update_stats(record, entries, answer);
}

int results_t::number_of_notifies() const { return impl_->view_->number_of_notifies(); }
bool results_t::holds_threat(const std::string& path) const { return impl_->view_->holds_threat(path); }
void results_t::show_action(const std::string& path, const std::string& text) { impl_->view_->show_action(path, text); }

void results_t::store() {
    impl_->view_->store_results();
    impl_->stats_->store();
}

void results_t::increment_scanner_scanned(std::uint64_t n) { impl_->stats_->increment_scanner_scanned(n); }

void results_t::add_scan_size(std::uint64_t bytes) { impl_->stats_->add_scan_size(bytes); }

void results_t::add_scan_time(std::int64_t seconds) { impl_->stats_->add_scan_time(seconds); }

} // namespace pel
