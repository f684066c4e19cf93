// The Quarantine page: its construction, its handlers and the default
// action of its button.
#include "windows/quarantine_window.h"

#include <libintl.h>
#include <syslog.h>

#include <algorithm>
#include <exception>

#include <boost/format.hpp>
#include <boost/make_shared.hpp>

#include "base/values.h"
#include "conf/pel_conf.h"
#include "desktop/pel_pictures.h"
#include "log/pel_log.h"
#include "journal/journal.h"
#include "journal/named_paths.h"
#include "windows/qu_file_list.h"
#include "windows/quarantine_window_impl.h"

namespace pel {

namespace {

// An error must not unwind through GTK's C frames: it is logged and, as
// the user's action came to nothing, journaled.
template <class Work>
void guarded(Work work) {
    try {
        work();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, "Quarantine: " << e.what());
        journal()->mess(notify::errors, "Pelmora", e.what());
    }
}

// The default-action menu opens under its arrow button, as a drop-down.
void below_button(GtkMenu*, gint* x, gint* y, gboolean* push_in, gpointer button_ptr) {
    GtkWidget* button = static_cast<GtkWidget*>(button_ptr);
    GtkAllocation box;
    gtk_widget_get_allocation(button, &box);
    gdk_window_get_origin(gtk_widget_get_window(button), x, y);
    *x += box.x;
    *y += box.y + box.height;
    *push_in = TRUE;
}

} // namespace

std::string quarantine_window_t::impl::qu_settings_t::quarantine_path() const { return values::quarantine(); }

int quarantine_window_t::impl::qu_settings_t::day_timeout() const { return conf.QuarantineTimeout; }

int quarantine_window_t::impl::qu_settings_t::size() const { return conf.QuarantineSize; }

quarantine_window_t::impl::impl(const glade_xml_t* form, const pel_conf_t& settings, GtkWindow* main_window,
                                const warlin_api_t& monitor, results_t& results, sc_results_t& scan_page)
    : form_(*form),
      view_(boost::make_shared<quarantine_view_t>(GTK_TREE_VIEW(form->get_widget("quarantine_treeview")),
                                                  GTK_MENU(form->get_widget("popup_menu")))),
      stats_(boost::make_shared<quarantine_stats_t>(form)),
      settings_(settings),
      main_window_(main_window),
      monitor_(monitor),
      results_(results),
      scan_page_(scan_page) {}

void quarantine_window_t::impl::connect() {
    GtkWidget* button = widget("action_button");
    selection_ = view_->sig_selection_changed.connect([button](bool any) { gtk_widget_set_sensitive(button, any); });
    signals_.connect(widget("restore_menuitem"), "activate", &impl::restore_activated_callback, this);
    signals_.connect(widget("restore_to_menuitem"), "activate", &impl::restore_to_callback, this);
    signals_.connect(widget("remove_menuitem"), "activate", &impl::remove_activated_callback, this);
    signals_.connect(widget("main_widget"), "show", &impl::refresh_callback, this);
    signals_.connect(widget("main_widget"), "map", &impl::mapped_callback, this);
    for (const char* item : {"restore_radioitem", "restore_to_radioitem", "delete_radioitem"})
        signals_.connect(widget(item), "activate", &impl::default_action_changed, this);
    signals_.connect(button, "clicked", &impl::action_button_clicked, this);
    signals_.connect(widget("action_menu_button"), "clicked", &impl::action_menu_clicked, this);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget("restore_radioitem")), TRUE);
    show_default_action();
    watch_.reset(new quarantine_watch_t(settings_.quarantine_path(), [this] { return entries_changed(); }));
}

bool quarantine_window_t::impl::entries_changed() {
    if (busy_)
        return false;
    GtkWidget* page = widget("main_widget");
    // Another page is current: showing this one lists it anew.
    if (!gtk_widget_get_visible(page))
        return true;
    if (!gtk_widget_get_mapped(page)) {
        stale_ = true;
        return true;
    }
    if (watch_->changed_since_listed())
        guarded([this] { refresh(); });
    return true;
}

void quarantine_window_t::impl::for_each_selected(file_list_t& list, const std::vector<std::string>& names,
                                                  const std::string& failure, const char* summary,
                                                  const std::function<void(const std::string&)>& action) const {
    const auto listed = [&list](const std::string& name) {
        return std::find_if(list.begin(), list.end(), qu_file_list_find_by_basename(name)) != list.end();
    };
    std::vector<std::string> done;
    for (const std::string& name : names) {
        // An action takes its entry out of the working list once it is done
        // (a restored file at its target, a removed one gone), and only
        // then: a declined question leaves it there, and so does a failure
        // before that point. One that fails after it was done anyway.
        const bool was_listed = listed(name);
        try {
            action(name);
        } catch (const std::exception& e) {
            const std::string text = failure + e.what();
            PEL_LOG(LOG_WARNING, text);
            journal()->mess(notify::errors, "Pelmora", text);
        }
        if (was_listed && !listed(name))
            done.push_back(name);
    }
    if (done.size() > 1)
        journal()->mess(notify::info, "Pelmora", boost::str(boost::format(summary) % done.size() % named_paths(done)));
}

quarantine_t quarantine_window_t::impl::store() const {
    return quarantine_t(settings_.quarantine_path(), 0600, static_cast<uint32_t>(-1), static_cast<uint32_t>(-1));
}

GtkWindow* quarantine_window_t::impl::parent() const { return main_window_; }

bool quarantine_window_t::impl::active(const char* radio_item) const {
    return gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget(radio_item)));
}

void quarantine_window_t::impl::show_default_action() {
    const char* text = gettext("Restore");
    GdkPixbuf* picture = pel_pictures::restore();
    if (active("restore_to_radioitem")) {
        text = gettext("Restore to ...");
        picture = pel_pictures::restore_to();
    } else if (active("delete_radioitem")) {
        text = gettext("Remove");
        picture = pel_pictures::remove();
    }
    gtk_label_set_text(GTK_LABEL(widget("action_button_label")), text);
    gtk_image_set_from_pixbuf(GTK_IMAGE(widget("action_image")), picture);
}

void quarantine_window_t::impl::action_button_clicked(GtkWidget*, impl* self) {
    // Each action handles its own errors; whatever escapes is only logged.
    try {
        if (self->active("restore_radioitem"))
            self->restore_activated();
        else if (self->active("restore_to_radioitem"))
            self->restore_to_activated();
        else if (self->active("delete_radioitem"))
            self->remove_activated();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, "Quarantine: " << e.what());
    }
}

void quarantine_window_t::impl::default_action_changed(GtkWidget*, impl* self) {
    guarded([self] { self->show_default_action(); });
}

void quarantine_window_t::impl::refresh_callback(GtkWidget*, impl* self) {
    guarded([self] { self->refresh(); });
}

void quarantine_window_t::impl::restore_activated_callback(GtkWidget*, impl* self) {
    guarded([self] { self->restore_activated(); });
}

void quarantine_window_t::impl::restore_to_callback(GtkWidget*, impl* self) {
    guarded([self] { self->restore_to_activated(); });
}

void quarantine_window_t::impl::remove_activated_callback(GtkWidget*, impl* self) {
    guarded([self] { self->remove_activated(); });
}

void quarantine_window_t::impl::mapped_callback(GtkWidget*, impl* self) {
    if (self->stale_ && !self->busy_)
        guarded([self] { self->refresh(); });
}

void quarantine_window_t::impl::action_menu_clicked(GtkWidget*, impl* self) {
    guarded([self] {
        gtk_menu_popup(GTK_MENU(self->widget("action_menu")), nullptr, nullptr, below_button,
                       self->widget("action_menu_button"), 0, gtk_get_current_event_time());
    });
}

quarantine_window_t::quarantine_window_t(const glade_xml_t* form, const pel_conf_t& settings, GtkWindow* main_window,
                                         const warlin_api_t& monitor, results_t& results, sc_results_t& scan_page)
    : impl_(boost::make_shared<impl>(form, settings, main_window, monitor, results, scan_page)) {
    impl_->connect();
    // Before the page can restore anything: a restore cut short by the
    // program's end leaves the file at one place or the other, and its
    // record tells which.
    guarded([this] { impl_->settle_restores(); });
    // Then what an end in the middle of putting a file in left: information
    // without its file.
    guarded([this] { impl_->drop_orphan_info_files(); });
}

} // namespace pel
