/*
 * Tests update_every_t, which binds three radio buttons, a spin button and a unit combo box to a
 * pair of mode and minutes. From the cases below, mode 0 selects Automatically, 1 selects Every
 * and -1 selects Never, and the minutes are shown as a count in the largest unit that divides them
 * exactly. get() reads the mode from the active radio button and the minutes from the count times
 * the unit, whichever radio is active. A fractional count is cut down to a whole number before it
 * is multiplied.
 */
#include <gtest/gtest.h>

#include <libintl.h>

#include <string>
#include <utility>
#include <vector>

#include "test_window.h"
#include "windows/update_every.h"

namespace {

class UpdateEvery : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GTK();
        auto_radio = w.add(gtk_radio_button_new_with_label(nullptr, "Automatically"));
        every_radio = w.add(gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(auto_radio), "Every"));
        disable_radio = w.add(gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(auto_radio), "Never"));
        // One decimal place, as a spin button may have: the control truncates.
        count = w.add(gtk_spin_button_new_with_range(0, 100000, 0.1));
        unit = w.add(gtk_combo_box_new_text());
        // Counts every "toggled" emission of any radio, including those made while the control is
        // being built.
        for (GtkWidget* radio : {auto_radio, every_radio, disable_radio})
            g_signal_connect(radio, "toggled", G_CALLBACK(+[](GtkToggleButton*, int* n) { ++*n; }), &toggled);
        every.reset(new pel::update_every_t(GTK_RADIO_BUTTON(auto_radio), GTK_RADIO_BUTTON(every_radio),
                                            GTK_RADIO_BUTTON(disable_radio), GTK_SPIN_BUTTON(count),
                                            GTK_COMBO_BOX(unit)));
        w.show();
    }

    // gtk_combo_box_get_active_text returns a new string, or NULL when no row is active, which
    // reads as "".
    std::string shown_unit() const {
        gchar* t = gtk_combo_box_get_active_text(GTK_COMBO_BOX(unit));
        std::string s = t ? t : "";
        g_free(t);
        return s;
    }
    double shown_count() const { return gtk_spin_button_get_value(GTK_SPIN_BUTTON(count)); }

    test_window_t w;
    GtkWidget* auto_radio = nullptr;
    GtkWidget* every_radio = nullptr;
    GtkWidget* disable_radio = nullptr;
    GtkWidget* count = nullptr;
    GtkWidget* unit = nullptr;
    int toggled = 0;
    std::unique_ptr<pel::update_every_t> every;
};

TEST_F(UpdateEvery, StartsAutomaticWithEachRadioToggledOnce) {
    // Three explicit emissions, then set((0, 0)) makes "auto" active, which it
    // already is: no further toggles.
    EXPECT_EQ(3, toggled);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(auto_radio)));
    EXPECT_EQ(gettext("minutes"), shown_unit());
    EXPECT_EQ(std::make_pair(0, 0), every->get());
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(unit));
    // The four units of the cases below: minutes, hours, days and weeks.
    EXPECT_EQ(4, gtk_tree_model_iter_n_children(model, nullptr));
}

TEST_F(UpdateEvery, ShowsTheLargestExactUnitAndReadsBackTheSameMinutes) {
    struct unit_case_t {
        int minutes;
        double shown;
        const char* unit;
    };
    // For example, 1500 minutes is not a whole number of days (1440), but is exactly 25 hours.
    // 20160 is 2 × 10080, so it shows as 2 weeks.
    const unit_case_t cases[] = {
        {48, 48, "minutes"}, {120, 2, "hours"}, {1440, 1, "days"}, {10080, 1, "weeks"},
        {1500, 25, "hours"}, {7, 7, "minutes"}, {60, 1, "hours"},  {20160, 2, "weeks"},
        {59, 59, "minutes"}, {2880, 2, "days"}, {0, 0, "minutes"},
    };
    for (const unit_case_t& c : cases) {
        SCOPED_TRACE(c.minutes);
        every->set(std::make_pair(1, c.minutes));
        EXPECT_EQ(c.shown, shown_count());
        EXPECT_EQ(gettext(c.unit), shown_unit());
        EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(every_radio)));
        EXPECT_EQ(std::make_pair(1, c.minutes), every->get());
    }
}

TEST_F(UpdateEvery, ModesFollowTheRadiosAndMinutesAreReadInEveryMode) {
    // Never is active, yet the 120 minutes are still read. Switching to Automatically changes only
    // the mode.
    every->set(std::make_pair(-1, 120));
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(disable_radio)));
    EXPECT_EQ(std::make_pair(-1, 120), every->get());
    gtk_button_clicked(GTK_BUTTON(auto_radio));
    EXPECT_EQ(std::make_pair(0, 120), every->get());
}

TEST_F(UpdateEvery, AFractionalCountIsTruncated) {
    every->set(std::make_pair(1, 60));
    // In hours, 2.7 is cut to 2, giving 120 minutes rather than 162.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(count), 2.7);
    EXPECT_EQ(std::make_pair(1, 120), every->get());
}

} // namespace
