// A backup the Quarantine takes at a later start than its action's, in the
// running program as an ordinary user: kept for weeks, it is listed for the
// backup lifetime counted from its arrival; the clean-up that removes an old
// backup says so in the journal, naming it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_child.h"
#include "base/component.h"
#include "journaled.h"
#include "kept_copies_home.h"
#include "result_lists.h"
#include "tree_rows.h"
#include "windows/qu_free_space.h"

namespace {

using namespace app_test;
using pel_test::read_file;

const std::string content = kept_home_t::kept_content;
const time_t day = 24 * 60 * 60;

GtkWidget* quarantine_page(const char* name) { return pel::pel_main()->component("Quarantine")->get_widget(name); }

std::vector<std::string> listed() {
    return kavex_test::column_texts(gtk_tree_view_get_model(GTK_TREE_VIEW(quarantine_page("quarantine_treeview"))), 1);
}

// Shown anew, as a person does: the page cleans up before it lists.
void show_quarantine_page() {
    pel::pel_main()->switch_component("Results");
    pel::pel_main()->switch_component("Quarantine");
}

// `days` ago, in the information file `info`: as if that much
// time had passed since the file arrived.
void arrived_days_ago(const std::string& info, int days) {
    std::string text = read_file(info);
    const std::string::size_type at = text.find("\narrival = ");
    ASSERT_NE(std::string::npos, at) << text;
    text = text.substr(0, at + 1) + "arrival = " + std::to_string(time(nullptr) - days * day) + "\n" +
           text.substr(text.find('\n', at + 1) + 1);
    std::ofstream(info, std::ios::trunc) << text;
}

} // namespace

// A backup kept forty days because the Quarantine could not take it, stored
// at a start: the page lists it, and its clean-up leaves it (the lifetime of
// 30 days counts from its arrival, its listed time stays the action's). Once
// it has been in the Quarantine longer than the lifetime, the clean-up
// removes it and the journal names it.
TEST(LateBackups, ABackupKeptFortyDaysIsListedForTheLifetimeFromItsArrivalThenItsRemovalIsTold) {
    kept_home_t h;
    const std::string original = h.docs() + "/report.doc";
    const std::string place = h.keep("Late00", "report.doc", true, time(nullptr) - 40 * day);
    const std::string entry = h.store() + "/report.doc";
    EXPECT_TRUE(app_passes(
        h.home.path, {},
        [&] {
            ASSERT_TRUE(queue_drained());
            EXPECT_TRUE(journaled(pel::notify::info, "Scanner",
                                  original + " - the copy left at " + place + " is in the Quarantine now"));
            set_qu_free_space(1 << 30, 1 << 30);
            show_quarantine_page();
            EXPECT_EQ(std::vector<std::string>{"report.doc"}, listed());
            EXPECT_EQ(content, read_file(entry));

            arrived_days_ago(entry + "__file_info", 31);
            show_quarantine_page();
            EXPECT_TRUE(listed().empty());
            EXPECT_TRUE(journaled(pel::notify::info, "Pelmora",
                                  "report.doc removed: the backup of " + original +
                                      ", kept in the Quarantine for more than 30 days"));
        },
        as_the_person(h)));
    EXPECT_FALSE(std::filesystem::exists(entry));
}

// An old backup whose information file has no arrival (an older version's)
// goes at the age it always went, and is told.
TEST(LateBackups, AnOldBackupWithoutAnArrivalGoesAsItAlwaysWentAndIsTold) {
    kept_home_t h;
    ::mkdir(h.store().c_str(), 0700);
    const std::string entry = h.store() + "/old.doc";
    std::ofstream(entry) << content;
    std::ofstream(entry + "__file_info")
        << "time = " << time(nullptr) - 31 * day << "\nquarantine_name = " << entry << "\noriginal_name = " << h.docs()
        << "/old.doc\nmode = 33188\nuid = " << kavex_test::other_uid << "\ngid = " << kavex_test::other_uid
        << "\nvirus_list = \next_virus_list = \nprocess = \np_uid = 0\np_gid = 0\ntype = \nstate = temp\nreport = \n";
    EXPECT_TRUE(app_passes(
        h.home.path, {},
        [&] {
            set_qu_free_space(1 << 30, 1 << 30);
            show_quarantine_page();
            EXPECT_TRUE(listed().empty());
            EXPECT_TRUE(journaled(pel::notify::info, "Pelmora",
                                  "old.doc removed: the backup of " + h.docs() +
                                      "/old.doc, kept in the Quarantine for more than 30 days"));
        },
        as_the_person(h)));
    EXPECT_FALSE(std::filesystem::exists(entry));
}
