/*
 * Tests the bindings that tie a GTK control to a remembered value, and the group that gathers
 * them. A binding reports changed while its control differs from what it remembered. The group
 * turns those reports into sig_any_changed or sig_all_unchanged, which the fixture uses to switch
 * an Apply button on or off. One table drives each kind of control through an edit and back again.
 * The other tests cover a check button set to its own state, remember and restore, combo boxes
 * that translate their terms, an action box that lists extra words, an entry that reports when
 * focus leaves it, and a group that lets go of its bindings.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "base/pel_translator.h"
#include "base/combobox.h"
#include "base/pel_error.h"
#include "tests/base/thrown_text.h"
#include "windows/action_box.h"
#include "windows/settings_actions.h"
#include "test_window.h"
#include "tree_rows.h"
#include "windows/list_editor.h"
#include "windows/pathes_view.h"
#include "windows/update_every.h"
#include "windows/widget_group.h"
#include "windows/widget_t.h"

namespace {

// An Apply button driven by a group, as the settings window drives its own.
class Kit : public ::testing::Test {
protected:
    // Apply starts off and from then on only follows the group's two signals; the counters record
    // how often each signal fired, and tests clear them before the step they measure.
    void SetUp() override {
        REQUIRE_GTK();
        apply = w.add(gtk_button_new_with_label("Apply"));
        gtk_widget_set_sensitive(apply, FALSE);
        group.sig_any_changed.connect([this] {
            ++any_changed;
            gtk_widget_set_sensitive(apply, TRUE);
        });
        group.sig_all_unchanged.connect([this] {
            ++all_unchanged;
            gtk_widget_set_sensitive(apply, FALSE);
        });
    }
    bool apply_sensitive() const { return gtk_widget_get_sensitive(apply) != FALSE; }

    test_window_t w;
    GtkWidget* apply = nullptr;
    pel::widget_group_t group;
    int any_changed = 0;
    int all_unchanged = 0;
};

GtkCellRenderer* first_renderer(GtkWidget* view) {
    // Gets the first cell renderer of column 0, where edits arrive as an edited signal; the list
    // from gtk_cell_layout_get_cells is freed, but the renderers belong to the column, so the
    // returned pointer stays usable.
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(gtk_tree_view_get_column(GTK_TREE_VIEW(view), 0)));
    GtkCellRenderer* r = GTK_CELL_RENDERER(cells->data);
    g_list_free(cells);
    return r;
}

// One control kind: its binding made on a fresh control, an edit as the user
// would make it, and an edit that brings the remembered value back.
struct control_case_t {
    const char* name;
    // make adds its controls to the given window and also fills the pointers the edits use, so
    // edit and edit_back work only after make has run.
    std::function<boost::shared_ptr<pel::widget_if>(test_window_t&)> make;
    std::function<void()> edit;
    std::function<void()> edit_back;
};

TEST_F(Kit, ApplyFollowsWhetherAnyControlDiffersFromItsRememberedValue) {
    // The lambdas capture these controls by reference: make fills them in, and the edits act on
    // them. editor, paths and every keep their objects alive while the bindings hold only raw
    // pointers from get().
    GtkWidget* check = nullptr;
    GtkWidget* spin = nullptr;
    GtkWidget* scale = nullptr;
    GtkWidget* entry = nullptr;
    GtkWidget* combo = nullptr;
    GtkWidget* list_view = nullptr;
    GtkWidget* plus = nullptr;
    GtkWidget* minus = nullptr;
    GtkWidget* path_entry = nullptr;
    GtkWidget* every_radio = nullptr;
    GtkWidget* auto_radio = nullptr;
    std::shared_ptr<pel::list_editor_t> editor;
    std::shared_ptr<pel::pathes_view_t> paths;
    std::shared_ptr<pel::update_every_t> every;

    // Each edit_back must land exactly on the value the binding saw when it was made. For example,
    // the spin steps from 0 up 1 and back, the scale goes to 7 and back to 0, and the entry gets
    // /home and then empty text.
    const std::vector<control_case_t> cases = {
        {"check button",
         [&](test_window_t& win) {
             check = win.add(gtk_check_button_new_with_label("check"));
             return boost::make_shared<pel::widget_t<GtkToggleButton, bool>>(check);
         },
         [&] { gtk_button_clicked(GTK_BUTTON(check)); }, [&] { gtk_button_clicked(GTK_BUTTON(check)); }},
        {"spin button",
         [&](test_window_t& win) {
             spin = win.add(gtk_spin_button_new_with_range(0, 100, 1));
             return boost::make_shared<pel::widget_t<GtkSpinButton, double>>(spin);
         },
         [&] { gtk_spin_button_spin(GTK_SPIN_BUTTON(spin), GTK_SPIN_STEP_FORWARD, 1); },
         [&] { gtk_spin_button_spin(GTK_SPIN_BUTTON(spin), GTK_SPIN_STEP_BACKWARD, 1); }},
        {"scale",
         [&](test_window_t& win) {
             scale = win.add(gtk_hscale_new_with_range(0, 10, 1));
             return boost::make_shared<pel::widget_t<GtkRange, double>>(scale);
         },
         [&] { gtk_range_set_value(GTK_RANGE(scale), 7); }, [&] { gtk_range_set_value(GTK_RANGE(scale), 0); }},
        {"entry",
         [&](test_window_t& win) {
             entry = win.add(gtk_entry_new());
             return boost::make_shared<pel::widget_t<GtkEntry, std::string>>(entry);
         },
         [&] { gtk_entry_set_text(GTK_ENTRY(entry), "/home"); }, [&] { gtk_entry_set_text(GTK_ENTRY(entry), ""); }},
        {"combo box",
         [&](test_window_t& win) {
             combo = win.add(gtk_combo_box_new_text());
             // The rows shown are translations, but set_active is given the term Cure; row 1 is
             // the second item, so the edit picks Delete and row 0 returns to Cure.
             const std::vector<std::string> items = {pel::tr()->tr("Cure"), pel::tr()->tr("Delete")};
             pel::combobox_t::ptr_t box = pel::combobox_t::create(combo, items.begin(), items.end());
             box->set_active("Cure");
             return boost::make_shared<pel::widget_t<pel::combobox_t, std::string>>(box);
         },
         [&] { gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 1); },
         [&] { gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0); }},
        {"list editor",
         [&](test_window_t& win) {
             list_view = win.add(gtk_tree_view_new(), true);
             // The edit sends an edited signal for row 0 with /opt; edit_back sends /home, the
             // row's first value, again.
             editor = std::make_shared<pel::list_editor_t>(GTK_TREE_VIEW(list_view));
             editor->set_list({"/home", "/tmp"});
             return boost::make_shared<pel::widget_t<pel::list_editor_t, pel::string_list_t>>(editor.get());
         },
         [&] { g_signal_emit_by_name(first_renderer(list_view), "edited", "0", "/opt"); },
         [&] { g_signal_emit_by_name(first_renderer(list_view), "edited", "0", "/home"); }},
        {"path list view",
         [&](test_window_t& win) {
             GtkWidget* tree = win.add(gtk_tree_view_new(), true);
             path_entry = win.add(gtk_combo_box_entry_new_text());
             GtkWidget* open = win.add(gtk_button_new_with_label("open"));
             plus = win.add(gtk_button_new_with_label("+"));
             minus = win.add(gtk_button_new_with_label("-"));
             // The edit presses + and writes /srv into the combo entry's child; pressing - must
             // then leave the binding unchanged from {/var}.
             paths = std::make_shared<pel::pathes_view_t>(GTK_TREE_VIEW(tree), GTK_COMBO_BOX_ENTRY(path_entry),
                                                          GTK_BUTTON(open), GTK_BUTTON(plus), GTK_BUTTON(minus));
             paths->set({"/var"});
             return boost::make_shared<pel::widget_t<pel::pathes_view_t, pel::string_list_t>>(paths.get());
         },
         [&] {
             gtk_button_clicked(GTK_BUTTON(plus));
             gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(path_entry))), "/srv");
         },
         [&] { gtk_button_clicked(GTK_BUTTON(minus)); }},
        {"update schedule",
         [&](test_window_t& win) {
             // The three radios share auto_radio's group; GTK makes the first button of a group
             // active, so the binding starts at auto, the edit picks every, and edit_back returns
             // to auto.
             auto_radio = win.add(gtk_radio_button_new_with_label(nullptr, "auto"));
             every_radio = win.add(gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(auto_radio), "every"));
             GtkWidget* off = win.add(gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(auto_radio), "off"));
             GtkWidget* count = win.add(gtk_spin_button_new_with_range(0, 100000, 1));
             GtkWidget* unit = win.add(gtk_combo_box_new_text());
             every = std::make_shared<pel::update_every_t>(GTK_RADIO_BUTTON(auto_radio), GTK_RADIO_BUTTON(every_radio),
                                                           GTK_RADIO_BUTTON(off), GTK_SPIN_BUTTON(count),
                                                           GTK_COMBO_BOX(unit));
             return boost::make_shared<pel::widget_t<pel::update_every_t, std::pair<int, int>>>(every.get());
         },
         [&] { gtk_button_clicked(GTK_BUTTON(every_radio)); }, [&] { gtk_button_clicked(GTK_BUTTON(auto_radio)); }},
    };

    for (const control_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own window and group, and sensitive follows the group's signals the
        // way Apply does in the fixture. The binding is checked before it joins the group.
        // pump_events lets signals queued by an edit reach the group before the checks.
        test_window_t win;
        pel::widget_group_t g;
        bool sensitive = false;
        g.sig_any_changed.connect([&] { sensitive = true; });
        g.sig_all_unchanged.connect([&] { sensitive = false; });
        boost::shared_ptr<pel::widget_if> binding = c.make(win);
        win.show();
        EXPECT_FALSE(binding->changed()) << "a fresh binding starts unchanged";
        g.add_widget(binding);
        c.edit();
        pump_events();
        EXPECT_TRUE(binding->changed());
        EXPECT_TRUE(sensitive);
        c.edit_back();
        pump_events();
        EXPECT_FALSE(binding->changed());
        EXPECT_FALSE(sensitive);
        // The objects behind the raw pointers are released before win leaves scope; the next case
        // makes new ones.
        editor.reset();
        paths.reset();
        every.reset();
    }
}

TEST_F(Kit, ACheckButtonSetToItsOwnStateStillReportsOnce) {
    GtkWidget* check = w.add(gtk_check_button_new_with_label("check"));
    GtkWidget* follower = w.add(gtk_entry_new());
    auto binding = boost::make_shared<pel::widget_t<GtkToggleButton, bool>>(check);
    group.add_widget(binding);
    int toggled = 0;
    // The unary + turns the capture-less lambda into a plain function pointer, which G_CALLBACK
    // needs.
    g_signal_connect(check, "toggled", G_CALLBACK(+[](GtkToggleButton*, int* n) { ++*n; }), &toggled);
    gtk_widget_set_sensitive(follower, FALSE);
    g_signal_connect(check, "toggled", G_CALLBACK(+[](GtkToggleButton* b, GtkWidget* f) {
                         gtk_widget_set_sensitive(f, gtk_toggle_button_get_active(b));
                     }),
                     follower);
    // The button is turned on and that state is remembered; the follower is then switched off by
    // hand and the counters are cleared, so each effect below comes from set_value alone.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), TRUE);
    binding->remember();
    gtk_widget_set_sensitive(follower, FALSE);
    toggled = 0;
    all_unchanged = 0;

    // gtk_toggle_button_set_active emits toggled only on a change, yet setting the button to its
    // own state still runs toggled once, refreshes the follower and makes the group check again.
    binding->set_value(true);
    EXPECT_EQ(1, toggled);
    EXPECT_EQ(1, all_unchanged) << "the group was asked again";
    EXPECT_TRUE(gtk_widget_get_sensitive(follower)) << "what follows the button is refreshed";
    EXPECT_TRUE(binding->get_value());

    // false differs from the remembered true, so Apply comes on; restore puts true back and Apply
    // goes off.
    binding->set_value(false);
    EXPECT_FALSE(binding->get_value());
    EXPECT_TRUE(apply_sensitive());
    binding->restore();
    EXPECT_TRUE(binding->get_value());
    EXPECT_FALSE(apply_sensitive());
}

TEST_F(Kit, RememberMakesCurrentValuesTheReferenceAndEndsAllUnchanged) {
    // A step of 0.5 lets the spin hold 2.5 exactly, which the check after remember compares with
    // ==.
    auto spin =
        boost::make_shared<pel::widget_t<GtkSpinButton, double>>(w.add(gtk_spin_button_new_with_range(0, 10, 0.5)));
    auto entry = boost::make_shared<pel::widget_t<GtkEntry, std::string>>(w.add(gtk_entry_new()));
    group.add_widget(spin);
    group.add_widget(entry);
    spin->set_value(2.5);
    entry->set_value("x");
    EXPECT_TRUE(group.changed());
    EXPECT_TRUE(apply_sensitive());

    all_unchanged = 0;
    // One remember makes 2.5 and x the reference for both bindings and fires all_unchanged exactly
    // once, not once per binding.
    group.remember();
    EXPECT_EQ(1, all_unchanged);
    EXPECT_FALSE(group.changed());
    EXPECT_FALSE(apply_sensitive());
    EXPECT_EQ(2.5, spin->get_value());

    // Back at the remembered number after an edit: unchanged again.
    spin->set_value(3);
    EXPECT_TRUE(apply_sensitive());
    // restore returns the spin to the remembered 2.5, and that alone turns Apply off.
    spin->restore();
    EXPECT_FALSE(apply_sensitive());
}

TEST_F(Kit, ComboBoxWithoutItemsNeverDiffersButStillAsksTheGroup) {
    // The wrapper has no items, and the row is appended straight to the GTK model; picking it
    // still fires all_unchanged once, but the binding reads an empty value and stays unchanged.
    GtkWidget* combo = w.add(gtk_combo_box_new_text());
    auto binding = boost::make_shared<pel::widget_t<pel::combobox_t, std::string>>(pel::combobox_t::create(combo));
    group.add_widget(binding);
    gtk_combo_box_append_text(GTK_COMBO_BOX(combo), "row the wrapper does not know");
    all_unchanged = 0;
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    EXPECT_EQ(1, all_unchanged);
    EXPECT_EQ("", binding->get_value());
    EXPECT_FALSE(binding->changed());
}

TEST_F(Kit, ComboBoxShowsTranslationsKeepsItsRowOnUnknownTermsAndReturnsTerms) {
    GtkWidget* combo = w.add(gtk_combo_box_new_text());
    const std::vector<std::string> shown = {pel::tr()->tr("Cure"), pel::tr()->tr("Delete")};
    pel::combobox_t::ptr_t box = pel::combobox_t::create(combo);
    box->append_list(shown.begin(), shown.end());
    EXPECT_EQ(GTK_COMBO_BOX(combo), box->get_cb());
    auto binding = boost::make_shared<pel::widget_t<pel::combobox_t, std::string>>(box);
    EXPECT_EQ(box.get(), binding->get());
    // set_value takes the term, the box shows its translation, and get_value gives the term back.
    binding->set_value("Delete");
    // gtk_combo_box_get_active_text returns a newly allocated string, freed after the comparison.
    gchar* text = gtk_combo_box_get_active_text(GTK_COMBO_BOX(combo));
    EXPECT_EQ(pel::tr()->tr("Delete"), text);
    g_free(text);
    EXPECT_EQ("Delete", binding->get_value());
    // An unknown term leaves the Delete row selected.
    binding->set_value("no such term");
    EXPECT_EQ("Delete", binding->get_value());
}

// The rows a combo box lists, as shown.
std::vector<std::string> rows_of(GtkWidget* combo) {
    return kavex_test::column_texts(gtk_combo_box_get_model(GTK_COMBO_BOX(combo)), 0);
}

// A word the list lacks (the pop-ups store "pass" for infected files) is
// listed while the settings hold it or the box shows it, and no longer.
TEST_F(Kit, AnActionBoxShowsEveryActionAndListsAnAddedWordOnlyWhileHeldOrShown) {
    using words = std::vector<std::string>;
    GtkWidget* combo = w.add(gtk_combo_box_new_text());
    // The fixed rows are report, move and delete; a word the box shows or holds that is missing
    // from them is added as one more row.
    auto box = boost::make_shared<pel::action_box_t>(combo, pel::settings_actions::incurable_words());
    group.add_widget(box);
    EXPECT_EQ((words{"report", "move", "delete"}), rows_of(combo));

    // Filled from the settings, then taken as unchanged.
    box->show("pass");
    // The value reads Ignore, not pass, and the added row reads ignore.
    EXPECT_EQ("Ignore", box->get_value());
    EXPECT_EQ((words{"report", "move", "delete", "ignore"}), rows_of(combo));
    group.remember();
    EXPECT_FALSE(apply_sensitive());
    EXPECT_EQ(4u, rows_of(combo).size());

    // Defaults show another word; the held one stays listed.
    box->show("Cure");
    // ignore stays listed because it is still the remembered value, and cure because it is shown;
    // Apply comes on since the value differs.
    EXPECT_EQ((words{"report", "move", "delete", "ignore", "cure"}), rows_of(combo));
    EXPECT_TRUE(apply_sensitive());
    // Stored: only the word now held stays added.
    group.remember();
    EXPECT_EQ("Cure", box->get_value());
    // After remember, only cure, the word now held, is still added.
    EXPECT_EQ((words{"report", "move", "delete", "cure"}), rows_of(combo));
    EXPECT_FALSE(apply_sensitive());

    // A listed word picked and stored: nothing added is left.
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 1);
    group.remember();
    // Row 1 reads back as Move; once stored, no added word is held or shown, so only the three
    // fixed rows remain.
    EXPECT_EQ("Move", box->get_value());
    EXPECT_EQ((words{"report", "move", "delete"}), rows_of(combo));

    // A value that is no action: the box shows none rather than the last.
    EXPECT_EQ("unknown action:zap for combobox", thrown_text<pel::pel_error_t>([&] { box->show("zap"); }));
    EXPECT_EQ("", box->get_value());
    EXPECT_EQ(-1, gtk_combo_box_get_active(GTK_COMBO_BOX(combo)));
}

TEST_F(Kit, EntryReportsOnLeavingIt) {
    GtkWidget* entry = w.add(gtk_entry_new());
    auto binding = boost::make_shared<pel::widget_t<GtkEntry, std::string>>(entry);
    w.show();
    int reports = 0;
    binding->sig_value_changed.connect([&] { ++reports; });
    // A focus-change event whose in field is FALSE means focus is leaving; the handler's return
    // lands in handled. The binding joins no group, so the count comes from its own
    // sig_value_changed.
    GdkEventFocus focus = {GDK_FOCUS_CHANGE, nullptr, FALSE, FALSE};
    gboolean handled = TRUE;
    g_signal_emit_by_name(entry, "focus-out-event", &focus, &handled);
    EXPECT_EQ(1, reports);
}

TEST_F(Kit, AGroupLetsGoOfItsBindings) {
    boost::weak_ptr<pel::widget_if> weak;
    {
        pel::widget_group_t g;
        auto binding = boost::make_shared<pel::widget_t<GtkToggleButton, bool>>(w.add(gtk_check_button_new()));
        weak = binding;
        g.add_widget(binding);
    }
    // Both the local pointer and the group are gone here; the weak pointer expiring shows that
    // nothing else still holds the binding.
    EXPECT_TRUE(weak.expired());
}

} // namespace
