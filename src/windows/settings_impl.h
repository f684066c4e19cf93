#pragma once
// The settings window's state and behaviour behind pel::settings_t.
#include <gtk/gtk.h>

#include <exception>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/connection.hpp>

#include "windows/es_settings/es_page.h"
#include "base/gsignals_holder.h"
#include "windows/list_editor_menu.h"
#include "windows/settings.h"
#include "windows/settings_controls.h"
#include "windows/widget_group.h"

namespace pel {

struct settings_t::impl {
    impl(const glade_xml_t* xml, warlin_conf_t& warlin_conf, pel_conf_t& pel_conf, schedule_keeper_t& schedules);
    impl(const impl&) = delete;
    impl& operator=(const impl&) = delete;

    // Configuration values into the controls; a page group that is greyed
    // keeps its controls unless `force`. Every row is filled on its own: a
    // value a row cannot show leaves it showing none, and the first such
    // failure is thrown once the other rows are filled.
    void fill(const warlin_conf_t& warlin, const pel_conf_t& main, bool force);
    // Every control of a page that may be edited into the configuration
    // objects given; a greyed page's rows leave the stored values standing.
    // Nothing is stored.
    void take_values(warlin_conf_t& warlin, pel_conf_t& main) const;
    // The edited copies and the engine's file that follows them stored as
    // one; only then are the copies the program's settings. Throws when
    // anything fails, and then nothing has changed.
    void store(const warlin_conf_t& warlin, const pel_conf_t& main);
    // Once the settings are stored: the schedules whose settings changed
    // since their scripts last ran are installed (schedule_keeper_t); a
    // failing script's settings go back to what is in force, stored and
    // shown. The scan script's failure, if any (the updater's is
    // journalled).
    std::string install_schedules();
    // False when something failed: the user has been told, and the edits
    // stay in the controls.
    bool apply_clicked();
    // Applies when anything changed; true when the window may close.
    bool ok_clicked();
    void reset();
    void set_defaults();
    void changed();
    void notchanged();
    void update_quarantine_size_label();
    void set_scanner_page_sensitive(bool sensitive);
    void set_warlin_page_sensitive(bool sensitive);
    void set_updater_page_sensitive(bool sensitive);
    // The rows follow what is stored (settings_row_t::follow_store); the
    // first value a row cannot show is thrown once every row is through.
    void show_stored();
    void update_es_settings();

    // Runs Apply or OK, whose own stores the rows follow once it is through.
    template <class Action>
    bool then_follow_stores(Action action);
    static void apply_clicked_cb(GtkWidget*, impl* self);
    static void ok_clicked_cb(GtkWidget*, impl* self);
    static void cancel_clicked(GtkWidget*, impl* self);
    static void set_default_clicked(GtkWidget*, impl* self);
    static void hide_main_window(GtkWidget*, impl* self);
    static void update_quarantine_size_label_cb(GtkRange*, impl* self);
    static gboolean on_expose_event(GtkWidget*, GdkEvent*, impl* self);

    const glade_xml_t* xml;
    warlin_conf_t& warlin_conf;
    pel_conf_t& pel_conf;
    schedule_keeper_t& schedules;
    gsignals_holder_t gsignals;
    one_useful_class_t list_menu;
    // The central-protection page, built on this form.
    boost::shared_ptr<es_settings::es_page_t> es_page;
    bool scanner_pages_sensitive = true;
    bool warlin_pages_sensitive = true;
    bool updater_pages_sensitive = true;
    settings_controls_t controls;
    // After the controls: the group lets go of the bindings before the
    // controls under them go.
    widget_group_t group;
    GtkLabel* quarantine_size_label;
    boost::signals2::scoped_connection any_changed;
    boost::signals2::scoped_connection all_unchanged;
    // While Apply or OK stores, their stores wait to be followed.
    bool applying = false;
    boost::signals2::scoped_connection warlin_stored;
    boost::signals2::scoped_connection main_stored;

private:
    // Whether the rows of a fill group may be filled without force and taken.
    bool editable(fill_group_t group) const;
    // Fills the rows given, each on its own; the first failure, if any.
    std::exception_ptr fill_rows(const std::vector<settings_row_t>& rows, const warlin_conf_t& warlin,
                                 const pel_conf_t& main) const;
    // Shows every row given as stored and unedited; the first failure, if any.
    std::exception_ptr refill_rows(const std::vector<settings_row_t>& rows);
    // Each row follows the configurations; the first failure, if any.
    std::exception_ptr follow_stores();
    // The slot of both configurations' stores: never throws into a store.
    void follow_stores_logged();
    void set_pages_sensitive(std::initializer_list<const char*> pages, const char* block_label, fill_group_t rows,
                             bool& flag, bool sensitive);
};

} // namespace pel
