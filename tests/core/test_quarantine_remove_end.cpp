// Remove from the Quarantine page, in the running program as an ordinary
// user, ended by SIGKILL between its two steps (the staged build raises the
// signal at the named step, see base/staged_cue.h): at the next start the
// store holds no information file without its file, and every file in it
// is listed, this program's entries and the monitor's alike; the entry
// removes again. Each run in a child process of its own (see app_child.h).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app_child.h"
#include "base/component.h"
#include "base/dialog_answer.h"
#include "base/fs.h"
#include "base/staged_cue.h"
#include "scanner/pel_scanner.h"
#include "tree_rows.h"
#include "user_engine_home.h"
#include "windows/qu_free_space.h"

namespace {

using namespace app_test;
using pel_test::exit_code;

const char* const info_suffix = "__file_info";

struct remove_home_t : user_engine_home_t {
    // One entry, x.bin, written by `process` ("" for this program).
    explicit remove_home_t(const std::string& process) : user_engine_home_t({}) {
        std::ofstream(kavex_dir() + "/kavex-pel.conf") << "#version: 2\nQuarantineTimeout = 30\nQuarantineSize = 50\n";
        ::mkdir(store().c_str(), 0700);
        std::ofstream(stored()) << "virus";
        std::ofstream(stored() + info_suffix)
            << "time = " << (time(nullptr) - 3600) << "\nquarantine_name = " << stored() << "\noriginal_name = " << path
            << "/t/x.bin\nmode = 33188\nuid = " << other_uid << "\ngid = " << other_uid
            << "\nvirus_list = \next_virus_list = \nprocess = " << process
            << "\np_uid = 0\np_gid = 0\ntype = \nstate = \nreport = \n";
    }
    std::string store() const { return kavex_dir() + "/quarantine"; }
    std::string stored() const { return store() + "/x.bin"; }
};

GtkWidget* quarantine_page(const char* name) { return pel::pel_main()->component("Quarantine")->get_widget(name); }

std::vector<std::string> listed() {
    return kavex_test::column_texts(gtk_tree_view_get_model(GTK_TREE_VIEW(quarantine_page("quarantine_treeview"))), 1);
}

// Shows the page as the program's user and selects every entry.
void as_user_on_the_page(const remove_home_t& home) {
    // The daemon is up before the program gives up root's rights.
    ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
    give_to_user(home.path);
    ASSERT_EQ(0, setgid(other_uid));
    ASSERT_EQ(0, setuid(other_uid));
    set_qu_free_space(1 << 30, 1 << 30);
    pel::pel_main()->switch_component("Quarantine");
    gtk_tree_selection_select_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(quarantine_page("quarantine_treeview"))));
}

// Everything below `dir` is root's again.
void give_to_root(const std::string& dir) {
    ::lchown(dir.c_str(), 0, 0);
    for (const auto& path : fs::get_file_list(dir)) {
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            give_to_root(path);
        else
            ::lchown(path.c_str(), 0, 0);
    }
}

// Remove of the selected entries, the question answered "Yes".
void remove_selected() {
    when([] { return shown_window(is_message_dialog) != nullptr; },
         [] { gtk_dialog_response(GTK_DIALOG(shown_window(is_message_dialog)), GTK_RESPONSE_YES); });
    gtk_menu_item_activate(GTK_MENU_ITEM(quarantine_page("remove_menuitem")));
}

// Information files of the store without their file, and files the page
// does not list.
std::vector<std::string> orphans_and_hidden(const remove_home_t& home) {
    const std::vector<std::string> shown = listed();
    std::vector<std::string> wrong;
    for (const std::string& path : fs::get_file_list(home.store())) {
        const std::string name = path.substr(home.store().size() + 1);
        const std::string::size_type info_at = name.size() - std::string(info_suffix).size();
        if (name.size() > std::string(info_suffix).size() &&
            name.compare(info_at, std::string::npos, info_suffix) == 0) {
            if (!pel_test::exists(home.store() + "/" + name.substr(0, info_at)))
                wrong.push_back("orphan " + name);
        } else if (std::find(shown.begin(), shown.end(), name) == shown.end()) {
            wrong.push_back("hidden " + name);
        }
    }
    return wrong;
}

TEST(QuarantineRemoveEnd, AKillHalfwayLeavesNoOrphanAndHidesNothingAtTheNextStart) {
    for (const char* process : {"", "kavex-warlin"}) {
        SCOPED_TRACE(std::string("entry of '") + process + "'");
        remove_home_t home(process);
        const int status = run_app(home.path, {}, [&] {
            as_user_on_the_page(home);
            ASSERT_EQ(std::vector<std::string>{"x.bin"}, listed());
            setenv(pel::staged_cue_variable, ("remove_halfway " + std::to_string(SIGKILL)).c_str(), 1);
            remove_selected();
            ADD_FAILURE() << "the program was not ended";
        });
        ASSERT_EQ(-1000 - SIGKILL, exit_code(status));
        // The next start is the same user's, as the killed one was: it
        // begins as root here, like this one (see as_user_on_the_page).
        give_to_root(home.path);

        EXPECT_TRUE(app_passes(home.path, {}, [&] {
            as_user_on_the_page(home);
            EXPECT_TRUE(orphans_and_hidden(home).empty()) << testing::PrintToString(orphans_and_hidden(home));
            if (!listed().empty()) {
                remove_selected();
                EXPECT_TRUE(listed().empty());
            }
        }));
        EXPECT_TRUE(fs::get_file_list(home.store()).empty()) << testing::PrintToString(fs::get_file_list(home.store()));
    }
}

} // namespace
