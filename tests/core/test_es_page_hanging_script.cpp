// The central-protection page in the running program while the agent
// configuration script hangs (the Settings window's page asks it for the
// server's address as the program starts): the main loop goes on, SIGTERM
// ends the program at once with its journal stored and the script stopped,
// and past its bound the script is stopped and the address shown as unknown.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "app_child.h"
#include "app_homes.h"
#include "base/component.h"
#include "base/glade_xml.h"
#include "base/hung_processes.h"
#include "base/pel_io.h"
#include "base/xml_form.h"
#include "journal/journal.h"
#include "pel_program.h"

namespace {

using namespace app_test;
using pel_test::exit_code;

// A home whose agent configuration script hangs when asked for the server's
// address.
struct hanging_script_home_t : quiet_home_t {
    hanging_script_home_t() {
        ::mkdir(script_dir.c_str(), 0700);
        std::ofstream(script_dir + "/ServerHost") << "central.example\n";
        std::ofstream(script_dir + "/ServerHost.hang") << "600\n";
    }
    ~hanging_script_home_t() { kavex_test::kill_hung(hung); }
    std::function<void()> before_init(const char* bound_ms = nullptr) const {
        const std::string dir = script_dir;
        return [dir, bound_ms] {
            setenv("KAVEX_HUBSETUP_SIM_DIR", dir.c_str(), 1);
            if (bound_ms)
                setenv("KAVEX_TEST_AGENT_SCRIPT_BOUND_MS", bound_ms, 1);
        };
    }
    const std::string script_dir = path + "/hubsetup";
    const std::string hung = script_dir + "/hung";
};

std::string settings_label(const char* name) {
    return gtk_label_get_text(GTK_LABEL(pel::pel_main()->component("Settings")->xml_form()->xml()->get(name)));
}

gboolean count_expose(GtkWidget*, GdkEvent*, gpointer count) {
    ++*static_cast<int*>(count);
    return FALSE;
}

const char marker[] = "written while the script hung";

} // namespace

TEST(EsPageHangingScript, TheLoopGoesOnAndSigtermEndsTheProgramWithTheScript) {
    hanging_script_home_t home;
    // Written only when the quit waited, by a timer the test sets.
    const std::string held = home.path + "/quit-held";
    const int status = run_app(
        home.path, {},
        [&] {
            ASSERT_TRUE(run_until([&] { return kavex_test::hung_pids(home.hung).size() == 2; }));
            const std::vector<pid_t> pids = kavex_test::hung_pids(home.hung);
            pel::journal()->mess(pel::notify::info, "Test", marker);
            // A job posted now runs, and the main window redraws.
            bool ran = false;
            pel::pel_io->post([&ran] { ran = true; }, 0);
            EXPECT_TRUE(run_until([&] { return ran; }));
            GtkWidget* window = widget("window1");
            EXPECT_TRUE(run_until([&] { return gtk_widget_get_mapped(window); }));
            int exposed = 0;
            g_signal_connect(window, "expose-event", G_CALLBACK(count_expose), &exposed);
            gtk_widget_queue_draw(window);
            EXPECT_TRUE(run_until([&] { return exposed > 0; }));
            EXPECT_TRUE(kavex_test::any_alive(pids)) << "the loop waited for the script";
            // The program's end would hide a failure so far: the child then
            // ends as a failed body instead.
            if (::testing::Test::HasFailure())
                return;
            static std::string held_path;
            held_path = held;
            g_timeout_add(
                20000,
                [](gpointer) -> gboolean {
                    std::ofstream(held_path) << "held\n";
                    return FALSE;
                },
                nullptr);
            ::kill(::getpid(), SIGTERM);
            run_until([] { return false; });
            ADD_FAILURE() << "the program did not end";
        },
        home.before_init());
    EXPECT_EQ(SIGTERM, exit_code(status));
    EXPECT_FALSE(pel_test::exists(held)) << "the quit waited for the script";
    EXPECT_NE(std::string::npos, pel_test::read_file(home.kavex_dir() + "/.journal").find(marker));
    const std::vector<pid_t> pids = kavex_test::hung_pids(home.hung);
    EXPECT_EQ(2u, pids.size());
    EXPECT_TRUE(kavex_test::all_gone(pids)) << "the script outlived the program";
}

TEST(EsPageHangingScript, PastItsBoundTheScriptIsStoppedAndTheAddressUnknown) {
    hanging_script_home_t home;
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            ASSERT_TRUE(run_until([&] { return kavex_test::hung_pids(home.hung).size() == 2; }));
            const std::vector<pid_t> pids = kavex_test::hung_pids(home.hung);
            // The port is asked for once the address's run is over.
            EXPECT_TRUE(run_until([] { return settings_label("es_port_label") == "8443"; }));
            EXPECT_EQ("", settings_label("es_address_label"));
            EXPECT_TRUE(kavex_test::all_gone(pids)) << "the script outlived its bound";
        },
        home.before_init("3000")));
}
