/*
 * Runs the scanner page through impl, to which every public method forwards. The constructor
 * builds the target tree and the mode chooser over the form's tree views, then ties their signals,
 * the buttons and the menu items to impl's handlers. A change of ticks reaches the chooser first
 * and then the page, which greys Start while nothing is ticked. A change of mode reselects the
 * tree and relabels the page. Start splits the ticked paths into present and absent ones, checks
 * the user's rights and gathers the exclusions, then starts the scan, or passes it to
 * scan_must_wait or to the waiting queue.
 */
#include "scanner/scanner_page.h"

#include <libintl.h>
#include <syslog.h>

#include <cassert>
#include <exception>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/connection.hpp>
#include <gtk/gtk.h>

#include "base/dialogs.h"
#include "desktop/string_dialog.h"
#include "base/glade_xml.h"
#include "base/gsignals_holder.h"
#include "base/gtk_helpers.h"
#include "base/logged_call.h"
#include "base/display_name.h"
#include "base/name_views.h"
#include "base/pel_menu_items.h"
#include "base/text_utils.h"
#include "conf/pel_conf.h"
#include "desktop/pel_pictures.h"
#include "base/switcher.h"
#include "log/pel_log.h"
#include "scanner/mode_chooser.h"
#include "scanner/multi_dir_tree.h"
#include "scanner/path_selecting_rules.h"
#include "scanner/pel_scanner.h"
#include "scanner/scan_refused.h"
#include "scanner/scanning_pathes.h"
#include "scanner/split_absent_paths.h"
#include "journal/journal.h"
#include "journal/named_paths.h"

namespace pel {

// Owns the tree and the chooser, finds the form's widgets by name, and holds the connections that
// carry their signals into its handlers.
class sc_panel_t::impl {
public:
    impl(sc_panel_t& owner, const glade_xml_t* form, pel_conf_t& conf, GtkWindow* parent);

    GtkWidget* widget(const char* name) const { return form_->get(name); }

    void set_enable_scanning(bool enable);
    void set_refusal(const std::string& text);
    void show_modes_panel(bool show);

private:
    void button_start_clicked_impl();
    void multi_tree_changed(const std::vector<std::string>& paths);
    void scan_mode_changed(const path_selecting_rules_t& rules, bool editable, const scan_mode_t* mode);
    void action_mode_changed();
    void popup_menu();
    void add_path_clicked();
    void remove_path_clicked();
    void show_hidden_toggled();
    void add_mode_clicked();
    void remove_mode_clicked();

    static void button_start_clicked(GtkWidget*, impl* self);
    static void plus_clicked(GtkWidget*, impl* self);
    static void minus_clicked(GtkWidget*, impl* self);
    static void mode_add_clicked(GtkWidget*, impl* self);
    static void mode_remove_clicked(GtkWidget*, impl* self);
    static void manual_toggled(GtkCheckMenuItem*, impl* self);

    sc_panel_t& owner_;
    const glade_xml_t* form_;
    // Read only for scanner settings: the configured exclusions, archive checking, the per-file
    // timeout and the largest file size to scan.
    const pel_conf_t& conf_;
    GtkWindow* parent_;
    // Built in the initializer list, since show_modes_panel in the constructor body already calls
    // collapse_all on it.
    boost::shared_ptr<multi_dir_tree_t> tree_;
    boost::shared_ptr<mode_chooser_t> chooser_;
    gsignals_holder_t signals_;
    pel_menu_items_t menu_items_;
    // Both are looked up on the first pop-up and reused after that.
    GtkWidget* dir_tree_menu_ = nullptr;
    GtkWidget* remove_menuitem_ = nullptr;
    // Before the tree and the chooser go, nothing of theirs reaches here.
    boost::signals2::scoped_connection tree_to_chooser_;
    boost::signals2::scoped_connection tree_changed_;
    boost::signals2::scoped_connection mode_changed_;
    boost::signals2::scoped_connection popup_;
};

sc_panel_t::impl::impl(sc_panel_t& owner, const glade_xml_t* form, pel_conf_t& conf, GtkWindow* parent)
    : owner_(owner),
      form_(form),
      conf_(conf),
      parent_(parent),
      tree_(new multi_dir_tree_t(GTK_TREE_VIEW(form->get("multi_treeview")), conf)),
      chooser_(new mode_chooser_t(GTK_TREE_VIEW(form->get("modes_treeview")))) {
    PEL_LOG(LOG_INFO, "## construct sc panel ##");
    show_modes_panel(true);
    // Starts as a custom scan with default rules, editable and no mode, so the label reads the
    // translated "Custom scan" and has no tooltip.
    scan_mode_changed(path_selecting_rules_t(), true, nullptr);
    // Connected before the item is set active, so that if setting it changes its state, the
    // handler sets the matching icon.
    signals_.connect(widget("menuitem_manual"), "toggled", &impl::manual_toggled, this);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget("menuitem_manual")), TRUE);
    // The ticks reach the mode first, so that the mode holds them before
    // anything reacts to them.
    tree_to_chooser_ =
        tree_->changed.connect([this](const std::vector<std::string>& paths) { chooser_->change_current(paths); });
    tree_changed_ =
        tree_->changed.connect([this](const std::vector<std::string>& paths) { multi_tree_changed(paths); });
    mode_changed_ =
        chooser_->mode_changed.connect([this](const path_selecting_rules_t& rules, bool editable,
                                              const scan_mode_t* mode) { scan_mode_changed(rules, editable, mode); });
    set_enable_scanning(true);
    signals_.connect(widget("start_button"), "clicked", &impl::button_start_clicked, this);
    signals_.connect(widget("plus_button"), "clicked", &impl::plus_clicked, this);
    signals_.connect(widget("minus_button"), "clicked", &impl::minus_clicked, this);
    signals_.connect(widget("mode_add_button"), "clicked", &impl::mode_add_clicked, this);
    signals_.connect(widget("mode_remove_button"), "clicked", &impl::mode_remove_clicked, this);
    // The form's admin row is never shown on this page.
    gtk_widget_hide(widget("admin_hbox"));
    menu_items_.add_handler(GTK_MENU_ITEM(widget("dir_tree_add_menuitem")), [this] { add_path_clicked(); });
    menu_items_.add_handler(GTK_MENU_ITEM(widget("dir_tree_remove_menuitem")), [this] { remove_path_clicked(); });
    menu_items_.add_handler(GTK_MENU_ITEM(widget("dir_tree_showhidden_menuitem")), [this] { show_hidden_toggled(); });
    popup_ = tree_->popup_requested.connect([this] { popup_menu(); });
}

void sc_panel_t::impl::set_enable_scanning(bool enable) {
    gtk_widget_set_sensitive(widget("enable_scanning_alignment"), enable);
}

void sc_panel_t::impl::set_refusal(const std::string& text) {
    GtkWidget* label = widget("scan_refusal_label");
    gtk_label_set_text(GTK_LABEL(label), text.c_str());
    // A hidden label takes no room, so an empty text leaves no blank line.
    gtk_widget_set_visible(label, !text.empty());
}

void sc_panel_t::impl::show_modes_panel(bool show) {
    if (show) {
        gtk_widget_hide(widget("results_panel"));
        // Collapsed each time the modes come back, so the tree shows folded.
        tree_->collapse_all();
        gtk_widget_show(widget("modes_panel"));
    } else {
        gtk_widget_hide(widget("modes_panel"));
        gtk_widget_show(widget("results_panel"));
    }
}

void sc_panel_t::impl::button_start_clicked(GtkWidget* button, impl* self) {
    // Static, so one flag serves every page; a switcher_except_t from the guard is logged as a
    // click already in progress.
    static active_t active;
    // Start stays greyed while the request runs, and is made sensitive again afterwards whether it
    // returned or threw; any std::exception is only logged.
    gtk_widget_set_sensitive(button, FALSE);
    try {
        switcher_t guard(active, active);
        self->button_start_clicked_impl();
    } catch (const switcher_except_t&) {
        PEL_LOG(LOG_INFO, "button already clicked");
    } catch (const std::exception& e) {
        PEL_LOG(LOG_INFO, e.what());
    }
    gtk_widget_set_sensitive(button, TRUE);
}

// Example: with /home/u/a and /home/u/gone ticked and the second missing, an error naming
// /home/u/gone is journaled and the scan goes on with /home/u/a alone.
void sc_panel_t::impl::button_start_clicked_impl() {
    std::vector<std::string> existing;
    std::vector<std::string> absent;
    split_absent_paths(tree_->get_pathes(), existing, absent);
    if (!absent.empty())
        journal()->mess(notify::errors, "Scanner",
                        pel_utils::format(gettext("these paths are absent: %s"), named_paths(absent).c_str()));
    // When nothing present remains, there is no rights check, no signal and no queueing.
    if (existing.empty())
        return;
    // The page turns to the scanning view only for a scan that starts.
    if (!pel_scanner->es_rights()) {
        // The refusal names only the present paths; the absent ones were already journaled above.
        journal_scan_refused(naming_paths(scan_blocked_text(), existing));
        return;
    }
    // Automatic handling simply means the manual menu item is unticked.
    const bool automatic = !gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget("menuitem_manual")));
    // A copy, so the mode's exclusions are appended without touching the configuration; duplicates
    // are kept as they come.
    std::vector<std::string> excluded = conf_.ScannerExcludedPaths;
    // Without a selected mode only the configured exclusions apply.
    if (const scan_mode_t::ptr_t mode = chooser_->selected())
        for (path_list_t& list : mode->path_lists()) {
            const std::vector<std::string>& more = list.excludes();
            excluded.insert(excluded.end(), more.begin(), more.end());
        }
    // When nothing is connected to scan_must_wait, the paths go to the program's queue, which
    // drops repeats and takes no automatic flag; otherwise the connected handler decides.
    if (!pel_scanner->enabled()) {
        // The daemon does not answer (yet). The scan starts, with automatic
        // actions off, once it does, and the page turns to it then.
        if (owner_.scan_must_wait.empty())
            scanning_pathes().append(existing, excluded);
        else
            owner_.scan_must_wait(existing, excluded, automatic);
        return;
    }
    // Raised before the panel turns and the scan is asked for, so listeners see the start first.
    owner_.scan_starting();
    show_modes_panel(false);
    pel_scanner->scan(existing, automatic, excluded, conf_.ScannerCheckArchives, conf_.ScannerScanFileTimeout,
                      conf_.ScannerMaxFileSizeToScan);
}

void sc_panel_t::impl::multi_tree_changed(const std::vector<std::string>& paths) {
    // Start is clickable only while at least one path is ticked.
    gtk_widget_set_sensitive(widget("start_button"), !paths.empty());
}

void sc_panel_t::impl::scan_mode_changed(const path_selecting_rules_t& rules, bool editable, const scan_mode_t* mode) {
    tree_->select(rules, editable);
    // A user mode's name is the user's text, not markup, read back from a
    // file; the label ends it in an ellipsis where it is long.
    const std::string shown = mode ? pel_utils::display_name(mode->name()) : gettext("Custom scan");
    // Escaped before it goes into the span, so a < or & in a user's mode name shows as text.
    gchar* name = g_markup_escape_text(shown.c_str(), -1);
    gchar* markup = g_strdup_printf("<span size='x-large'>%s</span>", name);
    GtkWidget* label = widget("scan_mode_label");
    gtk_label_set_markup(GTK_LABEL(label), markup);
    // A named mode's full name goes to the tooltip, since the label may shorten it; the custom
    // scan passes an empty text.
    pel_utils::set_whole_tooltip(label, mode ? shown : std::string());
    // Both strings are GLib allocations, freed once the label has been set.
    g_free(markup);
    g_free(name);
}

void sc_panel_t::impl::action_mode_changed() {
    // The icon shows manual or automatic from the same menu item that Start reads.
    const bool manual = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget("menuitem_manual")));
    gtk_image_set_from_pixbuf(GTK_IMAGE(widget("action_mode_image")),
                              manual ? pel_pictures::manual_icon() : pel_pictures::automatic_icon());
}

void sc_panel_t::impl::popup_menu() {
    if (!dir_tree_menu_) {
        dir_tree_menu_ = widget("dir_tree_menu");
        remove_menuitem_ = widget("dir_tree_remove_menuitem");
    }
    // Remove is greyed while no row of the tree is selected.
    gtk_widget_set_sensitive(remove_menuitem_, tree_->row_selected());
    gtk_menu_popup(GTK_MENU(dir_tree_menu_), nullptr, nullptr, nullptr, nullptr, 0, 0);
}

void sc_panel_t::impl::add_path_clicked() {
    // An empty result is taken to mean nothing was chosen, and the tree is left as it is.
    const std::string path = pel_gtk_choose_path("", 2);
    if (!path.empty())
        tree_->add_path(path);
}

void sc_panel_t::impl::remove_path_clicked() { tree_->remove_selected(); }

void sc_panel_t::impl::show_hidden_toggled() {
    tree_->set_show_hidden(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget("dir_tree_showhidden_menuitem"))));
    tree_->collapse_all();
}

void sc_panel_t::impl::add_mode_clicked() {
    const std::string name =
        pel_utils::string_dialog(parent_, gettext("Enter a name for the new check mode"), "", false);
    // An empty name adds no mode.
    if (name.empty())
        return;
    // The new mode carries one fixed path list with the same name as the mode.
    chooser_->add_mode(new scan_mode_t(false, true, name, {path_list_t(name, path_list_t::fixed)}));
}

void sc_panel_t::impl::remove_mode_clicked() { chooser_->remove_mode(chooser_->selected()); }

void sc_panel_t::impl::plus_clicked(GtkWidget*, impl* self) {
    // Each button handler runs its work through logged_call; the toggle handler below calls
    // straight in.
    logged_call([self] { self->add_path_clicked(); });
}

void sc_panel_t::impl::minus_clicked(GtkWidget*, impl* self) {
    logged_call([self] { self->remove_path_clicked(); });
}

void sc_panel_t::impl::mode_add_clicked(GtkWidget*, impl* self) {
    logged_call([self] { self->add_mode_clicked(); });
}

void sc_panel_t::impl::mode_remove_clicked(GtkWidget*, impl* self) {
    logged_call([self] { self->remove_mode_clicked(); });
}

void sc_panel_t::impl::manual_toggled(GtkCheckMenuItem*, impl* self) { self->action_mode_changed(); }

sc_panel_t::sc_panel_t(const glade_xml_t* form, pel_conf_t& conf, GtkWindow* parent) {
    // Checked before impl is built, because its constructor looks up widgets in the form at once.
    assert(form && "the scanner page needs its form");
    impl_ = new impl(*this, form, conf, parent);
}

sc_panel_t::~sc_panel_t() { delete impl_; }

void sc_panel_t::set_enable_scanning(bool enable) { impl_->set_enable_scanning(enable); }

void sc_panel_t::set_refusal(const std::string& text) { impl_->set_refusal(text); }

void sc_panel_t::show_modes_panel(bool show) { impl_->show_modes_panel(show); }

} // namespace pel
