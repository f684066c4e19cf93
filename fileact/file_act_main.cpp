// The program kavex-file-act, as a function: see program/main.cpp.
#include <signal.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "fileact/act_failure.h"
#include "fileact/act_report.h"
#include "fileact/act_request.h"
#include "fileact/file_act_main.h"
#include "fileact/finish_request.h"

namespace fileact {

namespace {

// Blocks the signals that a terminal, a hangup or a closed pipe would send, so they cannot end an
// action midway; they stay pending instead.
void block_session_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

// Every name the action makes, or finds of an earlier one and unlinks, is in
// the report before.
act_names_t told_names(report_file_t& report) {
    // The hooks keep a reference to `report`, so the returned names are usable only while that
    // report object lives, as both callers arrange.
    act_names_t names;
    names.before_aside = [&report](const std::string& name) { report.write(aside_line(name)); };
    // An empty name writes no set line to the report.
    names.before_unlink = [&report](const std::string& name) {
        if (!name.empty())
            report.write(set_line(name));
    };
    names.before_link = [&report](const file_identity_t& made) { report.write(made_line(made)); };
    names.before_part = [&report](const std::string& name) { report.write(part_line(name)); };
    return names;
}

const char* const usage_text =
    "usage: kavex-file-act replace|remove|move REPORT PATH DEVICE INODE SIZE MTIME-S MTIME-NS BORN-S BORN-NS "
    "OWNER-UID OWNER-GID [NEW-CONTENT | TO-FOLDER TO-NAME]\n"
    "       kavex-file-act give REPORT PATH DEVICE INODE SIZE MTIME-S MTIME-NS BORN-S BORN-NS UID GID MODE\n"
    "       kavex-file-act restore REPORT PATH DEVICE INODE SIZE MTIME-S MTIME-NS BORN-S BORN-NS "
    "TO-FOLDER TO-NAME UID GID MODE\n"
    "       kavex-file-act finish REPORT PATH DEVICE INODE SIZE MTIME-S MTIME-NS BORN-S BORN-NS "
    "none|MADE-DEVICE MADE-INODE MADE-SIZE MADE-MTIME-S MADE-MTIME-NS NAME...\n";

// What an earlier action left: the names it told, and nothing else.
int finish_main(const std::vector<std::string>& args) {
    finish_request_t request;
    // A finish request has its own argument form; a malformed one prints the usage and gives
    // status 2 before any report file is opened.
    try {
        request = parse_finish(args);
    } catch (const std::exception&) {
        std::fputs(usage_text, stderr);
        return 2;
    }
    // Anything but act_failure_t thrown from here on, including failure to open or write the
    // report, ends with status 3 and only a message on standard error.
    try {
        report_file_t report(request.report);
        try {
            finish_left(request, report.asker(), told_names(report));
            report.write(report_line(request.judged));
            return 0;
        } catch (const act_failure_t& refused) {
            std::fprintf(stderr, "kavex-file-act: %s: %s\n", request.path.c_str(), refused.what());
            report.write(report_line(refused));
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kavex-file-act: %s: %s\n", request.report.c_str(), e.what());
        return 3;
    }
}

} // namespace

int file_act_main(int argc, char** argv) {
    block_session_signals();
    // This drops the program's name when argv has one; with argc 0 the list is simply empty.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // finish is checked before parse_request because it is not an act_kind_t word and takes a
    // different argument form.
    if (!args.empty() && args[0] == finish_word)
        return finish_main(args);
    fileact::act_request_t request;
    try {
        request = fileact::parse_request(args);
    } catch (const std::exception&) {
        std::fputs(usage_text, stderr);
        return 2;
    }
    try {
        fileact::report_file_t report(request.report);
        const fileact::act_names_t names = told_names(report);
        try {
            // perform's returned identity becomes the done line; the names it made were already
            // written through the hooks in `names`.
            report.write(fileact::report_line(fileact::perform(request, report.asker(), names)));
            return 0;
        } catch (const fileact::act_failure_t& refused) {
            std::fprintf(stderr, "kavex-file-act: %s: %s\n", request.path.c_str(), refused.what());
            report.write(fileact::report_line(refused));
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kavex-file-act: %s: %s\n", request.report.c_str(), e.what());
        return 3;
    }
}

} // namespace fileact
