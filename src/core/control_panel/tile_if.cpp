/*
 * The shared tile base resolves its optional widgets once, connects the button's "clicked" to a
 * static handler that calls the tile's virtual clicked(), and gives each derived tile the calls
 * that show or hide the bubble, the status line and the blocked label.
 */
#include "core/control_panel/tile_if.h"

#include <boost/algorithm/string/trim.hpp>

#include "base/glade_xml.h"
#include "base/logged_call.h"
#include "desktop/pel_pictures.h"

namespace pel {

namespace {

// A null name yields a null widget, so a tile can leave out any part it has no use for.
GtkWidget* optional_widget(const glade_xml_t& xml, const char* name) { return name ? xml.get(name) : nullptr; }

} // namespace

panel_widget_if::panel_widget_if(const glade_xml_t& xml, const char* button, const char* notify_area,
                                 const char* notify_label, const char* status_label, const char* block_label)
    : m_xml(xml),
      m_notify_area(optional_widget(xml, notify_area)),
      m_notify_label(optional_widget(xml, notify_label)),
      m_status_label(optional_widget(xml, status_label)),
      m_block_label(optional_widget(xml, block_label)) {
    // The tile itself travels as the handler's data; m_signals keeps the connection for the tile's
    // lifetime.
    m_signals.connect(xml.get(button), "clicked", &panel_widget_if::clicked_callback, this);
}

panel_widget_if::~panel_widget_if() = default;

void panel_widget_if::set_label(const std::string& text) {
    const std::string trimmed = boost::algorithm::trim_copy(text);
    // A text of blanks only, such as " ", trims to nothing and hides the bubble as an empty one
    // would.
    if (trimmed.empty()) {
        gtk_widget_hide(m_notify_area);
        gtk_widget_hide(m_notify_label);
        return;
    }
    // The text is ours (a number or "!"), but escaping keeps the markup whole
    // whatever a caller passes.
    gchar* escaped = g_markup_escape_text(trimmed.c_str(), -1);
    gchar* markup = g_strdup_printf("<span color=\"white\" size=\"10000\"><b>%s</b></span>", escaped);
    gtk_label_set_markup(GTK_LABEL(m_notify_label), markup);
    g_free(markup);
    g_free(escaped);
    // The bubble's picture is chosen by the text's length: "12" asks for a two-character bubble.
    gtk_image_set_from_pixbuf(GTK_IMAGE(m_notify_area), pel_pictures::notify_area(trimmed.size()));
    gtk_widget_show(m_notify_area);
    gtk_widget_show(m_notify_label);
}

void panel_widget_if::set_status(const std::string& text) {
    if (text.empty()) {
        gtk_widget_hide(m_status_label);
        return;
    }
    // The text goes in as markup without escaping, so callers may pass spans, as the updater's
    // tile does.
    gtk_label_set_markup(GTK_LABEL(m_status_label), text.c_str());
    gtk_widget_show(m_status_label);
}

void panel_widget_if::set_block_status(bool blocked) {
    if (blocked)
        gtk_widget_show(m_block_label);
    else
        gtk_widget_hide(m_block_label);
}

void panel_widget_if::clicked_callback(GtkButton*, panel_widget_if* tile) {
    logged_call([&] { tile->clicked(); });
}

} // namespace pel
