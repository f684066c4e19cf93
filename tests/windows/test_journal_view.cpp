// The journal's table: a whole journal at once gives the rows of adding its
// records one after another, each row with the time of its record.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "base/gtk_test_support.h"
#include "windows/journal_view.h"

namespace {

// A tree view that is in no window; it outlives the table on it.
struct owned_view_t {
    owned_view_t() : view(GTK_TREE_VIEW(g_object_ref_sink(gtk_tree_view_new()))) {}
    ~owned_view_t() { g_object_unref(view); }
    owned_view_t(const owned_view_t&) = delete;
    owned_view_t& operator=(const owned_view_t&) = delete;
    GtkTreeView* view;
};

struct table_t {
    table_t() : journal(owned.view) {}

    owned_view_t owned;
    pel::journal_view_t journal;
};

} // namespace

TEST(JournalView, AWholeJournalGivesTheRowsOfAddingItsRecordsInTurn) {
    REQUIRE_GTK();
    setlocale(LC_TIME, "C");
    std::vector<pel::message_t> messages;
    for (int i = 0; i < 50; ++i)
        messages.emplace_back(pel::notify::info, i % 2 ? "Scanner" : "Warlin Guard", "record " + std::to_string(i),
                              1700000000 + i * 61);
    for (bool rows_before : {false, true}) {
        table_t one_by_one, at_once;
        if (rows_before) {
            one_by_one.journal.add(pel::message_t(pel::notify::errors, "Pelmora", "earlier"));
            at_once.journal.add(pel::message_t(pel::notify::errors, "Pelmora", "earlier"));
        }
        for (const pel::message_t& m : messages)
            one_by_one.journal.add(m);
        at_once.journal.add_all(messages);
        EXPECT_EQ(one_by_one.journal.get_report(), at_once.journal.get_report());
        EXPECT_NE(nullptr, gtk_tree_view_get_model(at_once.owned.view));
    }
    table_t empty;
    empty.journal.add_all({});
    EXPECT_EQ("", empty.journal.get_report());
}

// A row shows the time its record was made, whenever the row is made; a
// record without a time (kept by an earlier version) shows none.
TEST(JournalView, ARowShowsTheTimeOfItsRecordOrNone) {
    REQUIRE_GTK();
    setlocale(LC_TIME, "C");
    const char* tz = getenv("TZ");
    const bool had_tz = tz != nullptr;
    const std::string old_tz = had_tz ? tz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    const std::vector<pel::message_t> messages = {
        pel::message_t(pel::notify::info, "Pelmora", "kept without a time"),
        pel::message_t(pel::notify::errors, "Scanner", "made at 13:25", 1765718700),
    };
    const std::string expected = std::string(20, ' ') + " Pelmora             : kept without a time\n" +
                                 "2025-12-14 13:25:00  Scanner             : made at 13:25\n";
    table_t at_once, one_by_one;
    at_once.journal.add_all(messages);
    for (const pel::message_t& m : messages)
        one_by_one.journal.add(m);
    EXPECT_EQ(expected, at_once.journal.get_report());
    EXPECT_EQ(expected, one_by_one.journal.get_report());
    if (had_tz)
        setenv("TZ", old_tz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// An exported record is one line, whatever its message holds: a line break
// in it would start what reads as a record of its own. Line breaks and
// backslashes are written as codes, and the line reads back as the message.
TEST(JournalView, AnExportedRecordIsOneLineThatReadsBackAsItsMessage) {
    REQUIRE_GTK();
    const std::string forged = "2025-12-14 13:25:00  Scanner             : /srv/t/a - removed";
    const struct {
        std::string component;
        std::string message;
        std::string written;
    } rows[] = {
        {"Scanner", "/srv/t/x\n" + forged, "/srv/t/x\\n" + forged},
        {"Scanner", "a\r\nb\n", "a\\r\\nb\\n"},
        // A backslash before an "n" is not a line break read back.
        {"Scanner", "C:\\new\\", "C:\\\\new\\\\"},
        {"Scanner", "/h/invoice\\u202efdp.exe - removed", "/h/invoice\\\\u202efdp.exe - removed"},
        {"Tabs\tstay", "a\tb", "a\tb"},
        {"Two\nlines", "x", "x"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        table_t table;
        table.journal.add(pel::message_t(pel::notify::info, row.component, row.message));
        const std::string report = table.journal.get_report();
        ASSERT_FALSE(report.empty());
        EXPECT_EQ(report.size() - 1, report.find_first_of("\r\n")) << report;
        const std::string::size_type colon = report.find(": ", 21);
        ASSERT_NE(std::string::npos, colon);
        EXPECT_EQ(row.written + "\n", report.substr(colon + 2));
        // Read back: each code for what it stands.
        std::string read;
        for (std::string::size_type at = 0; at < row.written.size(); ++at) {
            if (row.written[at] != '\\') {
                read += row.written[at];
                continue;
            }
            const char code = row.written[++at];
            read += code == 'n' ? '\n' : code == 'r' ? '\r' : code;
        }
        EXPECT_EQ(row.message, read);
    }
}
