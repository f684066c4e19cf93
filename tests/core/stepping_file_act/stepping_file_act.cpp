// kavex-file-act for the tests that end root's program in the middle of an
// action: the same program, ended by SIGKILL when it reaches the step named
// by KAVEX_TEST_KILL_AT. Built for the tests only, never staged: the program
// itself takes no hook from outside.
#include <signal.h>

#include <cstdlib>
#include <string>

#include "fileact/file_act_main.h"
#include "fileact/step_hook.h"

int main(int argc, char** argv) {
    const char* at = std::getenv("KAVEX_TEST_KILL_AT");
    if (at && *at) {
        const std::string step = at;
        fileact::set_step_hook([step](const char* reached) {
            if (step == reached)
                ::raise(SIGKILL);
        });
    }
    return fileact::file_act_main(argc, argv);
}
