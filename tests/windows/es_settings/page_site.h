#pragma once
// The central-protection page on a small form of its own, each test in a
// child process (the program's agent client and root runner exist once per
// process), against the stand-in agent, the stand-in configuration script
// and a recorder in the place of the configuration dialog.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_service.hpp>
#include <boost/make_shared.hpp>

#include <glade/glade.h>
#include <gtk/gtk.h>

#include "agent/agent.h"
#include "windows/es_settings/es_helpers.h"
#include "windows/es_settings/es_settings_view_if.h"
#include "agent/agent_test_support.h"
#include "base/file_util.h"
#include "base/glade_xml.h"
#include "base/gtk_test_support.h"
#include "base/kx_cemetery.h"
#include "base/pel_su.h"
#include "base/temp_dir.h"
#include "child_wait.h"
#include "base/pel_io.h"
#include "core/pel_main.h"
#include "kavex_test_paths.h"
#include "main_loop_runner.h"
#include "single_threaded.h"
#include "journal/journal.h"

namespace es_test {

const int body_passed = 42;
const int body_failed = 43;

// Stands in for hubsetup-gui: records its arguments in "started"; with a file
// "hold" it takes the dialog's lock, writes the dialog's record ("open" and
// its start), says "locked" and keeps the lock until a file "release"
// appears; it ends with the status in "status" (default 255, a cancel),
// leaving the record the dialog leaves: "applied" for 0, else "not-applied".
const char* const recorder_text = R"(#!/usr/bin/python3
import fcntl, os, sys, time
d = os.environ["ES_TEST_DIR"]
with open(os.path.join(d, "started"), "a") as f:
    f.write(" ".join(sys.argv[1:]) + "\n")
def ending_status():
    try:
        return int(open(os.path.join(d, "status")).read())
    except OSError:
        return 255
status = None
if os.path.exists(os.path.join(d, "hold")):
    fd = os.open("/tmp/hubsetup.lock", os.O_WRONLY | os.O_CREAT | os.O_NOFOLLOW, 0o644)
    fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    started = time.time_ns()
    def record(word):
        text = ("%s %d\n" % (word, started)).encode()
        os.pwrite(fd, text, 0)
        os.ftruncate(fd, len(text))
    record("open")
    open(os.path.join(d, "locked"), "w").close()
    while not os.path.exists(os.path.join(d, "release")):
        time.sleep(0.02)
    status = ending_status()
    record("applied" if status == 0 else "not-applied")
    os.close(fd)
sys.exit(ending_status() if status is None else status)
)";

// The lock file's path in the recorder's text, where the page's own (the
// staging root's) takes its place.
const char* const real_lock_file = "/tmp/hubsetup.lock";

struct page_site_t {
    page_site_t() {
        for (const std::string& d : {script_dir, gui_dir, home + "/.local/share"})
            std::filesystem::create_directories(d);
        std::string text = recorder_text;
        text.replace(text.find(real_lock_file), std::string(real_lock_file).size(),
                     pel::es_settings::dialog_lock_file());
        write_text(recorder, text);
        ::chmod(recorder.c_str(), 0755);
        ::unlink(pel::es_settings::dialog_lock_file().c_str());
        set_script("ServerHost", "central.example");
        set_script("ServerPort", "8443");
    }
    ~page_site_t() { ::unlink(pel::es_settings::dialog_lock_file().c_str()); }

    void set_script(const std::string& key, const std::string& value) const {
        write_text(script_dir + "/" + key, value + "\n");
    }
    std::string started() const { return read_text(gui_dir + "/started"); }

    temp_dir_t dir;
    const std::string script_dir = dir / "script";
    const std::string gui_dir = dir / "gui";
    const std::string home = dir / "home";
    const std::string recorder = dir / "hubsetup-gui";
};

// The main window's status bar, as the page last set it.
inline std::string& status_bar_text() {
    static std::string text;
    return text;
}

// What the program gives the page: a job queue, a reaper for the root runner,
// the agent client at the stand-in's address, the runner's command replaced
// by the recorder.
struct program_t {
    program_t(const page_site_t& site, const std::string& address) {
        pel::pel_io = new pel::pel_io_t;
        reaper = boost::make_shared<pel::kx_cemetery_t>(io);
        reaper->start();
        pel::kx_cemetery_t::set_current(reaper);
        io_thread = std::thread([this] { io.run(); });
        io_thread.detach();
        pel::set_agent_address_source([address] { return address; });
        pel::agent_config_gui()->set_command({site.recorder});
        pel::es_settings::set_status_bar([](const std::string& text) { status_bar_text() = text; });
    }
    boost::asio::io_service& io = *new boost::asio::io_service;
    boost::asio::executor_work_guard<boost::asio::io_service::executor_type> work{io.get_executor()};
    boost::shared_ptr<pel::kx_cemetery_t> reaper;
    std::thread io_thread;
};

inline pel::glade_xml_t load_form(const char* name) {
    GladeXML* xml = glade_xml_new(
        (std::string(KAVEX_TEST_SOURCE_DIR "/tests/windows/es_settings/forms/") + name).c_str(), nullptr, nullptr);
    EXPECT_TRUE(xml) << name;
    return pel::glade_xml_t(xml);
}

typedef std::function<void(const page_site_t&, agent_test::agent_site_t&)> body_t;

// Runs body in a child with GTK, the program's pieces and a stand-in agent
// started with `agent_switches`; fails the test when the body failed.
inline void run_page_test(const std::vector<std::string>& agent_switches, const body_t& body) {
    page_site_t site;
    kavex_test::wait_until_single_threaded();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", site.home.c_str(), 1);
        setenv("KAVEX_HUBSETUP_SIM_DIR", site.script_dir.c_str(), 1);
        setenv("ES_TEST_DIR", site.gui_dir.c_str(), 1);
        if (!gtk_test_ready())
            _exit(body_failed);
        std::unique_ptr<agent_test::agent_site_t> agent(new agent_test::agent_site_t(agent_switches));
        program_t program(site, agent->address());
        body(site, *agent);
        kavex_test::run_pending();
        // The child ends with _exit, which runs no destructors: the stand-in
        // agent's directory in /tmp would stay behind after every test.
        agent.reset();
        std::fflush(nullptr);
        _exit(::testing::Test::HasFailure() ? body_failed : body_passed);
    }
    const int status = kavex_test::wait_child(pid);
    if (status == -1) {
        ADD_FAILURE() << "the page's test did not end";
        return;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == body_passed) << "see the child's failures above";
}

// Lines of a text, without their breaks.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::string::size_type start = 0;
    for (std::string::size_type nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

inline std::string label(const pel::glade_xml_t& form, const char* name) {
    return gtk_label_get_text(GTK_LABEL(form.get(name)));
}

inline std::string stock(GtkWidget* image) {
    gchar* id = nullptr;
    gtk_image_get_stock(GTK_IMAGE(image), &id, nullptr);
    return id ? id : "";
}

inline bool active(const pel::glade_xml_t& form) {
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(form.get("es_mode_checkbutton")));
}

inline bool sensitive(const pel::glade_xml_t& form, const char* name) {
    return gtk_widget_get_sensitive(form.get(name));
}

inline bool journalled(pel::notify::notify_type type, const std::string& text) {
    for (const pel::message_t& m : pel::journal()->get_messages())
        if (m.type == type && m.component == "Pelmora" && m.text == text)
            return true;
    return false;
}

// The user ticks or unticks the box: it changes, then "released" arrives.
inline void release_box(const pel::glade_xml_t& form, bool tick) {
    GtkWidget* box = form.get("es_mode_checkbutton");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(box), tick);
    g_signal_emit_by_name(box, "released");
}

} // namespace es_test
