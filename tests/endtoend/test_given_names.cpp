// Names taken as given, end to end: files whose names begin or end in a
// blank, a tab or a line break, each beside a clean file named without it,
// asked for on the command line as paths, as a path relative to the folder
// the program starts in and as the file manager's URIs, at the start that
// becomes the running program and handed over to the running one. The
// stand-in daemon is asked about each of those files and never about its
// clean sibling, and the threat is kept under the file's own name. Judged
// from outside: the daemon's record of requests, the log and the results.
#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pel_program.h"
#include "road.h"

namespace {

using EndToEnd = endtoend::road_test_t;

using endtoend::eventually;
using pel_test::read_file;

const char marker[] = "KAVEX-TEST-INFECTED";
const char sibling[] = "doc.pdf";

// How a name is given on the command line.
enum class given_as { path, uri, relative };

struct name_case_t {
    const char* what;
    std::string name;
    given_as form;
};

const name_case_t cases[] = {
    {"a name ending in a blank, as a path", "doc.pdf ", given_as::path},
    {"a name ending in a blank, as a URI", "doc.pdf ", given_as::uri},
    {"a name beginning with a blank, as a path from its folder", " doc.pdf", given_as::relative},
    {"a name ending in a tab, as a path", "doc.pdf\t", given_as::path},
    {"a name ending in a line break, as a URI", "doc.pdf\n", given_as::uri},
};

std::string uri_of(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = uri;
    g_free(uri);
    return out;
}

// The daemon's record holds each path it was asked about after its length,
// four bytes in network order: a name is found there only as a whole, never
// as the start of a longer one.
bool asked(const std::string& requests, const std::string& path) {
    const uint32_t n = static_cast<uint32_t>(path.size());
    const char length[] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return requests.find(std::string(length, 4) + path) != std::string::npos;
}

// The program starts in `dir` while this lives: a relative path on its
// command line names a file there.
class in_folder_t {
public:
    explicit in_folder_t(const std::string& dir) {
        char* here = ::getcwd(nullptr, 0);
        old_ = here ? here : "/";
        ::free(here);
        ok_ = ::chdir(dir.c_str()) == 0;
    }
    ~in_folder_t() {
        if (::chdir(old_.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << old_;
    }
    in_folder_t(const in_folder_t&) = delete;
    in_folder_t& operator=(const in_folder_t&) = delete;
    bool ok() const { return ok_; }

private:
    std::string old_;
    bool ok_ = false;
};

class GivenNames : public EndToEnd {
protected:
    // A folder for each case: the marked file under the case's name and a
    // clean one named without its blanks. The arguments name the marked
    // files; the relative one is named from its folder, where the program
    // starts.
    void SetUp() override {
        EndToEnd::SetUp();
        args_ = {"--scan"};
        for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
            const name_case_t& c = cases[i];
            const std::string dir = home_.path + "/case" + std::to_string(i);
            ASSERT_EQ(0, ::mkdir(dir.c_str(), 0700));
            marked_.push_back(dir + "/" + c.name);
            clean_.push_back(dir + "/" + sibling);
            write(marked_.back(), std::string("header ") + marker + " trailer\n");
            write(clean_.back(), "nothing to see\n");
            switch (c.form) {
            case given_as::path:
                args_.push_back(marked_.back());
                break;
            case given_as::uri:
                args_.push_back(uri_of(marked_.back()));
                break;
            case given_as::relative:
                start_in_ = dir;
                args_.push_back(c.name);
                break;
            }
        }
    }

    // Each marked file was asked about, once the scan ended, and no clean
    // one; the results keep each threat under its file's own name.
    void expect_each_name_scanned_as_given() {
        const auto all_asked = [&] {
            const std::string requests = read_file(home_.requests());
            for (const std::string& path : marked_)
                if (!asked(requests, path))
                    return false;
            return true;
        };
        EXPECT_TRUE(eventually(all_asked));
        EXPECT_TRUE(logged("scanning finished"));
        const std::string requests = read_file(home_.requests());
        for (std::size_t i = 0; i < marked_.size(); ++i) {
            EXPECT_TRUE(asked(requests, marked_[i])) << cases[i].what;
            EXPECT_FALSE(asked(requests, clean_[i])) << cases[i].what;
        }
        stop_and_expect_saved();
        const std::string results = kept(".results");
        // A name stands there after its length.
        const auto kept_there = [&](const std::string& path) {
            return results.find(std::to_string(path.size()) + " " + path + " ") != std::string::npos;
        };
        for (std::size_t i = 0; i < marked_.size(); ++i) {
            EXPECT_TRUE(kept_there(marked_[i])) << cases[i].what;
            EXPECT_FALSE(kept_there(clean_[i])) << cases[i].what;
        }
    }

    std::vector<std::string> args_;
    std::vector<std::string> marked_, clean_;
    std::string start_in_;
};

TEST_F(GivenNames, AreScannedAsGivenByTheStartThatRuns) {
    std::vector<std::string> args = {"--tray"};
    args.insert(args.end(), args_.begin(), args_.end());
    {
        const in_folder_t folder(start_in_);
        ASSERT_TRUE(folder.ok());
        start(args);
    }
    expect_each_name_scanned_as_given();
}

TEST_F(GivenNames, AreScannedAsGivenWhenHandedToTheRunningProgram) {
    start();
    std::unique_ptr<pel_test::pel_program_t> second;
    {
        const in_folder_t folder(start_in_);
        ASSERT_TRUE(folder.ok());
        second = std::make_unique<pel_test::pel_program_t>(home_, args_);
    }
    EXPECT_EQ(0, pel_test::exit_code(second->wait_exit())) << second->output();
    expect_each_name_scanned_as_given();
}

} // namespace
