#include "threats/threat_details_width.h"

#include <string>

#include "kavexdc/parser/entry.h"
#include "threats/report_helpers.h"

namespace pel {

namespace {

// A threat name of 30 characters, as long as most a person meets; longer
// ones are shortened.
const char* const typical_threat_name = "Trojan-Downloader.Win32.Banker";

// Room a list's icons take when the pictures are missing.
const int icon_width = 16;

// The cells' own padding, the view's separator between columns and its
// focus line, with a little to spare.
const int cell_padding = 12;

} // namespace

int threat_details_width(GtkWidget* view) {
    const std::string text = get_description(kavex::parser::entry_infected) + " " + typical_threat_name;
    PangoLayout* layout = gtk_widget_create_pango_layout(view, text.c_str());
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    g_object_unref(layout);
    const GdkPixbuf* icon = get_entry_icon(kavex::parser::entry_infected);
    return width + (icon ? gdk_pixbuf_get_width(icon) : icon_width) + cell_padding;
}

} // namespace pel
