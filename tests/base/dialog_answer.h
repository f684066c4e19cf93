#pragma once
// Answers the modal dialog that a call under test runs: the action is queued
// on the main loop before the call and runs inside the dialog's own nested
// loop as soon as the dialog is on screen.
#include <functional>
#include <string>
#include <vector>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

// The last shown top-level window for which `is` holds (GTK's type checks,
// such as GTK_IS_MESSAGE_DIALOG, fit); null when there is none.
template <typename Is>
GtkWidget* shown_window(Is is) {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w; w = w->next)
        if (is(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
            found = GTK_WIDGET(w->data);
    g_list_free(all);
    return found;
}

inline bool is_message_dialog(gpointer window) { return GTK_IS_MESSAGE_DIALOG(window); }

class dialog_answer_t {
public:
    typedef std::function<void(GtkDialog*)> action_t;
    typedef bool (*which_t)(gpointer window);

    // Answers the next shown dialog of the kind `which` picks (any dialog
    // unless told).
    explicit dialog_answer_t(
        action_t action, which_t which = [](gpointer w) -> bool { return GTK_IS_DIALOG(w); })
        : action_(std::move(action)), which_(which) {
        source_ = g_idle_add(&dialog_answer_t::try_answer, this);
    }
    ~dialog_answer_t() {
        if (!answered_)
            g_source_remove(source_);
    }
    dialog_answer_t(const dialog_answer_t&) = delete;
    dialog_answer_t& operator=(const dialog_answer_t&) = delete;

    bool answered() const { return answered_; }

private:
    static gboolean try_answer(gpointer self_ptr) {
        auto* self = static_cast<dialog_answer_t*>(self_ptr);
        GtkWidget* dialog = shown_window(self->which_);
        if (!dialog)
            return TRUE;
        self->answered_ = true;
        self->action_(GTK_DIALOG(dialog));
        return FALSE;
    }

    action_t action_;
    which_t which_;
    guint source_ = 0;
    bool answered_ = false;
};

// Closes the next message dialog that comes up, as the user would, and
// keeps its texts. Other dialogs (a file chooser under it) are left alone.
class message_answer_t {
public:
    message_answer_t() : answer_([this](GtkDialog* dialog) { close(dialog); }, is_message_dialog) {}

    bool answered() const { return answer_.answered(); }

    std::string text, secondary;

private:
    void close(GtkDialog* dialog) {
        gchar* shown = nullptr;
        gchar* more = nullptr;
        g_object_get(dialog, "text", &shown, "secondary-text", &more, nullptr);
        text = shown ? shown : "";
        secondary = more ? more : "";
        g_free(shown);
        g_free(more);
        gtk_dialog_response(dialog, GTK_RESPONSE_CLOSE);
    }

    dialog_answer_t answer_;
};

// What the window system sends when the user closes the window.
inline void close_window(GtkDialog* dialog) {
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(dialog))));
    event->any.send_event = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// The Escape key pressed in the dialog.
inline void press_escape(GtkDialog* dialog) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(dialog))));
    event->key.send_event = TRUE;
    event->key.keyval = GDK_Escape;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_default(), GDK_Escape, &keys, &n) && n > 0)
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// Every descendant of a container that satisfies the test, depth first.
inline void find_widgets(GtkWidget* top, const std::function<bool(GtkWidget*)>& test, std::vector<GtkWidget*>& out) {
    if (test(top))
        out.push_back(top);
    if (GTK_IS_CONTAINER(top)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(top));
        for (GList* c = children; c; c = c->next)
            find_widgets(GTK_WIDGET(c->data), test, out);
        g_list_free(children);
    }
}

inline std::vector<std::string> label_texts(GtkWidget* top) {
    std::vector<GtkWidget*> labels;
    find_widgets(
        top, [](GtkWidget* w) { return GTK_IS_LABEL(w); }, labels);
    std::vector<std::string> texts;
    for (GtkWidget* l : labels)
        texts.push_back(gtk_label_get_text(GTK_LABEL(l)));
    return texts;
}

// Clicks the dialog's button showing the stock item (e.g. "gtk-ok").
inline bool click_button(GtkDialog* dialog, const std::string& stock) {
    std::vector<GtkWidget*> buttons;
    find_widgets(
        GTK_WIDGET(dialog),
        [&](GtkWidget* w) {
            return GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) &&
                   stock == gtk_button_get_label(GTK_BUTTON(w));
        },
        buttons);
    if (buttons.size() != 1)
        return false;
    gtk_button_clicked(GTK_BUTTON(buttons.front()));
    return true;
}

// No dialog is left among the toplevel windows.
inline bool no_dialog_left() {
    GList* all = gtk_window_list_toplevels();
    bool none = true;
    for (GList* w = all; w; w = w->next)
        if (GTK_IS_DIALOG(w->data))
            none = false;
    g_list_free(all);
    return none;
}
