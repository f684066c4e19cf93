#include "scanner/pel_scanner_slots.h"

#include <syslog.h>

#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <libintl.h>

#include "base/display_name.h"
#include "base/dialogs.h"
#include "base/disk_utils.h"
#include "base/fs.h"
#include "base/gtk_thread_check.h"
#include "base/pel_error.h"
#include "conf/pel_conf.h"
#include "base/batched_handover.h"
#include "base/pel_io.h"
#include "kavexdc/parser/choose_action.h"
#include "kavexdc/parser/entry.h"
#include "log/pel_log.h"
#include "scanner/pel_scanner.h"
#include "scanner/scanner_page.h"
#include "scanner/scan_page.h"
#include "scanner/scan_refused.h"
#include "scanner/scanning_pathes.h"
#include "threats/file_identity.h"
#include "threats/file_result.h"
#include "threats/judged_file.h"
#include "threats/pel_actions.h"
#include "threats/pel_ipc_utils.h"
#include "threats/report_helpers.h"
#include "threats/results.h"
#include "journal/journal.h"

namespace pel_scanner_slots {

namespace {

using kavex::parser::entry_t;
using pel::file_result_t;

typedef std::vector<entry_t> entries_t;

// How long the GTK thread runs handed-over events before the window gets its
// turn to redraw and answer.
const unsigned int slice_ms = 10;

entries_t parse_lines(const std::vector<std::string>& lines) {
    entries_t entries;
    for (const std::string& line : lines)
        if (const auto entry = kavex::parser::parse_line(line))
            entries.push_back(*entry);
    pel::fix_57482(&entries);
    return entries;
}

// A scan result is stored one line per report line: a line feed inside a
// line (a file name may hold one) would otherwise split it in two.
std::string scan_report_text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        for (const char c : line) {
            if (c == '\n')
                text += "\\n";
            else
                text += c;
        }
        text += '\n';
    }
    return text;
}

std::string cure_report_text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + '\n';
    return text;
}

void journal_cannot_cure(const std::string& path) {
    pel::journal()->mess(pel::notify::errors, "Scanner",
                         std::string(gettext("cannot cure")) + " " + pel_utils::display_path(path));
}

// The lines about the object itself or its members: a line about another
// object is no verdict on it.
entries_t entries_about(const entries_t& entries, const std::string& path) {
    entries_t about;
    for (const entry_t& entry : entries)
        if (kavex::parser::is_about(entry, path))
            about.push_back(entry);
    return about;
}

// `found`: the threat as the scan found it, the record its rows were given.
void choose_and_apply_action(const targets_t& app, const file_result_t& found, const entries_t& all,
                             const boost::optional<pel::file_identity_t>& judged) {
    const std::string& path = found.path;
    const entries_t entries = entries_about(all, path);
    if (entries.empty()) {
        PEL_LOG(LOG_WARNING, path << " - " << gettext("the daemon named no threat"));
        return;
    }
    const kavex::conclusion::action_type action =
        kavex::conclusion::choose_action(pel::get_parser_settings(*app.conf), pel::get_parser_threat_types(entries));
    // The daemon cures only what it named as infected or packed; a suspicion
    // leaves nothing to cure.
    if (action == kavex::conclusion::action_cure && entries.front().type != kavex::parser::entry_infected &&
        entries.front().type != kavex::parser::entry_packed) {
        journal_cannot_cure(path);
        return;
    }
    // The action is asked on the threat as it was found: the Quarantine
    // keeps it with the file moved, or with the backup. The rows listing
    // it only change their Action (an empty report): they keep their own
    // record, and the file they judged.
    const std::string action_only;
    // Only the file the daemon read is acted on; a disk's boot record is no
    // such file.
    const bool disk = pel::disk_utils::is_disk(path);
    switch (action) {
    case kavex::conclusion::action_cure:
        // The outcome comes back through file_cured_async.
        if (disk || pel::still_judged("cannot cure", path, judged))
            pel_actions::cure(found, false);
        break;
    case kavex::conclusion::action_remove:
        if (judged)
            pel_actions::remove(found, false, *judged, action_only);
        else if (disk)
            pel_actions::remove(found, false);
        else
            pel::refuse_unjudged("cannot remove", path);
        break;
    case kavex::conclusion::action_move:
        if (judged)
            pel_actions::move(found, false, *judged, action_only);
        else if (disk)
            pel_actions::move(found, false);
        else
            pel::refuse_unjudged("cannot move file", path);
        break;
    case kavex::conclusion::action_ignore:
    case kavex::conclusion::action_report:
        break;
    case kavex::conclusion::action_rename:
        // No setting produces it, and there is no operation for it.
        throw pel::pel_error_t("", "cannot rename files!");
    }
}

void result_report_sync(const targets_t& app, const std::string& path, const std::vector<std::string>& lines,
                        bool automatic, const pel::scanned_file_t& file) {
    PEL_ASSERT_GTK_THREAD();
    const entries_t entries = parse_lines(lines);
    if (entries.empty() || entries.front().global_type == kavex::parser::global_skipped)
        return;
    const file_result_t record(path, file_result_t::src_scanner, scan_report_text(lines), std::time(nullptr),
                               kavex::ipc::action_status_nothing);
    // A file that could not be scanned this time keeps the threat an earlier
    // scan found in it: not scanned says nothing against it.
    const bool not_scanned = entries.front().type == kavex::parser::entry_aborted;
    // The row keeps the file the daemon read, so that an action chosen on it
    // later, or after a restart, acts on that file only. When the file
    // changed while it was read, or a folder of its path was renamed or
    // exchanged meanwhile, the file read is not known, and the walked one,
    // which may still lie at the path as it was, is not it: the row knows
    // none, and refuses every action.
    const boost::optional<pel::file_identity_t> judged =
        file.changed ? boost::optional<pel::file_identity_t>() : file.judged;
    if (!(not_scanned && app.page->holds_threat(path)))
        app.page->add(record, entries, judged);
    if (!(not_scanned && app.results->holds_threat(path)))
        app.results->add(record, entries, judged);
    if (file.changed) {
        // What the daemon read is no longer what lies at the path: nothing is
        // done to it, whatever the settings say.
        pel::journal()->mess(pel::notify::errors, "Scanner",
                             pel_utils::display_path(path) + " - " + gettext("the file changed while it was scanned"));
        return;
    }
    if (!automatic)
        return;
    // An automatic action never asks for root's password: a file in a
    // folder the person may not change, or another user's file, which
    // would not stay that user's as the person's action left it, waits on
    // its row for the person's choice.
    if (fs::access_to_dir(path) && fs::own_entry(path))
        choose_and_apply_action(app, record, entries, file.judged);
    else
        PEL_LOG(LOG_WARNING, path << " - " << gettext("permission denied"));
}

// Whatever the daemon answered, a boot record it was asked to cure counts
// as cured.
void boot_cured_sync(const targets_t& app, const std::string& path, const std::string& report) {
    const file_result_t record(path, file_result_t::src_scanner, report, std::time(nullptr),
                               kavex::ipc::action_status_cured);
    app.results->add(record);
    app.page->add(record);
}

void file_cured_sync(const targets_t& app, const pel::cure_outcome_t& outcome) {
    PEL_ASSERT_GTK_THREAD();
    const std::string& path = outcome.path;
    const bool monitor = outcome.monitor;
    // The file is free again for what follows, whatever that is.
    const std::string found = pel_actions::cure_answered(path);
    try {
        const std::string report = cure_report_text(outcome.lines);
        // What is stored of the file (its backup, the file an incurable one
        // moves) keeps the threat as it was found, with the report the cure
        // was asked with: the answer need not name it so, and calls the
        // backup of the infected file cured. The rows say what the daemon
        // answered.
        const file_result_t record(path, file_result_t::src_scanner, found.empty() ? report : found, std::time(nullptr),
                                   kavex::ipc::action_status_nothing);
        switch (outcome.verdict) {
        case pel::cure_outcome_t::cured:
            if (pel::disk_utils::is_disk(path)) {
                pel_actions::cure_ended(path, false);
                boot_cured_sync(app, path, report);
            } else if (outcome.identity && outcome.content) {
                // Ends the cure, whatever becomes of the replacement. The
                // cured copy is shared, not copied, and goes once this
                // outcome's job has run.
                pel_actions::replace_file(record, *outcome.content, *outcome.identity, monitor, report);
            } else {
                throw pel::pel_error_t("", gettext("the file that was sent is not known"));
            }
            break;
        case pel::cure_outcome_t::incurable:
            // The daemon's own verdict: what is configured for incurable
            // files is done.
            pel_actions::cure_ended(path, monitor);
            journal_cannot_cure(path);
            // Only to the file the daemon judged, the one the cure sent.
            switch (pel_ipc_utils::get_ipc_action_for_virus_type_from_config(*app.conf, kavex::ipc::threat_incurable)) {
            case kavex::ipc::action_move:
                if (outcome.identity)
                    pel_actions::move(record, monitor, *outcome.identity, report);
                else
                    pel_actions::move(record, monitor);
                break;
            case kavex::ipc::action_truncate:
                if (outcome.identity)
                    pel_actions::remove(record, monitor, *outcome.identity, report);
                else
                    pel_actions::remove(record, monitor);
                break;
            default:
                break;
            }
            break;
        case pel::cure_outcome_t::not_cured:
            // Nobody judged the file: it stays as it is, a threat on its row.
            pel_actions::cure_ended(path, monitor);
            pel::journal()->mess(pel::notify::errors, "Scanner",
                                 std::string(gettext("cannot cure")) + " " + pel_utils::display_path(path) + " - " +
                                     outcome.reason);
            break;
        case pel::cure_outcome_t::clean:
            pel_actions::cure_found_clean(path, monitor);
            break;
        }
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, e.what());
        pel_actions::cure_ended(path, monitor);
        pel::journal()->mess(pel::notify::errors, "Scanner",
                             std::string(gettext("cannot cure")) + " " + pel_utils::display_path(path) + " - " +
                                 e.what());
    }
}

void scanner_started_sync(const targets_t& app) {
    PEL_ASSERT_GTK_THREAD();
    app.page->set_sensitive(true);
    // Scans from the queue or the command line switch the page too.
    app.panel->show_modes_panel(false);
}

// True while the question about the scans that waited is open.
bool asking_waiting_scans = false;

void waiting_scans_answered(const targets_t& app, bool yes);

// `outcome`: the ended scan's own figures, taken as it ended; another scan
// may have started since.
void scanner_finished_sync(const targets_t& app, const pel::scan_outcome_t& outcome) {
    PEL_ASSERT_GTK_THREAD();
    app.results->add_scan_time(outcome.seconds);
    app.results->add_scan_size(outcome.size);
    if (outcome.stopped) {
        app.page->scanner_terminated(outcome);
    } else {
        PEL_LOG(LOG_INFO, gettext("scanning finished"));
        app.page->scanner_finished(outcome);
    }
    pel::scanning_pathes_t& queue = pel::scanning_pathes();
    if (queue.empty())
        return;
    // The right was taken away while this scan ran: no use offering scans
    // that would not start, but those who asked for them hear why.
    if (!app.scanner->es_rights()) {
        pel::journal_scan_refused(pel::naming_paths(pel::scan_blocked_text(), queue.get()));
        queue.clear();
        return;
    }
    // The daemon is away (this scan may have found it gone): offered now,
    // they would not start and be dropped; they wait and run once it
    // answers.
    if (!app.scanner->enabled())
        return;
    // Asked without holding the job queue (scans' ends, requests and the
    // quit go on meanwhile); once only while it is open.
    if (asking_waiting_scans)
        return;
    asking_waiting_scans = true;
    pel_utils::ask_dialog_async(gettext("Have unporcessed scannings, begin scanning?"), false, app.main_window,
                                [app](bool yes) { waiting_scans_answered(app, yes); });
}

void waiting_scans_answered(const targets_t& app, bool yes) {
    asking_waiting_scans = false;
    pel::scanning_pathes_t& queue = pel::scanning_pathes();
    // Refused meanwhile (the scan right was withdrawn): nothing is left.
    if (queue.empty())
        return;
    // A scan asked for while the question was open runs now: the waiting
    // scans are offered again at its end. The daemon gone meanwhile: they
    // wait for it and run once it answers, rather than be dropped by a
    // scanner that takes nothing.
    if (yes && (app.scanner->is_active() || !app.scanner->enabled()))
        return;
    if (yes) {
        const pel::pel_conf_t& conf = *app.conf;
        // The user did not ask for these scans' threats to be acted on.
        app.scanner->scan(queue.get(), false, queue.get_excluded(), conf.ScannerCheckArchives,
                          conf.ScannerScanFileTimeout, conf.ScannerMaxFileSizeToScan);
    }
    queue.clear();
}

// Every signal of the front end travels one ordered stream, so that the
// results of a scan reach the pages before its end does, and a scan's
// results from four threads no longer put a job each into the queue.
pel::batched_handover_t& handover() {
    // Kept for the process, like the queue it posts to; made by whichever
    // thread reports first.
    static pel::batched_handover_t* const stream = new pel::batched_handover_t(*pel::pel_io, slice_ms);
    return *stream;
}

void result_report_async(const targets_t& app, const std::string& path, const std::vector<std::string>& lines,
                         bool automatic, const pel::scanned_file_t& file) {
    handover().push([app, path, lines, automatic, file] { result_report_sync(app, path, lines, automatic, file); });
}

void file_cured_async(const targets_t& app, const pel::cure_outcome_t& outcome) {
    handover().push([app, outcome] { file_cured_sync(app, outcome); });
}

} // namespace

void connect(const targets_t& app) {
    // A cure takes its limits from the settings as they are when it is asked
    // for: from the start, and after every change.
    const pel::pel_conf_t* conf = app.conf;
    app.scanner->set_cure_limits(
        [conf] { return pel::cure_limits(conf->ScannerMaxFileSizeToScan, conf->ScannerScanFileTimeout); });
    // Each slot runs on the thread that raised the signal: it copies what it
    // was given and hands it over.
    app.scanner->result_report.connect(
        [app](const std::string& path, const std::vector<std::string>& lines, bool automatic,
              const pel::scanned_file_t& file) { result_report_async(app, path, lines, automatic, file); });
    app.scanner->file_cured.connect([app](const pel::cure_outcome_t& outcome) { file_cured_async(app, outcome); });
    app.scanner->scanner_started.connect([app] { handover().push([app] { scanner_started_sync(app); }); });
    // Read while the end is announced: no other scan can start meanwhile.
    app.scanner->scanner_finished.connect([app] {
        const pel::scan_outcome_t outcome = app.scanner->outcome();
        handover().push([app, outcome] { scanner_finished_sync(app, outcome); });
    });
}

std::size_t waiting() { return handover().waiting(); }

} // namespace pel_scanner_slots
