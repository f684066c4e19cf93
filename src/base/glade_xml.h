#pragma once
// One loaded Glade interface and the checked lookup of its widgets by name.
// The holder does not own the interface: its widgets live as long as their
// windows, which the program keeps until it ends.
// Lookups run on the GTK thread only (checked in builds with assertions).
#include <gtk/gtk.h>

typedef struct _GladeXML GladeXML;

namespace pel {

class glade_xml_t {
public:
    explicit glade_xml_t(GladeXML* xml = nullptr) : xml_(xml) {}

    void set_xml_form(GladeXML* xml) { xml_ = xml; }

    // Throws pel_error_t "xml_form is NULL" while no interface is loaded.
    GladeXML* get_xml_form() const;

    // The widget of that name. A missing widget or an unloaded form throws
    // pel_error_t whose text starts with "widget ", the name and a blank.
    GtkWidget* get_widget(const char* name) const;
    GtkWidget* get(const char* name) const { return get_widget(name); }

private:
    GladeXML* xml_;
};

} // namespace pel
