/*
 * Runs the image page. start checks that a drive is selected in the drives view and that the entry
 * names an existing directory, then hands both to image_creator_t, whose finished signal reports
 * the outcome. While the creator is active, one timer pulses the bar every 100 ms and another
 * copies the creator's status text to the main window's status line every second; each timer ends
 * itself once is_active turns false. The writing flag, set through set_writing, decides the
 * Create/Cancel label, the inputs' sensitivity and the bar, and only finished clears it.
 */
#include "windows/image_window.h"

#include <libintl.h>
#include <sys/stat.h>

#include <string>

#include <boost/signals2/connection.hpp>
#include <gtk/gtk.h>

#include "base/glade_xml.h"
#include "base/gsignals_holder.h"
#include "base/gtk_helpers.h"
#include "base/text_utils.h"
#include "base/values.h"
#include "base/logged_call.h"
#include "log/pel_log.h"
#include "windows/image_creator.h"
#include "windows/image_drives_view.h"
#include "journal/journal.h"

namespace pel {

namespace {

// Component name under which each outcome is written to the journal.
const char* const journal_component = "Image creator";

// The translated format filled with `text` at its "%s"; a translation
// without one gets the text appended.
std::string fill(const char* format, const std::string& text) { return pel_utils::fill_text(gettext(format), text); }

} // namespace

struct image_window_t::impl {
    // to_finished is declared after creator, so it is destroyed first: the lambda, which holds
    // this, is disconnected before the creator goes away.
    impl(const glade_xml_t* f, const status_line_t& status_line)
        : set_status_text(status_line),
          form(*f),
          drives(GTK_ICON_VIEW(form.get_widget("drives_iconview"))),
          browse_button(form.get_widget("browse_button")),
          create_button(form.get_widget("create_button")),
          path_entry(form.get_widget("path_entry")),
          progressbar(form.get_widget("progressbar")) {
        signals.connect(browse_button, "clicked", &impl::browse_clicked, this);
        signals.connect(create_button, "clicked", &impl::create_clicked, this);
        to_finished = creator.finished.connect(
            [this](image_creator_t::IMAGE_STATUS status, const std::string& text) { finished(status, text); });
        gtk_progress_bar_set_pulse_step(GTK_PROGRESS_BAR(progressbar), 0.1);
        gtk_widget_hide(progressbar);
        // The directory entry starts at the home directory, so a first Create needs no Browse.
        gtk_entry_set_text(GTK_ENTRY(path_entry), values::home().c_str());
    }
    // The timer callbacks hold this, so their sources must be removed before the object is freed.
    ~impl() { stop_timers(); }
    impl(const impl&) = delete;
    impl& operator=(const impl&) = delete;

    static void browse_clicked(GtkButton*, impl* self) {
        logged_call([&] {
            GtkEntry* entry = GTK_ENTRY(self->path_entry);
            // Mode 2 is the one list_editor.cpp calls choose_directory; the chooser opens at the
            // entry's current text, and what it returns is put in the entry.
            gtk_entry_set_text(entry, pel_gtk_choose_path(gtk_entry_get_text(entry), 2).c_str());
        });
    }

    static void create_clicked(GtkButton*, impl* self) {
        logged_call([&] {
            // The window's state decides, not the creator's: between the end
            // of the programs and the report of it, the button still says
            // Cancel.
            if (self->writing)
                self->creator.cancel();
            else
                self->start();
        });
    }

    void start();
    void finished(image_creator_t::IMAGE_STATUS status, const std::string& errors);
    void inform(const char* message);
    void set_writing(bool writing);
    void stop_timers();

    static gboolean pulse(gpointer data);
    static gboolean show_status(gpointer data);

    status_line_t set_status_text;
    glade_xml_t form;
    image_drives_view_t drives;
    GtkWidget* browse_button;
    GtkWidget* create_button;
    GtkWidget* path_entry;
    GtkWidget* progressbar;
    gsignals_holder_t signals;
    image_creator_t creator;
    boost::signals2::scoped_connection to_finished;
    bool writing = false;
    guint pulse_timer = 0;
    guint status_timer = 0;
};

// The checks run in this order, and the first failure shows its box and returns with nothing
// started: no selected drive, an empty entry, a path stat cannot read, then a path that is not a
// directory. stat follows links, so a link to a directory is accepted.
void image_window_t::impl::start() {
    const boost::shared_ptr<drive_t> drive = drives.getSelectedDrive();
    if (!drive) {
        PEL_LOG(LOG_DEBUG, "drive is not selected");
        inform("Select a disk");
        return;
    }
    const std::string path = gtk_entry_get_text(GTK_ENTRY(path_entry));
    if (path.empty()) {
        PEL_LOG(LOG_DEBUG, "path is not selected");
        inform("Select the path to save image");
        return;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        PEL_LOG(LOG_DEBUG, "Path does not exist");
        inform("Path does not exist");
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        PEL_LOG(LOG_DEBUG, "Path is not a directory");
        inform("Path is not a directory");
        return;
    }
    set_writing(true);
    // One pulse at once, so the bar moves before the first 100 ms tick.
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(progressbar));
    // Removes timers left from an earlier run before new ids are stored over them.
    stop_timers();
    pulse_timer = g_timeout_add(100, &impl::pulse, this);
    creator.start(drive, path);
    // Set after the creator has started; the status timer then replaces it each second with the
    // creator's own text.
    set_status_text(gettext("Image creation started"));
    status_timer = g_timeout_add(1000, &impl::show_status, this);
}

// Each of the three outcomes goes to the status line and the journal, and only a failure carries
// the creator's error text, filled in at the format's "%s". Stopping the timers and clearing
// writing come last, which turns Cancel back into Create and re-enables the inputs.
void image_window_t::impl::finished(image_creator_t::IMAGE_STATUS status, const std::string& errors) {
    PEL_LOG(LOG_DEBUG, "image creator finished");
    switch (status) {
    case image_creator_t::IMAGE_CREATED:
        set_status_text(gettext("Image has been created"));
        journal()->mess(notify::info, journal_component, gettext("Image has been created"));
        break;
    case image_creator_t::IMAGE_FAILED:
        set_status_text(gettext("Image creation failed"));
        journal()->mess(notify::errors, journal_component, fill("Image creation failed: %s", errors));
        break;
    case image_creator_t::IMAGE_CANCELLED:
        set_status_text(gettext("Image creation cancelled"));
        journal()->mess(notify::info, journal_component, gettext("Image creation cancelled"));
        break;
    }
    stop_timers();
    set_writing(false);
}

// An information box over the window the page is shown in.
void image_window_t::impl::inform(const char* message) {
    // When the page sits inside another window, the button's toplevel is that window; otherwise
    // the form's own image_window is the parent.
    GtkWidget* top = gtk_widget_get_toplevel(create_button);
    GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : GTK_WINDOW(form.get_widget("image_window"));
    GtkWidget* box =
        gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               GTK_MESSAGE_INFO, GTK_BUTTONS_OK, gettext(message), gettext("Kavex for Linux"));
    gtk_window_set_title(GTK_WINDOW(box), "Information");
    // Blocks in a modal run until OK is pressed; the box is destroyed right after.
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

void image_window_t::impl::set_writing(bool now_writing) {
    writing = now_writing;
    gtk_button_set_label(GTK_BUTTON(create_button), writing ? gettext("Cancel") : gettext("Create"));
    // The drive view, the entry and Browse are insensitive while writing, so the drive and
    // directory cannot change under a running image.
    for (GtkWidget* w : {form.get_widget("drives_iconview"), path_entry, browse_button})
        gtk_widget_set_sensitive(w, !writing);
    if (writing)
        gtk_widget_show(progressbar);
    else
        gtk_widget_hide(progressbar);
}

void image_window_t::impl::stop_timers() {
    // Ids are zeroed whether or not they were set, so a second call removes nothing twice.
    for (guint* timer : {&pulse_timer, &status_timer}) {
        if (*timer)
            g_source_remove(*timer);
        *timer = 0;
    }
}

gboolean image_window_t::impl::pulse(gpointer data) {
    impl* self = static_cast<impl*>(data);
    // Once the creator is no longer active, the timer ends itself by returning FALSE; zeroing the
    // id first keeps stop_timers from removing a source GLib has already dropped.
    if (!self->creator.is_active()) {
        self->pulse_timer = 0;
        return FALSE;
    }
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(self->progressbar));
    return TRUE;
}

gboolean image_window_t::impl::show_status(gpointer data) {
    impl* self = static_cast<impl*>(data);
    if (!self->creator.is_active()) {
        self->status_timer = 0;
        return FALSE;
    }
    self->set_status_text(self->creator.get_status());
    return TRUE;
}

image_window_t::image_window_t(const glade_xml_t* form, const status_line_t& status_line)
    : impl_(new impl(form, status_line)) {}

} // namespace pel
