// What the person is told of a state file that cannot be saved: the file, what
// it holds in words, the reason and that the program tries again; and, once
// it is saved again, that it is. The journal's own file is told of through the
// journal once, however often it is tried, and the record is in the file once
// it can be written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <syslog.h>

#include <memory>
#include <string>
#include <vector>

#include "base/env_guard.h"
#include "base/file_util.h"
#include "base/pel_io.h"
#include "base/state_writer.h"
#include "base/store_soon.h"
#include "base/temp_dir.h"
#include "base/values.h"
#include "journal/journal.h"
#include "journal/state_file_failures.h"
#include "log_capture.h"
#include "main_loop_runner.h"

using kavex_test::run_until;

namespace {

const char* const tries_again = "\nThe program keeps trying.";

} // namespace

TEST(StateFileFailures, EachFileIsToldInWordsWithItsPathAndTheReason) {
    const struct {
        const char* file;
        std::string failed, saved_again;
    } cases[] = {
        {"/h/.kavex/.results", "Cannot save the scan results to /h/.kavex/.results - Is a directory",
         "The scan results are saved to /h/.kavex/.results again"},
        {"/h/.kavex/.sc_results", "Cannot save the scan results to /h/.kavex/.sc_results - Is a directory",
         "The scan results are saved to /h/.kavex/.sc_results again"},
        {"/h/.kavex/.results_stats", "Cannot save the statistics to /h/.kavex/.results_stats - Is a directory",
         "The statistics are saved to /h/.kavex/.results_stats again"},
        {"/h/.kavex/.sc_results_stats", "Cannot save the statistics to /h/.kavex/.sc_results_stats - Is a directory",
         "The statistics are saved to /h/.kavex/.sc_results_stats again"},
        {"/h/.kavex/.journal", "Cannot save the journal to /h/.kavex/.journal - Is a directory",
         "The journal is saved to /h/.kavex/.journal again"},
        {"/h/.kavex/.mode_chooser", "Cannot save the scan modes to /h/.kavex/.mode_chooser - Is a directory",
         "The scan modes are saved to /h/.kavex/.mode_chooser again"},
        {"/h/.kavex/.multi_tree", "Cannot save the added scan targets to /h/.kavex/.multi_tree - Is a directory",
         "The added scan targets are saved to /h/.kavex/.multi_tree again"},
        {"/h/.kavex/.condition", "Cannot save /h/.kavex/.condition - Is a directory",
         "/h/.kavex/.condition is saved again"},
        // A "%s" in the path is the path's own.
        {"/h/%s/.results", "Cannot save the scan results to /h/%s/.results - Is a directory",
         "The scan results are saved to /h/%s/.results again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(c.failed + tries_again, pel::state_file_failed_text(c.file, "Is a directory"));
        EXPECT_EQ(c.saved_again, pel::state_file_saved_again_text(c.file));
    }
}

TEST(StateFileFailures, TheJournalsOwnFileIsToldInItOnceAndKeepsTheRecordOnceItIsSaved) {
    const temp_dir_t tmp;
    env_guard_t env;
    env.set("HOME", tmp.path());
    ASSERT_TRUE(pel::values::create_kavex_dir());
    const std::string file = pel::values::kavex_dir() + "/.journal";
    ASSERT_EQ(0, ::mkdir(file.c_str(), 0700));
    std::unique_ptr<pel::pel_io_t> queue(new pel::pel_io_t);
    pel::pel_io = queue.get();
    kavex_test::log_capture log(LOG_WARNING);
    pel::journal_state_file_failures();

    const std::string failed = pel::state_file_failed_text(file, "Is a directory");
    const std::string saved = pel::state_file_saved_again_text(file);
    const auto count = [](const std::string& text) {
        int n = 0;
        for (const pel::message_t& m : pel::journal()->get_messages())
            n += m.text == text;
        return n;
    };
    const auto tries = [&log, &file] {
        int n = 0;
        for (const auto& line : log.lines())
            n += line.second.rfind("cannot store " + file + " - ", 0) == 0;
        return n;
    };
    pel::journal()->mess(pel::notify::info, "Pelmora", "something to keep");
    // Tried again: the record of the failure, with a store of its own,
    // tells of nothing new.
    ASSERT_TRUE(run_until([&] { return tries() >= 2; }));
    EXPECT_EQ(1, count(failed));
    for (const pel::message_t& m : pel::journal()->get_messages())
        if (m.text == failed) {
            EXPECT_EQ(pel::notify::errors, m.type);
            EXPECT_EQ("Pelmora", m.component);
        }

    ASSERT_EQ(0, ::rmdir(file.c_str()));
    ASSERT_TRUE(run_until([&] { return count(saved) == 1 && pel::store_soon_t::all_stored(); }));
    EXPECT_EQ(1, count(failed));
    const std::string kept = read_text(file);
    EXPECT_NE(std::string::npos, kept.find("something to keep"));
    EXPECT_NE(std::string::npos, kept.find("Cannot save the journal to " + file + " - Is a directory"));
    EXPECT_NE(std::string::npos, kept.find(saved));

    pel::state_writer().set_teller(pel::state_writer_t::teller_t());
    pel::pel_io = nullptr;
}
