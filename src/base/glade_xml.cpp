/*
 * Gives checked access to a loaded Glade interface: a missing form or a missing widget name ends
 * in a pel_error_t, never a null pointer.
 */
#include "base/glade_xml.h"

#include <cassert>
#include <exception>
#include <string>

#include <glade/glade.h>
#include <libintl.h>

#include "base/pel_error.h"
#include "base/gtk_thread_check.h"

namespace pel {

GladeXML* glade_xml_t::get_xml_form() const {
    if (!xml_)
        throw pel_error_t("", "xml_form is NULL");
    return xml_;
}

GtkWidget* glade_xml_t::get_widget(const char* name) const {
    PEL_ASSERT_GTK_THREAD();
    assert(name);
    try {
        GtkWidget* widget = glade_xml_get_widget(get_xml_form(), name);
        if (widget)
            return widget;
        // Shown to users in error dialogs, hence translated (program's
        // default text domain).
        throw pel_error_t("", std::string(gettext("cannot find widget")) + " '" + name + "'");
    } catch (const std::exception& e) {
        // Every failure in the try, including the not-found error thrown just above, is rethrown
        // here with "widget ", the name and a blank before its text.
        throw pel_error_t("", std::string("widget ") + name + " " + e.what());
    }
}

} // namespace pel
