#include "hubsetup/show_warning.h"

#include <gtk/gtk.h>

#include "hubsetup/hubsetup_state.h"

namespace hubsetup {

namespace {

// The box being shown, whose own loop holds the dialog's until it closes.
GtkWidget* open_box = nullptr;

// Every label of the box wraps where it must, inside a long word too (an
// address or a path without blanks would otherwise widen the box past the
// screen).
void wrap_labels(GtkWidget* widget, gpointer) {
    if (GTK_IS_LABEL(widget)) {
        gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
        gtk_label_set_line_wrap_mode(GTK_LABEL(widget), PANGO_WRAP_WORD_CHAR);
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_foreach(GTK_CONTAINER(widget), wrap_labels, nullptr);
    }
}

} // namespace

std::string shown_detail(const std::string& detail, int max_lines, long max_chars) {
    gchar* valid = g_utf8_make_valid(detail.data(), static_cast<gssize>(detail.size()));
    std::string text = valid;
    g_free(valid);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    bool cut = false;
    // The end of the last line shown: the max_lines-th line break, if any.
    std::string::size_type end = std::string::npos;
    for (std::string::size_type from = 0, n = 0; n < static_cast<std::string::size_type>(max_lines); ++n) {
        end = text.find('\n', from);
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    if (end != std::string::npos) {
        text.erase(end);
        cut = true;
    }
    if (g_utf8_strlen(text.c_str(), -1) > max_chars) {
        text.erase(
            static_cast<std::string::size_type>(g_utf8_offset_to_pointer(text.c_str(), max_chars) - text.c_str()));
        cut = true;
    }
    if (cut)
        text += "\xe2\x80\xa6"; // an ellipsis
    return text;
}

void show_warning(const std::string& what, const std::string& detail) {
    GtkWindow* parent = widgets.window ? GTK_WINDOW(widgets.window) : nullptr;
    GtkWidget* box = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                            GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", what.c_str());
    if (!detail.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", shown_detail(detail).c_str());
    if (parent && gtk_window_get_title(parent))
        gtk_window_set_title(GTK_WINDOW(box), gtk_window_get_title(parent));
    wrap_labels(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box)), nullptr);
    GtkWidget* const outer = open_box;
    open_box = box;
    gtk_dialog_run(GTK_DIALOG(box));
    open_box = outer;
    gtk_widget_destroy(box);
}

void close_open_box() {
    if (open_box)
        gtk_dialog_response(GTK_DIALOG(open_box), GTK_RESPONSE_DELETE_EVENT);
}

} // namespace hubsetup
