// A start that fails, as a desktop menu starts the program: a message box
// waits for the person, and the exit status is 1 once it is closed. Without a
// display there is no box, and nothing waits.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <fstream>
#include <string>
#include <vector>

#include "agent/agent_event_paths.h"
#include "endtoend/desktop.h"
#include "failed_start_cases.h"
#include "pel_program.h"

namespace {

using namespace failed_start_test;
using pel_test::exit_code;

// The running program's box, found from outside by the program's pid and
// the box's title, as the desktop shows it; "" while there is none.
std::string box_of(pid_t pid) {
    for (const std::string& id :
         endtoend::lines(endtoend::run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)})))
        if (endtoend::run({"xdotool", "getwindowname", id}) == "Kavex for Linux\n")
            return id;
    return std::string();
}

// A process that has ended but was not waited for yet.
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_field, name, state;
    stat >> pid_field >> name >> state;
    return !stat || state == "Z";
}

// The program as a desktop menu starts it: the failed start leaves a box that
// waits for the person, and ends with status 1 once it is closed.
TEST(FailedStart, TheProgramWaitsWithItsBoxAndEndsWithStatusOneOnceItIsClosed) {
    for (const case_t& c : settings_and_socket) {
        SCOPED_TRACE(c.name);
        failing_home_t home(c);
        pel_test::pel_program_t program(home, c.args);
        std::string box;
        ASSERT_TRUE(kavex_test::eventually([&] {
            box = box_of(program.pid());
            return !box.empty() || ended(program.pid());
        }));
        ASSERT_FALSE(box.empty()) << "no box; the program ended: " << program.output();
        EXPECT_TRUE(program.output_contains(home.in_home(c.logged))) << program.output();
        // The command socket comes after the agent's event sockets: a start
        // that fails on it has taken away the ones it made by now.
        for (const char* word : {"scanner", "warlin"}) {
            const std::string path = pel_agent::event_socket_path(word, pel_agent::event_socket_user(), program.pid());
            struct stat st;
            EXPECT_NE(0, ::lstat(path.c_str(), &st)) << path;
        }
        endtoend::display_t::keys(box, {"Return"});
        EXPECT_EQ(1, exit_code(program.wait_exit())) << program.output();
    }
}

TEST(FailedStart, WithoutADisplayTheStartEndsAtOnceWithStatusOneAndItsLogLine) {
    const case_t& c = settings_and_socket[2];
    failing_home_t home(c);
    pel_test::pel_program_t program(home, c.args, {"DISPLAY"});
    EXPECT_EQ(1, exit_code(program.wait_exit())) << program.output();
    EXPECT_TRUE(program.output_contains(home.in_home(c.logged))) << program.output();
}

} // namespace
