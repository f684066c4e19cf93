// What the dialog leaves in its lock file for the program that started it as
// root, whose front end's status says nothing of the dialog: where the
// settings stand, and when this dialog took its lock. And what the program
// reads as such a record.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>

#include "base/agent_dialog_record.h"
#include "dialog_site.h"
#include "eventually.h"

using namespace hubsetup_test;

namespace {

// Environment variable that each run sets to "4000" through the last argument of dialog_run_t,
// before the dialog starts.
const char* const bound_variable = "KAVEX_TEST_HUBSETUP_BOUND_MS";

// How a row's dialog ends: by itself (its body ends it), or killed by the
// test once its body wrote the file "now".
enum end_t { by_itself, killed };

// One case of the first test: optional script state to plant, what happens inside the dialog, how
// the dialog ends, and what it must leave behind.
struct record_row_t {
    const char* what;
    // A file of the stand-in script's state to write first ("" for none),
    // with its content.
    const char* script_file;
    const char* script_value;
    std::function<void(const dialog_site_t&)> body;
    end_t end;
    // Exit status expected from run->wait(); it is checked only for by_itself rows, so the -1 of
    // killed rows is never compared.
    int status;
    // The word left_record() must return once the run is over.
    const char* left;
};

// The empty "now" file is the signal the killed branch waits for, so SIGKILL lands only after the
// body has reached its point.
void editing_reached(const dialog_site_t& site) { write_text(site.dir / "now", ""); }

// Waits until the site reports a hanging script, so the next step happens while the apply is still
// running; an ASSERT failure here returns from this helper only.
void ok_and_wait_for_the_script(const dialog_site_t& site) {
    click("button2");
    ASSERT_TRUE(kavex_test::run_until([&] { return site.hanging(); }));
}

} // namespace

TEST(HubsetupOutcomeRecord, TheLockFileTellsWhatBecameOfTheSettings) {
    const record_row_t rows[] = {
        {"Cancel at once", "", "", [](const dialog_site_t&) { click("button1"); }, by_itself, 255, "not-applied"},
        {"OK, the script took the settings", "", "", [](const dialog_site_t&) { click("button2"); }, by_itself, 0,
         "applied"},
        {"OK, the script refused them, then Cancel", "apply.status", "1",
         [](const dialog_site_t&) {
             ok_with_warning();
             click("button1");
         },
         by_itself, 255, "not-applied"},
        {"OK, the script passed its bound and was stopped, then Cancel", "apply.hang", "600",
         [](const dialog_site_t&) {
             ok_with_warning();
             click("button1");
         },
         by_itself, 255, "unknown"},
        {"Cancel while the script applies", "apply.hang", "600",
         [](const dialog_site_t& site) {
             ok_and_wait_for_the_script(site);
             click("button1");
         },
         by_itself, 255, "unknown"},
        {"killed while the script applies", "apply.hang", "600",
         [](const dialog_site_t& site) {
             ok_and_wait_for_the_script(site);
             editing_reached(site);
         },
         killed, -1, "applying"},
        {"killed while the person edits", "", "", [](const dialog_site_t& site) { editing_reached(site); }, killed, -1,
         "open"},
    };
    for (const record_row_t& row : rows) {
        SCOPED_TRACE(row.what);
        dialog_site_t site;
        // An empty script_file (first character '\0') means no script state is written.
        if (*row.script_file)
            site.set(row.script_file, row.script_value);
        // Taken before the dialog starts, so the start time in the record must lie between before
        // and after.
        const pel_utils::dialog_time_t before = pel_utils::dialog_time_t::clock::now();
        std::unique_ptr<dialog_run_t> run(new dialog_run_t(
            site, {}, [&] { row.body(site); }, [] { setenv(bound_variable, "4000", 1); }));
        if (row.end == killed) {
            // The kill gives the dialog no chance to finish its record, which is why these rows
            // expect "applying" or "open".
            ASSERT_TRUE(kavex_test::eventually([&] { return exists_lstat(site.dir / "now"); }));
            ASSERT_EQ(0, ::kill(run->pid(), SIGKILL));
            // Reaps the killed child; -1 means the wait itself failed.
            ASSERT_NE(-1, kavex_test::wait_child(run->pid()));
        } else {
            EXPECT_EQ(row.status, run->wait());
        }
        run.reset();
        // Scripts still hanging from "apply.hang" 600 are killed so they do not outlive the row.
        for (pid_t pid : site.hung())
            ::kill(pid, SIGKILL);
        const pel_utils::dialog_time_t after = pel_utils::dialog_time_t::clock::now();
        EXPECT_EQ(row.left, left_record());
        // The start is this dialog's.
        const boost::optional<pel_utils::dialog_record_t> record = pel_utils::read_dialog_record(lock_path);
        // When no record can be read, the timing is not checked; the word check above already
        // fails such a row if a word was expected.
        if (record) {
            EXPECT_LE(before, record->started);
            EXPECT_GE(after, record->started);
        }
    }
}

TEST(HubsetupOutcomeRecord, OnlyARecordInAPlainFileOfRootsThatOnlyRootMayWriteCounts) {
    const uid_t other = 65534;
    // A well-formed record: one known word, a space, a number and a single line break; each
    // rejecting row below breaks one of these.
    const std::string record = "applied 1734000000123456789\n";
    const struct {
        const char* what;
        std::function<void(const dialog_site_t&)> plant;
        const char* read;
    } rows[] = {
        {"a record of root's", [&](const dialog_site_t&) { write_text(lock_path, record); }, "applied"},
        {"no file", [](const dialog_site_t&) {}, ""},
        {"another user's",
         [&](const dialog_site_t&) {
             write_text(lock_path, record);
             ASSERT_EQ(0, ::chown(lock_path, other, other));
         },
         ""},
        {"root's, that others may write",
         [&](const dialog_site_t&) {
             write_text(lock_path, record);
             ASSERT_EQ(0, ::chmod(lock_path, 0646));
         },
         ""},
        {"root's, that its group may write",
         [&](const dialog_site_t&) {
             write_text(lock_path, record);
             ASSERT_EQ(0, ::chmod(lock_path, 0664));
         },
         ""},
        {"a link to a record of root's",
         [&](const dialog_site_t& site) {
             write_text(site.dir / "record", record);
             ASSERT_EQ(0, ::symlink((site.dir / "record").c_str(), lock_path));
         },
         ""},
        {"a second name of a record of root's",
         [&](const dialog_site_t& site) {
             write_text(site.dir / "record", record);
             ASSERT_EQ(0, ::link((site.dir / "record").c_str(), lock_path));
         },
         ""},
        {"a FIFO", [](const dialog_site_t&) { ASSERT_EQ(0, ::mkfifo(lock_path, 0600)); }, ""},
        {"a folder", [](const dialog_site_t&) { ASSERT_EQ(0, ::mkdir(lock_path, 0700)); }, ""},
        {"no line break", [](const dialog_site_t&) { write_text(lock_path, "applied 1734000000123456789"); }, ""},
        {"a second line", [&](const dialog_site_t&) { write_text(lock_path, record + "open 1\n"); }, ""},
        {"another word", [](const dialog_site_t&) { write_text(lock_path, "done 1734000000123456789\n"); }, ""},
        {"a number too large", [](const dialog_site_t&) { write_text(lock_path, "applied 9223372036854775808\n"); },
         ""},
        {"a long file", [&](const dialog_site_t&) { write_text(lock_path, record + std::string(100000, ' ')); }, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        dialog_site_t site;
        row.plant(site);
        // An empty expected string means the planted file must not count as a record at all.
        EXPECT_EQ(row.read, left_record());
        ::rmdir(lock_path);
    }
}
