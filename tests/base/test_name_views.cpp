// Outside names in labels and list cells: shown as text, and whole in a
// tooltip exactly where the widget shortens them, the tooltip wrapping the
// name anywhere; a name shown whole gets no tooltip.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <gtk/gtk.h>

#include "base/display_name.h"
#include "base/name_views.h"
#include "gtk_test_support.h"

namespace {

// Over 300 characters long, so it cannot fit in the 300-pixel window below and a label or cell
// must shorten it. The lone \xe9 byte is not valid UTF-8 on its own, so the name cannot go to GTK
// unchanged.
const std::string long_name = "/srv/" + std::string(300, 'n') + "\xe9.bin";

// A shown window of a fixed width holding `child`.
struct narrow_window_t {
    // The size is fixed and resizing is off, so the child always gets the same narrow width.
    // Events are pumped before returning because a label or cell only knows whether it shortens
    // its text once layout has given it that width.
    explicit narrow_window_t(GtkWidget* child) : window(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
        gtk_widget_set_size_request(window, 300, 120);
        gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
        gtk_container_add(GTK_CONTAINER(window), child);
        gtk_widget_show_all(window);
        pump_events();
    }
    // Destroying the window also destroys the child it holds. Copies are deleted so that this
    // happens only once.
    ~narrow_window_t() { gtk_widget_destroy(window); }
    narrow_window_t(const narrow_window_t&) = delete;
    narrow_window_t& operator=(const narrow_window_t&) = delete;
    GtkWidget* window;
};

// What the widget answers GTK's question for a tooltip at (x, y), and the
// text of the label the tooltip then holds ("" when none).
struct asked_t {
    // The gboolean returned by the query-tooltip handler: TRUE means GTK would show the tooltip.
    bool shown = false;
    std::string text;
    // Set only when the label found wraps with PANGO_WRAP_WORD_CHAR, so that a very long name
    // breaks anywhere rather than only at spaces.
    bool wraps_anywhere = false;
};

// Emits query-tooltip on a fresh GtkTooltip at the given widget coordinates and records the
// answer. It then walks every toplevel named "gtk-tooltip" for a visible label that wraps by word
// and character. If several labels match, the last one visited wins. The text stays "" when none
// matches.
asked_t ask_tooltip(GtkWidget* widget, int x, int y) {
    GtkTooltip* tooltip = GTK_TOOLTIP(g_object_new(GTK_TYPE_TOOLTIP, nullptr));
    gboolean shown = FALSE;
    // The argument order is x, y, keyboard mode (off here), the tooltip to fill, and the place for
    // the return value.
    g_signal_emit_by_name(widget, "query-tooltip", x, y, FALSE, tooltip, &shown);
    asked_t asked;
    asked.shown = shown != FALSE;
    // The tooltip's own window holds what it would show.
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w; w = w->next) {
        // Only GTK's own tooltip windows are searched, so the labels of the test window are never
        // mistaken for tooltip text.
        if (std::string(gtk_widget_get_name(GTK_WIDGET(w->data))) != "gtk-tooltip")
            continue;
        // A std::function is used so that the lambda can call itself through the captured
        // reference. gtk_container_foreach takes only a plain C callback, so the address of look
        // travels as user data, and a captureless lambda casts it back and recurses.
        std::function<void(GtkWidget*)> look = [&](GtkWidget* child) {
            if (GTK_IS_LABEL(child) && gtk_widget_get_visible(child) && gtk_label_get_line_wrap(GTK_LABEL(child)) &&
                gtk_label_get_line_wrap_mode(GTK_LABEL(child)) == PANGO_WRAP_WORD_CHAR) {
                asked.text = gtk_label_get_text(GTK_LABEL(child));
                asked.wraps_anywhere = true;
            }
            if (GTK_IS_CONTAINER(child))
                gtk_container_foreach(
                    GTK_CONTAINER(child),
                    [](GtkWidget* c, gpointer f) { (*static_cast<std::function<void(GtkWidget*)>*>(f))(c); }, &look);
        };
        look(GTK_WIDGET(w->data));
    }
    // Only the list is freed; the windows in it stay.
    g_list_free(all);
    // Drops the tooltip created above.
    g_object_unref(tooltip);
    return asked;
}

} // namespace

// There are three cases. A short name in a label that ellipsizes fits, so it has no tooltip. A
// long name in an ellipsizing label is cut in the middle, so it needs a tooltip. A long name in a
// label set up by wrap_anywhere is shown whole over several lines, so it has none.
TEST(NameViews, ALabelHasItsTooltipOnlyWhileItShortensTheName) {
    REQUIRE_GTK();
    const struct {
        const char* what;
        std::string name;
        bool wraps;
        bool tooltip;
    } cases[] = {
        {"short, shortened where long", "/tmp/a.doc", false, false},
        {"long, shortened", long_name, false, true},
        {"long, wrapped", long_name, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GtkWidget* label = gtk_label_new("");
        // These are the two ways a label can deal with a name wider than itself.
        if (c.wraps)
            pel_utils::wrap_anywhere(label);
        else
            gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
        narrow_window_t window(label);
        // The name is set once the label sits in the shown window. Events are pumped again so the
        // new text is laid out before the tooltip is asked for.
        pel_utils::set_label_name(label, c.name);
        pump_events();
        const std::string shown = pel_utils::display_name(c.name);
        // Ellipsizing changes only what is drawn, not the label's text, so the full display_name
        // is expected in all three cases.
        EXPECT_EQ(shown, gtk_label_get_text(GTK_LABEL(label)));
        const asked_t asked = ask_tooltip(label, 5, 5);
        EXPECT_EQ(c.tooltip, asked.shown);
        if (c.tooltip) {
            // The tooltip must carry the same display_name as the label, whole and wrapping
            // anywhere.
            EXPECT_EQ(shown, asked.text);
            EXPECT_TRUE(asked.wraps_anywhere);
        }
    }
}

// The text attribute binds the cell to the raw stored string before show_names is called. The test
// expects the cell's text to equal display_name of that string, and expects a tooltip only on row
// 1, the long name.
TEST(NameViews, ACellHasItsTooltipOnlyWhereItHasNoRoomForTheName) {
    REQUIRE_GTK();
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    GtkTreeViewColumn* column = gtk_tree_view_column_new();
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), column);
    GtkCellRenderer* cell = gtk_cell_renderer_text_new();
    g_object_set(cell, "ellipsize", PANGO_ELLIPSIZE_MIDDLE, nullptr);
    gtk_tree_view_column_pack_start(column, cell, TRUE);
    gtk_tree_view_column_add_attribute(column, cell, "text", 0);
    pel_utils::show_names(column, cell, 0);
    const std::string names[] = {"/tmp/a.doc", long_name};
    for (const std::string& name : names) {
        GtkTreeIter row;
        gtk_list_store_append(store, &row);
        gtk_list_store_set(store, &row, 0, name.c_str(), -1);
    }
    narrow_window_t window(view);
    // Row 0 holds the short name and row 1 long_name, in the order of names.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        GtkTreeIter row;
        ASSERT_TRUE(gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(store), &row, nullptr, i));
        // Loads row i into the shared renderer so its text property can be read back.
        gtk_tree_view_column_cell_set_cell_data(column, GTK_TREE_MODEL(store), &row, FALSE, FALSE);
        gchar* text = nullptr;
        g_object_get(cell, "text", &text, nullptr);
        EXPECT_EQ(pel_utils::display_name(names[i]), text ? text : "");
        g_free(text);

        // The cell area comes in bin-window coordinates. The point 5 pixels in from the left at
        // mid-height is turned into widget coordinates, which query-tooltip expects.
        GtkTreePath* path = gtk_tree_path_new_from_indices(i, -1);
        GdkRectangle area;
        gtk_tree_view_get_cell_area(GTK_TREE_VIEW(view), path, column, &area);
        gtk_tree_path_free(path);
        gint x = 0, y = 0;
        gtk_tree_view_convert_bin_window_to_widget_coords(GTK_TREE_VIEW(view), area.x + 5, area.y + area.height / 2, &x,
                                                          &y);
        const asked_t asked = ask_tooltip(view, x, y);
        EXPECT_EQ(i == 1, asked.shown);
        if (i == 1) {
            EXPECT_EQ(pel_utils::display_name(long_name), asked.text);
            EXPECT_TRUE(asked.wraps_anywhere);
        }
    }
}

// A column of paths shows each through display_path, in its cells and in the
// tooltip of a cell too narrow for it, while a column of names beside it
// keeps display_name.
TEST(NameViews, APathColumnShowsNamesThatDifferAsDifferentTextsInCellsAndTooltips) {
    REQUIRE_GTK();
    // Each pair differs only by a trailing blank or by a byte that is not valid UTF-8. Rows 0 and
    // 1 are short; rows 2 and 3 are long.
    const std::string names[] = {"/tmp/doc.pdf", "/tmp/doc.pdf ", long_name + " ", long_name + "\xff"};
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
    for (const std::string& name : names) {
        GtkTreeIter row;
        gtk_list_store_append(store, &row);
        gtk_list_store_set(store, &row, 0, name.c_str(), -1);
    }
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    GtkCellRenderer* cells[2];
    GtkTreeViewColumn* columns[2];
    for (int c = 0; c < 2; ++c) {
        columns[c] = gtk_tree_view_column_new();
        gtk_tree_view_append_column(GTK_TREE_VIEW(view), columns[c]);
        cells[c] = gtk_cell_renderer_text_new();
        g_object_set(cells[c], "ellipsize", PANGO_ELLIPSIZE_MIDDLE, nullptr);
        gtk_tree_view_column_pack_start(columns[c], cells[c], TRUE);
        // Both columns are fixed at 140 pixels, so they sit side by side in the 300-pixel window
        // and the long names in rows 2 and 3 are shortened in each.
        gtk_tree_view_column_set_fixed_width(columns[c], 140);
        gtk_tree_view_column_set_sizing(columns[c], GTK_TREE_VIEW_COLUMN_FIXED);
    }
    // No text attribute is added here, so the cell text comes only from show_names and show_paths.
    pel_utils::show_names(columns[0], cells[0], 0);
    pel_utils::show_paths(columns[1], cells[1], 0);
    narrow_window_t window(view);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        GtkTreeIter row;
        ASSERT_TRUE(gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(store), &row, nullptr, i));
        for (int c = 0; c < 2; ++c) {
            // Column 0 expects display_name; column 1 expects display_path of the same stored
            // string.
            const std::string expected = c == 0 ? pel_utils::display_name(names[i]) : pel_utils::display_path(names[i]);
            gtk_tree_view_column_cell_set_cell_data(columns[c], GTK_TREE_MODEL(store), &row, FALSE, FALSE);
            gchar* text = nullptr;
            g_object_get(cells[c], "text", &text, nullptr);
            EXPECT_EQ(expected, text ? text : "") << c;
            g_free(text);
            // Rows 0 and 1 fit, so only rows 2 and 3 are asked for a tooltip.
            if (i < 2)
                continue;
            GtkTreePath* path = gtk_tree_path_new_from_indices(i, -1);
            GdkRectangle area;
            gtk_tree_view_get_cell_area(GTK_TREE_VIEW(view), path, columns[c], &area);
            gtk_tree_path_free(path);
            gint x = 0, y = 0;
            gtk_tree_view_convert_bin_window_to_widget_coords(GTK_TREE_VIEW(view), area.x + 5, area.y + area.height / 2,
                                                              &x, &y);
            const asked_t asked = ask_tooltip(view, x, y);
            EXPECT_TRUE(asked.shown) << c;
            // The tooltip must hold exactly the text its own column shows in the cell.
            EXPECT_EQ(expected, asked.text) << c;
        }
    }
}
