// Names a person would read as one, in the running program as an ordinary
// user: a name turned around by a direction mark, one holding a character
// drawn as nothing, a decomposed accent beside a composed one, a no-break
// space or a blank at the end, bytes that are no text, a carriage return at
// the end, a mark drawn across its letter, a slash of another symbol set
// beside the path it reads as. Each pair is told apart
// wherever the program shows a name (the rows of both result lists, the
// Quarantine's columns and its question, the threat pop-up, the journal's
// lines and window, the Settings' list of excluded folders), and nothing
// shown holds a character drawn as nothing, as a blank but the blank, as a
// line break, or across its letter. Each pair in a child process of its own
// (see app_child.h).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <glib.h>
#include <gtk/gtk.h>

#include "app_child.h"
#include "app_homes.h"
#include "base/cell_text.h"
#include "base/component.h"
#include "base/dialog_answer.h"
#include "base/display_name.h"
#include "conf/pel_conf.h"
#include "core/pel_main.h"
#include "in_a_child.h"
#include "journal/journal.h"
#include "program_socket.h"
#include "quarantine/info_file_text.h"
#include "quarantine/qu_file.h"
#include "schedule_record.h"
#include "settings_window_driver.h"
#include "threat_popup.h"
#include "threats/file_result.h"
#include "threats/results.h"
#include "scanner/pel_scanner.h"
#include "scanner/scan_page.h"
#include "tree_rows.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;
using kavex_test::shown_in_cell;
using kavex_test::other_uid;

struct pair_t {
    const char* name;
    // The two file names, in one folder.
    std::string first, second;
};
void PrintTo(const pair_t& pair, std::ostream* out) { *out << pair.name; }
std::string pair_name(const ::testing::TestParamInfo<pair_t>& info) { return info.param.name; }

// Why a shown text would not tell its name apart: empty when it would.
std::string unreadable(const std::string& shown) {
    if (!g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr))
        return "no UTF-8";
    if (!shown.empty() && (shown.front() == ' ' || shown.back() == ' '))
        return "a blank at an end";
    for (const gchar* p = shown.c_str(); *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        const GUnicodeType type = g_unichar_type(c);
        if (type == G_UNICODE_FORMAT || type == G_UNICODE_CONTROL || type == G_UNICODE_LINE_SEPARATOR ||
            type == G_UNICODE_PARAGRAPH_SEPARATOR || (type == G_UNICODE_SPACE_SEPARATOR && c != ' ') || c == 0x200b ||
            c == 0xfeff)
            return "U+" + std::to_string(c) + " (decimal)";
        // A mark drawn across the letter before it: "o" and U+0338 read as
        // "\u00f8", though they compose to nothing.
        if (g_unichar_combining_class(c) == 1)
            return "U+" + std::to_string(c) + " (decimal), drawn across its letter";
    }
    return "";
}

// What a person reads in a shown text: its composed form, without what is
// drawn as nothing, any space read as a blank, any character drawn as a
// slash read as the slash, and no blanks at its ends.
std::string as_read(const std::string& shown) {
    gchar* valid = g_utf8_make_valid(shown.data(), static_cast<gssize>(shown.size()));
    gchar* composed = g_utf8_normalize(valid, -1, G_NORMALIZE_NFC);
    std::string read;
    for (const gchar* p = composed; p && *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        const GUnicodeType type = g_unichar_type(c);
        if (type == G_UNICODE_FORMAT || type == G_UNICODE_CONTROL)
            continue;
        if (g_unichar_isspace(c))
            read += ' ';
        else if (c == 0x2044 || c == 0x2215 || c == 0x2571 || c == 0x27cb || c == 0x29f8 || c == 0xff0f)
            read += '/';
        else
            read.append(p, static_cast<std::string::size_type>(g_utf8_next_char(p) - p));
    }
    g_free(composed);
    g_free(valid);
    const std::string::size_type from = read.find_first_not_of(' ');
    return from == std::string::npos ? std::string() : read.substr(from, read.find_last_not_of(' ') - from + 1);
}

// The two texts shown for the pair tell its names apart.
void expect_told_apart(const std::string& where, const std::string& first, const std::string& second) {
    SCOPED_TRACE(where);
    EXPECT_NE(as_read(first), as_read(second)) << "both read as: " << as_read(first);
    EXPECT_EQ("", unreadable(first)) << first;
    EXPECT_EQ("", unreadable(second)) << second;
}

// What the view shows in its column for the row whose model column holds
// `value`, once there is one; "(no row)" when none comes.
std::string shown_for(GtkTreeView* view, int view_column, int model_column, const std::string& value) {
    std::string shown = "(no row)";
    run_until([&] {
        GtkTreeModel* model = gtk_tree_view_get_model(view);
        kavex_test::each_row(model, [&](GtkTreeIter* row) {
            if (kavex_test::cell_text(model, row, model_column) == value)
                shown = shown_in_cell(view, view_column, row);
        });
        return shown != "(no row)";
    });
    return shown;
}

// A user who started the program before, with fresh bases and its
// schedules installed; the monitor asks about every threat. The pair's
// files lie in a folder of the home, each also in the quarantine, and the
// Settings exclude both.
struct pair_home_t : user_engine_home_t {
    explicit pair_home_t(const pair_t& pair) : user_engine_home_t({}) {
        std::ofstream(kavex_dir() + "/.kavex-pel.started");
        ::mkdir((kavex_dir() + "/bases").c_str(), 0700);
        std::ofstream(kavex_dir() + "/bases/base001.vdb") << "bases";
        std::ofstream(kavex_dir() + "/bases/timestamp") << time(nullptr) << "\n";
        std::ofstream warlin(kavex_dir() + "/kavex-warlin.conf", std::ios::app);
        for (const char* key : {"InfectedFiles", "IncurableFiles", "SuspiciousFiles", "ActionAdware", "ActionDialers",
                                "ActionJokes", "ActionRiskware", "ActionHacktools"})
            warlin << key << " = report\n";
        ::mkdir(dir.c_str(), 0755);
        first = dir + "/" + pair.first;
        second = dir + "/" + pair.second;
        // A name that reads as a path beside the path itself.
        if (pair.second.find('/') != std::string::npos)
            ::mkdir((dir + "/" + pair.second.substr(0, pair.second.rfind('/'))).c_str(), 0755);
        for (const std::string& name : {first, second})
            std::ofstream(name) << "virus";
        const std::string conf_path = kavex_dir() + "/kavex-pel.conf";
        const std::vector<std::string> excluded = {first, second, "/proc", "/dev"};
        kavex_test::in_a_child([&] {
            setenv("HOME", path.c_str(), 1);
            pel::pel_conf_t conf;
            conf.init_config(conf_path);
            conf.ScannerExcludedPaths = excluded;
            conf.QuarantineTimeout = 30;
            conf.QuarantineSize = 100;
            conf.store_config(false);
        });
        write_schedule_record(kavex_dir());
        const std::string store = kavex_dir() + "/quarantine";
        ::mkdir(store.c_str(), 0700);
        // Stored under the file's own name, as the store names a file.
        for (const std::string& original : {first, second}) {
            const std::string stored = store + original.substr(original.rfind('/'));
            std::ofstream(stored) << "virus";
            pel::qu_file_t::qu_file_status_t status;
            status.time = time(nullptr);
            status.quarantine_name = stored;
            status.original_name = original;
            status.mode = 0100644;
            status.uid = other_uid;
            status.gid = other_uid;
            status.process = "kavex-pel";
            status.state = "quarantine";
            status.report = "infected with EICAR-Test-File\n";
            std::ofstream(stored + "__file_info") << pel::make_info_file_text(status);
        }
    }
    const std::string dir = path + "/files";
    std::string first, second;
};

class LookAlikeNames : public ::testing::TestWithParam<pair_t> {};

TEST_P(LookAlikeNames, AreToldApartWhereverTheProgramShowsAName) {
    pair_home_t home(GetParam());
    const std::string first = home.first, second = home.second;
    EXPECT_TRUE(app_passes(home.path, {"--tray"}, [&] {
        // The daemon is up before the program gives up root's rights.
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        give_to_user(home.path);
        ASSERT_EQ(0, setgid(other_uid));
        ASSERT_EQ(0, setuid(other_uid));

        // The rows of both result lists.
        for (const std::string& name : {first, second}) {
            const pel::file_result_t result(name, pel::file_result_t::src_scanner, name + " infected with EICAR\n",
                                            time(nullptr), kavex::ipc::action_status_nothing);
            pel::pel_main()->results()->add(result);
            pel::pel_main()->sc_results()->add(result);
        }
        for (const char* component : {"Results", "Scanner Panel"}) {
            pel::pel_main()->switch_component(component);
            GtkTreeView* view = GTK_TREE_VIEW(pel::pel_main()->component(component)->get_widget("results_treeview"));
            expect_told_apart(std::string("rows of ") + component, shown_for(view, 0, 1, first),
                              shown_for(view, 0, 1, second));
        }

        // The Quarantine's column of the original names, and the question
        // Remove asks about both.
        pel::pel_main()->switch_component("Quarantine");
        GtkTreeView* quarantine =
            GTK_TREE_VIEW(pel::pel_main()->component("Quarantine")->get_widget("quarantine_treeview"));
        ASSERT_TRUE(run_until(
            [&] { return gtk_tree_model_iter_n_children(gtk_tree_view_get_model(quarantine), nullptr) == 2; }));
        GtkTreeModel* listed = gtk_tree_view_get_model(quarantine);
        for (const int column : {0, 2}) {
            std::vector<std::string> shown;
            kavex_test::each_row(listed,
                                 [&](GtkTreeIter* row) { shown.push_back(shown_in_cell(quarantine, column, row)); });
            ASSERT_EQ(2u, shown.size());
            expect_told_apart("the Quarantine's column " + std::to_string(column), shown[0], shown[1]);
        }
        gtk_tree_selection_select_all(gtk_tree_view_get_selection(quarantine));
        std::string asked;
        dialog_answer_t no(
            [&](GtkDialog* box) {
                gchar* more = nullptr;
                g_object_get(box, "secondary-text", &more, nullptr);
                asked = more ? more : "";
                g_free(more);
                gtk_dialog_response(box, GTK_RESPONSE_NO);
            },
            is_message_dialog);
        gtk_menu_item_activate(GTK_MENU_ITEM(pel::pel_main()->component("Quarantine")->get_widget("remove_menuitem")));
        ASSERT_TRUE(no.answered());
        const std::string::size_type cut = asked.find('\n');
        ASSERT_NE(std::string::npos, cut) << asked;
        expect_told_apart("the Quarantine's question", asked.substr(0, cut),
                          asked.substr(cut + 1, asked.find('\n', cut + 1) - cut - 1));

        // The threat pop-up, one file after the other; ignored, each file
        // stays.
        std::vector<std::string> popped;
        for (const std::string& name : {first, second}) {
            ASSERT_EQ("no reply", notify(name, "1"));
            ASSERT_TRUE(run_until([] { return popup() != nullptr; }));
            popped.push_back(shown_path(popup()));
            GtkWidget* window = popup();
            const std::string report = gtk_label_get_text(GTK_LABEL(part(window, "virus_list_label")));
            EXPECT_EQ(popped.back() + " infected with EICAR", report);
            answer(window, 3, false);
            ASSERT_TRUE(run_until([] { return popup() == nullptr; }));
        }
        expect_told_apart("the threat pop-up", popped[0], popped[1]);

        // The monitor's reports in the journal, and the journal window.
        for (const std::string& name : {first, second})
            ASSERT_EQ("no reply",
                      send_to_program("report", {"timestamp=1", "action=0", "report=" + name + " infected with EICAR",
                                                 "filename=" + name}));
        std::vector<std::string> reported;
        ASSERT_TRUE(run_until([&] {
            reported.clear();
            for (const pel::message_t& m : pel::journal()->get_messages())
                if (m.component == "Warlin Guard" && m.text.compare(0, home.dir.size(), home.dir) == 0 &&
                    m.text.find(" - ") == std::string::npos)
                    reported.push_back(m.text);
            return reported.size() == 2;
        }));
        expect_told_apart("the journal's lines", reported[0], reported[1]);
        pel::pel_main()->switch_component("Journal");
        GtkTreeView* journal_view =
            GTK_TREE_VIEW(pel::pel_main()->component("Journal")->xml_form()->xml()->get("common_log"));
        expect_told_apart("the journal window", shown_for(journal_view, 2, 2, reported[0]),
                          shown_for(journal_view, 2, 2, reported[1]));

        // The Settings' list of excluded folders.
        open_settings();
        GtkTreeView* excluded = GTK_TREE_VIEW(sw("scanner_excluded_treeview"));
        expect_told_apart("the list of excluded folders", shown_for(excluded, 0, 0, first),
                          shown_for(excluded, 0, 0, second));
        click("cancel_button");
    }));
}

INSTANTIATE_TEST_SUITE_P(
    NamesShown, LookAlikeNames,
    ::testing::Values(
        pair_t{"TurnedAroundByADirectionMark", "invoice\u202efdp.exe", "invoiceexe.pdf"},
        pair_t{"AZeroWidthSpace", "a\u200bb", "ab"}, pair_t{"AByteOrderMark", "\ufeffdoc", "doc"},
        pair_t{"ADecomposedAccent", "cafe\u0301", "caf\u00e9"},
        pair_t{"ANoBreakSpaceAtTheEnd", "doc.pdf\u00a0", "doc.pdf"}, pair_t{"ABlankAtTheEnd", "a ", "a"},
        pair_t{"BytesThatAreNoText", "a\xff", "a\xfe"}, pair_t{"ACarriageReturnAtTheEnd", "report\r", "report"},
        // Marks drawn across the letter before them.
        pair_t{"ALongSolidusOverlay", "fo\u0338o", "f\u00f8o"}, pair_t{"AShortSolidusOverlay", "fo\u0337o", "f\u00f8o"},
        pair_t{"AShortStrokeOverlay", "d\u0335", "\u0111"}, pair_t{"ALongStrokeOverlay", "b\u0336", "\u0180"},
        pair_t{"ALongVerticalLineOverlay", "=\u20d2", "\u2260"}, pair_t{"AReverseSolidusOverlay", "a\u20e5", "a"},
        // A slash of another symbol set, beside the path it reads as.
        pair_t{"ADivisionSlash", "home\u2215x", "home/x"}),
    pair_name);

} // namespace
