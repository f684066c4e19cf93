#pragma once
// What the file actions need of the rest of the program: the result pages,
// the journal, the root runner, the backup switch and the scanner's cure.
// Start-up puts the program's own services in place; tests put theirs.
#include <ctime>
#include <string>

#include <boost/function.hpp>

#include "base/pel_su.h"
#include "threats/file_result.h"
#include "journal/notify_type.h"

namespace pel_actions {

struct actions_env_t {
    boost::function<void(const pel::file_result_t&)> add_to_results;
    // The scan page.
    boost::function<void(const pel::file_result_t&)> add_to_scan_page;
    // What became of a file long after its action's end was told (a file a
    // move took out, stored at a later start), whoever asked for the
    // action: the rows that list its threat, on the Results page and on the
    // scan page, say so and keep their own records; the Results page, which
    // lists every move, gets a row of its own where it has none.
    boost::function<void(const pel::file_result_t&)> add_late_outcome;
    boost::function<void(pel::notify::notify_type, const std::string&)> journal;
    // The same with the time the line was first told (an action's end told
    // again at a start keeps it); the journal's line without it.
    boost::function<void(pel::notify::notify_type, const std::string&, std::time_t)> journal_at;
    // Whether the journal holds exactly this line; none: it does not.
    boost::function<bool(pel::notify::notify_type, const std::string&, std::time_t)> journal_holds;
    // Runs the job on the GTK thread once everything told so far (the
    // journal, the result lists) is in its files on disk; none: at once.
    boost::function<void(const boost::function<void()>&)> when_stored;
    // Runs the command as root and hands what became of it to the last
    // argument, on the GTK thread, once it has ended or the person cancelled
    // the question; returns at once (or calls it at once). The second
    // argument says in words what the command does, made from the values
    // it is made from: shown wherever root is asked for it.
    boost::function<void(const pel::pel_su_t::command_t&, const std::string&,
                         const boost::function<void(const pel::su_outcome_t&)>&)>
        run_as_root;
    boost::function<bool()> keep_backup;
    // Hands the path and the monitor flag to the scanner's cure worker and
    // returns true: the outcome comes back later, through cure_answered.
    // False when the cure was refused at once, the refusal already told.
    boost::function<bool(const std::string&, bool)> cure;
    // Runs the job on the GTK thread, later; callable from any thread. Taken
    // on the GTK thread by the action that needs it.
    boost::function<void(const boost::function<void()>&)> post;
    // Shows the text in the Action column of the path's row on the Results
    // page and, unless `monitor`, on the scan page, leaving the rows' records
    // as they are; an empty text shows what the records say again. For a
    // state that is not the file's yet (a cure under way) or that is no
    // record's (a file found clean).
    boost::function<void(const std::string& path, bool monitor, const std::string& text)> show_on_rows;
};

// The services the actions use now.
actions_env_t& env();
// Replaces them all.
void set_env(const actions_env_t& e);

} // namespace pel_actions
