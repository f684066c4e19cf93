// A start that fails, as a desktop menu starts the program: a message box
// waits for the person, and the exit status is 1 once it is closed. Without a
// display there is no box, and nothing waits.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "agent/agent_event_paths.h"
#include "endtoend/desktop.h"
#include "failed_start_cases.h"
#include "pel_program.h"
#include "shown_box.h"

namespace {

using namespace failed_start_test;
using app_test::box_of;
using app_test::ended;
using pel_test::exit_code;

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
        // A person presses Return again when the box stays: on a busy
        // display another program's window can take the keyboard focus
        // between the focus given to the box and the key.
        for (int tries = 0; tries < 12 && !ended(program.pid()); ++tries) {
            box = box_of(program.pid());
            if (!box.empty())
                endtoend::display_t::keys(box, {"Return"});
            kavex_test::eventually([&] { return ended(program.pid()); }, std::chrono::seconds(10));
        }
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

// What a start with a stack limit larger than memory inherits: no thread can
// be started, since each would ask for a stack of that size. Set only while
// the program is started; the test's own threads took their size at its
// start.
class huge_stack_limit_t {
public:
    huge_stack_limit_t() {
        ::getrlimit(RLIMIT_STACK, &saved_);
        rlimit huge = saved_;
        huge.rlim_cur = rlim_t(1) << 40;
        if (huge.rlim_max != RLIM_INFINITY && huge.rlim_max < huge.rlim_cur)
            huge.rlim_cur = huge.rlim_max;
        set_ = ::setrlimit(RLIMIT_STACK, &huge) == 0 && huge.rlim_cur == rlim_t(1) << 40;
    }
    ~huge_stack_limit_t() { ::setrlimit(RLIMIT_STACK, &saved_); }
    huge_stack_limit_t(const huge_stack_limit_t&) = delete;
    huge_stack_limit_t& operator=(const huge_stack_limit_t&) = delete;
    bool set() const { return set_; }

private:
    rlimit saved_ = {};
    bool set_ = false;
};

// The sanitizer's options the test runs with, and `more`.
std::string asan_options_with(const std::string& more) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return "ASAN_OPTIONS=" + std::string(asan && *asan ? std::string(asan) + ":" : "") + more;
}

// The application object itself cannot be made (its asio thread cannot
// start): the failure is handed on as any failed start's, here without a
// display (the box's own toolkit could not start its threads either), so the
// log says why and the status is 1.
TEST(FailedStart, AnApplicationObjectThatCannotBeMadeIsAFailedStartAllTheSame) {
    failing_home_t home(settings_and_socket[0]);
    std::unique_ptr<pel_test::pel_program_t> program;
    {
        huge_stack_limit_t limit;
        ASSERT_TRUE(limit.set());
        // The half-made object is no leak worth a report at this exit.
        program.reset(new pel_test::pel_program_t(home, {}, {"DISPLAY", asan_options_with("detect_leaks=0")}));
    }
    EXPECT_EQ(1, exit_code(program->wait_exit())) << program->output();
    EXPECT_TRUE(program->output_contains("ERROR  : boost::thread_resource_error")) << program->output();
}

// After a good start the main loop fails (a module in the program's place
// throws from it): no box says the program could not start; the program ends
// as a quit does, with status 1, and the log says why.
TEST(FailedStart, AFailureAfterAGoodStartIsNoFailedStart) {
    failing_home_t home(case_t{"a home that starts well", {}, {}, {}, ""});
    // The module comes before the sanitizer's runtime in the program's
    // library list.
    pel_test::pel_program_t program(
        home, {"-d", "info"},
        {std::string("LD_PRELOAD=") + KAVEX_FAILING_MAIN_LOOP, asan_options_with("verify_asan_link_order=0")});
    std::string box;
    ASSERT_TRUE(kavex_test::eventually([&] {
        box = box_of(program.pid());
        return !box.empty() || ended(program.pid());
    }));
    EXPECT_TRUE(box.empty()) << "a box for a start that went well";
    if (!box.empty())
        endtoend::display_t::keys(box, {"Return"});
    EXPECT_EQ(1, exit_code(program.wait_exit())) << program.output();
    EXPECT_TRUE(program.output_contains(" 6.0.2.3  started")) << program.output();
    EXPECT_TRUE(program.output_contains("ERROR  : the main loop failed")) << program.output();
}

} // namespace
