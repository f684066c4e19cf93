#include "core/actions_env_default.h"

#include <libintl.h>
#include <syslog.h>

#include "base/display_name.h"
#include "base/pel_io.h"
#include "base/state_writer.h"
#include "base/store_soon.h"
#include "conf/pel_conf.h"
#include "core/kavexd_start.h"
#include "core/scan_gate.h"
#include "log/pel_log.h"
#include "core/pel_main.h"
#include "journal/journal.h"
#include "scanner/pel_scanner.h"
#include "scanner/scan_page.h"
#include "threats/results.h"

namespace pel {

bool cure_when_possible(const std::string& path, bool monitor) {
    const scan_refusal_t refusal = scan_refusal();
    if (refusal == scan_refusal_t::none) {
        pel_scanner->cure(path, monitor);
        return true;
    }
    // Dropped in silence, the cure would look as if it were under way.
    const std::string text =
        std::string(gettext("cannot cure")) + " " + pel_utils::display_path(path) + " - " + refusal_text(refusal);
    PEL_LOG(LOG_WARNING, text);
    journal()->mess(notify::errors, "Scanner", text);
    // A daemon whose start failed is tried again for the next cure; while a
    // start runs, this asks for nothing more.
    if (refusal == scan_refusal_t::daemon_failed)
        check_daemon();
    return false;
}

pel_actions::actions_env_t default_actions_env(pel_main_t& app) {
    pel_main_t* a = &app;
    pel_actions::actions_env_t e;
    // The lambdas that capture nothing are handed over as plain functions
    // (the unary plus): GCC's optimiser otherwise warns of the unused
    // storage of an empty function object.
    e.add_to_results = [a](const file_result_t& r) { a->results()->add(r); };
    e.add_to_scan_page = [a](const file_result_t& r) { a->sc_results()->add(r); };
    e.add_late_outcome = [a](const file_result_t& r) {
        // Without a report, a record changes only the Action of the path's
        // row, which keeps its source, report and file.
        const file_result_t outcome(r.path, r.source, "", r.time, r.action_status);
        a->results()->add(a->results()->holds_threat(r.path) ? outcome : r);
        if (a->sc_results()->holds_threat(r.path))
            a->sc_results()->add(outcome);
    };
    e.journal = +[](notify::notify_type type, const std::string& text) { journal()->mess(type, "Scanner", text); };
    e.journal_at = +[](notify::notify_type type, const std::string& text, std::time_t time) {
        journal()->mess_at(type, "Scanner", text, time);
    };
    e.journal_holds = +[](notify::notify_type type, const std::string& text, std::time_t time) {
        return journal()->holds(type, "Scanner", text, time);
    };
    e.when_stored = +[](const boost::function<void()>& job) {
        // The lines on their way first, then every list that changed.
        journal()->deliver_pending();
        store_soon_t::store_all_now();
        state_writer().when_all_written([job] { pel_io->post(job, 0); });
    };
    e.run_as_root = [a](const pel_su_t::command_t& c, const std::string& what,
                        const boost::function<void(const su_outcome_t&)>& done) { a->run_su_cmd_async(c, what, done); };
    e.keep_backup = [a] { return a->conf()->QuarantineKeep; };
    e.cure = &cure_when_possible;
    e.post = +[](const boost::function<void()>& job) { pel_io->post(job, 0); };
    e.show_on_rows = [a](const std::string& path, bool monitor, const std::string& text) {
        a->results()->show_action(path, text);
        if (!monitor)
            a->sc_results()->show_action(path, text);
    };
    return e;
}

} // namespace pel
