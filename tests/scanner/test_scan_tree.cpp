// The scan-target tree on the scanner form, inside the running program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/dialog_answer.h"
#include "base/display_name.h"
#include "base/file_util.h"
#include "base/made_up_disks.h"
#include "base/pel_system.h"
#include "conf/pel_conf.h"
#include "core/pel_main.h"
#include "log_capture.h"
#include "scanner/multi_dir_tree.h"
#include "scanner/path_selecting_rules.h"
#include "private_display.h"
#include "scanner/scan_tree_support.h"

namespace {

using tree_test::crafted_home_t;
using tree_test::in_program;
using tree_test::rows_t;
typedef std::vector<std::string> list_t;

const char* const home_row = "Home directory";

// Drops the URIs on the view as a file manager's drag would deliver them.
void drop_uris(GtkTreeView* view, const std::string& uris, GdkDragAction action = GDK_ACTION_COPY) {
    GtkSelectionData data = {};
    data.selection = gdk_atom_intern("XdndSelection", FALSE);
    data.target = gdk_atom_intern("text/uri-list", FALSE);
    data.type = data.target;
    data.format = 8;
    data.display = gdk_display_get_default();
    data.data = reinterpret_cast<guchar*>(const_cast<char*>(uris.c_str()));
    data.length = gint(uris.size());
    GdkDragContext* context = gdk_drag_context_new();
    context->protocol = GDK_DRAG_PROTO_NONE;
    context->action = action;
    g_signal_emit_by_name(view, "drag-data-received", context, 0, 0, &data, 0u, 0u);
    g_object_unref(context);
}

// Runs `body` inside the program with a scan-target tree on the scanner
// form's view, as the scanner page builds it.
void with_tree(const crafted_home_t& home,
               const std::function<void(GtkTreeView*, pel::multi_dir_tree_t&, rows_t&)>& body) {
    in_program(home, [&] {
        GtkTreeView* view = tree_test::scanner_view();
        pel::multi_dir_tree_t tree(view, *pel::pel_main()->conf());
        rows_t rows(view);
        body(view, tree, rows);
    });
}

// The rows added to the tree: those after the nine it always has.
list_t added_rows(const list_t& top_titles) { return list_t(top_titles.begin() + 9, top_titles.end()); }

std::string multi_tree_file(const crafted_home_t& home) { return home.kavex_dir() + "/.multi_tree"; }

// The paths a second tree reads back from the file: what a restart shows.
list_t added_rows_after_restart() {
    GtkWidget* view = gtk_tree_view_new();
    g_object_ref_sink(view);
    list_t out;
    {
        pel::multi_dir_tree_t again(GTK_TREE_VIEW(view), *pel::pel_main()->conf());
        out = added_rows(rows_t(GTK_TREE_VIEW(view)).top_titles());
    }
    gtk_widget_destroy(view);
    g_object_unref(view);
    return out;
}

// The lists computed from the mount table made due for a refresh: they
// refresh at most once a second, and each step of a test that counts the
// readings should find them due.
void mount_lists_due() {
    for (const pel::path_lists::list_ptr_t& list :
         {pel::path_lists::get_local(), pel::path_lists::get_remote(), pel::path_lists::get_removable()})
        *list = pel::path_list_t(list->name(), list->type());
}

bool logged_containing(const kavex_test::log_capture& log, unsigned long priority, const std::string& text) {
    for (const auto& l : log.lines())
        if (l.first == priority && l.second.find(text) != std::string::npos)
            return true;
    return false;
}

TEST(ScanTree, FoldersLoadWhenExpandedWithoutHiddenUnreadableOrRemoteEntries) {
    crafted_home_t home;
    with_tree(home, [&](GtkTreeView* view, pel::multi_dir_tree_t& tree, rows_t& rows) {
        EXPECT_EQ((list_t{"Master boot records", "Local discs", "Removable media", "System executable files",
                          "Mail boxes", "Temporary files", "Program files", "Remote disks", home_row}),
                  rows.top_titles());

        // A folder is read only when it is opened.
        EXPECT_EQ(list_t{"(Empty)"}, rows.child_texts(home_row, home.path));
        EXPECT_TRUE(rows.look(home_row, home.path).visible);
        rows.expand(home_row, home.path);
        EXPECT_EQ((list_t{"empty", "excluded", "local", "locked", "loop", "user", "file.txt"}),
                  rows.child_texts(home_row, home.path));
        rows.expand(home_row, home.p("user"));
        EXPECT_EQ((list_t{"docs", "other"}), rows.child_texts(home_row, home.p("user")));
        rows.expand(home_row, home.p("user/docs"));
        GtkTreeIter a = rows.at(home_row, home.p("user/docs/a.txt"));
        EXPECT_EQ("1.4 KB", rows.str(&a, rows_t::col_size));
        GtkTreeIter docs = rows.at(home_row, home.p("user/docs"));
        EXPECT_EQ("", rows.str(&docs, rows_t::col_size));

        // An empty folder keeps a placeholder without a tick box.
        rows.expand(home_row, home.p("empty"));
        EXPECT_EQ(list_t{"(Empty)"}, rows.child_texts(home_row, home.p("empty")));
        GtkTreeIter empty = rows.at(home_row, home.p("empty"));
        GtkTreeIter placeholder;
        ASSERT_TRUE(gtk_tree_model_iter_children(rows.model(), &placeholder, &empty));
        gtk_tree_view_column_cell_set_cell_data(gtk_tree_view_get_column(view, 0), rows.model(), &placeholder, FALSE,
                                                FALSE);
        gboolean visible = TRUE;
        g_object_get(rows.toggle(), "visible", &visible, nullptr);
        EXPECT_FALSE(visible);

        // An unreadable folder is logged and stays empty.
        tree_test::drop_read_override();
        {
            kavex_test::log_capture log;
            rows.expand(home_row, home.p("locked"));
            EXPECT_EQ(list_t{"(Empty)"}, rows.child_texts(home_row, home.p("locked")));
            EXPECT_TRUE(logged_containing(log, LOG_ERR, home.p("locked")));
        }

        // A link back to the home opens level after level; a loop of links
        // that leads nowhere has no row at all.
        std::string loop = home.p("loop");
        for (int level = 0; level < 3; ++level) {
            rows.expand(home_row, loop);
            EXPECT_EQ(7u, rows.child_texts(home_row, loop).size()) << loop;
            loop += "/loop";
        }

        // Hidden entries come with the flag, at the next reading.
        tree.set_show_hidden(true);
        rows.collapse(home_row, home.p("user"));
        rows.expand(home_row, home.p("user"));
        EXPECT_EQ((list_t{"docs", "other", ".secret"}), rows.child_texts(home_row, home.p("user")));

        // Remote shares are only under "Remote disks", and remote there.
        EXPECT_EQ(home.local_mounts(), rows.child_paths("Local discs", ""));
        rows.expand("Local discs", "");
        rows.expand("Local discs", home.path);
        rows.expand("Local discs", home.p("local"));
        EXPECT_EQ(list_t{"plain"}, rows.child_texts("Local discs", home.p("local")));
        rows.expand(home_row, home.p("local"));
        EXPECT_EQ(list_t{"plain"}, rows.child_texts(home_row, home.p("local")));
        EXPECT_EQ((list_t{home.p("local/nfs"), home.p("local/smb")}), rows.child_paths("Remote disks", ""));
        GtkTreeIter nfs = rows.at("Remote disks", home.p("local/nfs"));
        EXPECT_TRUE(rows.flag(&nfs, rows_t::col_remote));
        GtkTreeIter local_home = rows.at("Local discs", home.path);
        EXPECT_FALSE(rows.flag(&local_home, rows_t::col_remote));
    });
}

TEST(ScanTree, TicksSpreadDownAndUntickingClimbsUp) {
    crafted_home_t home;
    with_tree(home, [&](GtkTreeView*, pel::multi_dir_tree_t& tree, rows_t& rows) {
        for (const std::string& top : {std::string(home_row), std::string("Local discs")}) {
            if (top != home_row)
                rows.expand(top, "");
            rows.expand(top, home.path);
            rows.expand(top, home.p("user"));
        }
        const list_t locals = home.local_mounts();
        ASSERT_EQ(locals, rows.child_paths("Local discs", ""));
        const bool in_temporary_files = home.path.rfind("/tmp/", 0) == 0 || home.path.rfind("/var/tmp/", 0) == 0;

        struct step_t {
            const char* what;
            std::function<void()> act;
            std::vector<std::pair<std::pair<std::string, std::string>, std::string>> expect;
        };
        const std::vector<step_t> steps = {
            {"tick the home",
             [&] { rows.click(home_row, home.path); },
             {{{home_row, home.path}, "ticked"},
              {{home_row, home.p("user/docs")}, "ticked"},
              {{home_row, home.p("file.txt")}, "ticked"},
              // One of the list's three entries: partly, and not ticked.
              {{"Local discs", ""}, "unticked partly"},
              {{"Local discs", home.p("user/other")}, "ticked"},
              {{"Local discs", locals[1]}, "unticked"},
              {{"Remote disks", ""}, "unticked"},
              {{"Remote disks", home.p("local/nfs")}, "unticked"},
              // A build tree under /tmp puts the home inside this list.
              {{"Temporary files", ""}, in_temporary_files ? "unticked partly" : "unticked"}}},
            {"untick the documents",
             [&] { rows.click("Local discs", home.p("user/docs")); },
             {{{home_row, home.p("user/docs")}, "unticked"},
              {{"Local discs", home.p("user/docs")}, "unticked"},
              {{home_row, home.p("user/other")}, "ticked"},
              {{"Local discs", home.p("user/other")}, "ticked"},
              {{home_row, home.p("user")}, "unticked partly"},
              {{home_row, home.path}, "unticked partly"},
              {{"Local discs", home.path}, "unticked partly"},
              {{"Local discs", ""}, "unticked partly"}}},
            {"choose two of the list's three entries",
             [&] {
                 pel::path_selecting_rules_t rules;
                 rules.add_paths({locals[1], locals[2]});
                 tree.select(rules, true);
             },
             {{{"Local discs", ""}, "unticked partly"},
              {{"Local discs", locals[1]}, "ticked"},
              {{"Local discs", home.path}, "unticked"},
              {{home_row, home.path}, "unticked"}}},
            {"tick the list row",
             [&] { rows.click("Local discs", ""); },
             {{{"Local discs", ""}, "ticked"},
              {{"Local discs", home.p("user/docs")}, "ticked"},
              {{home_row, home.p("user/docs")}, "ticked"},
              {{home_row, home.path}, "ticked"}}},
        };
        for (const step_t& step : steps) {
            step.act();
            for (const auto& e : step.expect)
                EXPECT_EQ(e.second, rows.state(e.first.first, e.first.second))
                    << step.what << ": " << e.first.first << " : " << e.first.second;
        }
    });
}

TEST(ScanTree, ExcludedFoldersAreGreyAndDeafWhileDisksStayTickable) {
    crafted_home_t home;
    // A disk of the test's own below "/dev", after a loop device.
    const made_up_disks_t made_up("disk", "boot record");
    in_program(home, [&] {
        pel::pel_main()->conf()->ScannerExcludedPaths = {"/proc", "/dev", home.p("excluded")};
        GtkTreeView* view = tree_test::scanner_view();
        pel::multi_dir_tree_t tree(view, *pel::pel_main()->conf());
        rows_t rows(view);
        int changes = 0;
        tree.changed.connect([&](const list_t&) { ++changes; });
        rows.expand(home_row, home.path);

        GtkTreeIter excluded = rows.at(home_row, home.p("excluded"));
        EXPECT_FALSE(gtk_tree_model_iter_has_child(rows.model(), &excluded));
        rows_t::look_t look = rows.look(home_row, home.p("excluded"));
        EXPECT_TRUE(look.visible);
        EXPECT_FALSE(look.sensitive);
        EXPECT_TRUE(look.inconsistent);
        rows.click(home_row, home.p("excluded"));
        rows.select_row(home_row, home.p("excluded"));
        rows.key(GDK_Return);
        EXPECT_EQ("unticked", rows.state(home_row, home.p("excluded")));
        look = rows.look(home_row, home.p("file.txt"));
        EXPECT_TRUE(look.sensitive);
        EXPECT_FALSE(look.inconsistent);

        // A disk below the excluded "/dev" keeps its box for the boot record
        // (the loop device before it is nowhere on this machine).
        const std::string disk = made_up.path("disk");
        EXPECT_EQ(list_t{disk}, rows.child_paths("Master boot records", ""));
        EXPECT_TRUE(rows.look("Master boot records", disk).sensitive);
        rows.click("Master boot records", disk);
        EXPECT_EQ("ticked", rows.state("Master boot records", disk));

        // With the ticks read-only, Return flips nothing but still tells.
        tree.select(pel::path_selecting_rules_t(), false);
        EXPECT_FALSE(rows.look(home_row, home.p("file.txt")).sensitive);
        rows.select_row(home_row, home.p("file.txt"));
        const int before = changes;
        EXPECT_TRUE(rows.key(GDK_Return));
        EXPECT_EQ("unticked", rows.state(home_row, home.p("file.txt")));
        EXPECT_EQ(before + 1, changes);
        rows.click(home_row, home.p("file.txt"));
        EXPECT_EQ("unticked", rows.state(home_row, home.p("file.txt")));
        EXPECT_EQ(before + 1, changes);
    });
}

TEST(ScanTree, KeysFlipCollapseAndExpandAndTheRightButtonAsksForTheMenu) {
    crafted_home_t home;
    with_tree(home, [&](GtkTreeView* view, pel::multi_dir_tree_t& tree, rows_t& rows) {
        rows.expand(home_row, home.path);
        rows.select_row(home_row, home.p("user"));
        EXPECT_TRUE(rows.key(GDK_Return));
        EXPECT_EQ("ticked", rows.state(home_row, home.p("user")));
        EXPECT_TRUE(rows.key(GDK_space));
        EXPECT_EQ("unticked", rows.state(home_row, home.p("user")));
        EXPECT_TRUE(rows.key(GDK_Right));
        EXPECT_TRUE(rows.expanded(home_row, home.p("user")));
        EXPECT_EQ((list_t{"docs", "other"}), rows.child_texts(home_row, home.p("user")));
        EXPECT_TRUE(rows.key(GDK_Left));
        EXPECT_FALSE(rows.expanded(home_row, home.p("user")));

        int popups = 0;
        int passed_on = 0;
        tree.popup_requested.connect([&] { ++popups; });
        // Connected after the tree's own handler: it runs only when that
        // handler let the event go on.
        const gulong after = g_signal_connect(view, "button-release-event",
                                              G_CALLBACK(+[](GtkWidget*, GdkEventButton*, gpointer data) -> gboolean {
                                                  ++*static_cast<int*>(data);
                                                  return FALSE;
                                              }),
                                              &passed_on);
        rows.button_release(1);
        EXPECT_EQ(0, popups);
        rows.button_release(3);
        EXPECT_EQ(1, popups);
        EXPECT_EQ(2, passed_on);
        g_signal_handler_disconnect(view, after);
    });
}

TEST(ScanTree, StoredSettingsRebuildTheFirstLevelAndOnlyAddedRowsCanBeRemoved) {
    crafted_home_t home;
    with_tree(home, [&](GtkTreeView*, pel::multi_dir_tree_t& tree, rows_t& rows) {
        rows.expand(home_row, home.path);
        ::mkdir(home.p("new").c_str(), 0755);
        EXPECT_FALSE(rows.has(home_row, home.p("new")));
        pel::pel_conf_t* conf = pel::pel_main()->conf();
        conf->ScannerExcludedPaths.push_back(home.p("user"));
        conf->store_config(false);
        EXPECT_FALSE(rows.expanded(home_row, home.path));
        EXPECT_TRUE(rows.has(home_row, home.p("new")));
        GtkTreeIter user = rows.at(home_row, home.p("user"));
        EXPECT_FALSE(gtk_tree_model_iter_has_child(rows.model(), &user));

        tree.add_path(home.p("local/plain"));
        ASSERT_EQ(10u, rows.top_titles().size());
        EXPECT_EQ(home.p("local/plain"), rows.top_titles().back());
        // Neither the home row, a list row nor a row below the top goes.
        for (const std::pair<std::string, std::string>& row :
             {std::make_pair(std::string(home_row), home.path),
              std::make_pair(std::string("Local discs"), std::string()),
              std::make_pair(std::string(home_row), home.p("new"))}) {
            rows.select_row(row.first, row.second);
            tree.remove_selected();
            EXPECT_TRUE(rows.has(row.first, row.second)) << row.first << " : " << row.second;
        }
        EXPECT_EQ(10u, rows.top_titles().size());
        rows.select_row(home.p("local/plain"), "");
        tree.remove_selected();
        EXPECT_EQ(9u, rows.top_titles().size());
        EXPECT_EQ(list_t{}, added_rows_after_restart());
    });
}

TEST(ScanTree, DroppedFoldersAreAddedAndTickedWithWhatWasTicked) {
    crafted_home_t home;
    with_tree(home, [&](GtkTreeView* view, pel::multi_dir_tree_t& tree, rows_t& rows) {
        rows.expand(home_row, home.path);
        rows.expand(home_row, home.p("user"));
        rows.click(home_row, home.p("user/docs"));
        rows.click("Remote disks", home.p("local/nfs"));
        EXPECT_EQ("ticked", rows.state("Remote disks", home.p("local/nfs")));

        drop_uris(view, "file://" + home.p("empty") + "\r\nfile://" + home.p("local/plain") + "/\r\n", GDK_ACTION_MOVE);
        const list_t titles = rows.top_titles();
        ASSERT_EQ(11u, titles.size());
        EXPECT_EQ(home.p("empty"), titles[9]);
        EXPECT_EQ(home.p("local/plain"), titles[10]);
        EXPECT_EQ("ticked", rows.state(home.p("empty"), ""));
        EXPECT_EQ("ticked", rows.state(home.p("local/plain"), ""));
        EXPECT_EQ("ticked", rows.state(home_row, home.p("user/docs")));
        // The rebuilt rules have no remote selection.
        EXPECT_EQ("unticked", rows.state("Remote disks", home.p("local/nfs")));
        // What was ticked goes into the local selection, remote or not.
        EXPECT_EQ((list_t{home.p("user/docs"), home.p("local/nfs"), home.p("empty"), home.p("local/plain")}),
                  tree.get_pathes());
        EXPECT_EQ((list_t{home.p("empty"), home.p("local/plain")}), added_rows_after_restart());

        // The same folder twice: two rows, two entries; one removal forgets one.
        drop_uris(view, "file://" + home.p("empty") + "\r\n");
        EXPECT_EQ(12u, rows.top_titles().size());
        EXPECT_EQ((list_t{home.p("empty"), home.p("local/plain"), home.p("empty")}), added_rows_after_restart());
        GtkTreeIter last;
        ASSERT_TRUE(gtk_tree_model_iter_nth_child(rows.model(), &last, nullptr, 11));
        gtk_tree_selection_select_iter(gtk_tree_view_get_selection(view), &last);
        tree.remove_selected();
        EXPECT_EQ(11u, rows.top_titles().size());
        EXPECT_EQ((list_t{home.p("local/plain"), home.p("empty")}), added_rows_after_restart());

        // Data without URIs changes nothing.
        drop_uris(view, "");
        EXPECT_EQ(11u, rows.top_titles().size());

        // The highlight and the ticks are apart.
        rows.select_row(home.p("empty"), "");
        EXPECT_TRUE(tree.row_selected());
        tree.unselect_tree_rows();
        EXPECT_FALSE(tree.row_selected());
        EXPECT_EQ("ticked", rows.state(home.p("empty"), ""));
    });
}

TEST(ScanTree, AddedPathsSurviveRestartsAndADamagedFileIsReplaced) {
    crafted_home_t home;
    ::mkdir(home.p("gone").c_str(), 0755);
    in_program(home, [&] {
        pel::multi_dir_tree_t tree(tree_test::scanner_view(), *pel::pel_main()->conf());
        tree.add_path(home.p("gone"));
        tree.add_path(home.p("user/docs"));
        tree.add_path(home.p("loop") + "/");
        tree.add_path(home.p("empty"));
    });
    ::rmdir(home.p("gone").c_str());
    with_tree(home, [&](GtkTreeView*, pel::multi_dir_tree_t& tree, rows_t& rows) {
        const list_t titles = rows.top_titles();
        // No row for what is gone; the link's row shows where it leads.
        EXPECT_EQ((list_t{home.p("user/docs"), home.p("loop") + "/", home.p("empty")}), added_rows(titles));
        GtkTreeIter link = rows.at(home.p("loop") + "/", "");
        EXPECT_EQ(home.path, rows.str(&link, rows_t::col_path));
        // Removing the link's row cannot forget the link: its row holds the
        // resolved path.
        rows.select_row(home.p("loop") + "/", "");
        tree.remove_selected();
        EXPECT_FALSE(rows.has(home.p("loop") + "/", ""));
    });
    const std::string file = multi_tree_file(home);
    const std::string stored = read_text(file);
    for (const std::string& p : {home.p("gone"), home.p("user/docs"), home.p("loop") + "/", home.p("empty")})
        EXPECT_NE(std::string::npos, stored.find(p)) << p;

    // Damage after the second path: the first two stay, the file is left
    // alone until the next change rewrites it whole.
    const std::string damaged =
        stored.substr(0, stored.find(home.p("user/docs")) + home.p("user/docs").size()) + " 99999 x";
    write_text(file, damaged);
    in_program(home, [&] {
        kavex_test::log_capture log;
        GtkTreeView* view = tree_test::scanner_view();
        pel::multi_dir_tree_t tree(view, *pel::pel_main()->conf());
        rows_t rows(view);
        bool invalid = false;
        for (const auto& l : log.lines())
            invalid = invalid || (l.first == LOG_WARNING && l.second.rfind("invalid " + file + ":", 0) == 0);
        EXPECT_TRUE(invalid);
        const list_t titles = rows.top_titles();
        EXPECT_EQ(list_t{home.p("user/docs")}, added_rows(titles));
        EXPECT_EQ(damaged, read_text(file));
        tree.add_path(home.p("empty"));
        EXPECT_EQ((list_t{home.p("user/docs"), home.p("empty")}), added_rows_after_restart());
        EXPECT_EQ(std::string::npos, read_text(file).find("99999"));
    });
}

// The text a row of the tree shows in its path column.
std::string shown_text(GtkTreeView* view, rows_t& rows, const std::string& top) {
    GtkTreeIter row = rows.at(top, "");
    GtkTreeViewColumn* column = gtk_tree_view_get_column(view, 0);
    gtk_tree_view_column_cell_set_cell_data(column, rows.model(), &row, FALSE, FALSE);
    std::string shown;
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
    for (GList* c = cells; c; c = c->next)
        if (GTK_IS_CELL_RENDERER_TEXT(c->data)) {
            gchar* text = nullptr;
            g_object_get(c->data, "text", &text, nullptr);
            shown = text ? text : "";
            g_free(text);
        }
    g_list_free(cells);
    return shown;
}

// A dropped address that names no file is left out, and a box says which
// and why: no other folder becomes a scan target in its place.
TEST(ScanTree, DroppedAddressesThatNameNoFileAreLeftOutAndTold) {
    crafted_home_t home;
    // Where the malformed escapes would have led.
    ::mkdir(home.p("ab").c_str(), 0755);
    with_tree(home, [&](GtkTreeView* view, pel::multi_dir_tree_t&, rows_t& rows) {
        const std::size_t before = rows.top_titles().size();
        drop_uris(view, "file://" + home.p("empty") + "\r\nfile://" + home.p("a%zzb") + "\r\nfile://" +
                            home.p("a%00b") + "\r\nfile://host" + home.p("ab") + "\r\n");
        const list_t titles = rows.top_titles();
        ASSERT_EQ(before + 1, titles.size());
        EXPECT_EQ(home.p("empty"), titles.back());
        EXPECT_EQ(list_t{home.p("empty")}, added_rows_after_restart());
        GtkWidget* box = shown_window(is_message_dialog);
        ASSERT_NE(nullptr, box);
        gchar* text = nullptr;
        g_object_get(box, "text", &text, nullptr);
        const std::string told = text ? text : "";
        g_free(text);
        gtk_widget_destroy(box);
        for (const std::string& line : {"file://" + home.p("a%zzb") + " - \"%zz\" is no escape",
                                        "file://" + home.p("a%00b") + " - \"%00\" stands for a zero byte",
                                        "file://host" + home.p("ab") + " - only a file:///"})
            EXPECT_NE(std::string::npos, told.find(line)) << line << "\nnot in:\n" << told;
    });
}

// Folders whose names end in a blank, a tab or a line break, beside one
// named without: dropped or added, each is listed, ticked, scanned and
// stored under its own name, and a restart lists it again; each row shows
// its name so that none looks like another.
TEST(ScanTree, NamesEndingInBlanksAreListedTickedAndStoredAsTheyAre) {
    crafted_home_t home;
    const list_t names = {home.p("docs "), home.p("docs\t"), home.p("docs\n"), home.p("docs")};
    for (const std::string& name : names)
        ::mkdir(name.c_str(), 0755);
    with_tree(home, [&](GtkTreeView* view, pel::multi_dir_tree_t& tree, rows_t& rows) {
        drop_uris(view, "file://" + home.p("docs%20") + "\r\nfile://" + home.p("docs%09") + "\r\n");
        tree.add_path(names[2]);
        tree.add_path(names[3]);
        EXPECT_EQ(names, added_rows(rows.top_titles()));
        rows.click(names[2], "");
        rows.click(names[3], "");
        EXPECT_EQ(names, tree.get_pathes());
        EXPECT_EQ(names, added_rows_after_restart());
        std::vector<std::string> shown;
        for (const std::string& name : names) {
            shown.push_back(shown_text(view, rows, name));
            EXPECT_EQ(pel_utils::display_path(name), shown.back());
        }
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown.end(), std::adjacent_find(shown.begin(), shown.end()));
    });
}

// A file manager of the test's own: a window whose label can be dragged,
// offering two folders as a URI list, and only to be moved.
struct drag_source_t {
    explicit drag_source_t(const std::vector<std::string>& uris_) : uris(uris_) {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        box = gtk_event_box_new();
        gtk_container_add(GTK_CONTAINER(box), gtk_label_new("two folders"));
        gtk_container_add(GTK_CONTAINER(window), box);
        gtk_window_set_default_size(GTK_WINDOW(window), 160, 60);
        gtk_window_move(GTK_WINDOW(window), 1000, 900);
        gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_MOVE);
        gtk_drag_source_add_uri_targets(box);
        g_signal_connect(box, "drag-data-get", G_CALLBACK(data_get), this);
        g_signal_connect(box, "drag-begin",
                         G_CALLBACK(+[](GtkWidget*, GdkDragContext*, drag_source_t* self) { self->began = true; }),
                         this);
        g_signal_connect(box, "drag-data-delete",
                         G_CALLBACK(+[](GtkWidget*, GdkDragContext*, drag_source_t* self) { ++self->deletes; }), this);
        g_signal_connect(box, "drag-end",
                         G_CALLBACK(+[](GtkWidget*, GdkDragContext*, drag_source_t* self) { self->ended = true; }),
                         this);
        gtk_widget_show_all(window);
        kavex_test::run_until([this] { return gtk_widget_get_mapped(box); });
    }
    ~drag_source_t() { gtk_widget_destroy(window); }

    static void data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, drag_source_t* self) {
        std::vector<gchar*> list;
        for (const std::string& uri : self->uris)
            list.push_back(const_cast<gchar*>(uri.c_str()));
        list.push_back(nullptr);
        gtk_selection_data_set_uris(data, list.data());
    }

    std::vector<std::string> uris; // two
    GtkWidget* window;
    GtkWidget* box;
    bool began = false;
    bool ended = false;
    int deletes = 0;
};

// The middle of a widget's window on the screen, as xdotool wants it.
std::pair<int, int> screen_point(GdkWindow* window, int dx, int dy) {
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    return std::make_pair(x + dx, y + dy);
}

// Moves the real pointer (XTEST); each step waits for the program to have
// seen what the step caused, so no step depends on timing.
bool xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return pel::pel_system("/usr/bin/xdotool", argv) == 0;
}

TEST(ScanTree, AFolderDraggedFromAnotherWindowIsDroppedAndNeverDeletedAtTheSource) {
    if (access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "xdotool is not installed";
    // The drag moves the real pointer: on the shared test display another
    // test's window could take it.
    private_display_t display;
    crafted_home_t home;
    in_program(home, [&] {
        GtkTreeView* view = tree_test::scanner_view();
        // Connected before the tree's own handler, which ends the emission.
        int motions = 0;
        g_signal_connect(view, "drag-motion", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, guint, int* n) {
                             ++*n;
                             return FALSE;
                         }),
                         &motions);
        pel::multi_dir_tree_t tree(view, *pel::pel_main()->conf());
        rows_t rows(view);
        gtk_window_move(GTK_WINDOW(pel::pel_main()->xml().get("window1")), 0, 0);
        drag_source_t source({"file://" + home.p("empty"), "file://" + home.p("user/other")});
        kavex_test::run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(view)); });

        GtkAllocation box;
        gtk_widget_get_allocation(source.box, &box);
        const std::pair<int, int> from =
            screen_point(gtk_widget_get_window(source.box), box.x + box.width / 2, box.y + box.height / 2);
        auto at = [](const std::pair<int, int>& p, int dx) {
            return std::vector<std::string>{"mousemove", std::to_string(p.first + dx), std::to_string(p.second)};
        };
        ASSERT_TRUE(xdotool(at(from, 0)));
        ASSERT_TRUE(xdotool({"mousedown", "1"}));
        for (int dx = 5; dx <= 40 && !source.began; dx += 5) {
            ASSERT_TRUE(xdotool(at(from, -dx)));
            kavex_test::run_until([&] { return source.began; }, 5);
        }
        ASSERT_TRUE(source.began);
        // The main window is still being fitted to the screen while the
        // program starts: the pointer is aimed at where the tree is now, and
        // again while no motion has reached it.
        std::pair<int, int> to;
        for (int attempt = 0; attempt < 24 && motions == 0; ++attempt) {
            to = screen_point(gtk_tree_view_get_bin_window(view), 40, 10);
            ASSERT_TRUE(xdotool(at(to, attempt % 2)));
            kavex_test::run_until([&] { return motions > 0; }, 5);
        }
        ASSERT_LT(0, motions);
        ASSERT_TRUE(xdotool(at(to, 5)));
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
        ASSERT_TRUE(kavex_test::run_until([&] { return source.ended && rows.top_titles().size() == 11; }));
        const list_t titles = rows.top_titles();
        EXPECT_EQ(home.p("empty"), titles[9]);
        EXPECT_EQ(home.p("user/other"), titles[10]);
        EXPECT_EQ("ticked", rows.state(home.p("user/other"), ""));
        EXPECT_EQ(0, source.deletes);
    });
}

TEST(ScanTree, TheMountTableIsReadOncePerFillExpansionAndTick) {
    crafted_home_t home;
    in_program(home, [&] {
        GtkTreeView* view = tree_test::scanner_view();
        mount_lists_due();
        int runs = home.mount.runs();
        pel::multi_dir_tree_t tree(view, *pel::pel_main()->conf());
        rows_t rows(view);
        EXPECT_EQ(runs + 1, home.mount.runs()) << "filling the tree";
        EXPECT_EQ(home.local_mounts(), rows.child_paths("Local discs", ""));
        const std::pair<const char*, std::function<void()>> steps[] = {
            {"expanding a list", [&] { rows.expand("Local discs", ""); }},
            {"expanding a folder", [&] { rows.expand(home_row, home.path); }},
            {"ticking a folder", [&] { rows.click(home_row, home.path); }},
            {"unticking a folder below a ticked one", [&] { rows.click(home_row, home.p("user")); }},
            {"replacing the ticks", [&] { tree.select(pel::path_selecting_rules_t(), true); }},
        };
        for (const auto& step : steps) {
            mount_lists_due();
            runs = home.mount.runs();
            step.second();
            EXPECT_EQ(runs + 1, home.mount.runs()) << step.first;
        }
        EXPECT_EQ("unticked", rows.state(home_row, home.path));
    });
}

} // namespace
