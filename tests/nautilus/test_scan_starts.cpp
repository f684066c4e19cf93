// Picking the scan entry starts the program (here a stand-in that records
// each start's arguments) for the local files of the selection, in as many
// starts as the system's limits on a command line need, none lost, none
// twice; a start that fails is said in the file manager's log.
#include <gtest/gtest.h>

#include <errno.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib/gstdio.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "eventually.h"
#include "menu_fixture.h"

namespace {

using nautilus_test::items_t;
using nautilus_test::selection_t;

const std::string kProgram = KAVEX_NAUTILUS_TEST_ROOT "/opt/kavex/kavex-pel";
const char kDomain[] = "kavex-nautilus";

// The module's lines in the log, as "LEVEL: text".
std::mutex log_mutex;
std::vector<std::string> log_lines;

void keep_line(const gchar*, GLogLevelFlags level, const gchar* text, gpointer) {
    const char* name = (level & G_LOG_LEVEL_WARNING) ? "warning" : (level & G_LOG_LEVEL_MESSAGE) ? "message" : "other";
    std::lock_guard<std::mutex> lock(log_mutex);
    log_lines.push_back(std::string(name) + ": " + text);
}

// The test runs with warnings fatal; the module's own are what it checks.
gboolean fatal_unless_ours(const gchar* domain, GLogLevelFlags, const gchar*, gpointer) {
    return g_strcmp0(domain, kDomain) != 0;
}

std::string uri_of(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = uri ? uri : "<no uri for " + path + ">";
    g_free(uri);
    return out;
}

// `count` files in one folder, each name `stem` and its number.
std::vector<std::string> many(size_t count, const std::string& stem) {
    std::vector<std::string> uris;
    uris.reserve(count);
    for (size_t i = 0; i < count; ++i)
        uris.push_back(uri_of("/home/user/Documents/" + stem + "-" + std::to_string(i) + ".pdf"));
    return uris;
}

// About 200 characters, as the long names of a deep folder.
std::string long_stem() {
    std::string stem = "quarterly report of the northern region";
    while (stem.size() < 190)
        stem += " and its annexes";
    return stem.substr(0, 190);
}

// 200 bytes of a name that is not ASCII: every byte goes into the URI as %XX.
std::string stem_not_ascii() {
    std::string stem;
    for (int i = 0; i < 100; ++i)
        stem += "\xc3\xa9";
    return stem;
}

// Run as a file manager that quits right after the pick: this test program
// started again with KAVEX_TEST_PICK_THEN_QUIT set to a number of files
// picks them and ends with exit() before any test runs.
const bool picked_then_quit = [] {
    const char* count = g_getenv("KAVEX_TEST_PICK_THEN_QUIT");
    if (!count)
        return false;
    extension_host_t& host = extension_host_t::instance(KAVEX_NAUTILUS_TEST_MODULE);
    GObject* provider = G_OBJECT(g_object_new(host.types()[0], nullptr));
    nautilus_test::selection_t selection(many(std::stoul(count), long_stem()));
    GList* items = nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(provider), selection.list());
    nautilus_menu_item_activate(NAUTILUS_MENU_ITEM(items->data));
    std::exit(0);
}();

class ScanStarts : public nautilus_test::menu_test_t {
protected:
    void SetUp() override {
        menu_test_t::SetUp();
        dir_ = g_dir_make_tmp("kavex-nautilus-XXXXXX", nullptr);
        ASSERT_NE(nullptr, dir_);
        g_setenv("KAVEX_TEST_ARGV_RECORDS", dir_, TRUE);
        // Warnings come flagged fatal (the test runs with them fatal): the
        // handler takes them as they are.
        handler_ = g_log_set_handler(kDomain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL),
                                     keep_line, nullptr);
        g_test_log_set_fatal_handler(fatal_unless_ours, nullptr);
        std::lock_guard<std::mutex> lock(log_mutex);
        log_lines.clear();
    }
    void TearDown() override {
        g_log_remove_handler(kDomain, handler_);
        if (dir_) {
            // Whatever a test left in it, also after a failed assertion.
            if (GDir* dir = g_dir_open(dir_, 0, nullptr)) {
                while (const gchar* name = g_dir_read_name(dir))
                    g_remove((std::string(dir_) + "/" + name).c_str());
                g_dir_close(dir);
            }
            g_rmdir(dir_);
            g_free(dir_);
        }
        menu_test_t::TearDown();
    }

    // The user picks the entry for a selection the file manager has freed
    // since; false when it offered none.
    bool activate(const std::vector<std::string>& uris) {
        selection_t selection(uris);
        items_t items(file_items(selection));
        if (items.size() != 1)
            return false;
        selection.release();
        nautilus_menu_item_activate(items.front());
        return true;
    }

    // Each start's record: session-leader flag, program path, then its
    // arguments.
    std::vector<std::vector<std::string>> records() const {
        std::vector<std::vector<std::string>> out;
        GDir* dir = g_dir_open(dir_, 0, nullptr);
        if (!dir)
            return out;
        while (const gchar* name = g_dir_read_name(dir)) {
            if (!g_str_has_prefix(name, "start."))
                continue;
            gchar* path = g_build_filename(dir_, name, nullptr);
            gchar* contents = nullptr;
            gsize length = 0;
            if (g_file_get_contents(path, &contents, &length, nullptr)) {
                std::vector<std::string> record;
                for (gsize at = 0; at < length;) {
                    record.emplace_back(contents + at);
                    at += record.back().size() + 1;
                }
                out.push_back(record);
                g_free(contents);
            }
            g_free(path);
        }
        g_dir_close(dir);
        return out;
    }
    void clear_records() {
        for (const char* prefix : {"start.", ".part."}) {
            GDir* dir = g_dir_open(dir_, 0, nullptr);
            std::vector<std::string> names;
            while (const gchar* name = dir ? g_dir_read_name(dir) : nullptr)
                if (g_str_has_prefix(name, prefix))
                    names.push_back(name);
            if (dir)
                g_dir_close(dir);
            for (const auto& name : names)
                g_remove((std::string(dir_) + "/" + name).c_str());
        }
        std::lock_guard<std::mutex> lock(log_mutex);
        log_lines.clear();
    }

    // Waits until the records hold `count` files and every start has ended:
    // the module's watches, run by the main loop as the file manager's runs
    // them, have reaped them and said how they ended.
    void wait_for_starts(size_t count) {
        kavex_test::eventually([&] {
            size_t files = 0;
            for (const auto& r : records())
                files += r.size() > 3 ? r.size() - 3 - (r[3].compare(0, 7, "--part=") == 0 ? 1 : 0) : 0;
            return files >= count;
        });
        kavex_test::eventually([] {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            siginfo_t info;
            return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD;
        });
    }

    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(log_mutex);
        return log_lines;
    }

    gchar* dir_ = nullptr;
    guint handler_ = 0;
};

// What went wrong with the starts recorded for `expected`, or "": each start
// runs "setsid <program> --scan" with URIs; a selection in one start says
// nothing more, one in several gives each start "--part=ID:N:M:F" before its
// URIs, with one ID of 32 hexadecimal digits for them all, N from 1 to M, M
// the number of starts and F the number of files in all; taken in the order
// of N, the starts' URIs are exactly the expected ones.
std::string check_starts(const std::vector<std::vector<std::string>>& starts,
                         const std::vector<std::string>& expected) {
    std::vector<std::pair<size_t, const std::vector<std::string>*>> ordered;
    std::string request;
    const std::regex part("--part=([0-9a-f]{32}):([0-9]+):([0-9]+):([0-9]+)");
    for (const auto& start : starts) {
        if (start.size() < 4 || start[0] != "session-leader" || start[1] != kProgram || start[2] != "--scan")
            return "a start is not \"setsid " + kProgram + " --scan\" with files: " +
                   (start.empty() ? std::string("(empty)") : start[0] + " " + (start.size() > 1 ? start[1] : ""));
        std::smatch m;
        const bool has_part = std::regex_match(start[3], m, part);
        if (starts.size() == 1) {
            if (start[3].compare(0, 2, "--") == 0)
                return "a selection in one start with " + start[3];
            ordered.emplace_back(1, &start);
            continue;
        }
        if (!has_part)
            return "a start of " + std::to_string(starts.size()) + " without its part: " + start[3].substr(0, 120);
        if (request.empty())
            request = m[1];
        if (m[1] != request)
            return "two requests: " + request + " and " + m[1].str();
        if (std::stoul(m[3]) != starts.size())
            return "part " + start[3] + " of " + std::to_string(starts.size()) + " starts";
        if (std::stoul(m[4]) != expected.size())
            return "part " + start[3] + " of " + std::to_string(expected.size()) + " files";
        ordered.emplace_back(std::stoul(m[2]), &start);
    }
    std::sort(ordered.begin(), ordered.end());
    std::vector<std::string> got;
    for (size_t i = 0; i < ordered.size(); ++i) {
        if (ordered[i].first != i + 1)
            return "no part " + std::to_string(i + 1);
        const size_t first = starts.size() == 1 ? 3 : 4;
        got.insert(got.end(), ordered[i].second->begin() + first, ordered[i].second->end());
    }
    if (got == expected)
        return "";
    size_t first = 0;
    while (first < got.size() && first < expected.size() && got[first] == expected[first])
        ++first;
    return std::to_string(got.size()) + " files in " + std::to_string(starts.size()) + " starts, " +
           std::to_string(expected.size()) + " expected; the first difference at " + std::to_string(first) + ": " +
           (first < got.size() ? got[first].substr(0, 120) : "(none)") + " for " +
           (first < expected.size() ? expected[first].substr(0, 120) : "(none)");
}

TEST_F(ScanStarts, EveryLocalFileOfTheSelectionGoesToTheProgramOnce) {
    const std::vector<std::string> odd = {"/tmp/-rf", "/tmp/a\nb", "/tmp/$(touch x) `y`", "/tmp/\xe9t\xe9 latin-1",
                                          "/tmp/100% 'a,b' \"c\"\\"};
    std::vector<std::string> odd_uris;
    for (const auto& path : odd)
        odd_uris.push_back(uri_of(path));
    const std::string too_long = "file:///tmp/" + std::string(128 * 1024, 'a');
    const std::vector<std::string> long_5000 = many(5000, long_stem());
    const std::vector<std::string> long_20000 = many(20000, long_stem());
    const std::vector<std::string> not_ascii_20000 = many(20000, stem_not_ascii());
    const struct {
        const char* what;
        std::vector<std::string> selection;
        std::vector<std::string> expected;
        std::vector<std::string> logged;
    } cases[] = {
        {"one file", {"file:///home/user/report.pdf"}, {"file:///home/user/report.pdf"}, {}},
        {"three files, in selection order",
         {"file:///tmp/c", "file:///tmp/a", "file:///home/user/b%20c"},
         {"file:///tmp/c", "file:///tmp/a", "file:///home/user/b%20c"},
         {}},
        {"quotes and blanks as they come",
         {"file:///tmp/it's a file", "file:///tmp/'quoted'  name $HOME `x` \"q\""},
         {"file:///tmp/it's a file", "file:///tmp/'quoted'  name $HOME `x` \"q\""},
         {}},
        {"names a shell or an option parser would misread", odd_uris, odd_uris, {}},
        {"local files among remote places",
         {"sftp://host/home/user/a", "file:///tmp/a", "trash:///b", "x-nautilus-desktop:///network", "file:///tmp/b",
          "smb://server/share/c", "file://otherhost/tmp/d"},
         {"file:///tmp/a", "file:///tmp/b"},
         {"message: not scanned: 5 of the 7 selected items, which are no local files"}},
        {"other spellings of a local file",
         {"file://localhost/tmp/a%20b", "FILE:///tmp/c"},
         {"file:///tmp/a%20b", "file:///tmp/c"},
         {}},
        // Longer than the system takes one argument: left out, not the
        // files beside it.
        {"a name no command line carries",
         {"file:///tmp/a", too_long, "file:///tmp/b"},
         {"file:///tmp/a", "file:///tmp/b"},
         {"warning: not scanned, its name is too long for a command line: " + too_long.substr(0, 200) + "..."}},
        {"5 000 long names", long_5000, long_5000, {}},
        {"20 000 long names", long_20000, long_20000, {}},
        {"20 000 long names that are not ASCII", not_ascii_20000, not_ascii_20000, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clear_records();
        ASSERT_TRUE(activate(c.selection));
        wait_for_starts(c.expected.size());
        const auto starts = records();
        EXPECT_EQ("", check_starts(starts, c.expected));
        EXPECT_EQ(c.logged, lines());
        std::printf("%s: %zu files in %zu starts\n", c.what, c.expected.size(), starts.size());
    }
}

// The file manager may quit the moment after the pick, while the module's
// thread still makes the starts: it waits for them (a few seconds at most),
// so that every file is still handed over.
TEST_F(ScanStarts, AFileManagerThatQuitsRightAfterThePickStillMakesEveryStart) {
    ASSERT_FALSE(picked_then_quit);
    const std::vector<std::string> uris = many(20000, long_stem());
    gchar** env = g_environ_setenv(g_get_environ(), "KAVEX_TEST_PICK_THEN_QUIT", "20000", TRUE);
    const gchar* argv[] = {"/proc/self/exe", nullptr};
    gchar* self = g_file_read_link("/proc/self/exe", nullptr);
    argv[0] = self;
    GError* error = nullptr;
    const gboolean ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_DEFAULT, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, &error);
    g_strfreev(env);
    g_free(self);
    ASSERT_TRUE(ran) << error->message;
    // The starts outlive the file manager; each writes its record whole.
    EXPECT_TRUE(kavex_test::eventually([&] {
        size_t files = 0;
        for (const auto& r : records())
            files += r.size() > 4 ? r.size() - 4 : 0;
        return files >= uris.size();
    }));
    EXPECT_EQ("", check_starts(records(), uris));
}

// A start that cannot be made, or that ends with a failure, is said in the
// file manager's log with the number of files it carried.
TEST_F(ScanStarts, AStartThatFailsIsLogged) {
    const std::string empty_dir = std::string(dir_) + "/empty";
    ASSERT_EQ(0, g_mkdir(empty_dir.c_str(), 0700));
    const std::string path = g_getenv("PATH");
    const std::vector<std::string> two = {"file:///tmp/a", "file:///tmp/b"};

    // No "setsid" to be found: nothing starts. The starts are made on the
    // module's thread: PATH stays empty until it has said so.
    g_setenv("PATH", empty_dir.c_str(), TRUE);
    ASSERT_TRUE(activate(two));
    EXPECT_TRUE(kavex_test::eventually([&] { return !lines().empty(); }));
    g_setenv("PATH", path.c_str(), TRUE);
    std::vector<std::string> got = lines();
    EXPECT_EQ(1u, got.size());
    if (!got.empty()) {
        EXPECT_EQ(0u, got[0].find("warning: cannot start " + kProgram + " to scan 2 files: ")) << got[0];
        EXPECT_NE(std::string::npos, got[0].find("setsid")) << got[0];
    }
    EXPECT_TRUE(records().empty());
    clear_records();

    // The program starts and ends with status 1 (it refused a path).
    g_setenv("KAVEX_TEST_EXIT_STATUS", "1", TRUE);
    ASSERT_TRUE(activate(two));
    wait_for_starts(two.size());
    g_unsetenv("KAVEX_TEST_EXIT_STATUS");
    EXPECT_EQ("", check_starts(records(), two));
    EXPECT_TRUE(kavex_test::eventually([&] {
        g_main_context_iteration(nullptr, FALSE);
        return !lines().empty();
    }));
    got = lines();
    EXPECT_EQ(1u, got.size());
    if (!got.empty()) {
        EXPECT_EQ(0u, got[0].find("warning: " + kProgram + " (pid ")) << got[0];
        const std::string end = "), started to scan 2 files, ended: Child process exited with code 1";
        EXPECT_NE(std::string::npos, got[0].find(end)) << got[0];
    }
}

// With no limit on the stack, the limit the system reports for a command
// line is not the one it applies (the kernel takes at most three quarters of
// its default stack): the starts are planned on the kernel's. With a hard
// limit that forbids lifting it, the row only checks the hand-over.
TEST_F(ScanStarts, FilesGoInSmallerStartsWhenTheReportedLimitDoesNotHold) {
    rlimit saved;
    ASSERT_EQ(0, getrlimit(RLIMIT_STACK, &saved));
    rlimit lifted = saved;
    lifted.rlim_cur = saved.rlim_max;
    ASSERT_EQ(0, setrlimit(RLIMIT_STACK, &lifted));
    const std::vector<std::string> uris = many(20000, stem_not_ascii());
    // Kept until the module's thread has made every start.
    const bool started = activate(uris);
    if (started)
        wait_for_starts(uris.size());
    setrlimit(RLIMIT_STACK, &saved);
    ASSERT_TRUE(started);
    const auto starts = records();
    EXPECT_EQ("", check_starts(starts, uris));
    EXPECT_TRUE(lines().empty()) << lines().front();
    std::printf("%zu files in %zu starts\n", uris.size(), starts.size());
}

} // namespace
