// The command server over a real socket, fed by the stand-in monitor's
// client mode, with its signals raised on the thread that runs the loop, and
// its scans on the server's own.
#include <gtest/gtest.h>

#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/file_util.h"
#include "base/pel_error.h"
#include "base/pel_io.h"
#include "sockets/ipc_command.h"
#include "sockets/pel_server.h"
#include "log_capture.h"
#include "main_loop_runner.h"
#include "tests/core/command_test_support.h"
#include "tests/core/warlin_stand_in.h"

using kavex_test::run_pending;
using kavex_test::run_until;
using warlin_test::send_command;

namespace {

typedef std::vector<std::string> items_t;

// Uses lstat, so for a link it gives the link's own mode, not its target's, and gives 0 when
// nothing is at the path; a missing path then fails S_ISSOCK rather than failing the call.
mode_t mode_of(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Each test gets a fresh temporary directory with the socket path inside it, so no test sees
// another's socket; the server exists only once start() is called, which lets some tests put
// things at the path first.
class CommandServer : public testing::Test {
protected:
    void SetUp() override {
        path = dir / "kavex-pel";
        // The server is given this prefixed form; the plain path is kept to inspect the socket
        // file itself and to connect raw clients to it.
        address = "local:" + path;
    }

    // Starts the server and records every signal as one text, with the
    // thread it came on: a scan's paths on the server's thread that read it,
    // anything else on the loop's.
    void start() {
        // Every handler is connected before listen opens the socket, so no command can be served
        // before its signal is recorded.
        server.reset(new pel::pel_server_t(io));
        server->sig_warlin_status_changed.connect([this]() { got("warlin_status_changed"); });
        server->sig_message.connect(
            [this](std::string component, std::string text) { got("message [" + component + "] [" + text + "]"); });
        server->sig_show.connect([this]() { got("show"); });
        // Each path is put in brackets, so an empty path shows as "[]" and a comma kept inside a
        // path stays visible, as in "scan [/tmp/x,y]".
        server->sig_scan.connect([this](std::vector<std::string> paths) {
            std::string t = "scan";
            for (const std::string& p : paths)
                t += " [" + p + "]";
            got(t);
        });
        // The text starts with "scan" like a whole scan, so got() expects it on the server's
        // thread too.
        server->sig_scan_part.connect(
            [this](pel::scan_part_t part, unsigned piece, unsigned pieces, std::vector<std::string> paths) {
                std::string t = "scan part " + part.text() + " piece " + std::to_string(piece) + ":" +
                                std::to_string(pieces) + " files " + std::to_string(part.files);
                for (const std::string& p : paths)
                    t += " [" + p + "]";
                got(t);
            });
        server->sig_notify.connect([this](bool noncurable, std::string path, std::string report, std::string threat) {
            got(std::string("notify ") + (noncurable ? "true" : "false") + " [" + path + "] [" + report + "] [" +
                threat + "]");
        });
        server->sig_report.connect(
            [this](std::string filename, std::string report, std::string action, std::string timestamp) {
                got("report [" + filename + "] [" + report + "] [" + action + "] [" + timestamp + "]");
            });
        // The mode is checked against 0600 after masking off the file-type bits.
        server->listen(address, 0600);
    }

    // Sends one command with the stand-in's client (which waits for the
    // server to close the connection) and gives the first signal it raised.
    std::string exchange(const std::vector<std::string>& client_args) {
        std::vector<std::string> args = {"--send", address};
        args.insert(args.end(), client_args.begin(), client_args.end());
        EXPECT_EQ("no reply", send_command(args));
        return next_signal();
    }

    // Runs the loop until a signal is queued, within the limit given to run_until. It returns
    // "<nothing>" rather than failing here, so a missing signal shows up as a mismatch in the
    // caller's comparison. Signals come out in arrival order, so an extra signal from one command
    // would surface as the next command's result.
    std::string next_signal() {
        if (!run_until([this]() { return !got_none(); }, 60))
            return "<nothing>";
        std::lock_guard<std::mutex> lock(signals_mutex);
        const std::string s = signals.front();
        signals.erase(signals.begin());
        return s;
    }

    // Takes the lock because scan handlers push from the server's thread while this runs on the
    // loop's.
    bool got_none() {
        std::lock_guard<std::mutex> lock(signals_mutex);
        return signals.empty();
    }

    // Any text beginning "scan", including "scan part", must arrive off the loop thread; every
    // other signal must arrive on it. The failing text is printed beside the thread check.
    void got(const std::string& text) {
        if (text.compare(0, 4, "scan") == 0) {
            EXPECT_NE(loop_thread, std::this_thread::get_id()) << text;
        } else {
            EXPECT_EQ(loop_thread, std::this_thread::get_id()) << text;
        }
        std::lock_guard<std::mutex> lock(signals_mutex);
        signals.push_back(text);
    }

    cmdtest::temp_dir_t dir;
    std::string path, address;
    // Members are destroyed in reverse order, so the server goes before io and before the mutex
    // and list its handlers write to.
    pel::pel_io_t io;
    std::unique_ptr<pel::pel_server_t> server;
    std::mutex signals_mutex;
    std::vector<std::string> signals;
    // Taken when the fixture is built, on the test's own thread, which is the thread run_until and
    // run_pending drive the loop on.
    const std::thread::id loop_thread = std::this_thread::get_id();
};

// The value of a message command's archive argument; the first case table expects it to arrive as
// component "Warlin Guard" with text "Warlin Guard started".
const char* const started_archive =
    "22 serialization::archive 9 0 0 12 Warlin Guard 6 10 %s started 0 0 1 0 12 Warlin Guard";

} // namespace

TEST_F(CommandServer, EachCommandRaisesItsSignalOnTheLoopThreadButAScanOnTheServers) {
    start();
    // Masking with 07777 keeps only the permission bits, so the file's socket type does not spoil
    // the comparison with 0600.
    EXPECT_EQ(0600u, mode_of(path) & 07777);
    EXPECT_TRUE(S_ISSOCK(mode_of(path)));

    const struct {
        std::vector<std::string> command;
        std::string signal;
    } cases[] = {
        {{"show"}, "show"},
        {{"warlin_status_changed"}, "warlin_status_changed"},
        {{"scan", "args=/home/a b,\"/tmp/x,y\",/q\\\"uote,'/s p'"}, "scan [/home/a b] [/tmp/x,y] [/q\"uote] [/s p]"},
        {{"notify", "threat=3", "report=INFECTED EICAR", "path=/tmp/e i", "noncurable=yes"},
         "notify true [/tmp/e i] [INFECTED EICAR] [3]"},
        {{"report", "timestamp=1700000000", "action=5", "report=moved", "filename=/tmp/f"},
         "report [/tmp/f] [moved] [5] [1700000000]"},
        {{"message", std::string("archive=") + started_archive}, "message [Warlin Guard] [Warlin Guard started]"},
    };
    // The cases share one server, so each is also a check that the previous command left no extra
    // signal behind. The scan case traces how the list is split: commas part the paths, a
    // double-quoted item keeps its comma, a backslash keeps a quote, and single quotes are
    // dropped, giving four paths.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command[0]);
        EXPECT_EQ(c.signal, exchange(c.command));
    }
    // The message as the monitor builds it, with the format and the argument
    // put together on arrival.
    EXPECT_EQ("no reply", send_command({"--send-message", address, "Warlin Guard", "%s: %s files", "scanned", "7"}));
    EXPECT_EQ("message [Warlin Guard] [scanned: 7 files]", next_signal());
    // Runs anything still queued, then checks that no stray signal was raised after the last
    // expected one.
    run_pending();
    EXPECT_TRUE(got_none());
}

TEST_F(CommandServer, ArgumentsAreTakenAsTheyAreOrEmpty) {
    start();
    const struct {
        std::vector<std::string> command;
        std::string signal;
    } cases[] = {
        // Only "yes" itself makes a threat noncurable.
        {{"notify", "noncurable=Yes", "path=/x"}, "notify false [/x] [] []"},
        {{"notify", "noncurable=1", "path=/x"}, "notify false [/x] [] []"},
        {{"notify", "noncurable=yes ", "path=/x"}, "notify false [/x] [] []"},
        {{"notify", "path=/x"}, "notify false [/x] [] []"},
        // A scan without its list asks for one empty path.
        {{"scan"}, "scan []"},
        {{"report", "action=x", "filename=/f"}, "report [/f] [] [x] []"},
        // Arguments a command does not use change nothing.
        {{"show", "args=/x"}, "show"},
    };
    for (const auto& c : cases) {
        // Traces the first argument when there is one, since several cases share the command name
        // "notify".
        SCOPED_TRACE(c.command.size() > 1 ? c.command[1] : c.command[0]);
        EXPECT_EQ(c.signal, exchange(c.command));
    }
}

// A piece of one part of a request that came in several commands carries the
// part, the piece and the request's count of files beside its paths; one
// whose part or piece cannot be read is scanned as a request of its own, and
// said in the log. A count that cannot be read is only said, and not known.
TEST_F(CommandServer, AScanOfAPartOfARequest) {
    start();
    // Appended to the warning only when the part is dropped and the paths are scanned as a plain
    // scan.
    const std::string alone = "; scanned as a request of its own";
    const struct {
        std::vector<std::string> command;
        std::string signal;
        std::string warning;
    } cases[] = {
        {{"scan", "args=/a,/b c", "part=0a1b2c3d:2:17", "piece=1:2"},
         "scan part 0a1b2c3d:2:17 piece 1:2 files 0 [/a] [/b c]",
         ""},
        {{"scan", "args=/a", "part=0a1b2c3d:17:17", "piece=1024:1024"},
         "scan part 0a1b2c3d:17:17 piece 1024:1024 files 0 [/a]",
         ""},
        {{"scan", "args=/a,/b", "part=0a1b2c3d:1:1", "piece=2:3", "files=12000"},
         "scan part 0a1b2c3d:1:1 piece 2:3 files 12000 [/a] [/b]",
         ""},
        {{"scan", "args=/a", "part=0a1b2c3d:1:1", "piece=2:3", "files=0"},
         "scan part 0a1b2c3d:1:1 piece 2:3 files 0 [/a]",
         "server: scan: not a part of a scan: 0"},
        {{"scan", "args=/a", "part=0a1b2c3d:1:1", "piece=2:3", "files=many"},
         "scan part 0a1b2c3d:1:1 piece 2:3 files 0 [/a]",
         "server: scan: not a part of a scan: many"},
        {{"scan", "args=/a", "part=0a1b:3:2", "piece=1:1"},
         "scan [/a]",
         "server: scan: not a part of a scan: 0a1b:3:2" + alone},
        {{"scan", "args=/a", "part=0a 1b:1:2", "piece=1:1"},
         "scan [/a]",
         "server: scan: not a part of a scan: 0a 1b:1:2" + alone},
        {{"scan", "args=/a", "part=0a1b:1:2"}, "scan [/a]", "server: scan: not a part of a scan: " + alone},
        {{"scan", "args=/a", "part=0a1b:1:2", "piece=1025:1025"},
         "scan [/a]",
         "server: scan: not a part of a scan: 1025:1025" + alone},
        {{"scan", "args=/a", "piece=1:2"}, "scan [/a]", ""},
        {{"scan", "args=/a", "files=3"}, "scan [/a]", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command[1] + " " + (c.command.size() > 2 ? c.command[2] : ""));
        // Collects only the log lines written while this case runs, so one case's warning is not
        // counted against the next.
        kavex_test::log_capture log(7);
        EXPECT_EQ(c.signal, exchange(c.command));
        std::vector<std::string> warnings;
        // Syslog priorities shrink as severity grows, so this keeps warnings and anything worse,
        // such as LOG_ERR, and drops notices and debug lines.
        for (const auto& line : log.lines())
            if (line.first <= LOG_WARNING)
                warnings.push_back(line.second);
        if (c.warning.empty()) {
            // The streamed message is only evaluated when the check fails, so front() is never
            // called on an empty list.
            EXPECT_TRUE(warnings.empty()) << warnings.front();
        } else {
            // ASSERT ends the test, so warnings[0] is never read from an empty list.
            ASSERT_EQ(1u, warnings.size());
            EXPECT_EQ(c.warning, warnings[0]);
        }
    }
}

// A notice or a report of the monitor whose path no file can have raises
// nothing: said in the log, by its beginning when it is long, and the next
// command is served. A scan's paths are judged where they become paths.
TEST_F(CommandServer, ANoticeOrAReportOfAPathNoFileCanHaveIsRefused) {
    start();
    std::string deep = "/tmp";
    // Each step adds 201 bytes of one 200-byte name, below the 255-byte name limit, so only the
    // whole length is at fault; with a PATH_MAX of 4096 it stops after 21 steps at 4 + 21 × 201 =
    // 4225 bytes.
    while (deep.size() < PATH_MAX)
        deep += "/" + std::string(200, 'd');
    const struct {
        const char* what;
        std::string path;
        std::string reason;
    } rows[] = {
        {"a megabyte long", std::string(1000 * 1000, '/'), "1000000 bytes long, longer than the system allows (4095)"},
        {"longer than PATH_MAX", deep,
         std::to_string(deep.size()) + " bytes long, longer than the system allows (4095)"},
        {"a name longer than NAME_MAX", "/tmp/" + std::string(256, 'n'),
         "a name in it is 256 bytes long, longer than the system allows (255)"},
        {"relative", "tmp/x", "not an absolute path"},
        {"missing", "", "not an absolute path"},
        {"a zero byte", std::string("/tmp/a\0/b", 9), "it holds a zero byte, which no file name can hold"},
    };
    // Both commands are run through every row; a notice carries its path under "path" and a report
    // under "filename".
    for (const char* name : {"notify", "report"}) {
        const std::string key = std::string(name) == "notify" ? "path" : "filename";
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(name) + ": " + row.what);
            kavex_test::log_capture log(7);
            kavex::ipc::command_t cmd(name);
            // Fields both commands may use are set on either, since arguments a command does not
            // use change nothing.
            cmd("threat", "1")("action", "6")("timestamp", "1700000000");
            // The "missing" row sends no path field at all rather than an empty one.
            if (!row.path.empty())
                cmd(key, row.path);
            // The archive is written over a raw connection, and closing the write side marks the
            // command's end; the server must then close its side.
            const int fd = cmdtest::raw_connect(path);
            ASSERT_GE(fd, 0);
            cmdtest::send_text(fd, kavex::ipc::to_archive(cmd));
            ::shutdown(fd, SHUT_WR);
            EXPECT_TRUE(cmdtest::peer_closes(fd));
            ::close(fd);
            // Only the show: a notice or report raised would come first.
            const std::string next = exchange({"show"});
            EXPECT_TRUE(next == "show") << next.substr(0, 200);
            std::vector<std::string> warnings;
            for (const auto& line : log.lines())
                if (line.first <= LOG_WARNING)
                    warnings.push_back(line.second);
            ASSERT_EQ(1u, warnings.size());
            // The warning must begin with the prefix, not merely contain it.
            EXPECT_EQ(0u, warnings[0].find("server: " + std::string(name) + ": refused ")) << warnings[0];
            EXPECT_NE(std::string::npos, warnings[0].find(" - " + row.reason)) << warnings[0];
            // Keeps the megabyte row's warning short, so only the path's beginning can be in it.
            EXPECT_LT(warnings[0].size(), 1000u);
        }
    }
    run_pending();
    EXPECT_TRUE(got_none());
}

TEST_F(CommandServer, BadCommandsAreLoggedAndTheNextOneIsServed) {
    start();
    const struct {
        std::vector<std::string> client;
        std::string warning;
    } cases[] = {
        {{"--send-raw", address, "22 serialization::archive 9 3 foo 0 0 0 0"},
         "server: handler: cmd: 22 serialization::archive 9 3 foo 0 0 0 0 - unknown command"},
        {{"--send", address, "message", "archive=22 serialization::archive 9 0 0 12 Warlin"},
         "server: handler: cmd: 22 serialization::archive 9 7 message 0 0 1 0 0 0 7 archive "},
        {{"--send", address, "message", "archive=22 serialization::archive 9 0 0 2 Wa 6 8 %|99999| 0 0 0 0"},
         "server: handler: cmd: "},
        {{"--send-raw", address, "22 garbage, not an archive"}, "server: cannot read command: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client[2]);
        kavex_test::log_capture log(7);
        EXPECT_EQ("no reply", send_command(c.client));
        std::vector<std::string> warnings;
        for (const auto& line : log.lines())
            if (line.first <= LOG_WARNING)
                warnings.push_back(line.second);
        ASSERT_EQ(1u, warnings.size());
        EXPECT_EQ(0u, warnings[0].find(c.warning)) << warnings[0];
        // Each bad command must leave the server serving the next one.
        EXPECT_EQ("show", exchange({"show"}));
    }

    // Garbage from its first byte, and a peer that closes without a word:
    // one warning each, nothing is raised, the next is served.
    const struct {
        const char* raw;
        const char* warning;
    } silent_or_garbage[] = {
        {"garbage", "server: cannot read command: "},
        {"", "server: connection closed without a command"},
    };
    for (const auto& c : silent_or_garbage) {
        SCOPED_TRACE(c.raw);
        kavex_test::log_capture log(7);
        // An empty raw text connects and closes without sending a byte.
        EXPECT_EQ("no reply", send_command({"--send-raw", address, c.raw}));
        EXPECT_EQ("show", exchange({"show"}));
        std::vector<std::string> warnings;
        for (const auto& line : log.lines())
            if (line.first <= LOG_WARNING)
                warnings.push_back(line.second);
        ASSERT_EQ(1u, warnings.size());
        EXPECT_EQ(0u, warnings[0].find(c.warning)) << warnings[0];
    }
    run_pending();
    EXPECT_TRUE(got_none());
}

TEST_F(CommandServer, OnlyAStaleSocketOfThisUserIsReplaced) {
    // Left by an earlier run: bound, its process gone.
    ::close(cmdtest::raw_listener(path));
    ASSERT_TRUE(S_ISSOCK(mode_of(path)));
    start();
    EXPECT_EQ("show", exchange({"show"}));
    // The replacing socket gets the requested mode, not the stale one's.
    EXPECT_EQ(0600u, mode_of(path) & 07777);
}

TEST_F(CommandServer, AnythingElseAtThePathIsLeftAloneAndTheServerFails) {
    // Written before each case, so a server that followed a link and wrote through it would show
    // up as changed text here.
    const std::string target = dir / "target";
    write_text(target, "keep me");
    struct case_t {
        std::string what;
        std::function<void()> make;
    };
    std::vector<case_t> cases = {
        {"regular file", [&]() { write_text(path, "mine"); }},
        {"link", [&]() { ASSERT_EQ(0, ::symlink(target.c_str(), path.c_str())); }},
        {"link to a socket",
         [&]() {
             const std::string sock = dir / "other.sock";
             ::unlink(sock.c_str());
             ::close(cmdtest::raw_listener(sock));
             ASSERT_EQ(0, ::symlink(sock.c_str(), path.c_str()));
         }},
        {"directory", [&]() { ASSERT_EQ(0, ::mkdir(path.c_str(), 0700)); }},
    };
    // Changing a file's owner needs root, so this case runs only then; the new owner is not the
    // test's own uid.
    if (::geteuid() == 0)
        cases.push_back({"socket of another user", [&]() {
                             ::close(cmdtest::raw_listener(path));
                             ASSERT_EQ(0, ::lchown(path.c_str(), 4321, 4321));
                         }});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(path.c_str());
        ::rmdir(path.c_str());
        // Clears whatever the previous case left, ignoring the error of whichever call does not
        // fit: unlink fails on a directory and rmdir removes it.
        c.make();
        const mode_t before = mode_of(path);
        kavex_test::log_capture log(7);
        // A temporary server, not the fixture's, which is never started in this test.
        EXPECT_THROW(pel::pel_server_t(io).listen(address, 0600), pel::pel_error_t);
        bool logged = false;
        // The failure must be logged as an error that names the path.
        for (const auto& line : log.lines())
            logged = logged || (line.first == LOG_ERR && line.second.find(path) != std::string::npos);
        EXPECT_TRUE(logged);
        // Compared through lstat, so a link is judged by itself and not by what it points to.
        EXPECT_EQ(before, mode_of(path));
        EXPECT_EQ("keep me", read_text(target));
        if (c.what == "regular file") {
            EXPECT_EQ("mine", read_text(path));
        }
    }
}

TEST_F(CommandServer, AnAddressWithoutLocalIsRefused) {
    // The plain path, without its "local:" prefix, is refused before any socket is made.
    EXPECT_THROW(pel::pel_server_t(io).listen(path, 0600), std::runtime_error);
}
