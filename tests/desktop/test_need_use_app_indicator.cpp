// The Unity panel test against GSettings schemas compiled for the test. GLib
// reads the schema directories once per process, so every case runs in a
// child of its own.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "desktop/pel_tray_impl.h"
#include "log_capture.h"
#include "tests/core/pel_program.h"

namespace {

const int answered_true = 10;
const int answered_false = 11;
const int failed = 12;

std::string schema_xml(const std::string& id, const std::string& key, const std::string& value) {
    return "<schemalist><schema id=\"" + id + "\" path=\"/test/panel/\"><key name=\"" + key +
           "\" type=\"as\"><default>" + value + "</default></key></schema></schemalist>\n";
}

// Asks in a child with the schemas of `xml` (none when empty) on a desktop
// session named `session`; expects `line` at `priority` among the lines.
int ask(const std::string& xml, const char* session, unsigned long priority, const std::string& line) {
    pel_test::temp_home_t dir;
    if (!xml.empty()) {
        std::ofstream(dir.path + "/test.gschema.xml") << xml;
        if (std::system(("glib-compile-schemas '" + dir.path + "'").c_str()) != 0)
            return -1;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("GSETTINGS_SCHEMA_DIR", dir.path.c_str(), 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        setenv("DESKTOP_SESSION", session, 1);
        kavex_test::log_capture log(7);
        const bool answer = pel::pel_tray_t::impl::need_use_app_indicator();
        if (!log.has(priority, line)) {
            for (const auto& l : log.lines())
                std::fprintf(stderr, "logged %lu %s\n", l.first, l.second.c_str());
            _exit(failed);
        }
        _exit(answer ? answered_true : answered_false);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
}

const char* const panel = "com.canonical.Unity.Panel";
const char* const key = "systray-whitelist";

TEST(NeedUseAppIndicator, ReadsTheUnityPanelsWhitelist) {
    const std::string neither =
        "is_unity_tray: neither 'kavex-pel' nor 'all' was found in 'systray-whitelist', using appindicator";
    EXPECT_EQ(answered_false, ask(schema_xml(panel, key, "['JavaEmbeddedFrame', 'all']"), "ubuntu", 6,
                                  "is_unity_tray: 'all' found, use GtkStatusIcon"));
    EXPECT_EQ(answered_false,
              ask(schema_xml(panel, key, "['kavex-pel', 'Wine']"), "ubuntu", 6, "is_unity_tray: 'kavex-pel' found"));
    EXPECT_EQ(answered_true, ask(schema_xml(panel, key, "['Wine', 'Skype']"), "ubuntu-2d", 6, neither));
    EXPECT_EQ(answered_true, ask("", "ubuntu", 6, neither));
    EXPECT_EQ(answered_true, ask(schema_xml("org.example.Other", key, "['all']"), "ubuntu", 6, neither));
}

// Schemas GLib would abort the process on, had they been opened blindly.
TEST(NeedUseAppIndicator, NeverAbortsOnASchemaThatIsNotQuiteThere) {
    EXPECT_EQ(answered_false, ask(schema_xml(std::string(panel) + ".Extra", key, "['x']"), "ubuntu", 7,
                                  "gsettings schema is NULL, use GtkStatusIcon"));
    EXPECT_EQ(answered_false, ask(schema_xml(panel, "other-key", "['x']"), "ubuntu", 7,
                                  "need_use_app_indicator: schema was not found, use GtkStatusIcon"));
}

TEST(NeedUseAppIndicator, OutsideUnityAnswersFalseAtOnce) {
    EXPECT_EQ(answered_false, ask(schema_xml(panel, key, "['x']"), "gnome", 7,
                                  "need_use_app_indicator: unity is not running, use GtkStatusIcon"));
}

} // namespace
