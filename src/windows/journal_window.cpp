#include "windows/journal_window.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <libintl.h>
#include <string>

#include <boost/signals2/connection.hpp>

#include "base/dialogs.h"
#include "base/display_name.h"
#include "base/glade_xml.h"
#include "base/gsignals_holder.h"
#include "base/gtk_helpers.h"
#include "base/pel_error.h"
#include "journal/journal.h"
#include "windows/journal_notify.h"
#include "windows/journal_view.h"

namespace pel {

namespace {

[[noreturn]] void export_failed(int err) { throw pel_error_t("", gettext("cannot export Journal to file"), err); }

// Writes the report to a file the user chose. A link planted at the name is
// refused rather than followed, and a fifo without a reader fails instead of
// blocking the window; every write and the close are checked, so that a
// full disk is reported.
void write_export(const std::string& path, const std::string& report) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        export_failed(errno);
    std::string::size_type done = 0;
    while (done < report.size()) {
        const ssize_t n = write(fd, report.data() + done, report.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            close(fd);
            export_failed(err);
        }
        done += std::string::size_type(n);
    }
    if (close(fd) != 0)
        export_failed(errno);
}

} // namespace

struct journal_window_t::impl {
    impl(const glade_xml_t* form, const conf_clock_t& env)
        : form(*form), notifier(*form, env), view(GTK_TREE_VIEW(form->get_widget("common_log"))) {}

    void connect();
    void replay();
    // Names the file it would overwrite. Closing the box or Escape keeps
    // the file, as Cancel does: only OK replaces it.
    bool ask_replace(const std::string& path) {
        return pel_utils::ask_dialog(std::string(gettext("Replace old journal file?")) + "\n" +
                                         pel_utils::display_path(path),
                                     false, GTK_WINDOW(form.get_widget("window1")));
    }
    void export_journal();

    static void clear_clicked(GtkButton*, impl* self) {
        journal()->clear();
        self->view.clear();
    }
    static void export_clicked(GtkButton*, impl* self) { self->export_journal(); }

    glade_xml_t form;
    journal_notify_t notifier;
    journal_view_t view;
    gsignals_holder_t signals;
    // The journal outlives the window: its slots must not.
    boost::signals2::scoped_connection to_notifier;
    boost::signals2::scoped_connection to_view;
};

void journal_window_t::impl::connect() {
    signals.connect(form.get_widget("export_button"), "clicked", &impl::export_clicked, this);
    signals.connect(form.get_widget("clear_button"), "clicked", &impl::clear_clicked, this);
    // The sound and pop-up come before the row.
    to_notifier = journal()->on_new_message.connect([this](const message_t& m) { notifier.notify(m); });
    to_view = journal()->on_new_message.connect([this](const message_t& m) { view.add(m); });
}

void journal_window_t::impl::replay() {
    const std::vector<message_t> messages = journal()->get_messages();
    view.add_all(messages);
    for (const message_t& m : messages) {
        if (m.is_new)
            notifier.notify(m);
        else
            notifier.add(m);
    }
}

void journal_window_t::impl::export_journal() {
    try {
        const std::string path = pel_gtk_choose_path("", 1);
        if (path.empty())
            return;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && !ask_replace(path))
            return;
        write_export(path, view.get_report());
    } catch (const std::exception& e) {
        journal()->mess(notify::errors, "Pelmora", e.what());
    }
}

journal_window_t::journal_window_t(const glade_xml_t* form, const conf_clock_t& env)
    : impl_(new impl(form, env)), on_show_journal(impl_->notifier.on_show_journal) {
    impl_->connect();
    impl_->replay();
}

} // namespace pel
