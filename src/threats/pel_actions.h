#pragma once
// The actions on one detected file: delete it, move it into the quarantine,
// replace it by its cured content, ask the scanner to cure it, or write a
// compressed copy of it elsewhere. GTK thread only. None of them throws:
// every failure ends in a journal line, "cannot <action> <path> - <reason>".
// When the user may not change the file's folder the changing steps run as
// root, as the program kavex-file-act with an argument vector, and the
// action returns at once: it ends (journal line, records, quarantine) when
// that program has ended, through the job queue. The person's own steps
// are the same code (fileact/), run in-process: the file's folder is
// reached without following a link, and the file is acted on only while it
// is the one that was judged. Until an action has ended, any other action on the
// same file is refused (see actions_under_way.h).
//
// What root did is read from the report of the program it ran and from a
// look at the file afterwards, never from a status: a root front end may
// end with 0 whatever became of the command it ran.
// The backup copy the settings ask for goes into the Quarantine only once
// the action has happened.
//
// What goes into the Quarantine (the file moved, a backup) keeps the
// result's report: the threat as the scan or the monitor found it, which
// the Quarantine page shows and counts. Where the rows that list the threat
// are to be told the outcome otherwise, `rows_report` says with what: an
// empty one changes only their Action.
#include <string>

#include <boost/function.hpp>
#include <boost/optional.hpp>

#include "quarantine/qu_file.h"
#include "quarantine/quarantine.h"
#include "threats/file_identity.h"
#include "threats/file_result.h"

namespace pel_actions {

// `monitor`: the result comes from the on-access monitor; otherwise the
// changed record goes to the scan page as well as to the Results page.
//
// Hands the file to the scanner's cure worker; its outcome comes back later.
// Meanwhile the file is taken, and its rows say it is being cured.
void cure(const pel::file_result_t& result, bool monitor);
// The daemon answered a cure that cure() handed on: the file is free for
// what follows. Called first by whoever acts on the answer. Returns the
// report the cure was asked with, the threat as it was found, which the
// daemon's answer may not name as it was found; empty when none is known.
std::string cure_answered(const std::string& path);
// Nothing more comes of the cure: the rows say again what their records say.
void cure_ended(const std::string& path, bool monitor);
// The daemon found nothing to cure in the file: journaled, and its rows say
// it is clean.
void cure_found_clean(const std::string& path, bool monitor);
// Remove and move act only on the file that was judged: `judged`, taken no
// later than when the person chose the action, or the file at the path
// when the action starts. Another file found at the path is left alone.
void remove(const pel::file_result_t& result, bool monitor);
void remove(const pel::file_result_t& result, bool monitor, const pel::file_identity_t& judged,
            const boost::optional<std::string>& rows_report = boost::none);
void move(const pel::file_result_t& result, bool monitor);
void move(const pel::file_result_t& result, bool monitor, const pel::file_identity_t& judged,
          const boost::optional<std::string>& rows_report = boost::none);
// Puts the cured content in the place of the file, only while the file is
// still the one that was sent (`sent`, taken when its content was read);
// ends the cure (cure_ended) either way.
void replace_file(const pel::file_result_t& result, const std::string& cured, const pel::file_identity_t& sent,
                  bool monitor, const boost::optional<std::string>& rows_report = boost::none);
// A gzip copy of the file in `folder`, named after it with ".gz" and, when
// that is taken, "(1)", "(2)"...; the file itself stays as it is. Returns
// once gzip runs: `done` is called on the GTK thread when the copy has ended,
// with whether it was made, a failure already told (at once when it could
// not start).
void archivate_and_copy(const pel::file_result_t& result, const std::string& folder,
                        const boost::function<void(bool)>& done = boost::function<void(bool)>());

// The record of the result's file on its way into the store.
pel::qu_file_t get_qu_file(const pel::file_result_t& result);
// The program's quarantine store, made on first use.
pel::quarantine_t& quarantine();
// A new empty file in the per-user temporary folder; throws pel_error_t.
std::string make_temp_file();

} // namespace pel_actions
