/*
 * Tests pel::component_t, which loads a window from a glade form. Nothing is built until
 * init_form, and a failed load leaves the component not inited. A window-manager close hides the
 * window and fires closed once, and an embedded component's show acts on its content rather than
 * its own window. Forms come from test_form through the resources helper, and close requests are
 * sent as real X client messages.
 */
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <stdexcept>
#include <string>

#include "base/component.h"
#include "base/pel_error.h"
#include "gtk_test_support.h"
#include "main_loop_runner.h"
#include "thrown_text.h"

namespace {

pel::component_resources_t resources(const char* form, const char* window, bool embedded) {
    // The path is kept in a static so that the pointer passed on outlives this call; each call
    // overwrites it, so it holds only the most recent form's path.
    static std::string path;
    path = test_form(form);
    return pel::component_resources_t(path.c_str(), window, "Journal", embedded);
}

// What a window manager sends when the user closes a window.
void close_by_window_manager(GtkWindow* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    // GTK treats a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW, with 32-bit data, as a
    // close request; the window must already be realized, or gdk_window is null.
    XClientMessageEvent ev = {};
    ev.type = ClientMessage;
    ev.window = GDK_WINDOW_XID(gdk_window);
    ev.message_type = gdk_x11_get_xatom_by_name("WM_PROTOCOLS");
    ev.format = 32;
    ev.data.l[0] = gdk_x11_get_xatom_by_name("WM_DELETE_WINDOW");
    ev.data.l[1] = CurrentTime;
    XSendEvent(GDK_WINDOW_XDISPLAY(gdk_window), ev.window, False, NoEventMask, reinterpret_cast<XEvent*>(&ev));
    // Flushes the event to the X server at once, so that the main loop run afterwards can receive
    // it.
    gdk_flush();
}

TEST(Component, NothingIsBuiltBeforeInitForm) {
    REQUIRE_GTK();
    pel::component_t c(resources("component.glade", "window1", false));
    EXPECT_FALSE(c.inited());
    EXPECT_FALSE(c.is_built());
    EXPECT_EQ(nullptr, c.get_window());
    ASSERT_TRUE(c.xml_form());
    // Before init_form the main widget is null, so each of these three calls throws a logic_error
    // that names it.
    for (const auto& call :
         std::vector<std::function<void()>>{[&] { c.get_main_widget(); }, [&] { c.show(); }, [&] { c.hide(); }}) {
        const std::string text = thrown_text<std::logic_error>(call);
        EXPECT_NE(std::string::npos, text.find("error: 'm_main_widget' is null")) << text;
    }
    EXPECT_EQ("widget name_entry xml_form is NULL", thrown_text<pel::pel_error_t>([&] { c.get_widget("name_entry"); }));
}

TEST(Component, InitFormBindsWindowAndContent) {
    REQUIRE_GTK();
    pel::component_t c(resources("component.glade", "window1", false));
    c.init_form();
    EXPECT_TRUE(c.inited());
    pel::glade_xml_t* xml = c.xml_form()->xml();
    EXPECT_EQ(GTK_WINDOW(xml->get("window1")), c.get_window());
    EXPECT_EQ(xml->get("main_box"), c.get_main_widget());
    EXPECT_EQ(xml->get("name_entry"), c.get_widget("name_entry"));
}

TEST(Component, FailedLoadLeavesComponentNotInited) {
    REQUIRE_GTK();
    struct case_t {
        const char* form;
        const char* window;
        const char* error;
    };
    const case_t cases[] = {
        {"no_such_form.glade", "window1", "xml_form is NULL"},
        {"component.glade", "no_window", "widget no_window cannot find widget 'no_window'"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.form);
        glib_warnings_t libglade("libglade");
        pel::component_t c(resources(k.form, k.window, false));
        EXPECT_EQ(k.error, thrown_text<pel::pel_error_t>([&] { c.init_form(); }));
        EXPECT_FALSE(c.inited());
    }
}

TEST(Component, CloseHidesWindowFiresClosedOnceAndShowRestoresIt) {
    REQUIRE_GTK();
    pel::component_t c(resources("component.glade", "window1", false));
    c.init_form();
    int closed = 0;
    c.closed.connect([&] { ++closed; });
    GtkWindow* window = c.get_window();
    GtkEntry* entry = GTK_ENTRY(c.get_widget("name_entry"));
    c.show();
    ASSERT_TRUE(kavex_test::run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    // Text typed before closing must still be there after show, which shows that the close hid the
    // window rather than destroying it.
    gtk_entry_set_text(entry, "typed before closing");

    close_by_window_manager(window);
    ASSERT_TRUE(kavex_test::run_until([&] { return closed > 0; }));
    // Lets any further events run before counting, so that a second closed signal would be caught.
    pump_events();
    EXPECT_EQ(1, closed);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window)));

    c.show();
    ASSERT_TRUE(kavex_test::run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    EXPECT_EQ(window, c.get_window());
    EXPECT_STREQ("typed before closing", gtk_entry_get_text(entry));
    EXPECT_EQ(1, closed);
}

TEST(Component, EmbeddedShowLeavesItsOwnWindowHidden) {
    REQUIRE_GTK();
    pel::component_t c(resources("component.glade", "window1", true));
    c.init_form();
    EXPECT_TRUE(c.is_built());
    // The main window takes the content in, as the component registry does.
    GtkWidget* main_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* container = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(main_window), container);
    gtk_widget_show_all(main_window);
    // Moving the content into another window and hiding the component's own window stands in for
    // the registry taking the content in.
    gtk_widget_reparent(c.get_main_widget(), container);
    gtk_widget_hide(GTK_WIDGET(c.get_window()));

    c.hide();
    EXPECT_FALSE(gtk_widget_get_visible(c.get_main_widget()));
    // For an embedded component, show is expected to show and map the content alone and to leave
    // its original window hidden.
    c.show();
    pump_events();
    EXPECT_TRUE(gtk_widget_get_visible(c.get_main_widget()));
    EXPECT_TRUE(gtk_widget_get_mapped(c.get_main_widget()));
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(c.get_window())));
    gtk_widget_destroy(main_window);
}

TEST(Component, WindowWithoutContentCannotBeShown) {
    REQUIRE_GTK();
    pel::component_t c(resources("component.glade", "empty_window", false));
    c.init_form();
    // The form's empty_window has no main widget, so show throws and the window must stay hidden.
    const std::string text = thrown_text<std::logic_error>([&] { c.show(); });
    EXPECT_NE(std::string::npos, text.find("'m_main_widget' is null")) << text;
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(c.get_window())));
}

} // namespace
