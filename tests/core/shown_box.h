#pragma once
// A message box of a running kavex-pel, looked for from outside as the
// desktop shows it: by the program's pid and the box's title.
#include <sys/types.h>

#include <fstream>
#include <string>

#include "endtoend/desktop.h"

namespace app_test {

// The program's visible window titled "Kavex for Linux" (its failed-start box
// while the main window was never shown); "" while there is none.
inline std::string box_of(pid_t pid) {
    for (const std::string& id :
         endtoend::lines(endtoend::run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)})))
        if (endtoend::run({"xdotool", "getwindowname", id}) == "Kavex for Linux\n")
            return id;
    return std::string();
}

// A process that has ended but was not waited for yet.
inline bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_field, name, state;
    stat >> pid_field >> name >> state;
    return !stat || state == "Z";
}

} // namespace app_test
