/*
 * Checks pel::switcher_t, a guard whose construction sets one active_t flag and whose destruction
 * clears it, and which instead throws switcher_except_t when the dependency flag is already set.
 * Passing the same flag as both arguments makes a guard refuse its own re-entry. A GTK handler
 * that re-emits its own signal uses this to ignore the nested call.
 */
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "base/gtk_test_support.h"
#include "base/switcher.h"

namespace {

TEST(Switcher, SetsAndClearsItsFlag) {
    pel::active_t flag;
    EXPECT_FALSE(flag.value);
    {
        pel::switcher_t guard(flag, flag);
        EXPECT_TRUE(flag.value);
        try {
            // The dependency is the flag the outer guard set, so this construction throws before
            // the failure line is reached.
            pel::switcher_t nested(flag, flag);
            ADD_FAILURE() << "a second entry was let through";
        } catch (const pel::switcher_except_t& e) {
            EXPECT_STREQ("dependency active! (allways catch this exception)", e.what());
        }
        EXPECT_TRUE(flag.value) << "the refused entry must not clear the running one's flag";
    }
    EXPECT_FALSE(flag.value);
}

TEST(Switcher, SeparateDependency) {
    pel::active_t own, dependency;
    dependency.value = true;
    // A refused guard must leave its own flag alone, so own stays false.
    EXPECT_THROW(pel::switcher_t(own, dependency), pel::switcher_except_t);
    EXPECT_FALSE(own.value);
    dependency.value = false;
    {
        pel::switcher_t guard(own, dependency);
        EXPECT_TRUE(own.value);
        EXPECT_FALSE(dependency.value);
    }
    EXPECT_FALSE(own.value);
}

// A toggle handler that sets its own button again, as the page buttons do:
// the nested emission must do nothing.
struct toggle_handler_t {
    pel::active_t running;
    int bodies = 0;
    int refused = 0;

    static void on_toggled(GtkToggleButton* button, gpointer self_ptr) {
        auto* self = static_cast<toggle_handler_t*>(self_ptr);
        try {
            pel::switcher_t guard(self->running, self->running);
            ++self->bodies;
            // Flipping the button emits "toggled" again from inside this handler while the guard
            // is still held, so the nested call ends in the catch.
            gtk_toggle_button_set_active(button, !gtk_toggle_button_get_active(button));
        } catch (const pel::switcher_except_t&) {
            ++self->refused;
        }
    }
};

TEST(Switcher, NestedEmissionOfTheSameHandlerReturnsAtOnce) {
    REQUIRE_GTK();
    GtkWidget* button = gtk_toggle_button_new_with_label("Scanner");
    g_object_ref_sink(button);
    toggle_handler_t handler;
    g_signal_connect(button, "toggled", G_CALLBACK(toggle_handler_t::on_toggled), &handler);

    gtk_button_clicked(GTK_BUTTON(button));
    // One click runs the body once, and the nested emission that the flip causes is refused once.
    EXPECT_EQ(1, handler.bodies);
    EXPECT_EQ(1, handler.refused);
    EXPECT_FALSE(handler.running.value);

    gtk_button_clicked(GTK_BUTTON(button));
    EXPECT_EQ(2, handler.bodies);
    EXPECT_EQ(2, handler.refused);

    gtk_widget_destroy(button);
    g_object_unref(button);
}

} // namespace
