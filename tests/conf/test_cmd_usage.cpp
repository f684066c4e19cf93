/*
 * Runs the command-line driver as a child process with HOME set to a temporary directory, and
 * checks its exit status, standard output and standard error. The cases cover the help and version
 * texts, the unlisted --part option, the messages for bad options, and whether the central
 * protection flag gets written under HOME. run_driver collects both pipes through GLib's
 * synchronous spawn and frees what it allocates.
 */
#include "kavex_test_paths.h"
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include <glib.h>

#include "base/storable_map.h"
#include "base/temp_dir.h"

namespace {

struct run_result_t {
    // Stays -1 when the driver cannot start or does not exit normally, a value no test accepts.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the command-line driver with its standard output and error on pipes.
run_result_t run_driver(const std::vector<std::string>& args, const std::string& home) {
    // Spawned without a PATH search, so argv[0] must be this full build-tree path.
    std::vector<std::string> words = {KAVEX_TEST_BUILD_DIR "/tests/conf/driver/cmdline_driver"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<gchar*> argv;
    for (std::string& w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    // The child gets the current environment with HOME replaced, so anything it stores under home
    // lands in the temporary directory; the returned array is freed by g_strfreev below.
    gchar** envp = g_environ_setenv(g_get_environ(), "HOME", home.c_str(), TRUE);

    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    run_result_t r;
    if (g_spawn_sync(nullptr, argv.data(), envp, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, &error)) {
        // A child ended by a signal counts as -1.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = out;
        r.err = err;
    } else {
        ADD_FAILURE() << "cannot start the driver: " << error->message;
        g_error_free(error);
    }
    // g_free does nothing on null, so these run whether or not the spawn filled the buffers.
    g_free(out);
    g_free(err);
    g_strfreev(envp);
    return r;
}

// Compared byte for byte, including the space after [OPTION]; hidden options such as --part,
// --iter and --sessionid do not appear.
const std::string usage =
    "Usage: kavex-pel [OPTION] \n"
    "     -a, --agent=ADDR      Set agent location (with \"local:\" or \"unix:\" prefix)\n"
    "     -e, --es              Enable central protection mode\n"
    "     -c, --conf=FILE       Set name of configuration file\n"
    "     -d, --debug=LEVEL     Log verbosity level (error, alert, info, verbose, debug)\n"
    "     -v, --version         Print version\n"
    "     -s, --scan            Run scanning\n"
    "     -g, --guard           Start Warlin Guard\n"
    "     -t, --tray            Hide to a tray\n"
    "     -h, --help            Print this help message\n";

const std::string version =
    "Kavex for Linux, 6.0.2.3\n"
    "Desktop front end of the anti-virus scanner\n"
    "Run \"kavex-pel --help\" for the options.\n";

TEST(CmdUsage, HelpAndVersionTextsThroughAPipe) {
    const struct {
        std::vector<std::string> args;
        // A reference to the file-scope strings, which outlive the table.
        const std::string& text;
    } cases[] = {
        {{"--help"}, usage},      {{"-h"}, usage},   {{"-h", "-v"}, usage},   {{"-t", "--help", "--bogus"}, usage},
        {{"--version"}, version}, {{"-v"}, version}, {{"-v", "-h"}, version},
    };
    temp_dir_t home;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const run_result_t r = run_driver(c.args, home.path());
        EXPECT_EQ(0, r.status);
        EXPECT_EQ(c.text, r.out);
        EXPECT_EQ("", r.err);
    }
}

// --part passes between the file manager's module and the program: not in
// the usage text, and still taken.
TEST(CmdUsage, ThePartOfARequestIsTakenThoughNotListed) {
    temp_dir_t home;
    for (const char* part : {"--part=5f3a:1:2", "--part=5f3a:1:2:40"}) {
        SCOPED_TRACE(part);
        // The temporary home serves as both HOME and the scanned path, so the scan has a real
        // directory.
        const run_result_t r = run_driver({"--scan", part, home.path()}, home.path());
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ(std::string::npos, r.err.find("invalid command option")) << r.err;
    }
    EXPECT_EQ(std::string::npos, run_driver({"--help"}, home.path()).out.find("--part"));
}

TEST(CmdUsage, BadOptionsEndWithTheLibraryDiagnosticAndOneError) {
    // Each bad option exits 1 with nothing on standard output; standard error carries the option
    // library's message and then the line ending in "failed: invalid command option". A stray word
    // shows instead as its logged error.
    const struct {
        std::vector<std::string> args;
        const char* diagnostic;
    } cases[] = {
        {{"--bogus"}, "unrecognized option '--bogus'"},
        {{"-x"}, "invalid option -- 'x'"},
        {{"--conf"}, "option '--conf' requires an argument"},
        {{"-a"}, "option requires an argument -- 'a'"},
        {{"--sessionid"}, "option '--sessionid' requires an argument"},
        {{"stray"}, "log 3: ERROR: No such option stray\n"},
    };
    temp_dir_t home;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const run_result_t r = run_driver(c.args, home.path());
        EXPECT_EQ(1, r.status);
        EXPECT_EQ("", r.out);
        EXPECT_NE(std::string::npos, r.err.find(c.diagnostic)) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("failed: invalid command option\n")) << r.err;
    }
}

TEST(CmdUsage, CentralProtectionFlagIsStoredAtOnce) {
    temp_dir_t home;
    // -e writes ESMode as "1" into .kavex/.condition under HOME during the run; a separate home
    // for --es stops the first file from passing the second check.
    const run_result_t r = run_driver({"-e"}, home.path());
    EXPECT_EQ(0, r.status) << r.err;
    pel::storable_map_t stored(home / ".kavex/.condition", {});
    EXPECT_EQ("1", stored.data()["ESMode"]);

    temp_dir_t other;
    EXPECT_EQ(0, run_driver({"--es"}, other.path()).status);
    pel::storable_map_t long_form(other / ".kavex/.condition", {});
    EXPECT_EQ("1", long_form.data()["ESMode"]);
}

TEST(CmdUsage, WithoutCentralProtectionFlagNothingIsStored) {
    temp_dir_t home;
    EXPECT_EQ(0, run_driver({"-t", "-g"}, home.path()).status);
    struct stat st;
    // stat fails because the condition file was never created without -e.
    EXPECT_NE(0, stat((home / ".kavex/.condition").c_str(), &st));
}

} // namespace
