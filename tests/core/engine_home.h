#pragma once
// A throw-away home whose per-user daemon settings are made the way the
// program makes them, with switches for the stand-in daemon added, and the
// warnings of the running program as a user would meet them.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include "app_child.h"
#include "base/dialog_answer.h"
#include "base/values.h"
#include "conf/make_scanner_conf.h"
#include "kavexdc/standin_daemon.h"
#include "pel_program.h"

namespace engine_test {

// HOME names `home` while this lives: a staged build takes every per-user
// path from HOME.
class home_env_t {
public:
    explicit home_env_t(const std::string& home) {
        const char* old = std::getenv("HOME");
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        setenv("HOME", home.c_str(), 1);
    }
    ~home_env_t() {
        if (had_)
            setenv("HOME", old_.c_str(), 1);
        else
            unsetenv("HOME");
    }
    home_env_t(const home_env_t&) = delete;
    home_env_t& operator=(const home_env_t&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

// The monitor is looked for at sockets nobody listens on; the daemon the
// program starts records each start in starts() and every request's bytes in
// requests().
struct engine_home_t : pel_test::temp_home_t {
    explicit engine_home_t(const std::vector<std::string>& test_lines = {}) {
        write_warlin_conf(path + "/none.main", path + "/none.task", path + "/none.pid");
        {
            home_env_t env(path);
            pel::make_scanner_conf(pel::values::sys_kavex_ini(), pel::values::kavex_ini());
        }
        // Newer than the system file and of its version: start-up keeps it.
        std::ofstream out(kavex_ini(), std::ios::app);
        // The daemon also ends with this test program.
        out << "[Test]\nRecordStarts = " << starts() << "\nRecordRequests = " << requests()
            << "\nOwnerPid = " << getpid() << "\n";
        for (const std::string& line : test_lines)
            out << line << "\n";
    }

    std::string kavex_ini() const { return kavex_dir() + "/kavex32.ini"; }
    std::string starts() const { return path + "/kavexd.starts"; }
    std::string requests() const { return path + "/kavexd.requests"; }
    std::string daemon_socket() const { return kavex_dir() + "/.daemon"; }
};

inline std::string string_property(gpointer object, const char* name) {
    gchar* value = nullptr;
    g_object_get(object, name, &value, nullptr);
    std::string text = value ? value : "";
    g_free(value);
    return text;
}

inline GtkWidget* shown_message_dialog() { return shown_window(is_message_dialog); }

// Turns the main loop until the program shows a message dialog, closes it
// as the user would and gives its text; "<none>" when none came.
inline std::string next_warning() {
    // Shared with the waiting job, which outlives this call when no dialog
    // came before the deadline.
    auto seen = std::make_shared<std::pair<bool, std::string>>(false, "<none>");
    app_test::when([] { return shown_message_dialog() != nullptr; },
                   [seen] {
                       GtkWidget* dialog = shown_message_dialog();
                       seen->first = true;
                       seen->second = string_property(dialog, "text");
                       gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
                   });
    app_test::run_until([&] { return seen->first; });
    return seen->second;
}

} // namespace engine_test
