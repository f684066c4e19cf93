#pragma once
// Plays the user of the file chooser that a call under test opens.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include "dialog_answer.h"
#include "gtk_test_support.h"
#include "main_loop_runner.h"

// Whether the chooser's path bar has its buttons for the folder the chooser
// shows. The bar makes them one parent folder at a time, each after a look
// at the folder, and takes them in only when it reaches the root; a button
// for the home folder meanwhile looks up its icon. A chooser destroyed
// before then leaves those buttons outside any bar, and the icon lookup, when
// it ends, draws on the bar that is gone (a critical, and a write into freed
// memory). A person answers a chooser once it is drawn; the test's user
// waits for the bar as well. True while the chooser shows no folder (its
// list of recently used files).
inline bool path_bar_done(GtkFileChooser* chooser) {
    gchar* current = gtk_file_chooser_get_current_folder(chooser);
    if (!current)
        return true;
    const std::string folder = current;
    g_free(current);
    std::vector<GtkWidget*> bars;
    find_widgets(
        gtk_widget_get_toplevel(GTK_WIDGET(chooser)),
        [](GtkWidget* w) { return g_strcmp0(G_OBJECT_TYPE_NAME(w), "GtkPathBar") == 0; }, bars);
    if (bars.size() != 1)
        return true;
    // The button of the folder shown is the one pressed in; the root's has
    // no name.
    std::vector<GtkWidget*> pressed;
    find_widgets(
        bars.front(),
        [](GtkWidget* w) { return GTK_IS_TOGGLE_BUTTON(w) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)); },
        pressed);
    if (pressed.size() != 1)
        return false;
    const std::vector<std::string> names = label_texts(pressed.front());
    if (folder == "/")
        return names.empty();
    gchar* base = g_filename_display_basename(folder.c_str());
    const bool done = names.size() == 1 && names.front() == base;
    g_free(base);
    return done;
}

// Plays the user of the next file chooser that opens: once the dialog is up
// it runs `prepare`, waits (by main-loop turns, not by time) until `ready`
// holds, then runs `answer`.
class chooser_user_t {
public:
    std::function<void(GtkFileChooser*)> prepare = [](GtkFileChooser*) {};
    std::function<bool(GtkFileChooser*)> ready = [](GtkFileChooser*) { return true; };
    std::function<void(GtkDialog*)> answer;

    std::string title;
    bool had_apply = false;

    void expect_dialog() {
        make_user_data_dir();
        g_idle_add(&chooser_user_t::step, this);
    }

private:
    static GtkWidget* find_dialog() {
        return shown_window([](gpointer w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); });
    }

    static gboolean step(gpointer data) {
        auto* self = static_cast<chooser_user_t*>(data);
        GtkWidget* dialog = find_dialog();
        if (!dialog)
            return TRUE;
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        if (!self->prepared_) {
            self->prepared_ = true;
            self->title = gtk_window_get_title(GTK_WINDOW(dialog));
            self->had_apply = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), 1) != nullptr;
            self->prepare(chooser);
        }
        if (!self->ready(chooser) || !path_bar_done(chooser))
            return TRUE;
        self->answer(GTK_DIALOG(dialog));
        return FALSE;
    }

    bool prepared_ = false;
};

inline bool current_folder_is(GtkFileChooser* chooser, const std::string& dir) {
    gchar* folder = gtk_file_chooser_get_current_folder(chooser);
    const bool same = folder && dir == folder;
    g_free(folder);
    return same;
}

inline bool filename_is(GtkFileChooser* chooser, const std::string& path) {
    gchar* name = gtk_file_chooser_get_filename(chooser);
    const bool same = name && path == name;
    g_free(name);
    return same;
}

// Whether the chooser has listed the folder it shows. GTK puts the busy
// cursor over a shown chooser from the moment it asks for a folder until
// that folder is listed. A file given to the chooser meanwhile (in another
// folder) may be lost: the listing, at its end, selects what was asked for
// in the folder it listed and forgets the rest. A shown chooser opened at
// the home folder asks for it a second time, whose listing ends the wait.
inline bool folder_listed(GtkFileChooser* chooser) {
    gchar* folder = gtk_file_chooser_get_current_folder(chooser);
    const bool known = folder != nullptr;
    g_free(folder);
    GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(GTK_WIDGET(chooser)));
    return known && window && !gdk_window_get_cursor(window);
}

// The folder the chooser shows, once GTK has looked it up; "" when it shows
// none (its list of recently used files, say). A chooser shown again for
// another question names the folder of the last one until the look-up of
// its new one is over. The bound only ends the wait on a chooser that never
// gets a folder.
inline std::string shown_folder(GtkFileChooser* chooser) {
    std::string folder;
    kavex_test::run_until(
        [&] {
            gchar* current = gtk_file_chooser_get_current_folder(chooser);
            if (current)
                folder = current;
            g_free(current);
            return !folder.empty() && folder_listed(chooser);
        },
        20);
    return folder;
}

// A folder for paths that a test types into a chooser. The location field
// completes the names of each folder of the path inline while they are
// typed, and names that come and go meanwhile in that folder (the temporary
// folders of tests running at the same time, in /tmp) garble the text. The
// path therefore leads through folders that only this test changes: its
// own at a fixed place of the build tree, emptied here. (The completion is
// selected, so that the next key replaces it: a test that types also needs
// a display of its own, where no other test takes the X selection away.)
inline std::string typing_folder(const std::string& test_name) {
    const std::filesystem::path folder = std::filesystem::path(KAVEX_TEST_BUILD_DIR) / "typed" / test_name;
    std::filesystem::create_directories(folder);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove_all(entry.path());
    return folder.string();
}

// The folder whose names the location field completes after `typed`: the
// part up to its last "/", from the folder the chooser shows unless it
// starts at the root.
inline std::string typed_folder(GtkFileChooser* chooser, const std::string& typed) {
    const std::size_t slash = typed.rfind('/');
    const std::string part = slash == std::string::npos ? "" : typed.substr(0, slash + 1);
    if (!part.empty() && part[0] == '/')
        return part;
    gchar* shown = gtk_file_chooser_get_current_folder(chooser);
    const std::string folder = std::string(shown ? shown : "") + "/" + part;
    g_free(shown);
    return folder;
}

// Types `text` into the chooser's location field as a person does: once
// the chooser shows its folder, Ctrl+L, then a key press and release for
// each character, each to the widget that has the focus then and handled
// before the next. Ctrl+L shows the field in an open or folder chooser and
// selects what it holds, so that typing replaces it; from the list of
// recently used files it leaves for the folder view, where the leading "/"
// opens the field.
inline void type_location(GtkDialog* dialog, const std::string& text) {
    EXPECT_NE("", shown_folder(GTK_FILE_CHOOSER(dialog))) << "the chooser shows no folder";
    GtkWindow* window = GTK_WINDOW(dialog);
    GtkWidget* focus = gtk_window_get_focus(window);
    // Keys go to a widget inside the window (GTK finds no input window for
    // the window itself), which hands them to the focused one.
    gtk_test_widget_send_key(focus ? focus : gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_CANCEL), GDK_l,
                             GDK_CONTROL_MASK);
    kavex_test::run_pending();
    // In an open or folder chooser the field completes inline from the
    // folder typed so far, once GTK has read that folder (anew after each
    // "/"). A person's next key comes after that: keys typed while it reads
    // race with the completion. A folder that is not there is never read,
    // and nothing completes beneath it.
    const GtkFileChooserAction action = gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog));
    bool wait = action == GTK_FILE_CHOOSER_ACTION_OPEN || action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    // After each key the field holds what was typed so far, and at most a
    // completion of it still selected, which the next key replaces. The
    // folders along the path are shared with everything else on the machine
    // (the root, /tmp, the folder of the build tree): in a large one, or one
    // that gets or loses a name of the same beginning while the keys go in,
    // the completion comes late, and may stay in the text unselected, so that
    // the next keys would follow it (beneath a folder that is not there,
    // where GTK's completion complains at each key). A person sees the
    // completion that stayed and selects it to type over it; one that has
    // garbled the text already, the person types again from the start, a few
    // times at most.
    const auto field_text = [&](std::string& held, std::size_t& selected_from) {
        GtkWidget* field = gtk_window_get_focus(window);
        if (!GTK_IS_ENTRY(field))
            return false;
        held = gtk_entry_get_text(GTK_ENTRY(field));
        const glong length = g_utf8_strlen(held.c_str(), -1);
        gint from = 0, to = 0;
        if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(field), &from, &to) || to != length)
            from = static_cast<gint>(length);
        selected_from = static_cast<std::size_t>(g_utf8_offset_to_pointer(held.c_str(), from) - held.c_str());
        return true;
    };
    std::string held;
    int starts = 0;
    for (std::size_t typed = 0; typed < text.size(); ++typed) {
        GtkWidget* target = gtk_window_get_focus(window);
        if (!target) {
            ADD_FAILURE() << "nothing in the chooser has the focus";
            return;
        }
        GtkEntryCompletion* completion = GTK_IS_ENTRY(target) ? gtk_entry_get_completion(GTK_ENTRY(target)) : nullptr;
        const std::string folder = typed_folder(GTK_FILE_CHOOSER(dialog), text.substr(0, typed));
        if (wait && completion && g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR) &&
            !kavex_test::run_until([&] { return gtk_entry_completion_get_inline_completion(completion); }, 30)) {
            ADD_FAILURE() << "the location field never read " << folder;
            wait = false;
        }
        gtk_test_widget_send_key(target, gdk_unicode_to_keyval(static_cast<guchar>(text[typed])), GdkModifierType(0));
        kavex_test::run_pending();
        const std::string so_far = text.substr(0, typed + 1);
        std::size_t selected_from = 0;
        if (!field_text(held, selected_from) || held.substr(0, selected_from) == so_far)
            continue;
        GtkEditable* field = GTK_EDITABLE(gtk_window_get_focus(window));
        if (held.compare(0, so_far.size(), so_far) == 0) {
            gtk_editable_select_region(field, static_cast<gint>(g_utf8_strlen(so_far.c_str(), -1)), -1);
            continue;
        }
        if (++starts > 3)
            break;
        std::fprintf(stderr, "typed again: the location field held \"%s\" for \"%s\"\n", held.c_str(), so_far.c_str());
        gtk_editable_select_region(field, 0, -1);
        typed = static_cast<std::size_t>(-1);
    }
    std::size_t selected_from = 0;
    EXPECT_TRUE(field_text(held, selected_from)) << "the keys did not reach the location field";
    EXPECT_EQ(text, held.substr(0, selected_from)) << "the location field holds \"" << held << "\"";
}

// Clicks the dialog's button of this response, as the user does.
inline void click_response(GtkDialog* dialog, gint response) {
    gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(dialog, response)));
}

// Puts the pointer back where it rests when it goes. GTK's test keys move
// the pointer into the window they go to (without a window manager the
// keyboard follows the pointer), where it would stay on the shared display;
// it goes back once the chooser has its answer, so that the keys typed and
// the answer find the chooser as a person's would.
struct pointer_put_back_t {
    pointer_put_back_t() = default;
    pointer_put_back_t(const pointer_put_back_t&) = delete;
    pointer_put_back_t& operator=(const pointer_put_back_t&) = delete;
    ~pointer_put_back_t() { park_pointer(); }
};

// Turns the main loop after `act` until the dialog's answer went through or
// `refused` holds: a file chooser looks a typed name up before it lets the
// answer through, and may do so only later.
inline void answer_and_wait(GtkDialog* dialog, const std::function<void()>& act, const std::function<bool()>& refused) {
    const pointer_put_back_t put_back;
    bool through = false;
    const gulong handler = g_signal_connect(
        dialog, "response", G_CALLBACK(+[](GtkDialog*, gint, gpointer seen) { *static_cast<bool*>(seen) = true; }),
        &through);
    act();
    // A chooser that neither answers nor refuses is cancelled, so that the
    // test goes on to its failure.
    if (!kavex_test::run_until([&] { return through || refused(); }, 30)) {
        ADD_FAILURE() << "the chooser kept the answer to itself";
        gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
    }
    g_signal_handler_disconnect(dialog, handler);
}

// Clicks the button of an accepting response, as the user does, and waits
// for the answer (see answer_and_wait).
inline void click_accept(
    GtkDialog* dialog, gint response, const std::function<bool()>& refused = [] { return false; }) {
    answer_and_wait(
        dialog, [&] { click_response(dialog, response); }, refused);
}

// Presses Enter in the focused location field and waits for the answer.
inline void press_enter(
    GtkDialog* dialog, const std::function<bool()>& refused = [] { return false; }) {
    answer_and_wait(
        dialog,
        [&] { gtk_test_widget_send_key(gtk_window_get_focus(GTK_WINDOW(dialog)), GDK_Return, GdkModifierType(0)); },
        refused);
}

// Where the dialog of a file chooser button opens: the button is clicked as
// the user does, the folder its dialog shows noted and the dialog cancelled.
inline std::string button_opens_at(GtkWidget* chooser_button) {
    std::vector<GtkWidget*> buttons;
    find_widgets(
        chooser_button, [](GtkWidget* w) { return GTK_IS_BUTTON(w) && gtk_widget_get_visible(w); }, buttons);
    if (buttons.empty()) {
        ADD_FAILURE() << "the chooser button has no button to click";
        return "";
    }
    std::string folder;
    bool answered = false;
    chooser_user_t user;
    user.answer = [&](GtkDialog* dialog) {
        folder = shown_folder(GTK_FILE_CHOOSER(dialog));
        gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
        answered = true;
    };
    user.expect_dialog();
    gtk_button_clicked(GTK_BUTTON(buttons.front()));
    EXPECT_TRUE(kavex_test::run_until([&] { return answered; }));
    return folder;
}
