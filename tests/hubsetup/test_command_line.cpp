// The staged program's command line, read through pipes without a display.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>
#include <vector>

#include <glib.h>

#include "kavex_test_paths.h"

namespace {

struct ran_t {
    int status = -1;
    std::string out;
    std::string err;
};

ran_t run_program(const std::vector<std::string>& args) {
    // Runs the staged program synchronously with DISPLAY removed from its environment, so each
    // option checked here must be handled without any display; argv points into program and args,
    // which outlive the call.
    const std::string program = KAVEX_STAGING_ROOT "/opt/kavex/hubsetup-gui";
    std::vector<gchar*> argv = {const_cast<gchar*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<gchar*>(a.c_str()));
    argv.push_back(nullptr);
    gchar** env = g_get_environ();
    // g_environ_unsetenv returns the list to keep, so env is reassigned and freed once afterwards.
    env = g_environ_unsetenv(env, "DISPLAY");
    ran_t r;
    gchar *out = nullptr, *err = nullptr;
    gint status = 0;
    EXPECT_TRUE(
        g_spawn_sync(nullptr, argv.data(), env, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, nullptr));
    g_strfreev(env);
    // out and err can stay null when g_spawn_sync fails; empty strings keep the later comparisons
    // meaningful.
    r.out = out ? out : "";
    r.err = err ? err : "";
    g_free(out);
    g_free(err);
    // A child killed by a signal gets -1, a value no case expects.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

} // namespace

TEST(HubsetupCommandLine, HelpVersionAndUnknownOptions) {
    // The messages name the program by its argv[0], which here is the full staged path.
    const std::string usage = "Usage: " KAVEX_STAGING_ROOT "/opt/kavex/hubsetup-gui [-d] [-l] [-v] [-h]\n";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{"-h"}, 0, "", usage},
        {{"--help"}, 0, "", usage},
        {{"-v"}, 0, "Version: 6.0.2.3\n", ""},
        {{"-d", "--version"}, 0, "Version: 6.0.2.3\n", ""},
        {{"-x"}, 2, "", KAVEX_STAGING_ROOT "/opt/kavex/hubsetup-gui: invalid option -- 'x'\n" + usage},
        {{"--colour"}, 2, "", KAVEX_STAGING_ROOT "/opt/kavex/hubsetup-gui: unrecognized option '--colour'\n" + usage},
    };
    for (const auto& c : cases) {
        // Each case is traced by its last argument, e.g. "--version" for {"-d", "--version"}.
        SCOPED_TRACE(c.args.back());
        const ran_t r = run_program(c.args);
        EXPECT_EQ(c.status, r.status);
        EXPECT_EQ(c.out, r.out);
        EXPECT_EQ(c.err, r.err);
    }
}
