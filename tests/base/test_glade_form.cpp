/*
 * Tests that xml_form_t loads a Glade file through libglade and that the glade_xml_t it hands out
 * finds widgets by name, throwing pel_error_t with wrapped text when a widget or the whole form is
 * missing. It also checks that handlers named in forms are found as exported symbols of the
 * running program: first a test handler that counts clicks, then every handler attribute of the
 * packaged forms.
 */
#include "kavex_test_paths.h"
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <glob.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "base/glade_xml.h"
#include "base/pel_error.h"
#include "base/xml_form.h"
#include "gtk_test_support.h"
#include "thrown_text.h"

namespace {
// Reset just before the click it is checked against, since any load of lookup.glade connects the
// handler.
int run_clicks = 0;
}

// Bound by name from forms/lookup.glade.
extern "C" G_MODULE_EXPORT void kavex_test_run_clicked(GtkButton*, gpointer) { ++run_clicks; }

namespace {

TEST(GladeForm, LoadsFormAndFindsWidgetsByName) {
    REQUIRE_GTK();
    pel::xml_form_t form(test_form("lookup.glade"));
    pel::glade_xml_t* xml = form.xml();
    form.init_form();
    GtkWidget* label = xml->get_widget("greeting_label");
    ASSERT_TRUE(GTK_IS_LABEL(label));
    EXPECT_STREQ("Hello", gtk_label_get_text(GTK_LABEL(label)));
    EXPECT_EQ(label, xml->get("greeting_label"));
    EXPECT_TRUE(GTK_IS_WINDOW(xml->get("window1")));
    // The holder handed out before loading is the one that sees the form.
    EXPECT_EQ(xml, form.xml());
}

TEST(GladeForm, MissingWidgetGivesWrappedText) {
    REQUIRE_GTK();
    pel::xml_form_t form(test_form("lookup.glade"));
    form.init_form();
    // get_widget puts "widget <name> " in front of the lookup failure's own text.
    EXPECT_EQ("widget no_such_button cannot find widget 'no_such_button'",
              thrown_text<pel::pel_error_t>([&] { form.xml()->get_widget("no_such_button"); }));
}

TEST(GladeForm, UnloadedFormGivesWrappedText) {
    pel::glade_xml_t empty;
    EXPECT_EQ("xml_form is NULL", thrown_text<pel::pel_error_t>([&] { empty.get_xml_form(); }));
    // get and get_widget wrap the same inner text; a constructed form on which init_form was never
    // called behaves like the empty holder, and neither case needs a display.
    EXPECT_EQ("widget window1 xml_form is NULL", thrown_text<pel::pel_error_t>([&] { empty.get_widget("window1"); }));
    pel::xml_form_t form(test_form("lookup.glade"));
    EXPECT_EQ("widget window1 xml_form is NULL", thrown_text<pel::pel_error_t>([&] { form.xml()->get("window1"); }));
}

TEST(GladeForm, BadFileFailsToLoadAndLookupsKeepFailing) {
    REQUIRE_GTK();
    struct case_t {
        const char* what;
        std::string path;
    };
    const case_t cases[] = {
        {"missing file", test_form("no_such_form.glade")},
        {"not an interface", test_form("broken.glade")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        glib_warnings_t libglade("libglade");
        pel::xml_form_t form(c.path);
        // A failed load throws the same text as an empty holder, libglade's own warnings are
        // caught, and the holder stays unusable afterwards.
        EXPECT_EQ("xml_form is NULL", thrown_text<pel::pel_error_t>([&] { form.init_form(); }));
        EXPECT_FALSE(libglade.messages().empty());
        EXPECT_EQ("widget window1 xml_form is NULL",
                  thrown_text<pel::pel_error_t>([&] { form.xml()->get("window1"); }));
    }
}

TEST(GladeForm, ExportedHandlerIsConnectedByNameAndRuns) {
    REQUIRE_GTK();
    // Catches libglade's "could not find signal handler" so that a handler
    // the program does not export fails here with its name.
    glib_warnings_t libglade("libglade");
    pel::xml_form_t form(test_form("lookup.glade"));
    form.init_form();
    // Any libglade warning, such as an unresolved handler, fails the test with its text.
    for (const auto& m : libglade.messages())
        ADD_FAILURE() << "libglade: " << m;
    run_clicks = 0;
    gtk_button_clicked(GTK_BUTTON(form.xml()->get("run_button")));
    EXPECT_EQ(1, run_clicks);
}

TEST(GladeForm, SecondLoadBuildsNewWidgets) {
    REQUIRE_GTK();
    pel::xml_form_t form(test_form("lookup.glade"));
    form.init_form();
    GtkWidget* first = form.xml()->get("greeting_label");
    form.init_form();
    GtkWidget* second = form.xml()->get("greeting_label");
    // The earlier label is still a live label object after the reload.
    EXPECT_NE(first, second);
    EXPECT_TRUE(GTK_IS_LABEL(first));
}

// The handlers every packaged form names must be exported by the program,
// where libglade looks them up.
TEST(GladeForm, HandlersOfPackagedFormsAreExported) {
    // Looked up the way libglade does: in the running program as a whole.
    void* self = dlopen(nullptr, RTLD_LAZY);
    ASSERT_NE(nullptr, self);
    // Seeded with handler names so they are checked even when the glob matches no form.
    std::set<std::string> names = {
        "expand_widget",
        "synchronize_spin_to_range",
        "synchronize_range_to_spin",
        "set_sensetive_by_toggled",
        "set_sensetive_by_untoggled",
        "pel_gtk_entry_open_file",
        "pel_gtk_entry_save_file",
        "pel_gtk_entry_select_folder",
        "pel_gtk_entry_create_folder",
        "pel_gtk_set_entry_by_filedialog",
        "pel_gtk_choose_path",
    };
    const std::string pattern = std::string(KAVEX_STAGING_ROOT) + "/opt/kavex/doc/kavex-pel/*.glade";
    glob_t found{};
    std::set<std::string> forms;
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
        const std::string key = "handler=\"";
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            forms.insert(found.gl_pathv[i]);
            std::ifstream in(found.gl_pathv[i]);
            std::stringstream text;
            text << in.rdbuf();
            const std::string s = text.str();
            // Each handler="..." attribute adds the text up to the next quote; the next search
            // starts just past the key.
            for (size_t at = s.find(key); at != std::string::npos; at = s.find(key, at)) {
                at += key.size();
                names.insert(s.substr(at, s.find('"', at) - at));
            }
        }
    }
    globfree(&found);
    // The main window's form names most of the handlers.
    EXPECT_EQ(1u, forms.count(std::string(KAVEX_STAGING_ROOT) + "/opt/kavex/doc/kavex-pel/pel_window.glade"));
    for (const auto& name : names)
        EXPECT_NE(nullptr, dlsym(self, name.c_str())) << "not exported: " << name;
    dlclose(self);
}

} // namespace
