// A scan asked for in the file manager, end to end: the file-manager module
// loaded as the file manager loads it starts a second kavex-pel, which hands
// the scan to the running one; that one shows its window, scans through the
// stand-in daemon and keeps the results. Judged from outside only.
#include <gtest/gtest.h>

#include <glib.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <nautilus-extension.h>
}

#include "desktop.h"
#include "one_request.h"
#include "pel_program.h"
#include "road.h"
#include "extension_host.h"
#include "fake_file_info.h"
#include "warlin_stand_in.h"

namespace {

using EndToEnd = endtoend::road_test_t;

using endtoend::display_t;
using endtoend::eventually;
using pel_test::read_file;

const char main_title[] = "^Kavex for Linux$";
const char marker[] = "KAVEX-TEST-INFECTED";
using endtoend::question_keys;
using endtoend::question_title;

std::string uri_of(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = uri;
    g_free(uri);
    return out;
}

// The user selects these files in the file manager and picks the module's
// menu item; false when the module offered no item.
bool scan_in_file_manager(const std::vector<std::string>& paths) {
    extension_host_t& host = extension_host_t::instance(KAVEX_NAUTILUS_MODULE);
    if (host.types().size() != 1)
        return false;
    GObject* provider = G_OBJECT(g_object_new(host.types()[0], nullptr));
    GList* selection = nullptr;
    // Prepended and reversed: appending one by one costs a walk each.
    for (const auto& path : paths)
        selection = g_list_prepend(selection, kavex_test_file_info_new(uri_of(path).c_str()));
    selection = g_list_reverse(selection);
    GList* items = nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(provider), selection);
    // The file manager frees its selection before the user picks the item.
    g_list_free_full(selection, g_object_unref);
    const bool offered = g_list_length(items) == 1;
    if (offered)
        nautilus_menu_item_activate(NAUTILUS_MENU_ITEM(items->data));
    g_list_free_full(items, g_object_unref);
    g_object_unref(provider);
    return offered;
}

// A path followed by the file's source, as the results' archives hold it
// (always 0: a result list keeps no origin).
bool holds_with_source(const std::string& archive, const std::string& path, int source) {
    return archive.find(std::to_string(path.size()) + " " + path + " " + std::to_string(source) + " ") !=
           std::string::npos;
}

TEST_F(EndToEnd, FileManagerScan) {
    const std::string folder = home_.path + "/Documents";
    ::mkdir(folder.c_str(), 0700);
    ::mkdir((folder + "/inner").c_str(), 0700);
    const std::vector<std::string> marked = {folder + "/invoice.doc", folder + "/inner/setup.exe",
                                             home_.path + "/it's a  \"saved\" page.html"};
    const std::vector<std::string> clean = {folder + "/notes.txt", folder + "/inner/photo.jpg"};
    for (const auto& path : marked)
        write(path, std::string("header ") + marker + " trailer\n");
    for (const auto& path : clean)
        write(path, "nothing to see\n");

    start();
    EXPECT_TRUE(display_t::windows(main_title).empty()) << "started in the tray, the window is hidden";

    // The file manager's selection: the folder and the file with a quote.
    ASSERT_TRUE(scan_in_file_manager({folder, marked[2]}));

    EXPECT_FALSE(display_t::wait_window(main_title).empty()) << "the window was not presented";
    const auto all_requested = [&] {
        const std::string requests = read_file(home_.requests());
        for (const auto& list : {marked, clean})
            for (const auto& path : list)
                if (requests.find(path) == std::string::npos)
                    return false;
        return true;
    };
    EXPECT_TRUE(eventually(all_requested)) << read_file(home_.requests());
    // The second start handed its work over and ended.
    EXPECT_TRUE(eventually([&] { return pel_test::processes_with("--scan " + uri_of(folder)).empty(); }));

    // The results are kept when the program is stopped. The journal's line
    // is queued for the GTK thread just after the log's, and a stop queued
    // before it would lose it: a second start's "show", queued well after
    // (starting a program takes far longer), comes first.
    ASSERT_TRUE(logged("scanning finished"));
    pel_test::pel_program_t second(home_, {});
    EXPECT_EQ(0, pel_test::exit_code(second.wait_exit())) << second.output();
    stop_and_expect_saved();

    const std::string journal = kept(".journal");
    EXPECT_NE(std::string::npos, journal.find("Scanning finished")) << journal;
    for (const char* name : {".sc_results", ".results"}) {
        const std::string archive = kept(name);
        for (const auto& path : marked)
            EXPECT_TRUE(holds_with_source(archive, path, 0)) << name << ": " << path << "\n" << archive;
        for (const auto& path : clean)
            EXPECT_EQ(std::string::npos, archive.find(path)) << name << ": " << path;
    }
}

// A scan asked for before the daemon is up waits in the queue and runs once
// the daemon is up. The stand-in daemon is held back until the test lets it
// listen.
TEST_F(EndToEnd, FileManagerScanBeforeTheDaemonIsUp) {
    const std::string gate = home_.path + "/daemon-may-start";
    std::ofstream(home_.kavex_ini(), std::ios::app) << "HoldUntil = " << gate << "\n";
    const std::string marked = home_.path + "/early.exe";
    const std::string clean = home_.path + "/early.txt";
    write(marked, std::string("header ") + marker + " trailer\n");
    write(clean, "nothing to see\n");
    start();
    ASSERT_TRUE(eventually([&] { return !read_file(home_.starts()).empty(); })) << "the daemon was not started";

    ASSERT_TRUE(scan_in_file_manager({marked, clean}));
    EXPECT_FALSE(display_t::wait_window(main_title).empty()) << "the window was not presented";
    EXPECT_TRUE(eventually([&] { return pel_test::processes_with("--scan " + uri_of(marked)).empty(); }));
    // The server reads each command as it comes and closes the connection
    // when it has handed it over: once a later command was taken, the scan
    // asked for before it waits in the program.
    ASSERT_EQ("no reply", warlin_test::send_command({"--send", "local:" + command_socket(), "show"}));
    EXPECT_FALSE(pel_test::exists(home_.daemon_socket())) << "the daemon came up before it was let";
    EXPECT_TRUE(read_file(home_.requests()).empty()) << read_file(home_.requests());

    write(gate, "");
    EXPECT_TRUE(eventually([&] {
        const std::string requests = read_file(home_.requests());
        return requests.find(marked) != std::string::npos && requests.find(clean) != std::string::npos;
    })) << read_file(home_.requests());
    ASSERT_TRUE(logged("scanning finished"));
    // A second start's "show", queued well after the journal's line (see
    // above), comes before the stop.
    pel_test::pel_program_t second(home_, {});
    EXPECT_EQ(0, pel_test::exit_code(second.wait_exit())) << second.output();
    stop_and_expect_saved();
    const std::string results = kept(".results");
    EXPECT_TRUE(holds_with_source(results, marked, 0)) << results;
    EXPECT_EQ(std::string::npos, results.find(clean)) << results;
    EXPECT_EQ(1u, endtoend::lines(read_file(home_.starts())).size()) << read_file(home_.starts());
}

// A pick of a hundred thousand files with long names, too many for one
// command line: the module starts the program as often as the limit needs
// (a few dozen times), each start with its part of the pick. Whether the
// program did not run or was scanning, the pick is one request: the daemon
// is asked for each file once, and the pick ends in one "Scanning finished",
// with no question about scans waiting between its parts. Judged from the
// daemon's record of requests, the journal and the program's log.
class HundredThousandFiles : public endtoend::one_request_test_t {
protected:
    static constexpr size_t count = 100000;

    void SetUp() override {
        one_request_test_t::SetUp();
        std::string name;
        while (name.size() < 150)
            name += "minutes of the regional meeting ";
        const std::string dir = home_.path + "/Documents/" + name.substr(0, 100);
        ASSERT_EQ(0, ::mkdir((home_.path + "/Documents").c_str(), 0700));
        ASSERT_EQ(0, ::mkdir(dir.c_str(), 0700));
        stem_ = dir + "/" + name.substr(0, 150) + "-";
        folder_uri_ = uri_of(dir) + "/";
        paths_.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            paths_.push_back(stem_ + std::to_string(100000 + i) + ".txt");
            write(paths_.back(), marked_.count(i) ? std::string("header ") + marker + " trailer\n" : "x\n");
        }
    }

    // The module's starts write their log to this test's output as well,
    // and the one that becomes the program a line for every path it scans:
    // their output goes to a file of the home while they are made.
    class output_aside_t {
    public:
        explicit output_aside_t(const std::string& file) : file_(file) {
            std::fflush(stdout);
            std::fflush(stderr);
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            for (int i : {1, 2}) {
                saved_[i - 1] = ::dup(i);
                ::dup2(fd, i);
            }
            ::close(fd);
        }
        ~output_aside_t() {
            std::fflush(stdout);
            std::fflush(stderr);
            for (int i : {1, 2}) {
                ::dup2(saved_[i - 1], i);
                ::close(saved_[i - 1]);
            }
            // What the test itself said meanwhile (a failure, a warning of
            // the module) is all that is not a log line of a start.
            if (::testing::Test::HasFailure()) {
                std::istringstream all(pel_test::read_file(file_));
                for (std::string line; std::getline(all, line);)
                    if (line.compare(0, 2, "20") != 0)
                        std::printf("%s\n", line.c_str());
            }
        }

    private:
        std::string file_;
        int saved_[2];
    };

    // The starts of the pick left running: those that did not become the
    // program end once they have handed their part over.
    bool starts_left(size_t left) const {
        return eventually(
            [&] {
                // Each look reads the starts' command lines, megabytes each.
                std::this_thread::sleep_for(std::chrono::seconds(1));
                return pel_test::processes_with(folder_uri_).size() == left;
            },
            std::chrono::minutes(10));
    }

    // How long the test has taken so far, said after what it was.
    void phase(const char* what) const {
        std::printf("%s: %.1f s\n", what,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - begun_).count());
    }

    // Every file of the pick was asked for exactly once, no start failed to
    // hand its part over, and the journal holds `scans` ends and no part
    // lost; the threats are among the results.
    void expect_one_request(size_t scans) {
        const std::vector<unsigned> times = times_asked(stem_, 100000, count);
        EXPECT_EQ(count, static_cast<size_t>(std::count(times.begin(), times.end(), 1u)))
            << "files not asked for exactly once";
        for (const char* failure : {"ERROR  : cannot connect to", "output stream error", "handler: cmd", "scan: part"})
            EXPECT_EQ(0u, logged_count(failure)) << failure;
        EXPECT_EQ(scans, scans_finished());
        const std::string journal = kept(".journal");
        EXPECT_EQ(std::string::npos, journal.find("did not reach the program")) << journal;
        const std::string results = kept(".results");
        for (size_t i : marked_)
            EXPECT_TRUE(holds_with_source(results, paths_[i], 0)) << paths_[i];
    }

    const std::set<size_t> marked_ = {0, count / 3, count - 1};
    std::string stem_;
    // Every start of the pick names files of the folder.
    std::string folder_uri_;
    std::vector<std::string> paths_;
    const std::chrono::steady_clock::time_point begun_ = std::chrono::steady_clock::now();
};

TEST_F(HundredThousandFiles, PickedWhileTheProgramIsNotRunning) {
    phase("files made");
    bool started = false, ended = false;
    size_t questions = 0;
    std::vector<pid_t> program;
    {
        const output_aside_t aside(home_.path + "/starts.out");
        started = scan_in_file_manager(paths_);
        // The module makes its starts one after another on a thread of its
        // own: only once the pick is scanned, which waits for every part, has
        // every start been made, and the count of those left means something.
        questions = started ? wait_for_scans(1) : 0;
        ended = started && starts_left(1);
        program = pel_test::processes_with(folder_uri_);
    }
    ASSERT_TRUE(started);
    EXPECT_EQ(0u, questions) << "a question about scans waiting";
    EXPECT_TRUE(ended) << "the starts that did not become the program did not end";
    ASSERT_EQ(1u, program.size());
    phase("scanned");
    ::kill(program[0], SIGTERM);
    EXPECT_TRUE(starts_left(0)) << "the program did not end";
    expect_one_request(1);
}

// The program scans a file that the daemon reads until the test writes to it
// when the pick is made; the scan ends while the pick's parts come. The pick
// waits behind it as one request, offered once if the scan is still running
// when the pick is whole.
TEST_F(HundredThousandFiles, PickedWhileTheProgramRunsAScan) {
    const std::string fifo = home_.path + "/slow to read";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    start();
    ASSERT_TRUE(scan_in_file_manager({fifo}));
    ASSERT_TRUE(eventually([&] { return read_file(home_.requests()).find(fifo) != std::string::npos; }));
    phase("files made, a scan running");
    const size_t second_starts = logged_count("Kavex for Linux already started");
    bool started = false, handing_over = false, ended = false;
    size_t questions = 0;
    {
        const output_aside_t aside(home_.path + "/starts.out");
        started = scan_in_file_manager(paths_);
        // The first part is on its way: the daemon reads the file to its end.
        handing_over =
            started && eventually([&] { return logged_count("Kavex for Linux already started") > second_starts; });
        std::ofstream(fifo).flush();
        // Every start made (see above) once the pick is scanned.
        questions = started ? wait_for_scans(2) : 0;
        ended = started && starts_left(0);
    }
    ASSERT_TRUE(started);
    EXPECT_TRUE(handing_over);
    EXPECT_LE(questions, 1u) << "questions between the parts of the pick";
    EXPECT_TRUE(ended) << "the starts did not end";
    phase("scanned");
    stop_and_expect_saved();
    expect_one_request(2);
}

// A scan asked for while one runs waits in the queue and is offered at the
// running scan's end; the user says yes with the keyboard.
TEST_F(EndToEnd, FileManagerScanDuringAScan) {
    // The daemon answers the first file slowly enough for its scan to be
    // running when the second is asked for, even when a start takes seconds
    // on a busy machine; the second file at once.
    std::ofstream(home_.kavex_ini(), std::ios::app) << "DelayMs = 30000\nDelayFor = first\n";
    const std::string first = home_.path + "/first.txt";
    const std::string waiting = home_.path + "/waiting.txt";
    write(first, "nothing to see\n");
    write(waiting, std::string("header ") + marker + " trailer\n");
    start();

    ASSERT_TRUE(scan_in_file_manager({first}));
    ASSERT_TRUE(eventually([&] { return read_file(home_.requests()).find(first) != std::string::npos; }));
    ASSERT_TRUE(scan_in_file_manager({waiting}));
    EXPECT_TRUE(eventually([&] { return pel_test::processes_with("--scan " + uri_of(waiting)).empty(); }));
    EXPECT_EQ(std::string::npos, read_file(home_.requests()).find(waiting)) << "asked for before the first ended";

    const std::string question = display_t::wait_window(question_title);
    ASSERT_FALSE(question.empty()) << "the waiting scan was not offered";
    display_t::keys(question, question_keys);
    EXPECT_TRUE(eventually([&] { return read_file(home_.requests()).find(waiting) != std::string::npos; }));
    ASSERT_TRUE(logged_times("scanning finished", 2));
    stop_and_expect_saved();
    EXPECT_TRUE(holds_with_source(kept(".results"), waiting, 0)) << kept(".results");
}

} // namespace
