#include "core/failed_start_box.h"

#include <libintl.h>

#include <string>

#include <gtk/gtk.h>

#include "base/display_name.h"
#include "desktop/lang.h"
#include "desktop/x_error_filter.h"

namespace pel {

namespace {

// A place, a key, a value or an error text as the box shows it: valid UTF-8
// whatever the file held, control characters as '?', and cut where it would
// make the box outgrow the screen.
std::string shown(const std::string& text, glong max_chars) {
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out;
    const gchar* p = valid;
    for (glong n = 0; *p && n < max_chars; p = g_utf8_next_char(p), ++n) {
        if (g_unichar_iscntrl(g_utf8_get_char(p)))
            out += '?';
        else
            out.append(p, static_cast<std::string::size_type>(g_utf8_next_char(p) - p));
    }
    if (*p)
        out += "\u2026";
    g_free(valid);
    return out;
}

// A path to scan as given, blanks at its ends and bytes that are no text
// shown as codes: "doc.pdf " must not read as "doc.pdf".
std::string shown_path(const std::string& path) { return shown(pel_utils::display_path(path), 300); }

std::string taken(gchar* text) {
    std::string out = text;
    g_free(text);
    return out;
}

// What is wrong, where, and what to do: for the box's second text.
std::string advice(const failed_start_t& failure) {
    const std::string reason = shown(failure.reason, 600);
    std::string text;
    switch (failure.kind) {
    case failed_start_t::setting:
        text = taken(g_strdup_printf(gettext("The file %s holds a setting that Kavex for Linux cannot use:\n\n"
                                             "%s = %s\n\n"
                                             "Correct this line or remove it from the file, then start Kavex "
                                             "for Linux again."),
                                     shown(failure.where, 300).c_str(), shown(failure.key, 100).c_str(),
                                     shown(failure.value, 200).c_str()));
        break;
    case failed_start_t::path_in_way:
        text = taken(g_strdup_printf(gettext("Kavex for Linux keeps a file or folder of its own at %s, but "
                                             "something else is in the way there.\n\n"
                                             "Move or remove it, then start Kavex for Linux again."),
                                     shown(failure.where, 300).c_str()));
        break;
    case failed_start_t::missing_scan_path:
        // The system's words would only say the same.
        return taken(g_strdup_printf(gettext("%s does not exist.\n\nNothing was scanned. Check the path, then "
                                             "ask for the scan again."),
                                     shown_path(failure.where).c_str()));
    case failed_start_t::unreachable_scan_path:
        text = taken(g_strdup_printf(gettext("%s cannot be reached.\n\nNothing was scanned. Check the path "
                                             "and the permissions of its folders, then ask for the scan again."),
                                     shown_path(failure.where).c_str()));
        break;
    case failed_start_t::bad_scan_address:
        // The reason is the whole of what is wrong.
        return taken(g_strdup_printf(gettext("%s is not a file address Kavex for Linux can read: %s.\n\nNothing "
                                             "was scanned. Check the address, then ask for the scan again."),
                                     shown_path(failure.where).c_str(), reason.c_str()));
    case failed_start_t::other:
        return taken(g_strdup_printf(gettext("Start-up stopped on this error:\n\n%s\n\n"
                                             "Remedy its cause, then start Kavex for Linux again."),
                                     reason.c_str()));
    }
    return text + "\n\n" + taken(g_strdup_printf(gettext("Details: %s"), reason.c_str()));
}

// What the box says first: a path to scan that cannot be found is a fault of
// the request, whether or not the program runs; anything else kept the
// program from starting.
const char* headline(const failed_start_t& failure) {
    switch (failure.kind) {
    case failed_start_t::missing_scan_path:
    case failed_start_t::unreachable_scan_path:
    case failed_start_t::bad_scan_address:
        return gettext("Kavex for Linux cannot scan this path");
    default:
        return gettext("Kavex for Linux could not start");
    }
}

} // namespace

void tell_failed_start(const failed_start_t& failure, int* argc, char*** argv) {
    lang_t::set_lang(failure.language.empty() ? "default" : failure.language);
    if (!gtk_init_check(argc, argv))
        return;
    install_x_error_filter();
    GtkWidget* box =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", headline(failure));
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", advice(failure).c_str());
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    gtk_window_set_title(GTK_WINDOW(box), gettext("Kavex for Linux"));
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
    // Nothing else of the program is on the screen: the box stands for it in
    // the task bar and is not lost behind the windows of a starting session.
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(box), FALSE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(box), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

} // namespace pel
