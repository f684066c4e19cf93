#include "threats/pel_notify_queue.h"

#include <syslog.h>

#include <ctime>
#include <deque>
#include <exception>
#include <string>

#include <boost/optional.hpp>

#include "base/display_name.h"
#include "base/gtk_thread_check.h"
#include "conf/pel_conf.h"
#include "journal/journal.h"
#include "monitor/warlin_conf.h"
#include "log/pel_log.h"
#include "threats/actions_env.h"
#include "threats/file_identity.h"
#include "threats/file_result.h"
#include "threats/monitor_file_action.h"
#include "threats/pel_ipc_utils.h"
#include "threats/pel_notify.h"
#include "threats/report_helpers.h"

namespace pel {

namespace {

using kavex::ipc::action_t;

struct entry_t {
    bool incurable;
    std::string path;
    std::string report;
    kavex::ipc::threat_status_t threat;
    // The file at the path when the monitor told of it, the one the
    // threat was found in: whatever is done at the notice's turn, asked or
    // automatic, is done to this file only.
    file_identity_t judged;
};

action_t warlin_action(const warlin_conf_t& warlin_conf, const entry_t& entry) {
    return pel_ipc_utils::get_ipc_action_for_virus_type_from_warlin_config(warlin_conf, entry.threat);
}

// A threat kind the monitor's settings hold no usable word for (an unknown
// kind, a word nobody knows) is asked about rather than dropped.
bool is_automatic(const warlin_conf_t& warlin_conf, const entry_t& entry) {
    try {
        const action_t action = warlin_action(warlin_conf, entry);
        return action != kavex::ipc::action_pass && action != kavex::ipc::action_report;
    } catch (const std::exception& e) {
        PEL_LOG(LOG_INFO, e.what());
        return false;
    }
}

// The path and what the monitor found in it first, as the Results page
// words it: "/home/u/a.exe - infected with EICAR".
std::string arrival_text(const entry_t& entry) {
    for (const kavex::parser::entry_t& e : parse_report(entry.report))
        if (e.global_type == kavex::parser::global_threat)
            return pel_utils::display_path(entry.path) + " - " + get_description(e.type) + " " + e.rest;
    return pel_utils::display_path(entry.path);
}

// The threat is listed and journaled as it arrives, before anyone answers
// (a pop-up may stay open until the program is ended); what is then done to
// the file replaces its row.
void record_arrival(const entry_t& entry) {
    const file_result_t record(entry.path, file_result_t::src_monitor, entry.report, std::time(nullptr),
                               kavex::ipc::action_status_nothing);
    if (pel_actions::env().add_to_results)
        pel_actions::env().add_to_results(record);
    journal()->mess(notify::info, "Warlin Guard", arrival_text(entry));
}

// Why a notice is no news of a threat in a file: a kind that names no
// threat (clean, or one nobody knows) would ask the person to delete a file
// nothing was found in; a path that holds a zero byte would be read by
// every system call only up to it, as another file. Empty when it is one.
std::string no_threat_notice(const std::string& path, kavex::ipc::threat_status_t threat) {
    if (threat < kavex::ipc::threat_infected || threat > kavex::ipc::threat_status_max)
        return "kind " + std::to_string(static_cast<long>(threat)) + " is no threat";
    if (path.find('\0') != std::string::npos)
        return "the path holds a zero byte";
    return std::string();
}

void apply_auto_action(const pel_conf_t& conf, const warlin_conf_t& warlin_conf, const entry_t& entry) {
    action_t action = warlin_action(warlin_conf, entry);
    // What the monitor cannot cure is dealt with as the scanner deals with
    // incurable files.
    if (action == kavex::ipc::action_cure && entry.incurable)
        action = pel_ipc_utils::get_ipc_action_for_virus_type_from_config(conf, kavex::ipc::threat_incurable);
    apply_monitor_action(action, entry.path, entry.report, entry.judged);
}

} // namespace

struct pel_notify_queue_t::impl {
    impl(const pel_conf_t& conf_, const warlin_conf_t& warlin_conf_) : conf(conf_), warlin_conf(warlin_conf_) {}

    const pel_conf_t& conf;
    const warlin_conf_t& warlin_conf;
    // The front entry is the one being handled; it leaves the queue only once
    // it is done, so that a notification arriving meanwhile only waits.
    std::deque<entry_t> entries;
    boost::signals2::signal<void(kavex::ipc::threat_status_t, kavex::ipc::action_t)> sig_remember;
    boost::shared_ptr<pel_notify_t> dialog;

    void add(bool incurable, const std::string& path, const std::string& report, kavex::ipc::threat_status_t threat) {
        PEL_ASSERT_GTK_THREAD();
        const std::string refused = no_threat_notice(path, threat);
        if (!refused.empty()) {
            PEL_LOG(LOG_WARNING,
                    "notification for " << pel_utils::display_path(path) << ": " << refused << "; refused");
            return;
        }
        // Taken now, not at the notice's turn: a pop-up may be open for
        // another notice meanwhile, and whatever is put at the path by then
        // was never judged. Only a regular file at the path itself is; for
        // anything else the journal says why nothing is done.
        boost::optional<file_identity_t> judged;
        try {
            judged = notified_file(path);
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "notification for " << path << ": " << e.what());
        }
        if (!judged)
            return;
        const entry_t entry{incurable, path, report, threat, *judged};
        // The monitor tells again of a file while it is asked about; the
        // same news is asked once, other news about it (or about another
        // file at the path) waits its turn.
        for (const entry_t& waiting : entries)
            if (waiting.path == entry.path && waiting.threat == entry.threat && waiting.report == entry.report &&
                waiting.incurable == entry.incurable && waiting.judged == entry.judged) {
                PEL_LOG(LOG_INFO, "notification for " << entry.path << " is already waiting");
                return;
            }
        entries.push_back(entry);
        try {
            record_arrival(entry);
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "notification for " << entry.path << ": " << e.what());
        }
        if (entries.size() == 1)
            show_last_notify();
    }

    void show_last_notify() {
        while (!entries.empty()) {
            const entry_t entry = entries.front();
            try {
                if (notified_file_usable(entry.path)) {
                    if (!is_automatic(warlin_conf, entry)) {
                        show_notify(entry);
                        return;
                    }
                    apply_auto_action(conf, warlin_conf, entry);
                }
            } catch (const std::exception& e) {
                PEL_LOG(LOG_WARNING, "notification for " << entry.path << ": " << e.what());
            }
            entries.pop_front();
        }
    }

    void show_notify(const entry_t& entry) {
        dialog.reset(new pel_notify_t(entry.incurable, entry.path, entry.report, threat_status_struct(entry.threat),
                                      entry.judged));
        dialog->sig_done.connect([this] {
            delete_notify();
            show_last_notify();
        });
        dialog->sig_remember.connect(
            [this](kavex::ipc::threat_status_t threat, action_t action) { sig_remember(threat, action); });
    }

    void delete_notify() {
        if (!entries.empty())
            entries.pop_front();
        dialog.reset();
    }
};

pel_notify_queue_t::pel_notify_queue_t(const pel_conf_t& conf, const warlin_conf_t& warlin_conf)
    : impl_(new impl(conf, warlin_conf)), sig_remember(impl_->sig_remember) {}

void pel_notify_queue_t::add(bool incurable, const std::string& path, const std::string& report,
                             threat_status_struct threat) {
    impl_->add(incurable, path, report, threat.value);
}

} // namespace pel
