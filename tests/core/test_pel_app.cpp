// The running program driven through its widgets, each test in a child
// process of its own (see app_child.h).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app_homes.h"
#include "app_child.h"
#include "agent/agent_subscriber.h"
#include "agent/agent_test_support.h"
#include "base/component.h"
#include "base/glade_xml.h"
#include "base/private_socket.h"
#include "conf/pel_conf.h"
#include "core/main_window_handlers.h"
#include "log_capture.h"
#include "pel_program.h"
#include "private_display.h"
#include "warlin_stand_in.h"

namespace {

using namespace app_test;
using pel_test::exit_code;

GtkWidget* main_widget(const char* component) { return pel::pel_main()->component(component)->get_main_widget(); }

TEST(PelApp, PagesLiveInTheMainWindowAndTheTogglesActAsARadioGroup) {
    quiet_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [] {
        GtkWidget* container = widget("comp_container");
        for (const char* name : {"Scanner Panel", "Quarantine", "Results", "Image"}) {
            EXPECT_EQ(container, gtk_widget_get_parent(main_widget(name))) << name;
            EXPECT_FALSE(visible(main_widget(name))) << name;
        }
        for (const char* name : {"Journal", "Settings"})
            EXPECT_EQ(GTK_WIDGET(pel::pel_main()->component(name)->get_window()),
                      gtk_widget_get_parent(main_widget(name)))
                << name;
        EXPECT_TRUE(visible(widget("control_panel_box")));
        EXPECT_TRUE(active("togglebutton1"));

        gtk_button_clicked(GTK_BUTTON(widget("togglebutton3")));
        EXPECT_TRUE(visible(main_widget("Scanner Panel")));
        EXPECT_FALSE(visible(widget("control_panel_box")));
        for (const char* other : {"togglebutton1", "togglebutton5", "togglebutton6", "image_togglebutton"})
            EXPECT_FALSE(active(other)) << other;
        // Clicking the active page again keeps it.
        gtk_button_clicked(GTK_BUTTON(widget("togglebutton3")));
        EXPECT_TRUE(active("togglebutton3"));
        EXPECT_TRUE(visible(main_widget("Scanner Panel")));

        gtk_button_clicked(GTK_BUTTON(widget("togglebutton6")));
        EXPECT_TRUE(visible(main_widget("Results")));
        EXPECT_FALSE(visible(main_widget("Scanner Panel")));
        EXPECT_FALSE(active("togglebutton3"));

        gtk_button_clicked(GTK_BUTTON(widget("togglebutton1")));
        EXPECT_TRUE(visible(widget("control_panel_box")));
        EXPECT_FALSE(visible(main_widget("Results")));

        // A window of its own leaves the page as it is.
        pel::pel_main()->switch_component("Journal");
        EXPECT_TRUE(visible(GTK_WIDGET(pel::pel_main()->component("Journal")->get_window())));
        EXPECT_TRUE(visible(widget("control_panel_box")));

        kavex_test::log_capture log(7);
        pel::pel_main()->switch_component("X");
        EXPECT_TRUE(log.has(3, "cannot load component :no such component: 'X'"));
        EXPECT_FALSE(pel::pel_main()->component("X"));
    }));
}

TEST(PelApp, MainWindowIsShownFittedUnlessStartedInTheTray) {
    quiet_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [] {
        GtkWidget* window = widget("window1");
        ASSERT_TRUE(run_until([&] { return visible(window); }));
        // The form's 1020 x 720 become 976 x 751.
        gint w = 0, h = 0;
        EXPECT_TRUE(run_until([&] {
            gtk_window_get_size(GTK_WINDOW(window), &w, &h);
            return w == 976 && h == 751;
        })) << w
            << "x" << h;
    }));

    EXPECT_TRUE(app_passes(home.path, {"--tray"}, [] {
        // The five fit jobs are due within four seconds of start-up.
        const time_t after = time(nullptr) + 6;
        run_until([&] { return time(nullptr) > after; });
        EXPECT_FALSE(visible(widget("window1")));
    }));
}

TEST(PelApp, CommandLineWinsOverTheSettingsFile) {
    quiet_home_t home;
    std::ofstream(home.kavex_dir() + "/kavex-pel.conf") << "#version: 2\nAgentAddress = local:/nonexistent/file\n";
    EXPECT_TRUE(app_passes(home.path, {"-a", "local:/nonexistent/command-line"}, [] {
        EXPECT_EQ("local:/nonexistent/command-line", pel::pel_main()->conf()->AgentAddress);
    }));
}

TEST(PelApp, QuitDialogCancelKeepsTheProgram) {
    monitored_home_t home;
    ASSERT_TRUE(home.monitor.ready);
    EXPECT_TRUE(app_passes(home.path, {}, [] {
        GtkWidget* dialog = widget("quit_dialog");
        when([&] { return visible(dialog); }, [] { gtk_button_clicked(GTK_BUTTON(widget("quit_cancel_button"))); });
        // Bound to a delete event, TRUE keeps the window.
        EXPECT_TRUE(pel_quit(widget("window1"), nullptr));
        EXPECT_FALSE(visible(dialog));
        when([&] { return visible(dialog); }, [] { gtk_button_clicked(GTK_BUTTON(widget("quit_cancel_button"))); });
        EXPECT_EQ(TRUE, pel::pel_main_t::quit(nullptr, nullptr));
    }));
}

TEST(PelApp, QuitDialogOkWithTheBoxTickedExitsAndNeverAsksAgain) {
    monitored_home_t home;
    ASSERT_TRUE(home.monitor.ready);
    const int status = run_app(home.path, {}, [] {
        GtkWidget* dialog = widget("quit_dialog");
        when([&] { return visible(dialog); },
             [] {
                 gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("quit_confirm_checkbutton")), TRUE);
                 gtk_button_clicked(GTK_BUTTON(widget("quit_ok_button")));
             });
        pel_quit(widget("window1"), nullptr);
        ADD_FAILURE() << "quit returned";
    });
    EXPECT_EQ(0, exit_code(status));
    const std::string conditions = pel_test::read_file(home.kavex_dir() + "/.condition");
    // A text archive of the map: each text is its length and its bytes.
    EXPECT_NE(std::string::npos, conditions.find("11 ConfirmQuit 1 0")) << conditions;
    EXPECT_TRUE(pel_test::exists(home.kavex_dir() + "/.journal"));
}

TEST(PelApp, WithTheMonitorStoppedQuitAsksNothing) {
    quiet_home_t home;
    const int status = run_app(home.path, {}, [] {
        pel_quit(widget("window1"), nullptr);
        ADD_FAILURE() << "quit returned";
    });
    EXPECT_EQ(0, exit_code(status));
}

GtkWidget* find_button(GtkWidget* w, const char* label) {
    if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) &&
        std::string(gtk_button_get_label(GTK_BUTTON(w))) == label)
        return w;
    if (!GTK_IS_CONTAINER(w))
        return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next)
        found = find_button(GTK_WIDGET(c->data), label);
    g_list_free(children);
    return found;
}

bool has_label(GtkWidget* w, const std::string& text) {
    if (GTK_IS_LABEL(w))
        return text == gtk_label_get_text(GTK_LABEL(w));
    if (!GTK_IS_CONTAINER(w))
        return false;
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    bool found = false;
    for (GList* c = children; c && !found; c = c->next)
        found = has_label(GTK_WIDGET(c->data), text);
    g_list_free(children);
    return found;
}

// The question of closing, while it is on screen.
GtkWidget* exit_question() {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* w = windows; w && !found; w = w->next)
        if (GTK_IS_DIALOG(w->data) && visible(GTK_WIDGET(w->data)) &&
            has_label(GTK_WIDGET(w->data), "Do you want to exit?"))
            found = GTK_WIDGET(w->data);
    g_list_free(windows);
    return found;
}

TEST(PelApp, ClosingTheWindowAsksFirstOtherwise) {
    quiet_home_t home;
    ::mkdir(home.kavex_dir().c_str(), 0700);
    std::ofstream(home.kavex_dir() + "/kavex-pel.conf") << "#version: 2\nToTrayOnClose = no\n";
    EXPECT_TRUE(app_passes(home.path, {}, [] {
        GtkWidget* window = widget("window1");
        ASSERT_TRUE(run_until([&] { return visible(window); }));
        bool asked = false;
        when([] { return exit_question() != nullptr; },
             [&] {
                 asked = true;
                 gtk_button_clicked(GTK_BUTTON(find_button(exit_question(), "gtk-cancel")));
             });
        EXPECT_TRUE(pel_close(window, nullptr));
        EXPECT_TRUE(asked);
        EXPECT_TRUE(visible(window));
    }));
}

// ToTrayOnClose is on by default, but with no tray on the desktop a hidden
// window could not be brought back: closing asks, as with the setting off.
// (With a tray the window hides: see the tray tests.)
TEST(PelApp, WithoutATrayClosingTheWindowAsksEvenWithToTrayOnClose) {
    // A display of its own: the tray tests may run a tray on the shared one.
    private_display_t display;
    quiet_home_t home;
    EXPECT_TRUE(app_passes(home.path, {}, [] {
        ASSERT_TRUE(pel::pel_main()->conf()->ToTrayOnClose);
        GtkWidget* window = widget("window1");
        ASSERT_TRUE(run_until([&] { return visible(window); }));
        g_signal_connect(window, "destroy", G_CALLBACK(gtk_widget_destroyed), &window);
        bool asked = false;
        when([] { return exit_question() != nullptr; },
             [&] {
                 asked = true;
                 gtk_button_clicked(GTK_BUTTON(find_button(exit_question(), "gtk-cancel")));
             });
        GdkEvent* event = gdk_event_new(GDK_DELETE);
        event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
        gtk_main_do_event(event);
        gdk_event_free(event);
        EXPECT_TRUE(asked);
        ASSERT_NE(nullptr, window) << "the main window was destroyed";
        EXPECT_TRUE(visible(window));
    }));
}

struct end_case_t {
    const char* name;
    std::function<void()> end;
    int status;
    // Puts something of somebody else's at the free path.
    std::function<void(const std::string&)> replace;
    bool socket; // what was put there is a socket
};

void PrintTo(const end_case_t& c, std::ostream* os) { *os << c.name; }

// A test of its own per case: each runs the program in a child, and a child
// forked after a failure would report that failure as its own.
class ProgramEnd : public ::testing::TestWithParam<end_case_t> {};

// The agent's event sockets are in /tmp under the process id: left behind,
// they pile up run after run. At its end the program takes away those that
// are still the sockets it made, and leaves what somebody put in their place.
TEST_P(ProgramEnd, TakesAwayItsOwnEventSocketsOnly) {
    const end_case_t& c = GetParam();
    quiet_home_t home;
    // In central-protection mode, where the program has them.
    agent_test::agent_site_t site;
    const std::string listed = home.path + "/event-sockets";
    const int status = run_app(home.path, {"-e", "--tray", "-a", site.address()}, [&] {
        const std::vector<std::string> paths = pel::pel_main()->subscriber()->get_addresses();
        ASSERT_EQ(2u, paths.size());
        for (const std::string& p : paths) {
            struct stat st;
            ASSERT_TRUE(::lstat(p.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) << p;
        }
        std::ofstream(listed) << paths[0] << "\n" << paths[1] << "\n";
        ASSERT_EQ(0, ::unlink(paths[0].c_str()));
        c.replace(paths[0]);
        c.end();
        ADD_FAILURE() << "the program did not end";
    });
    EXPECT_EQ(c.status, exit_code(status));
    std::ifstream in(listed);
    std::string replaced, own;
    ASSERT_TRUE(std::getline(in, replaced) && std::getline(in, own));
    EXPECT_FALSE(pel_test::exists(own));
    struct stat st;
    ASSERT_EQ(0, ::lstat(replaced.c_str(), &st)) << replaced;
    EXPECT_EQ(c.socket, S_ISSOCK(st.st_mode));
    if (!c.socket) {
        EXPECT_EQ("somebody's", pel_test::read_file(replaced));
    }
    ::unlink(replaced.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ProgramEnd,
    ::testing::Values(end_case_t{"Sigterm",
                                 [] {
                                     ::kill(::getpid(), SIGTERM);
                                     run_until([] { return false; });
                                 },
                                 SIGTERM, [](const std::string& path) { std::ofstream(path) << "somebody's"; }, false},
                      // Another socket: only its inode tells it from the program's.
                      end_case_t{"Quit", [] { gtk_menu_item_activate(GTK_MENU_ITEM(widget("exit_menuitem"))); }, 0,
                                 [](const std::string& path) { pel_utils::bind_private_unix_socket(path); }, true}),
    [](const ::testing::TestParamInfo<end_case_t>& info) { return info.param.name; });

// Before start-up has made the job queue there is nothing to save: the
// signal ends the process at once, with its number.
TEST(PelSignals, SigtermBeforeTheQueueExistsExitsWithFifteen) {
    const pid_t pid = fork();
    if (pid == 0) {
        pel::pel_main();
        raise(SIGTERM);
        for (;;)
            pause();
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(15, exit_code(status));
}

// Threads started after the application object get SIGPIPE blocked: a write
// to a closed socket fails instead of ending the program.
TEST(PelSignals, WriteToAClosedSocketFailsWithEpipe) {
    const pid_t pid = fork();
    if (pid == 0) {
        pel::pel_main();
        int pair[2];
        socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
        close(pair[1]);
        int error = 0;
        std::thread writer([&] {
            if (write(pair[0], "x", 1) < 0)
                error = errno;
        });
        writer.join();
        _exit(error == EPIPE ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(0, exit_code(status));
}

} // namespace
