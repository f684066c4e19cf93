#include "windows/settings_impl.h"

#include <libintl.h>

#include <exception>
#include <stdexcept>

#include "base/dialogs.h"
#include "base/fs_info.h"
#include "base/glade_xml.h"
#include "base/gtk_helpers.h"
#include "base/gtk_thread_check.h"
#include "base/text_utils.h"
#include "base/values.h"
#include "conf/commit_settings.h"
#include "conf/pel_conf.h"
#include "conf/scanner_conf.h"
#include "windows/pel_sound.h"
#include "monitor/warlin_conf.h"
#include "log/pel_log.h"
#include "base/logged_call.h"
#include "windows/quarantine_size_text.h"
#include "windows/schedule_keeper.h"
#include "windows/update_schedules.h"

namespace pel {

namespace {

// The page groups in the order the window fills them.
const fill_group_t fill_order[] = {fill_group_t::monitor, fill_group_t::scanner, fill_group_t::updater,
                                   fill_group_t::always};

// The engine's settings file as Apply leaves it: its proxy follows the
// updater's page and the daemon's time-out the monitor's.
scanner_conf_t engine_settings(const std::string& path, const pel_conf_t& main, const warlin_conf_t& warlin) {
    scanner_conf_t engine;
    engine.init_config(path);
    if (main.UseProxy) {
        engine.updater_proxy_server = pel_utils::format("%s:%d", main.ProxyAddress.c_str(), main.ProxyPort);
        if (main.UseProxyAuth) {
            engine.updater_proxy_login = main.ProxyUser;
            engine.updater_proxy_password = main.ProxyPass;
        }
    } else {
        engine.updater_proxy_login.clear();
        engine.updater_proxy_password.clear();
        engine.updater_proxy_server.clear();
    }
    engine.daemon_file_timeout = warlin.ScanFileTimeout * 60;
    return engine;
}

} // namespace

settings_t::impl::impl(const glade_xml_t* xml_, warlin_conf_t& warlin_conf_, pel_conf_t& pel_conf_,
                       schedule_keeper_t& schedules_)
    : xml(xml_),
      warlin_conf(warlin_conf_),
      pel_conf(pel_conf_),
      schedules(schedules_),
      list_menu(*xml_),
      controls(*xml_, list_menu, pel_conf_),
      quarantine_size_label(GTK_LABEL(xml_->get("quarantine_size"))) {
    PEL_ASSERT_GTK_THREAD();
    PEL_LOG(LOG_INFO, "## construct settings ##");
    // Shown at once, then kept current by the agent's signals and a timer.
    es_page.reset(new es_settings::es_page_t(*xml));
    GtkWidget* size_scale = xml->get("quarantine_size_hscale");
    gsignals.connect(size_scale, "value-changed", update_quarantine_size_label_cb, this);
    gsignals.connect(size_scale, "expose-event", on_expose_event, this);
    // From here on journal records pop up and sound as this page says.
    pel_sound_t::instance().init(controls.sounds(), pel_conf);

    const std::exception_ptr unshown = refill_rows(controls.rows());
    if (unshown)
        std::rethrow_exception(unshown);

    gsignals.connect(xml->get("set_default_button"), "clicked", set_default_clicked, this);
    // OK hides the window itself, and only once what it applied is stored.
    gsignals.connect(xml->get("ok_button"), "clicked", ok_clicked_cb, this);
    gsignals.connect(xml->get("apply_button"), "clicked", apply_clicked_cb, this);
    gsignals.connect(xml->get("cancel_button"), "clicked", cancel_clicked, this);
    gsignals.connect(xml->get("cancel_button"), "clicked", hide_main_window, this);
    gsignals.connect(xml->get("window1"), "destroy", cancel_clicked, this);

    for (const settings_row_t& row : controls.rows())
        group.add_widget(row.binding);
    any_changed = group.sig_any_changed.connect([this] { changed(); });
    all_unchanged = group.sig_all_unchanged.connect([this] { notchanged(); });
    group.remember();

    set_scanner_page_sensitive(true);
    set_warlin_page_sensitive(true);
    set_updater_page_sensitive(true);

    // Every store of either configuration, whoever made it, reaches the rows.
    warlin_stored = warlin_conf.sig_changed.connect([this] { follow_stores_logged(); });
    main_stored = pel_conf.sig_changed.connect([this] { follow_stores_logged(); });
}

std::exception_ptr settings_t::impl::refill_rows(const std::vector<settings_row_t>& rows) {
    // A value a row cannot show stops no other row.
    std::exception_ptr first_failure;
    for (const settings_row_t& row : rows) {
        try {
            row.refill(warlin_conf, pel_conf);
        } catch (const std::exception&) {
            if (!first_failure)
                first_failure = std::current_exception();
        }
    }
    group.update(boost::shared_ptr<widget_if>());
    return first_failure;
}

std::exception_ptr settings_t::impl::follow_stores() {
    PEL_ASSERT_GTK_THREAD();
    // Chosen before any is filled: filling one row may touch the control of
    // another (the sounds page follows its check buttons), which the person
    // did not edit for all that.
    std::vector<settings_row_t> following;
    for (const settings_row_t& row : controls.rows())
        if (row.follows_store(warlin_conf, pel_conf))
            following.push_back(row);
    return refill_rows(following);
}

void settings_t::impl::follow_stores_logged() {
    // Apply's own stores are followed once it is through: one that fails
    // half way must leave the edits it could not store in the controls.
    if (applying)
        return;
    const std::exception_ptr failure = follow_stores();
    // The store stands whatever a row made of it.
    if (failure)
        logged_call([failure] { std::rethrow_exception(failure); });
}

void settings_t::impl::show_stored() {
    const std::exception_ptr failure = follow_stores();
    if (failure)
        std::rethrow_exception(failure);
}

bool settings_t::impl::editable(fill_group_t group_now) const {
    return group_now == fill_group_t::monitor   ? warlin_pages_sensitive
           : group_now == fill_group_t::scanner ? scanner_pages_sensitive
           : group_now == fill_group_t::updater ? updater_pages_sensitive
                                                : true;
}

std::exception_ptr settings_t::impl::fill_rows(const std::vector<settings_row_t>& rows, const warlin_conf_t& warlin,
                                               const pel_conf_t& main) const {
    // A value a row cannot show stops no other row: an update the agent
    // brought must reach every control that can show it.
    std::exception_ptr first_failure;
    for (const settings_row_t& row : rows) {
        if (!row.fill)
            continue;
        try {
            row.fill(warlin, main);
        } catch (const std::exception&) {
            if (!first_failure)
                first_failure = std::current_exception();
        }
    }
    return first_failure;
}

void settings_t::impl::fill(const warlin_conf_t& warlin, const pel_conf_t& main, bool force) {
    PEL_ASSERT_GTK_THREAD();
    std::exception_ptr first_failure;
    for (fill_group_t group_now : fill_order) {
        if (!force && !editable(group_now))
            continue;
        const std::exception_ptr failure = fill_rows(controls.rows_of(group_now), warlin, main);
        if (!first_failure)
            first_failure = failure;
    }
    if (first_failure)
        std::rethrow_exception(first_failure);
}

void settings_t::impl::take_values(warlin_conf_t& warlin, pel_conf_t& main) const {
    for (const settings_row_t& row : controls.rows())
        if (row.take && editable(row.group))
            row.take(warlin, main);
}

void settings_t::impl::store(const warlin_conf_t& warlin, const pel_conf_t& main) {
    // One store of the three files: each is written aside (and, in
    // central-protection mode, the agent asked) before any is put in place,
    // and the program's settings change only once all are.
    const std::string engine_path = values::kavex_dir() + "/kavex32.ini";
    scanner_conf_t engine = engine_settings(engine_path, main, warlin);
    settings_commit_t commit;
    commit.add(engine, engine_path, true);
    commit.add(warlin_conf, warlin, false);
    commit.add(pel_conf, main, false);
    commit.commit();
    pel_conf.sig_changed();
}

std::string settings_t::impl::install_schedules() {
    // Cron keeps what a failing script left: the keeper has put the settings
    // it covers back to that, stored, and the pages show it.
    const schedule_keeper_t::outcome_t installed = schedules.follow();
    if (installed.reverted)
        for (fill_group_t group_now : {fill_group_t::updater, fill_group_t::always})
            if (editable(group_now))
                logged_call([this, group_now] {
                    if (const std::exception_ptr shown = fill_rows(controls.rows_of(group_now), warlin_conf, pel_conf))
                        std::rethrow_exception(shown);
                });
    std::string failure = installed.scanner_failure;
    if (!installed.store_failure.empty())
        failure = failure.empty() ? installed.store_failure : failure + " - " + installed.store_failure;
    return failure;
}

bool settings_t::impl::apply_clicked() {
    PEL_ASSERT_GTK_THREAD();
    // The schedules follow below, once, with their failures told here.
    const schedule_keeper_t::hold_t installing_below(schedules);
    try {
        // The window's values go into copies: the program's settings change
        // only once stored, so that a failed Apply leaves nothing for Cancel
        // to show or a later store to write.
        warlin_conf_t warlin(warlin_conf);
        pel_conf_t main(pel_conf);
        take_values(warlin, main);
        // A period the cron fields cannot hold is not stored: the person
        // chooses another, and the updater never stops running unasked.
        if (editable(fill_group_t::updater) && main.UpdateType == 1 && !updater_period_fits(main.UpdateTimeout))
            throw std::runtime_error(updater_period_refusal(main.UpdateTimeout));
        store(warlin, main);
    } catch (const std::exception& e) {
        // Nothing was stored, no schedule installed and the monitor not
        // told: the edits stay in the controls and Apply stays lit, and the
        // user is told that they were not stored.
        PEL_LOG(LOG_WARNING, e.what());
        pel_utils::show_warning(pel_utils::format(gettext("Cannot store settings - %s"), e.what()));
        return false;
    }
    // The settings are in force. The central-protection page's own store
    // (the agent's address) comes only now, so that a failed Apply changes
    // nothing; then the schedules follow the settings, and the monitor reads
    // its file again.
    std::string failure;
    try {
        es_page->apply();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, e.what());
        failure = e.what();
    }
    const std::string schedule_failure = install_schedules();
    if (!schedule_failure.empty())
        failure = failure.empty() ? schedule_failure : failure + " - " + schedule_failure;
    group.remember();
    warlin_conf.sig_changed();
    if (failure.empty())
        return true;
    pel_utils::show_warning(pel_utils::format(gettext("Cannot store settings - %s"), failure.c_str()));
    return false;
}

bool settings_t::impl::ok_clicked() { return !group.changed() || apply_clicked(); }

void settings_t::impl::reset() {
    PEL_ASSERT_GTK_THREAD();
    const std::exception_ptr failure = refill_rows(controls.rows());
    es_page->cancel();
    // Told, and nothing more: a row that cannot show its value keeps the
    // stored one (it is never taken back from an empty box), and whoever
    // reset the window goes on (the agent's settings are stored).
    if (failure)
        logged_call([failure] { std::rethrow_exception(failure); });
}

void settings_t::impl::set_defaults() {
    // Read afresh at every click, into objects nothing ever stores.
    static pel_conf_t main_defaults;
    static warlin_conf_t warlin_defaults;
    main_defaults.init_config(pel_conf_t::default_conf_path());
    warlin_defaults.init_config(warlin_conf_t::default_conf_path());
    // Nothing is remembered: Apply lights up where a default differs.
    fill(warlin_defaults, main_defaults, false);
}

void settings_t::impl::changed() { gtk_widget_set_sensitive(xml->get("apply_button"), TRUE); }

void settings_t::impl::notchanged() { gtk_widget_set_sensitive(xml->get("apply_button"), FALSE); }

void settings_t::impl::update_quarantine_size_label() {
    const uint64_t available = pel_utils::fs_info(values::quarantine().c_str()).available;
    const double percent = gtk_range_get_value(GTK_RANGE(xml->get("quarantine_size_hscale")));
    gtk_label_set_text(quarantine_size_label, quarantine_size_text(available, percent).c_str());
}

void settings_t::impl::set_pages_sensitive(std::initializer_list<const char*> pages, const char* block_label,
                                           fill_group_t rows, bool& flag, bool sensitive) {
    PEL_ASSERT_GTK_THREAD();
    for (const char* page : pages)
        gtk_widget_set_sensitive(xml->get(page), sensitive);
    pel_gtk_widget_set_visibility(xml->get(block_label), !sensitive);
    const bool turned = flag != sensitive;
    flag = sensitive;
    // Greyed or given back, the pages show what is stored and their edits
    // are gone: nobody could see, let alone apply, an edit made before they
    // were greyed. Rights read again unchanged touch nothing.
    if (turned) {
        const std::exception_ptr failure = refill_rows(controls.rows_of(rows));
        if (failure)
            logged_call([failure] { std::rethrow_exception(failure); });
    }
}

void settings_t::impl::set_scanner_page_sensitive(bool sensitive) {
    set_pages_sensitive({"scanner_page_1", "scanner_page_2", "scanner_page_3"}, "scanner_conf_block_label",
                        fill_group_t::scanner, scanner_pages_sensitive, sensitive);
}

void settings_t::impl::set_warlin_page_sensitive(bool sensitive) {
    set_pages_sensitive({"warlin_page_1", "warlin_page_2"}, "warlin_conf_block_label", fill_group_t::monitor,
                        warlin_pages_sensitive, sensitive);
}

void settings_t::impl::set_updater_page_sensitive(bool sensitive) {
    set_pages_sensitive({"updater_page_1", "updater_page_2"}, "updater_conf_block_label", fill_group_t::updater,
                        updater_pages_sensitive, sensitive);
}

void settings_t::impl::update_es_settings() { es_page->update_es_settings(); }

template <class Action>
bool settings_t::impl::then_follow_stores(Action action) {
    applying = true;
    bool done = false;
    try {
        done = action();
    } catch (...) {
        applying = false;
        throw;
    }
    applying = false;
    follow_stores_logged();
    return done;
}

void settings_t::impl::apply_clicked_cb(GtkWidget*, impl* self) {
    self->then_follow_stores([self] { return self->apply_clicked(); });
}

void settings_t::impl::ok_clicked_cb(GtkWidget*, impl* self) {
    if (self->then_follow_stores([self] { return self->ok_clicked(); }))
        hide_main_window(nullptr, self);
}

void settings_t::impl::cancel_clicked(GtkWidget*, impl* self) {
    logged_call([self] { self->reset(); });
}

void settings_t::impl::set_default_clicked(GtkWidget*, impl* self) {
    logged_call([self] { self->set_defaults(); });
}

void settings_t::impl::hide_main_window(GtkWidget*, impl* self) { gtk_widget_hide(self->xml->get("window1")); }

void settings_t::impl::update_quarantine_size_label_cb(GtkRange*, impl* self) {
    logged_call([self] { self->update_quarantine_size_label(); });
}

gboolean settings_t::impl::on_expose_event(GtkWidget*, GdkEvent*, impl* self) {
    logged_call([self] { self->update_quarantine_size_label(); });
    // The scale draws itself all the same.
    return FALSE;
}

} // namespace pel
