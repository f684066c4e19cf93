/*
 * Builds and runs the progress window. impl owns the widgets and the cancel flag. The constructor
 * connects the Cancel button and the window's delete-event to impl's static handlers, passing the
 * raw impl pointer as their data. The owner reads canceled() and calls set_progress while the
 * window stays up.
 */
#include "windows/progress_dialog.h"

#include <libintl.h>

#include <memory>

#include <gtk/gtk.h>

#include "base/gsignals_holder.h"
#include "base/gtk_thread_check.h"

namespace pel {

struct progress_dialog_t::impl {
    // Set only by on_cancel, from the main loop, and never cleared, so one press keeps canceled()
    // true.
    bool cancel = false;
    // Released before the window goes, while the widgets still exist.
    std::unique_ptr<gsignals_holder_t> signals{new gsignals_holder_t};
    GtkWidget* window = nullptr;
    GtkWidget* bar = nullptr;
    GtkWidget* button = nullptr;

    explicit impl(const std::string& text) {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
        // Scale 1,1 makes the box fill the window, inside a 20-pixel margin on every side.
        GtkWidget* alignment = gtk_alignment_new(0.5, 0, 1, 1);
        gtk_alignment_set_padding(GTK_ALIGNMENT(alignment), 20, 20, 20, 20);
        gtk_container_add(GTK_CONTAINER(window), alignment);
        GtkWidget* vbox = gtk_vbox_new(FALSE, 10);
        gtk_container_add(GTK_CONTAINER(alignment), vbox);
        GtkWidget* label = gtk_label_new(text.c_str());
        gtk_label_set_single_line_mode(GTK_LABEL(label), FALSE);
        gtk_box_pack_start(GTK_BOX(vbox), label, TRUE, TRUE, 0);
        GtkWidget* hbox = gtk_hbox_new(FALSE, 10);
        gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, TRUE, 0);
        bar = gtk_progress_bar_new();
        gtk_box_pack_start(GTK_BOX(hbox), bar, FALSE, TRUE, 0);
        button = gtk_button_new_with_label(gettext("Cancel"));
        gtk_box_pack_start(GTK_BOX(hbox), button, FALSE, TRUE, 0);
        gtk_widget_show_all(window);
        gtk_window_present(GTK_WINDOW(window));
    }

    ~impl() {
        signals.reset();
        // Destroying the toplevel also destroys the alignment, label, bar and button inside it.
        gtk_widget_destroy(window);
    }

    static void on_cancel(GtkButton*, impl* self) { self->cancel = true; }
    // TRUE marks the event handled, so GTK's default handler never runs for it.
    static gboolean on_delete(GtkWidget*, GdkEvent*, impl*) { return TRUE; }
};

progress_dialog_t::progress_dialog_t(const std::string& text) : impl_(new impl(text)) {
    PEL_ASSERT_GTK_THREAD();
    // The raw impl pointer stays usable in the handlers because impl_ owns impl, and the signal
    // holder goes first in ~impl.
    impl_->signals->connect(impl_->button, "clicked", impl::on_cancel, impl_.get());
    impl_->signals->connect(impl_->window, "delete-event", impl::on_delete, impl_.get());
}

void progress_dialog_t::set_progress(double fraction) {
    PEL_ASSERT_GTK_THREAD();
    // For example, 1.3 draws a full bar; values below 0 reach GTK unchanged.
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(impl_->bar), fraction > 1 ? 1 : fraction);
}

bool progress_dialog_t::canceled() const { return impl_->cancel; }

} // namespace pel
