#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include "base/dialog_answer.h"
#include "base/gtk_test_support.h"
#include "base/pel_error.h"
#include "base/pel_su.h"
#include "base/pel_su_runner.h"
#include "kavexdc/own_process.h"
#include "base/su_front_ends.h"
#include "base/pel_io.h"
#include "log_capture.h"
#include "main_loop_runner.h"
#include "reaper_fixture.h"
#include "su_stand_ins.h"

using kavex_test::run_pending;
using kavex_test::run_until;
using kavex_test::su_stand_ins_t;

namespace {

const std::vector<std::string> all_front_ends = {"kdesu", "kdesudo", "gksu", "gksudo", "beesu", "xterm"};

// Text that a shell would act on in every way it can, as a file name.
std::string hostile_name(const su_stand_ins_t& s) {
    return "it's a \"file\" $(/usr/bin/touch " + s.witness("subst") + ") `/usr/bin/touch " + s.witness("backquote") +
           "`  two  blanks\nnew line; /usr/bin/touch " + s.witness("semicolon") +
           " | & > < * ? ~ \\ # '$HOME' \"$HOME\" -";
}

bool any_witness(const su_stand_ins_t& s) {
    for (const char* w : {"subst", "backquote", "semicolon"})
        if (exists_lstat(s.witness(w)))
            return true;
    return false;
}

// Choosers that answer at once, as a kept answer or a root program does.
void answer_su(const std::string&, const pel::pel_su_t::su_answer_t& a) { a(pel::pel_su_t::su); }
void answer_sudo(const std::string&, const pel::pel_su_t::su_answer_t& a) { a(pel::pel_su_t::sudo); }
void answer_cancel(const std::string&, const pel::pel_su_t::su_answer_t& a) { a(boost::none); }

pel::pel_su_t::su_chooser_t answer(int type) { return type == 1 ? answer_su : answer_sudo; }

// A chooser that answers when the test says, as a person does: the questions
// asked so far wait in `asked`, the texts they were asked with in `texts`.
struct held_chooser_t {
    std::vector<pel::pel_su_t::su_answer_t> asked;
    std::vector<std::string> texts;
    pel::pel_su_t::su_chooser_t chooser() {
        return [this](const std::string& what, const pel::pel_su_t::su_answer_t& a) {
            texts.push_back(what);
            asked.push_back(a);
        };
    }
};

// Runs the command to its end through the runner, the main loop turning
// meanwhile; false for a command that never ended.
struct ran_t {
    bool ended = false;
    pel::su_outcome_t outcome{false, -1};
};
ran_t run_to_end(pel::pel_su_runner_t& runner, const pel::pel_su_t::command_t& command,
                 const std::string& said = std::string()) {
    ran_t ran;
    runner.run_cmd_async(command, said, [&ran](const pel::su_outcome_t& o) {
        ran.ended = true;
        ran.outcome = o;
    });
    run_until([&] { return ran.ended; });
    return ran;
}

// The desktop as the session's environment tells it.
void set_desktop(env_guard_t& env, int desktop) {
    for (const char* v : {"GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION", "DESKTOP_SESSION"})
        env.unset(v);
    switch (desktop) {
    case 1:
        env.set("KDE_FULL_SESSION", "true");
        break;
    case 2:
        env.set("GNOME_DESKTOP_SESSION_ID", "this-is-deprecated");
        break;
    case 3:
        env.set("DESKTOP_SESSION", "ubuntu");
        break;
    }
}

class SuRunner : public kavex_test::reaper_fixture {
protected:
    void SetUp() override {
        kavex_test::reaper_fixture::SetUp();
        REQUIRE_GTK();
        queue.reset(new pel::pel_io_t);
        pel::pel_io = queue.get();
    }
    void TearDown() override {
        run_pending();
        kavex_test::reaper_fixture::TearDown();
        pel::pel_io = nullptr;
        queue.reset();
    }

    std::unique_ptr<pel::pel_io_t> queue;
};

} // namespace

// For each desktop and su type, the front end the table prefers runs the
// program, and a hostile file name reaches it as exactly one argument through
// every shell on the way; a terminal is given what the command does.
TEST_F(SuRunner, RootCommandRunsThroughTheChosenFrontEnd) {
    struct case_t {
        std::vector<std::string> installed;
        int desktop;
        int su_type;
        std::vector<std::string> chain; // the stand-ins called, in order
    } cases[] = {
        {all_front_ends, 1, 1, {"kdesu", "record-args"}},
        {all_front_ends, 1, 2, {"kdesudo", "record-args"}},
        {all_front_ends, 2, 1, {"gksu", "record-args"}},
        {all_front_ends, 2, 2, {"gksudo", "record-args"}},
        {{"kdesudo", "xterm"}, 2, 2, {"kdesudo", "record-args"}},
        {{"gksu", "beesu", "xterm"}, 0, 1, {"gksu", "record-args"}},
        {{"beesu", "xterm"}, 3, 2, {"beesu", "record-args"}},
        {{"beesu", "xterm"}, 1, 1, {"beesu", "record-args"}},
        {{"xterm"}, 0, 1, {"xterm", "su", "record-args"}},
        {{"xterm"}, 2, 2, {"xterm", "sudo", "record-args"}},
    };
    for (const auto& c : cases) {
        su_stand_ins_t s(c.installed);
        set_desktop(s.env(), c.desktop);
        const std::string what = c.chain.front() + " for desktop " + std::to_string(c.desktop);
        const std::string file = hostile_name(s);

        const std::string said = "The command run as root will remove \"" + file + "\".";
        pel::pel_su_runner_t runner(answer(c.su_type), boost::make_shared<pel::su_front_ends_t>(false));
        const ran_t ran = run_to_end(runner, {s.recorder(), "-f", file}, said);
        EXPECT_TRUE(ran.ended) << what;
        EXPECT_EQ(ran.outcome.status, 0) << what;
        EXPECT_FALSE(ran.outcome.cancelled) << what;

        const auto calls = s.calls();
        std::vector<std::string> chain;
        for (const auto& call : calls)
            chain.push_back(call.name);
        EXPECT_EQ(chain, c.chain) << what;
        if (!calls.empty()) {
            EXPECT_EQ(calls.back().args, (std::vector<std::string>{"-f", file})) << what;
            const auto& front = calls.front().args;
            if (calls.front().name == "xterm") {
                EXPECT_NE(front.end(), std::find(front.begin(), front.end(), said)) << what << ": no text";
            }
        }
        EXPECT_FALSE(any_witness(s)) << what;
    }
}

TEST_F(SuRunner, LogsTheFormatAndTheLine) {
    su_stand_ins_t s({"gksudo"});
    set_desktop(s.env(), 2);
    auto table = boost::make_shared<pel::su_front_ends_t>(false);
    kavex_test::log_capture log;
    pel::pel_su_runner_t runner(answer_sudo, table);
    EXPECT_EQ(run_to_end(runner, {s.recorder(), "a b"}).outcome.status, 0);
    EXPECT_TRUE(log.has(7, "pel_su: format: " + s.bin() + "/gksudo \"%s\""));
    EXPECT_TRUE(log.has(7, "pel_su: cmd:'" + s.bin() + "/gksudo' ''\\''" + s.recorder() + "'\\'' '\\''a b'\\'''"));
}

// The front end's own status is what the caller gets, on the GTK thread.
TEST_F(SuRunner, StatusOfTheFrontEndReachesTheCaller) {
    su_stand_ins_t s({"gksu"});
    set_desktop(s.env(), 2);
    s.env().set("SU_STAND_IN_STATUS", "3");
    pel::pel_su_runner_t runner(answer_su, boost::make_shared<pel::su_front_ends_t>(false));
    int status = -1;
    std::thread::id thread;
    runner.run_cmd_async({s.recorder()}, [&](const pel::su_outcome_t& o) {
        status = o.status;
        thread = std::this_thread::get_id();
    });
    EXPECT_EQ(status, -1) << "the caller waited for the command";
    ASSERT_TRUE(run_until([&] { return status != -1; }));
    EXPECT_EQ(status, 3 << 8);
    EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST_F(SuRunner, AsRootTheCommandRunsDirectly) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root";
    su_stand_ins_t s(all_front_ends);
    const std::string file = hostile_name(s);
    pel::pel_su_runner_t runner(answer_sudo); // the program's own table
    // Nobody is asked, and nothing shows the text.
    EXPECT_EQ(run_to_end(runner, {s.recorder(), file}, "The command run as root will remove it.").outcome.status, 0);
    const auto calls = s.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "record-args");
    EXPECT_EQ(calls[0].args, std::vector<std::string>{file});
    EXPECT_FALSE(any_witness(s));
}

TEST_F(SuRunner, CancelStartsNothing) {
    su_stand_ins_t s(all_front_ends);
    pel::pel_su_runner_t runner(answer_cancel, boost::make_shared<pel::su_front_ends_t>(false));
    const ran_t ran = run_to_end(runner, {s.recorder()});
    EXPECT_TRUE(ran.ended);
    EXPECT_TRUE(ran.outcome.cancelled);
    EXPECT_TRUE(s.calls().empty());
    EXPECT_EQ(0u, runner.pending());
}

// Without any front end the user is told what to install, nothing runs, and
// the caller gets a failure at once instead of waiting for ever.
TEST_F(SuRunner, NoFrontEndWarnsAndFailsAtOnce) {
    struct case_t {
        int su_type;
        std::vector<std::string> installed; // only front ends of the other type
        const char* packages;
    } cases[] = {
        {1, {"gksudo", "kdesudo"}, "gksu, kdesu, beesu or xterm."},
        {2, {"gksu", "kdesu"}, "gksudo, kdesudo, beesu or xterm."},
    };
    for (const auto& c : cases) {
        su_stand_ins_t s(c.installed);
        set_desktop(s.env(), 2);
        const std::string expected = std::string("Please install one of the following packages: ") + c.packages;
        pel::pel_su_runner_t runner(answer(c.su_type), boost::make_shared<pel::su_front_ends_t>(false));
        kavex_test::log_capture log;

        std::vector<std::string> shown;
        auto close = [&](GtkDialog* d) {
            gchar* text = nullptr;
            g_object_get(d, "text", &text, nullptr);
            shown.push_back(text ? text : "");
            g_free(text);
            gtk_dialog_response(d, GTK_RESPONSE_CLOSE);
        };
        for (int i = 0; i < 2; ++i) {
            dialog_answer_t warning(close);
            const ran_t ran = run_to_end(runner, {s.recorder()});
            EXPECT_TRUE(ran.ended);
            EXPECT_FALSE(ran.outcome.cancelled);
            EXPECT_EQ(ran.outcome.status, pel::pel_su_runner_t::not_started_status);
            // Shown without holding the caller, the box is closed from the
            // main loop.
            EXPECT_TRUE(run_until([&] { return warning.answered(); }));
        }

        EXPECT_EQ(shown, (std::vector<std::string>{expected, expected}));
        EXPECT_TRUE(log.has(7, "pel_su: can't get root preveligies"));
        EXPECT_TRUE(s.calls().empty());
    }
}

// The text goes with its command: a new command set without one is asked
// for without the old command's text.
TEST_F(SuRunner, LauncherRunsAgainWithItsNewCommand) {
    su_stand_ins_t s({"beesu"});
    set_desktop(s.env(), 0);
    held_chooser_t person;
    pel::pel_su_t su({s.recorder(), "first"}, "runs first", person.chooser(),
                     boost::make_shared<pel::su_front_ends_t>(false));
    std::vector<int> statuses;
    su.exited_gui.connect([&](int st) { statuses.push_back(st); });

    su.start();
    ASSERT_EQ(1u, person.asked.size());
    person.asked[0](pel::pel_su_t::su);
    ASSERT_TRUE(run_until([&] { return statuses.size() == 1; }));
    su.set_command({s.recorder(), "second", "third"});
    EXPECT_EQ(su.get_command(), (pel::pel_su_t::command_t{s.recorder(), "second", "third"}));
    EXPECT_EQ("", su.get_what());
    su.start();
    ASSERT_EQ(2u, person.asked.size());
    person.asked[1](pel::pel_su_t::su);
    ASSERT_TRUE(run_until([&] { return statuses.size() == 2; }));

    EXPECT_EQ(statuses, (std::vector<int>{0, 0}));
    EXPECT_EQ((std::vector<std::string>{"runs first", ""}), person.texts);
    const auto calls = s.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].args, std::vector<std::string>{"first"});
    EXPECT_EQ(calls[3].args, (std::vector<std::string>{"second", "third"}));
}

TEST_F(SuRunner, EmptyCommandIsRefused) {
    su_stand_ins_t s({"beesu"});
    pel::pel_su_t su({}, answer_su, boost::make_shared<pel::su_front_ends_t>(false));
    EXPECT_THROW(su.start(), pel::pel_error_t);
    su.set_command({""});
    EXPECT_THROW(su.start(), pel::pel_error_t);
    EXPECT_TRUE(s.calls().empty());
}

// Root commands take turns: the way root is asked for is asked for the next
// one only once the one before has ended and its end was handed on, so that
// one password prompt at a time is on the screen, and it is asked with that
// command's own text; each caller gets its own outcome, in the order asked.
TEST_F(SuRunner, OneCommandAtATimeInTheOrderAsked) {
    su_stand_ins_t s({"beesu"});
    set_desktop(s.env(), 0);
    held_chooser_t person;
    pel::pel_su_runner_t runner(person.chooser(), boost::make_shared<pel::su_front_ends_t>(false));
    std::vector<std::string> ended;
    auto done = [&ended](const char* name) {
        return [&ended, name](const pel::su_outcome_t& o) {
            ended.push_back(std::string(name) + (o.cancelled ? " cancelled" : " " + std::to_string(o.status)));
        };
    };
    runner.run_cmd_async({s.recorder(), "first"}, "The command run as root will remove \"first\".", done("first"));
    runner.run_cmd_async({s.recorder(), "second"}, done("second"));
    runner.run_cmd_async({s.recorder(), "third"}, "The command run as root will remove \"third\".", done("third"));
    EXPECT_EQ(3u, runner.pending());
    run_pending();
    ASSERT_EQ(1u, person.asked.size()) << "more than one question at once";
    EXPECT_EQ((std::vector<std::string>{"The command run as root will remove \"first\"."}), person.texts);
    person.asked[0](pel::pel_su_t::su);
    ASSERT_TRUE(run_until([&] { return person.asked.size() == 2; }));
    EXPECT_EQ((std::vector<std::string>{"first 0"}), ended);
    person.asked[1](boost::none);
    ASSERT_TRUE(run_until([&] { return person.asked.size() == 3; }));
    person.asked[2](pel::pel_su_t::sudo);
    ASSERT_TRUE(run_until([&] { return ended.size() == 3; }));
    EXPECT_EQ((std::vector<std::string>{"first 0", "second cancelled", "third 0"}), ended);
    EXPECT_EQ((std::vector<std::string>{"The command run as root will remove \"first\".", "",
                                        "The command run as root will remove \"third\"."}),
              person.texts);
    EXPECT_EQ(0u, runner.pending());
    std::vector<std::vector<std::string>> run;
    for (const auto& c : s.calls())
        if (c.name == "record-args")
            run.push_back(c.args);
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"first"}, {"third"}}), run);
}

// At the program's end the front end under way is ended, so that its command
// does not act after the program is gone; what it reports then, and the
// commands that waited for their turn, reach nobody.
TEST_F(SuRunner, StopEndsTheFrontEndAndDropsWhatComesAfter) {
    su_stand_ins_t s({"beesu"});
    set_desktop(s.env(), 0);
    const std::string hanging = s.bin() + "/hanging.pid";
    s.env().set("SU_STAND_IN_HANG", hanging);
    held_chooser_t person;
    pel::pel_su_runner_t runner(person.chooser(), boost::make_shared<pel::su_front_ends_t>(false));
    int called = 0;
    runner.run_cmd_async({s.recorder(), "under way"}, [&](const pel::su_outcome_t&) { ++called; });
    runner.run_cmd_async({s.recorder(), "waiting"}, [&](const pel::su_outcome_t&) { ++called; });
    run_pending();
    ASSERT_EQ(1u, person.asked.size());
    person.asked[0](pel::pel_su_t::su);
    ASSERT_TRUE(run_until([&] { return exists_lstat(hanging) && !read_text(hanging).empty(); }));
    const pid_t front_end = std::stoi(read_text(hanging));

    runner.stop();
    // Its end comes back through the reaper and the job queue, and goes no
    // further.
    ASSERT_TRUE(run_until([&] { return runner.pending() == 0; }));
    // The front end runs under the terminal the runner started, in its
    // group: killed with it, it is collected by whoever adopted it, which
    // may take a while on a busy machine; until then it is a zombie.
    EXPECT_TRUE(run_until([&] { return kavex::dc::has_ended(front_end); })) << "the front end still runs";
    run_pending();
    EXPECT_EQ(0, called);
    EXPECT_EQ(1u, person.asked.size()) << "the waiting command was asked for";
    runner.run_cmd_async({s.recorder(), "after the end"}, [&](const pel::su_outcome_t&) { ++called; });
    run_pending();
    EXPECT_EQ(0, called);
    EXPECT_EQ(1u, person.asked.size());

    // Stopped while the question is open: the answer that comes after
    // starts nothing.
    held_chooser_t late;
    pel::pel_su_runner_t asking(late.chooser(), boost::make_shared<pel::su_front_ends_t>(false));
    asking.run_cmd_async({s.recorder(), "asked"}, [&](const pel::su_outcome_t&) { ++called; });
    run_pending();
    ASSERT_EQ(1u, late.asked.size());
    asking.stop();
    EXPECT_EQ(0u, asking.pending());
    late.asked[0](pel::pel_su_t::su);
    run_pending();
    EXPECT_EQ(0, called);
    EXPECT_EQ(1u, s.calls().size()) << "a front end started after the end";
    for (const auto& c : s.calls())
        EXPECT_NE("record-args", c.name) << "a command ran";
}
