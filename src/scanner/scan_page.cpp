#include "scanner/scan_page.h"

#include <gtk/gtk.h>
#include <libintl.h>
#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <exception>
#include <memory>
#include <string>

#include <boost/make_shared.hpp>

#include "agent/agent.h"
#include "agent/pel_agent_stat.h"
#include "base/dialogs.h"
#include "base/disk_utils.h"
#include "base/glade_xml.h"
#include "base/gsignals_holder.h"
#include "base/gtk_helpers.h"
#include "base/logged_call.h"
#include "base/name_views.h"
#include "base/values.h"
#include "base/active.h"
#include "desktop/pel_animation.h"
#include "desktop/pel_pictures.h"
#include "base/switcher.h"
#include "log/pel_log.h"
#include "scanner/pel_scanner.h"
#include "scanner/scan_page_stats.h"
#include "threats/judged_file.h"
#include "threats/pel_actions.h"
#include "threats/report_helpers.h"
#include "threats/results_treeview.h"
#include "journal/journal.h"

namespace pel {

namespace {

const guint poll_ms = 100;
const unsigned int animation_period_ms = 200;
const int choose_directory = 2;

std::string large_grey(const std::string& text) {
    gchar* escaped = g_markup_escape_text(text.c_str(), -1);
    const std::string markup = std::string("<span size=\"large\" color=\"#777777\"><b>") + escaped + "</b></span>";
    g_free(escaped);
    return markup;
}

// One animation for the whole program, on the image it was first asked for.
pel_animation_t& scanning_animation(GtkWidget* image) {
    static pel_animation_t animation([image](GdkPixbuf* frame) { gtk_image_set_from_pixbuf(GTK_IMAGE(image), frame); },
                                     pel_pictures::scanning_pixbufs(), animation_period_ms);
    return animation;
}

} // namespace

class sc_results_t::impl {
public:
    impl(const glade_xml_t* form, pel_scanner_t* scanner, GtkWindow* parent)
        : form_(form),
          scanner_(scanner),
          parent_(parent),
          view_(form->get_widget("results_treeview"), values::kavex_dir() + "/.sc_results"),
          // While a scan runs, its count so far; afterwards the statistics
          // keep the count of the scan whose end the page showed last, not
          // of a scan that started since, also for the next start.
          stats_(form, values::kavex_dir() + "/.sc_results_stats",
                 [this]() -> boost::optional<std::uint64_t> {
                     if (scanner_ && scanner_->is_active())
                         return scanner_->scanned();
                     return boost::none;
                 }),
          animation_(scanning_animation(form->get_widget("scan_image"))),
          popup_menu_(form->get_widget("popup_menu")),
          timer_label_(form->get_widget("timer_label")) {}

    GtkWidget* widget(const char* name) const { return form_->get_widget(name); }
    void show(const char* name, bool on) const {
        if (on)
            gtk_widget_show(widget(name));
        else
            gtk_widget_hide(widget(name));
    }
    bool active_item(const char* name) const {
        return gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget(name)));
    }

    void connect();
    void set_sensitive(bool on);
    void start_timers();
    // `ended`: the poll that closes a finished scan's count, with its figures.
    bool update_results(const scan_outcome_t* ended = nullptr);
    void scan_ended(const scan_outcome_t& outcome, const std::string& text, last_scan_t how);
    // The heading of a list kept from an earlier run, as its last scan went.
    void show_kept_heading();
    void set_scan_time(std::int64_t seconds);
    void set_progress(double p);
    // `incomplete`: objects of the scan were not scanned.
    void update_results_status_and_image(const std::string& text, bool incomplete = false);
    std::vector<file_result_t> selected_records();
    // The selected rows, the selection cleared.
    std::vector<results_treeview_t::item_info_t> take_selected();
    bool check_path(const std::string& directory);
    // Copies records[next..] into `directory`, one after another; `all_copied`:
    // those before were.
    static void copy_from(const std::shared_ptr<const std::vector<file_result_t>>& records, std::size_t next,
                          const std::string& directory, bool all_copied = true);
    void enable_neutralize_button(bool on);
    void menuitem_activated();
    void show_popup_menu(unsigned int button, unsigned int time);
    void new_scanning_button_clicked_impl();
    // Asks before unprocessed threats are dropped, again while what the page
    // shows changed before the answer came. False: nothing is to be dropped.
    bool drop_agreed();
    bool shows_rows() const;

    static gboolean on_poll(gpointer data);
    static void on_stop(GtkWidget*, impl* self);
    static void on_pause(GtkWidget*, impl* self);
    static void on_continue(GtkWidget*, impl* self);
    static gboolean row_selected(GtkTreeView* view, gboolean, impl* self);
    static void neutralize_clicked(GtkWidget*, impl* self);
    static void on_menuitem(GtkWidget* item, impl* self);
    static void cure_activated(GtkWidget*, impl* self);
    static void quarantine_activated(GtkWidget*, impl* self);
    static void delete_activated(GtkWidget*, impl* self);
    static void move_activated(GtkWidget*, impl* self);
    static void new_scanning_button_clicked(GtkWidget* button, impl* self);

    const glade_xml_t* form_;
    pel_scanner_t* scanner_;
    GtkWindow* parent_;
    scanned_signal_t files_scanned;
    new_scan_signal_t new_scan_chosen;
    results_treeview_t view_;
    sc_results_stats_t stats_;
    pel_animation_t animation_;
    gsignals_holder_t signals_;
    std::uint64_t last_scanned_ = 0;
    GtkWidget* popup_menu_;
    GtkWidget* timer_label_;
    guint poll_id_ = 0;
    active_t new_scan_active_;
    // The scanning view is shown.
    bool scanning_ = false;
    // Counts every change of what the page lists, and every scan's start:
    // an answer given over a question is for the page as it was asked.
    std::uint64_t changes_ = 0;
};

void sc_results_t::impl::connect() {
    signals_.connect(widget("stop_button"), "clicked", &impl::on_stop, this);
    signals_.connect(widget("pause_button"), "clicked", &impl::on_pause, this);
    signals_.connect(widget("continue_button"), "clicked", &impl::on_continue, this);
    signals_.connect(widget("results_treeview"), "select-cursor-row", &impl::row_selected, this);
    signals_.connect(widget("neutralize_button"), "clicked", &impl::neutralize_clicked, this);
    for (const char* item : {"menuitem_cure", "menuitem_quarantine", "menuitem_delete", "menuitem_move"})
        signals_.connect(widget(item), "activate", &impl::on_menuitem, this);
    signals_.connect(widget("popup_menuitem_cure"), "activate", &impl::cure_activated, this);
    signals_.connect(widget("popup_menuitem_quarantine"), "activate", &impl::quarantine_activated, this);
    signals_.connect(widget("popup_menuitem_delete"), "activate", &impl::delete_activated, this);
    signals_.connect(widget("popup_menuitem_move"), "activate", &impl::move_activated, this);
    signals_.connect(widget("new_scanning_button"), "clicked", &impl::new_scanning_button_clicked, this);
}

void sc_results_t::impl::set_sensitive(bool on) {
    PEL_LOG(LOG_DEBUG, "scanner results activated: " << (on ? "yes" : "no"));
    scanning_ = on;
    if (on) {
        ++changes_;
        // The rows already listed stay beside the new scan's: its count of
        // files goes with theirs.
        stats_.scan_begins(shows_rows());
        show("scanning_area", true);
        show("status_area", false);
        animation_.start();
        GtkWidget* status = widget("results_status");
        gtk_label_set_text(GTK_LABEL(status), gettext("Loading"));
        pel_utils::set_whole_tooltip(status, "");
        show("continue_button", false);
        show("pause_button", true);
        set_progress(0);
    } else {
        show("scanning_area", false);
        show("status_area", true);
        animation_.stop();
        // No scan runs in the status view: the next turn-on is a new scan,
        // whose count starts afresh even if this poll had not ended yet.
        if (poll_id_ != 0) {
            g_source_remove(poll_id_);
            poll_id_ = 0;
        }
    }
    // The count of a new scan starts from 0 before its first poll; polled
    // first, the files it found would be counted once more by the next poll.
    if (on && scanner_ && scanner_->is_active())
        start_timers();
    update_results();
    gtk_widget_set_sensitive(widget("new_scanning_button"), !on);
}

bool sc_results_t::impl::shows_rows() const {
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(widget("results_treeview")));
    GtkTreeIter first;
    return model ? gtk_tree_model_get_iter_first(model, &first) : !view_.all_results().empty();
}

void sc_results_t::impl::start_timers() {
    // Turned on again during the same scan (the scanner page's Start, then
    // the scan's start): its poll goes on counting from where it is.
    if (poll_id_ != 0)
        return;
    last_scanned_ = 0;
    stats_.scan_started();
    poll_id_ = g_timeout_add(poll_ms, &impl::on_poll, this);
}

gboolean sc_results_t::impl::on_poll(gpointer data) {
    impl* self = static_cast<impl*>(data);
    if (self->update_results())
        return TRUE;
    self->poll_id_ = 0;
    return FALSE;
}

bool sc_results_t::impl::update_results(const scan_outcome_t* ended) {
    if (!scanner_)
        return false;
    set_scan_time(scanner_->time());
    const bool running = scanner_->is_active() && !scanner_->is_paused();
    if (running) {
        try {
            // The file's name as it is on disk: any bytes, of any length.
            pel_utils::set_label_path(widget("results_status"), scanner_->current());
            stats_.update_view();
            if (!scanner_->is_path_producing_done())
                gtk_progress_bar_pulse(GTK_PROGRESS_BAR(widget("scanner_progressbar")));
            else
                set_progress(scanner_->progress());
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, e.what());
        }
    }
    // Counted while a scan runs and once more when its end is handled, which
    // then starts the next scan's count from 0. In between the scanner keeps
    // the last scan's figure; a scan that ended before the page heard of its
    // start is counted whole by the poll that closes it.
    if (scanner_->is_active() || ended) {
        // The ended scan's own figure: the scanner may count another by now.
        const std::uint64_t n = ended ? ended->scanned : scanner_->scanned();
        // Less than counted already: a scan that started before this one's
        // end was handled, counted from 0 once its start is.
        if (n > last_scanned_)
            files_scanned(n - last_scanned_);
        last_scanned_ = ended ? 0 : std::max(n, last_scanned_);
    }
    return running;
}

void sc_results_t::impl::set_scan_time(std::int64_t seconds) {
    const std::int64_t hours = seconds / 3600;
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>(seconds / 60 - hours * 60), static_cast<long long>(seconds % 60));
    gtk_label_set_text(GTK_LABEL(timer_label_), text);
}

void sc_results_t::impl::set_progress(double p) {
    // The end of a scan fills the bar; until then it stops at 99 %.
    if (p > 0.99)
        p = 0.99;
    show("scanning_vbox", true);
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(widget("scanner_progressbar")), p);
    char percent[32];
    std::snprintf(percent, sizeof percent, " - %d %%", static_cast<int>(100 * p));
    gtk_label_set_markup(GTK_LABEL(widget("percent_label")), large_grey(percent).c_str());
    gtk_label_set_markup(GTK_LABEL(widget("scanning_label")), large_grey(gettext("Scanning")).c_str());
}

void sc_results_t::impl::update_results_status_and_image(const std::string& text, bool incomplete) {
    std::string status = text + "\n";
    if (stats_.threats_found()) {
        status += gettext("Threats have been detected.");
        gtk_image_set_from_pixbuf(GTK_IMAGE(widget("lupa_image")), pel_pictures::lupa_warn());
    } else if (incomplete) {
        // What was not scanned may hold threats: no all-clear.
        status += gettext("Not every file was scanned.");
        gtk_image_set_from_pixbuf(GTK_IMAGE(widget("lupa_image")), pel_pictures::lupa_warn());
    } else {
        status += gettext("Threats have not been detected.");
        gtk_image_set_from_pixbuf(GTK_IMAGE(widget("lupa_image")), pel_pictures::lupa());
    }
    gchar* escaped = g_markup_escape_text(status.c_str(), -1);
    const std::string markup = std::string("<span size=\"x-large\"><b>") + escaped + "</b></span>";
    g_free(escaped);
    gtk_label_set_markup(GTK_LABEL(widget("results_status_label")), markup.c_str());
}

void sc_results_t::impl::on_stop(GtkWidget*, impl* self) {
    self->update_results_status_and_image(gettext("Scanning stopped"));
    if (self->scanner_)
        self->scanner_->stop();
}

void sc_results_t::impl::on_pause(GtkWidget*, impl* self) {
    if (self->scanner_)
        self->scanner_->pause();
    self->animation_.stop();
    gtk_label_set_markup(GTK_LABEL(self->widget("scanning_label")), large_grey(gettext("Paused")).c_str());
    self->show("pause_button", false);
    self->show("continue_button", true);
}

void sc_results_t::impl::on_continue(GtkWidget*, impl* self) {
    if (self->scanner_)
        self->scanner_->cont();
    // The last scanned count stays: what was counted is not added again.
    if (self->poll_id_ == 0)
        self->poll_id_ = g_timeout_add(poll_ms, &impl::on_poll, self);
    self->animation_.start();
    gtk_label_set_markup(GTK_LABEL(self->widget("scanning_label")), large_grey(gettext("Scanning")).c_str());
    self->show("continue_button", false);
    self->show("pause_button", true);
}

namespace {

file_result_t record_of(const results_treeview_t::item_info_t& item) {
    return file_result_t(item.name, file_result_t::src_scanner, item.report, 0, kavex::ipc::action_status_nothing);
}

} // namespace

std::vector<file_result_t> sc_results_t::impl::selected_records() {
    std::vector<file_result_t> records;
    for (const auto& item : view_.get_selected())
        records.push_back(record_of(item));
    return records;
}

std::vector<results_treeview_t::item_info_t> sc_results_t::impl::take_selected() {
    std::vector<results_treeview_t::item_info_t> items = view_.get_selected();
    view_.unselect_all();
    return items;
}

// Cure, Quarantine and Remove act only on the file the row's scan judged,
// which the row keeps across restarts: a row that does not know it (kept
// by an older version, or one whose file changed while it was scanned) is
// refused. A disk's row has no such file; its boot record is what a cure
// asks for, and the actions refuse the disk itself.
void sc_results_t::impl::cure_activated(GtkWidget*, impl* self) {
    for (const auto& item : self->take_selected())
        if (disk_utils::is_disk(item.name) || still_judged("cannot cure", item.name, item.judged))
            pel_actions::cure(record_of(item), false);
}

void sc_results_t::impl::quarantine_activated(GtkWidget*, impl* self) {
    for (const auto& item : self->take_selected()) {
        if (item.judged)
            pel_actions::move(record_of(item), false, *item.judged);
        else if (disk_utils::is_disk(item.name))
            pel_actions::move(record_of(item), false);
        else
            refuse_unjudged("cannot move file", item.name);
    }
}

void sc_results_t::impl::delete_activated(GtkWidget*, impl* self) {
    for (const auto& item : self->take_selected()) {
        if (item.judged)
            pel_actions::remove(record_of(item), false, *item.judged);
        else if (disk_utils::is_disk(item.name))
            pel_actions::remove(record_of(item), false);
        else
            refuse_unjudged("cannot remove", item.name);
    }
}

void sc_results_t::impl::move_activated(GtkWidget*, impl* self) {
    const std::vector<file_result_t> records = self->selected_records();
    // The chooser gives its empty start back when the user cancels it, closes
    // it or presses Escape: that is no answer, so nothing is said and the
    // threats stay selected for whatever the user does next.
    const std::string directory = pel_gtk_choose_path("", choose_directory);
    if (directory.empty())
        return;
    self->view_.unselect_all();
    if (!self->check_path(directory))
        return;
    copy_from(std::make_shared<const std::vector<file_result_t>>(records), 0, directory);
}

// One copy after another, each without holding the window: a large
// selection runs one gzip at a time, not one per threat at once. Said once
// the last has ended, and only when every one was made: a copy that failed
// said why, and the threats are not all copied.
void sc_results_t::impl::copy_from(const std::shared_ptr<const std::vector<file_result_t>>& records, std::size_t next,
                                   const std::string& directory, bool all_copied) {
    if (next == records->size()) {
        if (!all_copied)
            return;
        journal()->mess(notify::info, "Pelmora", gettext("All threats are copied"));
        PEL_LOG(LOG_INFO, "All threats are copied");
        return;
    }
    pel_actions::archivate_and_copy((*records)[next], directory, [records, next, directory, all_copied](bool copied) {
        copy_from(records, next + 1, directory, all_copied && copied);
    });
}

bool sc_results_t::impl::check_path(const std::string& directory) {
    struct stat st;
    if (::stat(directory.c_str(), &st) != 0) {
        const int err = errno;
        PEL_LOG(LOG_DEBUG, "Path does not exist");
        journal()->mess(notify::errors, "Scanner", std::string(gettext("Bad directory selected: ")) + strerror(err));
        return false;
    }
    if (S_ISDIR(st.st_mode))
        return true;
    PEL_LOG(LOG_DEBUG, "Path is not a directory");
    journal()->mess(notify::errors, "Scanner", gettext("Selected path is not a directory"));
    return false;
}

void sc_results_t::impl::neutralize_clicked(GtkWidget*, impl* self) {
    logged_call([self] {
        if (self->active_item("menuitem_cure"))
            cure_activated(nullptr, self);
        else if (self->active_item("menuitem_quarantine"))
            quarantine_activated(nullptr, self);
        else if (self->active_item("menuitem_delete"))
            delete_activated(nullptr, self);
        else if (self->active_item("menuitem_move"))
            move_activated(nullptr, self);
    });
}

void sc_results_t::impl::on_menuitem(GtkWidget*, impl* self) { self->menuitem_activated(); }

void sc_results_t::impl::menuitem_activated() {
    enable_neutralize_button(true);
    const char* text = nullptr;
    GdkPixbuf* icon = nullptr;
    if (active_item("menuitem_cure")) {
        text = gettext("Cure");
        icon = pel_pictures::cure();
    } else if (active_item("menuitem_quarantine")) {
        text = gettext("Move to quarantine");
        icon = pel_pictures::move_to_quarantine();
    } else if (active_item("menuitem_delete")) {
        text = gettext("Remove");
        icon = pel_pictures::remove();
    } else if (active_item("menuitem_move")) {
        text = gettext("Copy");
        icon = pel_pictures::remove();
    } else {
        return;
    }
    gtk_label_set_text(GTK_LABEL(widget("neutralize_button_label")), text);
    gtk_image_set_from_pixbuf(GTK_IMAGE(widget("neutralize_image")), icon);
}

void sc_results_t::impl::enable_neutralize_button(bool on) {
    bool sensitive = on;
    if (on && active_item("menuitem_cure"))
        sensitive = view_.check_curability_of_selected_items();
    gtk_widget_set_sensitive(widget("neutralize_button"), sensitive);
}

gboolean sc_results_t::impl::row_selected(GtkTreeView* view, gboolean, impl* self) {
    // The list allows several rows selected, where GTK refuses
    // gtk_tree_selection_get_selected (a critical, and always "none").
    const bool selected = gtk_tree_selection_count_selected_rows(gtk_tree_view_get_selection(view)) > 0;
    gtk_widget_set_sensitive(self->widget("neutralize_button"), selected);
    return FALSE;
}

void sc_results_t::impl::show_popup_menu(unsigned int button, unsigned int time) {
    gtk_widget_set_sensitive(widget("popup_menuitem_cure"), view_.check_curability_of_selected_items());
    view_.popup_menu(GTK_MENU(popup_menu_), button, time);
}

void sc_results_t::impl::new_scanning_button_clicked(GtkWidget* button, impl* self) {
    gtk_widget_set_sensitive(button, FALSE);
    try {
        switcher_t guard(self->new_scan_active_, self->new_scan_active_);
        self->new_scanning_button_clicked_impl();
    } catch (const switcher_except_t&) {
        PEL_LOG(LOG_INFO, "button already clicked");
    } catch (const std::exception& e) {
        PEL_LOG(LOG_INFO, e.what());
    }
    // A scan that started while the question was open has the page now.
    gtk_widget_set_sensitive(button, !self->scanning_);
}

bool sc_results_t::impl::drop_agreed() {
    while (view_.number_of_notifies() != 0) {
        const std::uint64_t asked_at = changes_;
        const bool yes = pel_utils::ask_dialog(
            gettext("Attention! Some threats were not processed! If you start new scan, current information about "
                    "unprocessed threats will be discarded. Start new scanning?"),
            false, parent_);
        if (!yes)
            return false;
        if (changes_ == asked_at)
            return true;
        // A scan handed over meanwhile added threats the question never
        // spoke of. While it runs the page is its: nothing is dropped.
        if (scanning_)
            return false;
    }
    return true;
}

void sc_results_t::impl::new_scanning_button_clicked_impl() {
    if (view_.number_of_notifies() != 0) {
        if (!drop_agreed())
            return;
        if (agent()->get_es_mode())
            for (const auto& record : view_.all_results())
                if (!kavex::ipc::is_neutralized(record.action_status))
                    send_agent_stat(record.source == file_result_t::src_monitor, parse_report(record.report),
                                    kavex::parser::entry_ignored);
    }
    set_scan_time(0);
    view_.clear();
    stats_.clear();
    new_scan_chosen();
}

sc_results_t::sc_results_t(const glade_xml_t* form, pel_scanner_t* scanner, GtkWindow* parent)
    : impl_(boost::make_shared<impl>(form, scanner, parent)),
      files_scanned(impl_->files_scanned),
      new_scan_chosen(impl_->new_scan_chosen) {
    impl* self = impl_.get();
    PEL_LOG(LOG_INFO, "## construct sc_results ##");
    self->connect();
    GtkWidget* neutralize = self->widget("neutralize_button");
    // The label and image are defined apart and handed to the tool button.
    GtkWidget* label = self->widget("neutralize_button_label");
    GtkWidget* image = self->widget("neutralize_image");
    gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(label)), g_object_ref(label));
    gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(image)), g_object_ref(image));
    gtk_tool_button_set_label_widget(GTK_TOOL_BUTTON(neutralize), label);
    gtk_tool_button_set_icon_widget(GTK_TOOL_BUTTON(neutralize), image);
    g_object_unref(label);
    g_object_unref(image);
    gtk_menu_tool_button_set_menu(GTK_MENU_TOOL_BUTTON(neutralize), self->widget("neutralize_menu"));

    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(self->widget("menuitem_cure")), FALSE);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(self->widget("menuitem_cure")), TRUE);
    self->menuitem_activated();
    self->set_sensitive(false);
    self->show("continue_button", false);
    self->show("pause_button", true);
    self->view_.sig_selection_changed.connect([self](bool on) { self->enable_neutralize_button(on); });
    self->view_.sig_popup.connect(
        [self](unsigned int button, unsigned int time) { self->show_popup_menu(button, time); });
    if (self->view_.number_of_notifies() == 0) {
        self->view_.clear();
        self->stats_.clear();
    } else {
        self->show_kept_heading();
    }
    gtk_progress_bar_set_pulse_step(GTK_PROGRESS_BAR(self->widget("scanner_progressbar")), 0.1);
}

void sc_results_t::add(const file_result_t& record) { add(record, parse_report(record.report)); }

void sc_results_t::add(const file_result_t& record, const std::vector<kavex::parser::entry_t>& entries) {
    add(record, entries, boost::none);
}

void sc_results_t::add(const file_result_t& record, const std::vector<kavex::parser::entry_t>& entries,
                       const boost::optional<file_identity_t>& judged) {
    ++impl_->changes_;
    impl_->view_.add(record, entries, judged);
    if (kavex::ipc::is_neutralized(record.action_status)) {
        impl_->stats_.set_neutralized(record.path, kavex::parser::entry_ignored);
        impl_->stats_.update_view();
    } else if (record.action_status != kavex::ipc::action_status_restored) {
        // A restore puts back a threat the scan found and counted.
        impl_->stats_.add(record.path, entries);
    }
}

void sc_results_t::set_sensitive(bool on) { impl_->set_sensitive(on); }

void sc_results_t::impl::scan_ended(const scan_outcome_t& outcome, const std::string& text, last_scan_t how) {
    update_results(&outcome);
    stats_.scan_ended(outcome.scanned, how);
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(widget("scanner_progressbar")), 1.0);
    // Files the daemon gave no answer for were not scanned: no all-clear.
    update_results_status_and_image(text, outcome.not_scanned != 0);
    set_sensitive(false);
    stats_.update_view();
}

void sc_results_t::scanner_finished(const scan_outcome_t& outcome) {
    // Such a scan did not finish, whatever it found before.
    const bool incomplete = outcome.not_scanned != 0;
    const std::string text =
        incomplete ? gettext("Scanning did not complete: the scanner did not answer.") : gettext("Scanning finished");
    impl_->scan_ended(outcome, text, incomplete ? last_scan_t::incomplete : last_scan_t::finished);
    if (incomplete) {
        PEL_LOG(LOG_WARNING, text);
        journal()->mess(notify::errors, "Scanner", text);
    } else {
        journal()->mess(notify::scanning_finished, "Scanner", text);
    }
}

// Ended by the person: it did not finish, and the journal does not say so.
void sc_results_t::scanner_terminated(const scan_outcome_t& outcome) {
    impl_->scan_ended(outcome, gettext("Scanning terminated."), last_scan_t::terminated);
}

void sc_results_t::impl::show_kept_heading() {
    const last_scan_t how = stats_.last_scan();
    switch (how) {
    case last_scan_t::running:
        // The program ended, killed or not, before the scan did.
        update_results_status_and_image(gettext("Scanning did not complete: the program ended first."), true);
        break;
    case last_scan_t::finished:
        update_results_status_and_image(gettext("Scanning finished"));
        break;
    case last_scan_t::terminated:
        update_results_status_and_image(gettext("Scanning terminated."));
        break;
    case last_scan_t::incomplete:
        update_results_status_and_image(gettext("Scanning did not complete: the scanner did not answer."), true);
        break;
    case last_scan_t::unknown:
        // Kept by a version that did not keep it: nothing to say.
        break;
    }
}

int sc_results_t::number_of_notifies() const { return impl_->view_.number_of_notifies(); }
bool sc_results_t::holds_threat(const std::string& path) const { return impl_->view_.holds_threat(path); }

void sc_results_t::show_action(const std::string& path, const std::string& text) {
    impl_->view_.show_action(path, text);
}

void sc_results_t::store() {
    impl_->view_.store_results();
    impl_->stats_.store();
}

} // namespace pel
