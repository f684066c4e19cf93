#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/component.h"
#include "base/gtk_helpers.h"
#include "base/gtk_thread_check.h"
#include "gtk_test_support.h"

namespace {

bool on_gtk_thread_in_a_worker() {
    bool result = true;
    std::thread([&] { result = pel::on_gtk_thread(); }).join();
    return result;
}

} // namespace

TEST(GtkThreadCheck, TellsTheGtkThreadFromWorkers) {
    EXPECT_TRUE(pel::on_gtk_thread());
    EXPECT_FALSE(on_gtk_thread_in_a_worker());

    // A worker that iterates the default main context is the GTK thread
    // while it holds the context, and only then.
    bool while_holding = false;
    bool after_release = true;
    std::thread([&] {
        GMainContext* context = g_main_context_default();
        ASSERT_TRUE(g_main_context_acquire(context));
        while_holding = pel::on_gtk_thread();
        g_main_context_release(context);
        after_release = pel::on_gtk_thread();
    }).join();
    EXPECT_TRUE(while_holding);
    EXPECT_FALSE(after_release);
}

TEST(GtkThreadCheck, WidgetHelperCalledFromAWorkerStopsTheProgram) {
#ifdef NDEBUG
    GTEST_SKIP() << "the check is compiled out of builds with NDEBUG";
#endif
    // GTK runs threads of its own by now: a death test that only forks could
    // leave its child waiting for a lock one of them held. The child starts
    // the test program afresh instead.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    REQUIRE_GTK();
    pel::component_t component(
        pel::component_resources_t(test_form("component.glade").c_str(), "window1", "Journal", false));
    component.init_form();
    GtkWidget* label = gtk_label_new("label");
    g_object_ref_sink(label);
    GtkWidget* toggle = gtk_toggle_button_new();
    g_object_ref_sink(toggle);

    struct call_t {
        const char* pattern;
        std::function<void()> call;
    };
    const std::vector<call_t> calls = {
        {"pel_gtk_widget_set_visibility", [&] { pel_gtk_widget_set_visibility(label, true); }},
        {"pel_gtk_widget_get_sensitive", [&] { pel_gtk_widget_get_sensitive(label); }},
        {"set_sensetive_by_toggled", [&] { set_sensetive_by_toggled(label, GTK_TOGGLE_BUTTON(toggle)); }},
        {"glade_xml_t::get_widget", [&] { component.get_widget("window1"); }},
        {"component_t::hide", [&] { component.hide(); }},
    };
    for (const call_t& c : calls) {
        SCOPED_TRACE(c.pattern);
        // The same call is fine on the GTK thread.
        c.call();
        EXPECT_DEATH(std::thread(c.call).join(), std::string(c.pattern) + ".* called outside the GTK thread");
    }
    g_object_unref(toggle);
    g_object_unref(label);
}
