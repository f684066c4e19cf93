#pragma once
// The state and operations of the Quarantine page, shared by the files that
// make it up. Every operation opens its own store and reads a fresh working
// list; entries are named by their name in the store.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/connection.hpp>

#include <gtk/gtk.h>

#include "base/glade_xml.h"
#include "base/gsignals_holder.h"
#include "quarantine/quarantine.h"
#include "windows/quarantine_stats.h"
#include "windows/quarantine_view.h"
#include "windows/quarantine_watch.h"
#include "windows/quarantine_window.h"

namespace pel {

class pel_conf_t;
class qu_seen_entries_t;
class results_t;
class sc_results_t;
class warlin_api_t;

class quarantine_window_t::impl {
public:
    typedef quarantine_t::file_list_t file_list_t;

    // The settings, read afresh at each use.
    struct qu_settings_t {
        explicit qu_settings_t(const pel_conf_t& conf) : conf(conf) {}

        std::string quarantine_path() const;
        // QuarantineTimeout: days a backup is kept.
        int day_timeout() const;
        // QuarantineSize: percent of the free space the quarantine may take.
        int size() const;

        const pel_conf_t& conf;
    };

    impl(const glade_xml_t* form, const pel_conf_t& settings, GtkWindow* main_window, const warlin_api_t& monitor,
         results_t& results, sc_results_t& scan_page);
    impl(const impl&) = delete;
    impl& operator=(const impl&) = delete;

    void connect();
    // The restores an earlier run left under way: finished or undone, and
    // those finished told of as they would have been had they ended then.
    void settle_restores();
    // Information files of the page's own entries left without their file.
    void drop_orphan_info_files();

    void refresh();
    // The clean-up of `list`, the Quarantine as the refresh read it: what it
    // removes is marked so (qu_file_removed). Returns whether it asked the
    // person about entries, time in which the folder may have changed.
    bool remove_obsoleted(file_list_t list);
    // Restore and Restore To of the entry of that name, only while its
    // stored file (and, for Restore, the place it goes back to) is as
    // `chosen` says the person's row showed it.
    void restore_by_filename(file_list_t& list, const std::string& name, const qu_seen_entries_t& chosen);
    void restore_to_by_filename(file_list_t& list, const std::string& name, const std::string& folder,
                                const qu_seen_entries_t& chosen);
    // Removes the entry of that name, only while its stored file is the one
    // `seen` looked at when the person was asked.
    void remove_by_filename(file_list_t& list, const std::string& name, const qu_seen_entries_t& seen);
    void restore_activated();
    void restore_to_activated();
    void remove_activated();

    static void action_button_clicked(GtkWidget*, impl* self);
    static void default_action_changed(GtkWidget*, impl* self);
    static void refresh_callback(GtkWidget*, impl* self);
    static void restore_activated_callback(GtkWidget*, impl* self);
    static void restore_to_callback(GtkWidget*, impl* self);
    static void remove_activated_callback(GtkWidget*, impl* self);
    static void action_menu_clicked(GtkWidget*, impl* self);
    static void mapped_callback(GtkWidget*, impl* self);

private:
    // Marks the page busy (an act, a refresh, and the questions they ask)
    // for as long as it lives: entries that arrive meanwhile are listed
    // after.
    class busy_t {
    public:
        explicit busy_t(impl& page) : page_(page) { ++page_.busy_; }
        ~busy_t() { --page_.busy_; }
        busy_t(const busy_t&) = delete;
        busy_t& operator=(const busy_t&) = delete;

    private:
        impl& page_;
    };

    // The folder changed: the page lists it anew where it is shown and
    // something came or went. False while the page is busy.
    bool entries_changed();
    quarantine_t store() const;
    GtkWindow* parent() const;
    GtkWidget* widget(const char* name) const { return form_.get_widget(name); }
    bool active(const char* radio_item) const;
    void show_default_action();
    // Asks, when something other than a folder lies at `path`, whether it
    // may be replaced; false when the user declines. `agreed` is what lay
    // there, as it was when the question was asked, when the user said yes;
    // none when nothing did.
    bool may_overwrite(const std::string& path, boost::optional<fileact::file_identity_t>& agreed) const;
    // Tells of a restore done: the journal line and, for a restore to the
    // file's own place, the row of the Results page (and of the scan page,
    // when it lists the file). `note` follows the place in the line.
    void restored(const qu_file_t& file, const std::string& name, bool to_folder, bool replaced,
                  const std::string& note = "");
    void exclude_from_monitor(const std::string& path) const;
    // Runs the action for each selected name over the working list `list`:
    // a failure is logged and journaled as `failure` and the error's text.
    // An entry the action took out of the list is one it did; once more
    // than one was done, `summary` (their count and names) is journaled.
    void for_each_selected(file_list_t& list, const std::vector<std::string>& names, const std::string& failure,
                           const char* summary, const std::function<void(const std::string&)>& action) const;
    // The entry of that name, or an error when it is no longer there.
    file_list_t::iterator find(file_list_t& list, const std::string& name) const;
    // Tells, once for each, of a backup the clean-up keeps as its
    // information holds no date.
    void tell_undated(const qu_file_t& file);

    glade_xml_t form_;
    boost::shared_ptr<quarantine_view_t> view_;
    boost::shared_ptr<quarantine_stats_t> stats_;
    gsignals_holder_t signals_;
    boost::signals2::scoped_connection selection_;
    qu_settings_t settings_;
    GtkWindow* main_window_;
    const warlin_api_t& monitor_;
    results_t& results_;
    sc_results_t& scan_page_;
    // The undated backups told of (see tell_undated).
    std::set<std::string> undated_told_;
    std::unique_ptr<quarantine_watch_t> watch_;
    int busy_ = 0;
    // The folder changed while the page was current but its window not on
    // the screen: listed anew when it is back.
    bool stale_ = false;
};

} // namespace pel
