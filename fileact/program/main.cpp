// kavex-file-act: what the program does to a file as root, as a program of
// its own run with an argument vector (see fileact/act_request.h). It acts
// only on the file that was judged, through no name another user can
// change, and says what it did in the report file the asking program made
// for it; its exit status is for people only: 0 done, 1 refused, 2 a bad
// command line, 3 no report of the person's to write into (nothing done).
// It acts with root's rights on whatever its arguments name: it is meant to
// be run only through the question for root's password, never granted to
// anyone on its own (sudoers, polkit).
//
// It is short, and it finishes or undoes its step whatever the person's
// session sends it meanwhile: a terminal closed under su hangs its programs
// up, su passes its own end on, and a step cut in the middle would leave the
// file renamed aside or a new file beside it. Only SIGKILL ends it early.
#include <signal.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "fileact/act_failure.h"
#include "fileact/act_report.h"
#include "fileact/act_request.h"

namespace {

void block_session_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    block_session_signals();
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    fileact::act_request_t request;
    try {
        request = fileact::parse_request(args);
    } catch (const std::exception&) {
        std::fprintf(stderr,
                     "usage: kavex-file-act replace|remove|move REPORT PATH DEVICE INODE SIZE MTIME-S "
                     "MTIME-NS BORN-S BORN-NS [NEW-CONTENT | TO-FOLDER TO-NAME]\n");
        return 2;
    }
    try {
        fileact::report_file_t report(request.report);
        try {
            report.write(fileact::report_line(fileact::perform(request, report.asker())));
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
