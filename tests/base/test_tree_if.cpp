/*
 * Tests pel::pel_tree_if, the base that wraps a GtkTreeView and its GtkTreeStore. Subclasses
 * supply init_tree, which creates the store on the first call and clears it on later ones. The
 * base then adds columns, binds cell renderers to store columns, builds a one-column text list and
 * empties the store when destroyed. Each test gets a fresh tree view owned by the fixture, and the
 * layout test maps a real window so that renderer positions can be measured.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/pel_tree_if.h"
#include "gtk_test_support.h"
#include "main_loop_runner.h"
#include "thrown_text.h"

namespace {

// Store column indices; their order must match the types passed to gtk_tree_store_new, and
// COL_COUNT is how many there are.
enum { COL_TEXT, COL_MARKUP, COL_ACTIVE, COL_PIXBUF, COL_COUNT };

// The pattern every wrapper follows: create the store once, clear it later.
class sample_tree_t : public pel::pel_tree_if {
public:
    using pel::pel_tree_if::pel_tree_if;

    void init_tree() override {
        if (store_) {
            clear();
            return;
        }
        store_ = gtk_tree_store_new(COL_COUNT, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_BOOLEAN, GDK_TYPE_PIXBUF);
        gtk_tree_view_set_model(get_tree(), GTK_TREE_MODEL(store_));
        // The view now holds the store's reference, so the store lives as long as the view while
        // store_ points to it without owning it.
        g_object_unref(store_);
    }
};

// A list of texts, as the path editors have.
class text_list_t : public pel::pel_tree_if {
public:
    using pel::pel_tree_if::pel_tree_if;

    // Keeps the renderer that init_text_list returns, so the test can read its ellipsize mode.
    void init_tree() override { renderer = init_text_list("File"); }

    GtkCellRenderer* renderer = nullptr;
};

class TreeIf : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GTK();
        view_ = gtk_tree_view_new();
        // Sinking takes the floating reference, so TearDown's unref is the one that frees the
        // view.
        g_object_ref_sink(view_);
    }
    void TearDown() override {
        if (view_)
            g_object_unref(view_);
    }
    GtkTreeView* view() { return GTK_TREE_VIEW(view_); }

    GtkWidget* view_ = nullptr;
};

TEST_F(TreeIf, NullViewOrStoreIsReportedByName) {
    sample_tree_t no_view(nullptr);
    EXPECT_NE(std::string::npos,
              thrown_text<std::logic_error>([&] { no_view.get_tree(); }).find("error: 'tree' is null"));
    sample_tree_t tree(view());
    EXPECT_NE(std::string::npos,
              thrown_text<std::logic_error>([&] { tree.get_store(); }).find("error: 'store' is null"));
    // Clearing before init_tree has made a store must not throw.
    tree.clear(); // nothing to clear yet
    tree.init_tree();
    EXPECT_EQ(GTK_TREE_MODEL(tree.get_store()), gtk_tree_view_get_model(view()));
}

TEST_F(TreeIf, ResizableColumnIsGrowOnly) {
    sample_tree_t tree(view());
    GtkTreeViewColumn* plain = tree.add_column("Path", false);
    gtk_tree_view_column_set_sizing(plain, GTK_TREE_VIEW_COLUMN_AUTOSIZE);
    GtkTreeViewColumn* plain_default = tree.add_column("Threat", false);
    // Only a resizable column gets grow-only sizing; columns are appended in call order, so this
    // one is index 2.
    GtkTreeViewColumn* growing = tree.add_column("Action", true);
    EXPECT_EQ(plain, gtk_tree_view_get_column(view(), 0));
    EXPECT_EQ(growing, gtk_tree_view_get_column(view(), 2));
    EXPECT_STREQ("Action", gtk_tree_view_column_get_title(growing));
    EXPECT_TRUE(gtk_tree_view_column_get_resizable(growing));
    EXPECT_EQ(GTK_TREE_VIEW_COLUMN_GROW_ONLY, gtk_tree_view_column_get_sizing(growing));
    EXPECT_FALSE(gtk_tree_view_column_get_resizable(plain_default));
}

TEST_F(TreeIf, RenderersAreBoundToTheirModelColumns) {
    sample_tree_t tree(view());
    tree.init_tree();
    GtkTreeViewColumn* column = tree.add_column("All", false);
    GtkCellRenderer* text = tree.add_text_attribute(column, COL_TEXT, PANGO_ELLIPSIZE_NONE);
    GtkCellRenderer* markup = tree.add_markup_attribute(column, COL_MARKUP, PANGO_ELLIPSIZE_NONE);
    GtkCellRenderer* toggle = tree.add_toggle_attribute(column, COL_ACTIVE, PANGO_ELLIPSIZE_NONE);
    GtkCellRenderer* picture = tree.add_pixbuf_attribute(column, COL_PIXBUF, PANGO_ELLIPSIZE_NONE);
    EXPECT_TRUE(GTK_IS_CELL_RENDERER_TEXT(text));
    EXPECT_TRUE(GTK_IS_CELL_RENDERER_TEXT(markup));
    EXPECT_TRUE(GTK_IS_CELL_RENDERER_TOGGLE(toggle));
    EXPECT_TRUE(GTK_IS_CELL_RENDERER_PIXBUF(picture));

    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4);
    GtkTreeIter row;
    gtk_tree_store_append(tree.get_store(), &row, nullptr);
    gtk_tree_store_set(tree.get_store(), &row, COL_TEXT, "/home/u/eicar.com", COL_MARKUP, "<b>infected</b>", COL_ACTIVE,
                       TRUE, COL_PIXBUF, pixbuf, -1);
    // Copies the row's values into the renderers through their attributes, which is what the
    // g_object_get calls below read.
    gtk_tree_view_column_cell_set_cell_data(column, GTK_TREE_MODEL(tree.get_store()), &row, FALSE, FALSE);

    gchar* shown = nullptr;
    g_object_get(text, "text", &shown, nullptr);
    EXPECT_STREQ("/home/u/eicar.com", shown);
    g_free(shown);
    PangoAttrList* attrs = nullptr;
    g_object_get(markup, "text", &shown, "attributes", &attrs, nullptr);
    // The markup column feeds the renderer's markup property, so its text comes back without the
    // tags. The styling sits in attributes, which must be released.
    EXPECT_STREQ("infected", shown) << "markup is parsed, not shown";
    g_free(shown);
    if (attrs)
        pango_attr_list_unref(attrs);
    gboolean active = FALSE;
    g_object_get(toggle, "active", &active, nullptr);
    EXPECT_TRUE(active);
    GdkPixbuf* bound = nullptr;
    g_object_get(picture, "pixbuf", &bound, nullptr);
    EXPECT_EQ(pixbuf, bound);
    // g_object_get returns a new reference for an object property, hence this unref alongside the
    // one for the pixbuf made above.
    if (bound)
        g_object_unref(bound);
    g_object_unref(pixbuf);
}

TEST_F(TreeIf, EllipsizingTextRendererExpands) {
    // One column with a bound text renderer followed by a fixed one; only an
    // expanding renderer takes the column's spare width.
    struct case_t {
        PangoEllipsizeMode mode;
        bool ellipsizes;
    };
    // END must set ellipsize-set and make the renderer expand; NONE leaves ellipsize-set false and
    // the renderer at its natural width.
    const case_t cases[] = {{PANGO_ELLIPSIZE_END, true}, {PANGO_ELLIPSIZE_NONE, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 400, 100);
        GtkWidget* view_widget = gtk_tree_view_new();
        gtk_container_add(GTK_CONTAINER(window), view_widget);
        // Wrappers go before their views.
        auto wrapper = std::make_unique<sample_tree_t>(GTK_TREE_VIEW(view_widget));
        sample_tree_t& tree = *wrapper;
        tree.init_tree();
        GtkTreeViewColumn* column = tree.add_column("Path", false);
        GtkCellRenderer* text = tree.add_text_attribute(column, COL_TEXT, c.mode);
        // An unbound renderer packed after the text one; its start position shows how much width
        // the text renderer took.
        GtkCellRenderer* fixed = gtk_cell_renderer_text_new();
        g_object_set(fixed, "text", "X", nullptr);
        gtk_tree_view_column_pack_start(column, fixed, FALSE);
        GtkTreeIter row;
        gtk_tree_store_append(tree.get_store(), &row, nullptr);
        gtk_tree_store_set(tree.get_store(), &row, COL_TEXT, "a", -1);

        gboolean set = FALSE;
        PangoEllipsizeMode mode = PANGO_ELLIPSIZE_NONE;
        g_object_get(text, "ellipsize-set", &set, "ellipsize", &mode, nullptr);
        EXPECT_EQ(c.ellipsizes, bool(set));
        EXPECT_EQ(c.mode, mode);

        gtk_widget_show_all(window);
        // Positions only mean something once the view is mapped and its pending layout events have
        // been processed.
        ASSERT_TRUE(kavex_test::run_until([&] { return gtk_widget_get_mapped(view_widget); }));
        pump_events();
        gtk_tree_view_column_cell_set_cell_data(column, GTK_TREE_MODEL(tree.get_store()), &row, FALSE, FALSE);
        gint start = 0, width = 0, fixed_start = 0;
        ASSERT_TRUE(gtk_tree_view_column_cell_get_position(column, text, &start, &width));
        ASSERT_TRUE(gtk_tree_view_column_cell_get_position(column, fixed, &fixed_start, nullptr));
        const int column_width = gtk_tree_view_column_get_width(column);
        // The text is a single letter, so the fixed renderer starts past the middle only if the
        // text renderer absorbed the spare width of the 400-pixel window.
        if (c.ellipsizes)
            EXPECT_GT(fixed_start, column_width / 2) << "the text renderer takes the spare width";
        else
            EXPECT_LT(fixed_start, column_width / 2) << "the text renderer keeps its own width";
        // The wrapper is destroyed while its view still exists, since its destructor empties the
        // store the view shows.
        wrapper.reset();
        gtk_widget_destroy(window);
    }
}

TEST_F(TreeIf, TextListShowsItsOneColumnAndReadsItBack) {
    text_list_t list(view());
    list.init_tree();
    EXPECT_EQ(list.model(), gtk_tree_view_get_model(view()));
    EXPECT_EQ(gtk_tree_view_get_selection(view()), list.selection());
    ASSERT_EQ(1, gtk_tree_model_get_n_columns(list.model()));
    EXPECT_EQ(G_TYPE_STRING, gtk_tree_model_get_column_type(list.model(), 0));
    GtkTreeViewColumn* column = gtk_tree_view_get_column(view(), 0);
    ASSERT_NE(nullptr, column);
    EXPECT_STREQ("File", gtk_tree_view_column_get_title(column));
    // init_text_list also turns on alternating row colours.
    EXPECT_TRUE(gtk_tree_view_get_rules_hint(view()));
    PangoEllipsizeMode mode = PANGO_ELLIPSIZE_NONE;
    g_object_get(list.renderer, "ellipsize", &mode, nullptr);
    EXPECT_EQ(PANGO_ELLIPSIZE_MIDDLE, mode);

    GtkTreeIter filled, empty;
    gtk_tree_store_append(list.get_store(), &filled, nullptr);
    gtk_tree_store_set(list.get_store(), &filled, 0, "/home/u/Downloads", -1);
    gtk_tree_store_append(list.get_store(), &empty, nullptr);
    EXPECT_EQ("/home/u/Downloads", list.text_of(&filled));
    // A string column that was never set reads back as an empty string, not a null.
    EXPECT_EQ("", list.text_of(&empty)) << "a row never set holds no text";
}

TEST_F(TreeIf, InitTreeAgainAndDestructionClearTheStore) {
    GtkTreeStore* store = nullptr;
    {
        sample_tree_t tree(view());
        tree.init_tree();
        store = tree.get_store();
        GtkTreeIter row;
        gtk_tree_store_append(store, &row, nullptr);
        // A second init_tree keeps the same store and removes its rows.
        tree.init_tree();
        EXPECT_EQ(store, tree.get_store());
        EXPECT_EQ(0, gtk_tree_model_iter_n_children(GTK_TREE_MODEL(store), nullptr));
        // This row is added after the re-init, and the wrapper's destruction must remove it.
        gtk_tree_store_append(store, &row, nullptr);
    }
    // The view still holds the store; the wrapper emptied it.
    EXPECT_EQ(GTK_TREE_MODEL(store), gtk_tree_view_get_model(view()));
    EXPECT_EQ(0, gtk_tree_model_iter_n_children(GTK_TREE_MODEL(store), nullptr));
}

} // namespace
