#pragma once
// The scan-target tree inside the running program: a home with a crafted
// folder tree, a `mount` that shows remote shares inside it, and helpers that
// find rows and act on them as a person would (tick boxes, keys, expanders).
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include "base/component.h"
#include "core/app_child.h"
#include "core/pel_main.h"
#include "core/pel_program.h"
#include "main_loop_runner.h"
#include "scanner/mount_stand_in.h"
#include "scanner/path_lists.h"
#include "tree_rows.h"

namespace tree_test {

// home/
//   user/docs/a.txt (1500 bytes), user/other/b.txt, user/.secret
//   empty/, locked/ (no permissions), excluded/inner/, local/plain/,
//   local/nfs/ and local/smb/ (remote mount points), loop -> home,
//   cycle_a -> cycle_b -> cycle_a, file.txt
//   .hidden_dir/, .hidden_file (and the program's own .kavex)
// and two more local file systems elsewhere, m1/ and m2/.
struct crafted_home_t : pel_test::temp_home_t {
    crafted_home_t()
        : mount("/dev/vda on " + path + " type ext4 (rw)\n" + "server:/export on " + path +
                "/local/nfs type nfs (rw,addr=10.0.0.1)\n" + "//srv/share on " + path + "/local/smb type cifs (rw)\n" +
                "tmpfs on " + path + "/local/tmpfs type tmpfs (rw)\n" + "/dev/vdb on " + (mounts / "m1") +
                " type ext4 (rw)\n" + "/dev/vdc on " + (mounts / "m2") + " type xfs (rw)\n") {
        ::mkdir((mounts / "m1").c_str(), 0755);
        ::mkdir((mounts / "m2").c_str(), 0755);
        write_warlin_conf(path + "/none.main", path + "/none.task", path + "/none.pid");
        for (const char* d : {"user", "user/docs", "user/other", "empty", "locked", "excluded", "excluded/inner",
                              "local", "local/plain", "local/nfs", "local/smb", ".hidden_dir"})
            ::mkdir(p(d).c_str(), 0755);
        std::ofstream(p("user/docs/a.txt")) << std::string(1500, 'a');
        std::ofstream(p("user/other/b.txt")) << "b";
        std::ofstream(p("user/.secret")) << "s";
        std::ofstream(p("file.txt")) << "f";
        std::ofstream(p(".hidden_file")) << "h";
        ::chmod(p("locked").c_str(), 0);
        if (::symlink(path.c_str(), p("loop").c_str()) != 0 || ::symlink("cycle_b", p("cycle_a").c_str()) != 0 ||
            ::symlink("cycle_a", p("cycle_b").c_str()) != 0)
            ADD_FAILURE() << "cannot make the links";
    }
    ~crafted_home_t() { ::chmod(p("locked").c_str(), 0755); }

    std::string p(const std::string& rel) const { return path + "/" + rel; }
    // The local file systems in mount order.
    std::vector<std::string> local_mounts() const { return {path, mounts / "m1", mounts / "m2"}; }

    temp_dir_t mounts;
    mount_stand_in_t mount;
};

// Root reads folders whatever their permissions: the GTK thread gives up the
// capabilities that allow it, so that an unreadable folder is unreadable.
inline void drop_read_override() {
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return;
    const unsigned mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    data[0].effective &= ~mask;
    syscall(SYS_capset, &header, data);
}

// A tree view in the place of the scanner form's, with the page shown. The
// page's own tree keeps the form's view, which is taken out (and kept
// alive): a second tree on one view would answer every click twice.
inline GtkTreeView* scanner_view() {
    static GtkWidget* view = nullptr;
    pel::pel_main()->switch_component("Scanner Panel");
    pel::pel_main()->show();
    if (!view) {
        GtkWidget* page_view = pel::pel_main()->component("Scanner Panel")->get_widget("multi_treeview");
        GtkWidget* parent = gtk_widget_get_parent(page_view);
        g_object_ref(page_view);
        gtk_container_remove(GTK_CONTAINER(parent), page_view);
        view = gtk_tree_view_new();
        gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), TRUE);
        gtk_container_add(GTK_CONTAINER(parent), view);
        gtk_widget_show(view);
        // The page's tree has read the shared list of remote disks, and a
        // tree made after one that did starts with those disks ticked. The
        // tests look at a tree made as the program's first: the list is
        // made unread again.
        const pel::path_lists::list_ptr_t remote = pel::path_lists::get_remote();
        *remote = pel::path_list_t(remote->name(), pel::path_list_t::remote_mounts);
    }
    kavex_test::run_pending();
    return GTK_TREE_VIEW(view);
}

// Rows of the view: found by the title of their top-level row and their
// path below it ("" for the top-level row itself).
class rows_t {
public:
    enum { col_ticked = 0, col_text = 2, col_path = 3, col_remote = 5, col_inconsistent = 6, col_size = 7 };

    explicit rows_t(GtkTreeView* view) : view_(view) {}

    GtkTreeModel* model() const { return gtk_tree_view_get_model(view_); }

    std::string str(GtkTreeIter* iter, int column) const { return kavex_test::cell_text(model(), iter, column); }
    bool flag(GtkTreeIter* iter, int column) const {
        gboolean v = FALSE;
        gtk_tree_model_get(model(), iter, column, &v, -1);
        return v != FALSE;
    }

    std::vector<std::string> top_titles() const { return kavex_test::column_texts(model(), col_text); }

    bool find(const std::string& top, const std::string& path, GtkTreeIter* out) const {
        GtkTreeIter it;
        for (bool ok = gtk_tree_model_get_iter_first(model(), &it); ok; ok = gtk_tree_model_iter_next(model(), &it)) {
            if (str(&it, col_text) != top)
                continue;
            if (path.empty() || str(&it, col_path) == path) {
                *out = it;
                return true;
            }
            if (find_below(&it, path, out))
                return true;
        }
        return false;
    }

    GtkTreeIter at(const std::string& top, const std::string& path) const {
        GtkTreeIter it = {};
        if (!find(top, path, &it))
            ADD_FAILURE() << "no row " << top << " : " << path;
        return it;
    }
    bool has(const std::string& top, const std::string& path) const {
        GtkTreeIter it;
        return find(top, path, &it);
    }

    // "ticked", "unticked", "ticked partly", "unticked partly", or "missing".
    std::string state(const std::string& top, const std::string& path) const {
        GtkTreeIter it;
        if (!find(top, path, &it))
            return "missing";
        return std::string(flag(&it, col_ticked) ? "ticked" : "unticked") +
               (flag(&it, col_inconsistent) ? " partly" : "");
    }

    // The texts and paths of a row's children.
    std::vector<std::string> child_texts(const std::string& top, const std::string& path) const {
        return children(top, path, col_text);
    }
    std::vector<std::string> child_paths(const std::string& top, const std::string& path) const {
        return children(top, path, col_path);
    }

    GtkTreePath* tree_path(const std::string& top, const std::string& path) const {
        GtkTreeIter it = at(top, path);
        return gtk_tree_model_get_path(model(), &it);
    }

    // A click on the row's expander.
    void expand(const std::string& top, const std::string& path) const {
        GtkTreePath* tp = tree_path(top, path);
        gtk_tree_view_expand_row(view_, tp, FALSE);
        gtk_tree_path_free(tp);
        kavex_test::run_pending();
    }
    void collapse(const std::string& top, const std::string& path) const {
        GtkTreePath* tp = tree_path(top, path);
        gtk_tree_view_collapse_row(view_, tp);
        gtk_tree_path_free(tp);
    }
    bool expanded(const std::string& top, const std::string& path) const {
        GtkTreePath* tp = tree_path(top, path);
        const bool out = gtk_tree_view_row_expanded(view_, tp);
        gtk_tree_path_free(tp);
        return out;
    }

    GtkCellRenderer* toggle() const {
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(gtk_tree_view_get_column(view_, 0)));
        GtkCellRenderer* r = GTK_CELL_RENDERER(cells->data);
        g_list_free(cells);
        return r;
    }

    // A click on the row's tick box.
    void click(const std::string& top, const std::string& path) const {
        GtkTreePath* tp = tree_path(top, path);
        gchar* s = gtk_tree_path_to_string(tp);
        g_signal_emit_by_name(toggle(), "toggled", s);
        g_free(s);
        gtk_tree_path_free(tp);
    }

    // What the tick box of the row looks like: its renderer after the
    // column has prepared it for the row.
    struct look_t {
        bool visible, sensitive, inconsistent;
    };
    look_t look(const std::string& top, const std::string& path) const {
        GtkTreeIter it = at(top, path);
        gtk_tree_view_column_cell_set_cell_data(gtk_tree_view_get_column(view_, 0), model(), &it, FALSE, FALSE);
        gboolean visible = FALSE, sensitive = FALSE, inconsistent = FALSE;
        g_object_get(toggle(), "visible", &visible, "sensitive", &sensitive, "inconsistent", &inconsistent, nullptr);
        return look_t{visible != FALSE, sensitive != FALSE, inconsistent != FALSE};
    }

    void select_row(const std::string& top, const std::string& path) const {
        GtkTreeIter it = at(top, path);
        GtkTreeSelection* selection = gtk_tree_view_get_selection(view_);
        gtk_tree_selection_unselect_all(selection);
        gtk_tree_selection_select_iter(selection, &it);
    }

    // A key pressed over the view; whether some handler took it.
    bool key(guint keyval) const {
        GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(view_))));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        const bool handled = gtk_widget_event(GTK_WIDGET(view_), event) != FALSE;
        gdk_event_free(event);
        kavex_test::run_pending();
        return handled;
    }

    // A release of a mouse button over the view.
    void button_release(guint button) const {
        GdkEvent* event = gdk_event_new(GDK_BUTTON_RELEASE);
        event->button.window = GDK_WINDOW(g_object_ref(gtk_tree_view_get_bin_window(view_)));
        event->button.send_event = TRUE;
        event->button.button = button;
        event->button.time = GDK_CURRENT_TIME;
        gtk_widget_event(GTK_WIDGET(view_), event);
        gdk_event_free(event);
    }

private:
    bool find_below(GtkTreeIter* parent, const std::string& path, GtkTreeIter* out) const {
        GtkTreeIter it;
        for (bool ok = gtk_tree_model_iter_children(model(), &it, parent); ok;
             ok = gtk_tree_model_iter_next(model(), &it)) {
            if (str(&it, col_path) == path) {
                *out = it;
                return true;
            }
            if (find_below(&it, path, out))
                return true;
        }
        return false;
    }

    std::vector<std::string> children(const std::string& top, const std::string& path, int column) const {
        GtkTreeIter parent = at(top, path);
        return kavex_test::column_texts(model(), column, &parent);
    }

    GtkTreeView* view_;
};

// Runs `body` inside the started program with the crafted home; the test
// fails unless the body ran to its end without a failed expectation.
inline void in_program(const crafted_home_t& home, const std::function<void()>& body) {
    EXPECT_TRUE(app_test::app_passes(home.path, {}, body));
}

} // namespace tree_test
