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

namespace fileact {

namespace {

void block_session_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

} // namespace

int file_act_main(int argc, char** argv) {
    block_session_signals();
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    fileact::act_request_t request;
    try {
        request = fileact::parse_request(args);
    } catch (const std::exception&) {
        std::fprintf(stderr,
                     "usage: kavex-file-act replace|remove|move|give REPORT PATH DEVICE INODE SIZE MTIME-S "
                     "MTIME-NS BORN-S BORN-NS [NEW-CONTENT | TO-FOLDER TO-NAME | UID GID MODE]\n");
        return 2;
    }
    try {
        fileact::report_file_t report(request.report);
        // Every name it makes is in the report before it is made.
        fileact::act_names_t names;
        names.before_aside = [&report](const std::string& name) { report.write(fileact::aside_line(name)); };
        names.before_unlink = [&report](const std::string& name) {
            if (!name.empty())
                report.write(fileact::set_line(name));
        };
        names.before_link = [&report](const fileact::file_identity_t& made) { report.write(fileact::made_line(made)); };
        names.before_part = [&report](const std::string& name) { report.write(fileact::part_line(name)); };
        try {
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
