#pragma once
// The dialog under test: its installation in the tests' own root (form,
// stand-in script, stand-in agent), the stand-ins' state in a directory of
// the test, and runs of the dialog in child processes driven through its
// widgets from inside its own main loop.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cerrno>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>

#include "base/agent_dialog_record.h"
#include "base/dialog_answer.h"
#include "base/file_util.h"
#include "base/temp_dir.h"
#include "child_wait.h"
#include "key_press.h"
#include "hubsetup/hubsetup_paths.h"
#include "hubsetup/hubsetup_state.h"
#include "hubsetup/run_command.h"
#include "hubsetup/run_dialog.h"
#include "kavex_test_paths.h"
#include "main_loop_runner.h"
#include "single_threaded.h"

namespace hubsetup_test {

const std::string root = KAVEX_HUBSETUP_TEST_ROOT;
// The dialog's lock file, in a folder of the tests' root that stands for
// /tmp: the real one belongs to whatever else runs on the machine.
const char* const lock_path = hubsetup::paths::lock_file;

// A child's status when an expectation inside it failed.
const int body_failed = 99;

// Records a failure of the child's own. The child is forked from the test,
// whose failures so far it inherits: judged by those, every child after a
// failed row would fail too.
class child_failures_t : public ::testing::EmptyTestEventListener {
public:
    static bool& any() {
        static bool failed = false;
        return failed;
    }

private:
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (result.failed())
            any() = true;
    }
};

inline void install(const std::string& from, const std::string& to, mode_t mode) {
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    write_text(to, read_text(from));
    ::chmod(to.c_str(), mode);
}

// The pid file that the monitor's packaged settings name, as installed by
// dialog_site_t in the tests' root.
inline std::string packaged_pid_file() {
    std::istringstream conf(read_text(hubsetup::paths::monitor_conf()));
    for (std::string line; std::getline(conf, line);)
        if (line.compare(0, 10, "PidFile = ") == 0)
            return line.substr(10);
    return std::string();
}

// A process that has ended (a zombie nobody waited for counts as ended).
inline bool gone(pid_t pid) {
    if (::kill(pid, 0) != 0)
        return errno == ESRCH;
    std::string stat;
    try {
        stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    } catch (const std::exception&) {
        return true;
    }
    const std::string::size_type paren = stat.rfind(')');
    return paren != std::string::npos && stat.compare(paren + 1, 3, " Z ") == 0;
}

// Lines of a text, without their breaks.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::string::size_type start = 0;
    for (std::string::size_type nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

struct call_t {
    bool xtrace = false;
    std::vector<std::string> args;
};

class dialog_site_t {
public:
    dialog_site_t() {
        install(KAVEX_TEST_SOURCE_DIR "/data/hubsetup/hubsetup-gui.glade", hubsetup::paths::form(), 0644);
        install(KAVEX_TEST_SOURCE_DIR "/sim/hubsetup/hubsetup.sh", hubsetup::paths::script(), 0755);
        install(KAVEX_TEST_SOURCE_DIR "/sim/agent/kavex-agent", hubsetup::paths::agent(), 0755);
        // The monitor's packaged settings, laid out in the tests' root as the
        // build lays them out in the staging root.
        std::string conf = read_text(KAVEX_TEST_SOURCE_DIR "/data/kavex-warlin.conf.in");
        for (std::string::size_type at; (at = conf.find("@KAVEX_STAGING_ROOT@")) != std::string::npos;)
            conf.replace(at, 20, root);
        std::filesystem::create_directories(std::filesystem::path(hubsetup::paths::monitor_conf()).parent_path());
        write_text(hubsetup::paths::monitor_conf(), conf);
        std::filesystem::create_directories(std::filesystem::path(packaged_pid_file()).parent_path());
        ::unlink(packaged_pid_file().c_str());
        std::filesystem::create_directories(script_dir);
        std::filesystem::create_directories(agent_dir);
        // Where GTK keeps the recently used files of the home it was given.
        std::filesystem::create_directories(dir / ".local/share");
        // A folder everyone may write, as /tmp is.
        const std::filesystem::path lock_dir = std::filesystem::path(lock_path).parent_path();
        std::filesystem::create_directories(lock_dir);
        ::chmod(lock_dir.c_str(), 01777);
        // Left over by a test that failed half-way.
        ::unlink(lock_path);
        set("ServerHost", "srv");
        set("ServerPort", "8443");
        set("UseEnterpriseMode", "yes");
    }
    ~dialog_site_t() { ::unlink(lock_path); }

    // One value of the stand-in script's state.
    void set(const std::string& name, const std::string& value) const {
        write_text(script_dir + "/" + name, value + "\n");
    }
    void set_raw(const std::string& name, const std::string& text) const { write_text(script_dir + "/" + name, text); }
    void set_agent(const std::string& name, const std::string& text) const { write_text(agent_dir + "/" + name, text); }

    // Every run of the script, in order.
    std::vector<call_t> calls() const {
        std::vector<call_t> out;
        for (const std::string& line : lines(read_text(script_dir + "/record"))) {
            if (line == "call" || line == "call -x") {
                out.push_back(call_t());
                out.back().xtrace = line == "call -x";
            } else if (line != "end" && !out.empty()) {
                out.back().args.push_back(line);
            }
        }
        return out;
    }
    // The script's runs other than the four reads of the start-up.
    std::vector<call_t> applies() const {
        std::vector<call_t> out;
        for (const call_t& c : calls())
            if (c.args.empty() || c.args[0] != "-s")
                out.push_back(c);
        return out;
    }
    // "drop" and "pass", one per run of the agent program.
    std::vector<std::string> agent_calls() const { return lines(read_text(agent_dir + "/calls")); }

    // The processes of the stand-ins' runs that hang (see their "hung"
    // files): the script's and its child's, the agent program's.
    std::vector<pid_t> hung() const {
        std::vector<pid_t> out;
        for (const std::string& file : {script_dir + "/hung", agent_dir + "/hung"}) {
            std::istringstream in(exists_lstat(file) ? read_text(file) : std::string());
            for (pid_t pid; in >> pid;)
                out.push_back(pid);
        }
        return out;
    }
    // Some run hangs now.
    bool hanging() const { return !hung().empty(); }

    temp_dir_t dir;
    const std::string script_dir = dir / "script";
    const std::string agent_dir = dir / "agent";
    const std::string log = dir / "log";
};

// The word of what the dialog left in its lock file for the program that
// started it, as the program reads it; "" when the file holds nothing the
// program would read.
inline std::string left_record() {
    const boost::optional<pel_utils::dialog_record_t> record = pel_utils::read_dialog_record(lock_path);
    if (!record)
        return "";
    const std::string text = pel_utils::dialog_record_text(*record);
    return text.substr(0, text.find(' '));
}

// The widgets the dialog looked up, in the child.
inline hubsetup::widgets_t& w() { return hubsetup::widgets; }

// A widget of the dialog's window by its name in the form (libglade names
// each widget after its id).
inline GtkWidget* find(GtkWidget* top, const char* name) {
    if (std::string(gtk_widget_get_name(top)) == name)
        return top;
    GtkWidget* found = nullptr;
    if (GTK_IS_CONTAINER(top)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(top));
        for (GList* c = children; c && !found; c = c->next)
            found = find(GTK_WIDGET(c->data), name);
        g_list_free(children);
    }
    return found;
}

inline void click(const char* name) {
    GtkWidget* button = find(w().window, name);
    ASSERT_TRUE(button) << name;
    gtk_button_clicked(GTK_BUTTON(button));
}

// Turns the dialog's loop until the runs that an OK started are over: the
// user can edit again, or the dialog is ending.
inline bool ok_done() {
    return kavex_test::run_until(
        [] { return hubsetup::phase == hubsetup::phase_editing || !hubsetup::command_running(); });
}

// When the body of a dialog run starts: once the window is shown and the
// settings are read (the user can edit them), or as soon as it is shown.
enum body_start_t { when_editing, when_shown };

// A running dialog. The body runs inside its main loop once its window is
// shown (and by default its settings read), and must end the dialog (or
// leave it to end by itself).
class dialog_run_t {
public:
    dialog_run_t(const dialog_site_t& site, const std::vector<std::string>& args, std::function<void()> body,
                 const std::function<void()>& before = {}, body_start_t start = when_editing)
        : log_(site.log + std::to_string(++count())) {
        kavex_test::wait_until_single_threaded();
        pid_ = fork();
        if (pid_ == 0)
            child(site, args, std::move(body), before, start);
    }
    ~dialog_run_t() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    dialog_run_t(const dialog_run_t&) = delete;
    dialog_run_t& operator=(const dialog_run_t&) = delete;

    pid_t pid() const { return pid_; }

    // The dialog's exit status; -1 when it outlived a deadline that only
    // bounds a failure, or did not exit normally.
    int wait() {
        const int status = kavex_test::wait_child(pid_, std::chrono::seconds(120));
        pid_ = -1;
        if (status == -1) {
            ADD_FAILURE() << "the dialog did not end:\n" << output();
            return -1;
        }
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (code == body_failed || code == -1)
            ADD_FAILURE() << "inside the dialog:\n" << output();
        return code;
    }

    // What the dialog wrote to its standard output (its log).
    std::string output() const { return read_text(log_); }

private:
    static int& count() {
        static int n = 0;
        return n;
    }

    [[noreturn]] void child(const dialog_site_t& site, const std::vector<std::string>& args, std::function<void()> body,
                            const std::function<void()>& before, body_start_t start) {
        ::testing::UnitTest::GetInstance()->listeners().Append(new child_failures_t);
        setenv("KAVEX_HUBSETUP_SIM_DIR", site.script_dir.c_str(), 1);
        setenv("KAVEX_AGENT_SIM_DIR", site.agent_dir.c_str(), 1);
        // The file chooser looks at the home directory, and tells about a
        // missing one in a box of its own.
        setenv("HOME", site.dir.path().c_str(), 1);
        const int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::close(fd);
        static std::function<void()> shown_body;
        static body_start_t body_start;
        shown_body = std::move(body);
        body_start = start;
        g_timeout_add(
            10,
            [](gpointer) -> gboolean {
                if (!w().window || !gtk_widget_get_visible(w().window))
                    return TRUE;
                if (body_start == when_editing && hubsetup::phase != hubsetup::phase_editing)
                    return TRUE;
                shown_body();
                return FALSE;
            },
            nullptr);
        if (before)
            before();
        std::vector<std::string> all = {"hubsetup-gui"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        const int status = hubsetup::run_dialog(static_cast<int>(all.size()), argv.data());
        std::fflush(nullptr);
        _exit(child_failures_t::any() ? body_failed : status);
    }

    std::string log_;
    pid_t pid_ = -1;
};

// The text of a message box: what it says in words, and below it, after an
// empty line, the reason, when it gives one. The box carries the dialog's
// title.
inline std::string message_text(GtkDialog* dialog) {
    gchar* text = nullptr;
    gchar* detail = nullptr;
    g_object_get(dialog, "text", &text, "secondary-text", &detail, nullptr);
    std::string out = text ? text : "";
    if (detail && *detail)
        out += std::string("\n\n") + detail;
    g_free(text);
    g_free(detail);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(hubsetup::widgets.window)), gtk_window_get_title(GTK_WINDOW(dialog)))
        << out;
    return out;
}

// The widget that has the keyboard in the dialog's window, or one inside it.
inline bool has_keyboard(GtkWidget* widget) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(hubsetup::widgets.window));
    return focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
}

// A key pressed and released in the dialog's window (key_press.h).
inline void press_key(guint keyval, guint modifiers = 0) {
    kavex_test::press_key_in(hubsetup::widgets.window, keyval, modifiers);
}

// What the window system sends when the user closes a window.
inline void close_window(GtkWidget* window) {
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->any.send_event = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// Presses OK and closes the message box it ends with, as the user would;
// returns the box's text ("" when none came).
inline std::string ok_with_warning() {
    std::string text;
    bool answered = false;
    dialog_answer_t answer(
        [&](GtkDialog* d) {
            text = message_text(d);
            answered = true;
            gtk_dialog_response(d, GTK_RESPONSE_CLOSE);
        },
        is_message_dialog);
    click("button2");
    EXPECT_TRUE(ok_done());
    EXPECT_TRUE(answered) << "no message box";
    EXPECT_EQ(hubsetup::phase_editing, hubsetup::phase);
    return text;
}

} // namespace hubsetup_test
