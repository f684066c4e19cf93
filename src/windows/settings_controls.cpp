/*
 * Ties each control of the settings window to one configuration value through a list of rows that
 * bind_rows builds once. A row carries its group, its binding, a fill that shows the stored value,
 * a take that writes the control's value back, and a pair of functions over a shared slot holding
 * the stored value the row last showed. refill shows the stored value and marks the control
 * unedited. follows_store tells whether a later store should reach the row: it should when the
 * person left the row alone or when the stored value moved under the edit. The controls the rows
 * bind are built first and outlive the rows.
 */
#include "windows/settings_controls.h"

#include <boost/make_shared.hpp>
#include <boost/optional.hpp>
#include <boost/signals2/connection.hpp>

#include "base/glade_xml.h"
#include "base/setting_error.h"
#include "conf/conf_opt_value.h"
#include "conf/pel_conf.h"
#include "base/combobox.h"
#include "monitor/warlin_conf.h"
#include "scanner/multi_dir_tree.h"
#include "windows/action_box.h"
#include "windows/list_editor.h"
#include "windows/list_editor_buttons.h"
#include "windows/list_editor_menu.h"
#include "windows/settings_actions.h"
#include "windows/sounds_view.h"
#include "windows/update_every.h"
#include "windows/update_schedules.h"

namespace pel {

namespace {

using settings_actions::words_t;

// One configuration value: read from either configuration object, and
// written back into it.
template <class T>
struct key_t {
    // Returns a reference into the configuration, so reads see the live value; table_t::stored
    // makes the copy a row keeps.
    boost::function<const T&(const warlin_conf_t&, const pel_conf_t&)> get;
    // A writable reference to the same member, which every take assigns through.
    boost::function<T&(warlin_conf_t&, pel_conf_t&)> ref;
    // The file the value was read from, to name in a failure.
    boost::function<std::string(const warlin_conf_t&, const pel_conf_t&)> file;
};

// Each factory captures only the member pointer, so one key serves whichever pair of
// configurations a call is given; a monitor key names the monitor configuration's file in use.
template <class T>
key_t<T> monitor(T warlin_conf_t::*member) {
    return {[member](const warlin_conf_t& w, const pel_conf_t&) -> const T& { return w.*member; },
            [member](warlin_conf_t& w, pel_conf_t&) -> T& { return w.*member; },
            [](const warlin_conf_t& w, const pel_conf_t&) { return w.conf_path_in_use; }};
}

// The same for the program's own configuration: reads and writes go to pel_conf_t, and a failure
// names its file in use.
template <class T>
key_t<T> main_conf(T pel_conf_t::*member) {
    return {[member](const warlin_conf_t&, const pel_conf_t& p) -> const T& { return p.*member; },
            [member](warlin_conf_t&, pel_conf_t& p) -> T& { return p.*member; },
            [](const warlin_conf_t&, const pel_conf_t& p) { return p.conf_path_in_use; }};
}

// Numbers are whole in the configuration and fractional in the controls:
// shown exactly, taken back cut toward zero.
template <class To, class From>
To convert(const From& value) {
    // Every other pair converts implicitly, as bool to bool or an int shown in a double control.
    return value;
}
template <>
int convert<int, double>(const double& value) {
    // For example, 7.9 from a spin button is stored as 7, and -2.5 as -2.
    return static_cast<int>(value);
}

// The day, hour and minute of a schedule; an hour or a minute out of its
// range counts as 0.
struct schedule_fields_t {
    explicit schedule_fields_t(const std::string& schedule) {
        // at[0], at[1] and at[2] are the day, hour and minute, in that order; the schedule rows
        // index them by these numbers.
        parse_schedule(schedule, at[0], at[1], at[2]);
        // Clamped at once, so the fill, the take and the stored comparison all see the hour and
        // minute the scan's script would get.
        clamp();
    }
    // As the scan's schedule script gets it.
    void clamp() { clamp_scan_time(at[1], at[2]); }
    // Rebuilt from all three fields, so a take that changed one writes the other two back as
    // parsed.
    std::string str() const { return schedule_text(at[0], at[1], at[2]); }
    int at[3];
};

// Each control type paired with the value type it hands over; spin buttons and scales give
// doubles, which convert turns into the configuration's own type.
typedef widget_t<GtkToggleButton, bool> check_t;
typedef widget_t<GtkSpinButton, double> spin_t;
typedef widget_t<GtkRange, double> scale_t;
typedef widget_t<GtkEntry, std::string> entry_t;
typedef widget_t<combobox_t, std::string> combo_t;

// fill shows the configurations in a control and take writes the control back; both are empty for
// a row that binds nothing.
typedef boost::function<void(const warlin_conf_t&, const pel_conf_t&)> fill_t;
typedef boost::function<void(warlin_conf_t&, pel_conf_t&)> take_t;

// Writes the rows of the window, one call per row.
struct table_t {
    // The form the controls are looked up in, by widget name.
    const glade_xml_t& xml;
    // The window's rows, appended in call order, which is the order in which refill and the takes
    // are run over them.
    std::vector<settings_row_t>& rows;

    // A row, and what it keeps of the stored value it shows: `stored` reads
    // that value from the configuration, in the configuration's own terms,
    // so that a value the control would show differently is still the same.
    template <class T>
    void push(fill_group_t group, const boost::shared_ptr<widget_if>& b, const fill_t& fill, const take_t& take,
              const boost::function<T(const warlin_conf_t&, const pel_conf_t&)>& stored) {
        // Shared between the row's two functions and every copy of the row, so refilling a copy
        // returned by rows_of updates what the original compares against; empty until the first
        // fill.
        const boost::shared_ptr<boost::optional<T>> filled_from = boost::make_shared<boost::optional<T>>();
        rows.push_back(
            {group, b, fill, take,
             [filled_from, stored](const warlin_conf_t& w, const pel_conf_t& p) { *filled_from = stored(w, p); },
             [filled_from, stored](const warlin_conf_t& w, const pel_conf_t& p) {
                 // True before any fill, and true once the stored value no longer equals the one
                 // kept; only operator== of T is needed.
                 return !*filled_from || !(**filled_from == stored(w, p));
             }});
    }
    // Copies the value out of the configuration, so the kept value does not change with a later
    // store.
    template <class T>
    static boost::function<T(const warlin_conf_t&, const pel_conf_t&)> stored(const key_t<T>& key) {
        return [key](const warlin_conf_t& w, const pel_conf_t& p) { return key.get(w, p); };
    }

    // Each wraps the form's widget of that name in a binding of the matching value type.
    boost::shared_ptr<check_t> check(const char* name) const { return boost::make_shared<check_t>(xml.get(name)); }
    boost::shared_ptr<spin_t> spin(const char* name) const { return boost::make_shared<spin_t>(xml.get(name)); }
    boost::shared_ptr<scale_t> scale(const char* name) const { return boost::make_shared<scale_t>(xml.get(name)); }
    boost::shared_ptr<entry_t> entry(const char* name) const { return boost::make_shared<entry_t>(xml.get(name)); }
    template <class W>
    static boost::shared_ptr<widget_t<W, string_list_t>> list(W* control) {
        return boost::make_shared<widget_t<W, string_list_t>>(control);
    }

    template <class W, class V, class T>
    void add(fill_group_t group, const boost::shared_ptr<widget_t<W, V>>& b, const key_t<T>& key) {
        // The control's type V and the key's type T may differ: with an int key, a spin shows 300
        // as 300.0 and takes 300.7 back as 300.
        push<T>(
            group, b,
            [b, key](const warlin_conf_t& w, const pel_conf_t& p) { b->set_value(convert<V>(key.get(w, p))); },
            [b, key](warlin_conf_t& w, pel_conf_t& p) { key.ref(w, p) = convert<T>(b->get_value()); }, stored(key));
    }

    // A threat's action, offered from `words` and stored in one spelling. A
    // word the window does not know names the file and the key it came from;
    // a box that shows no word leaves the setting as it is.
    void action(fill_group_t group, const char* name, const words_t& words, const char* key_name,
                const key_t<std::string>& key) {
        // Built over the words of this threat kind, so the combo lists only the actions that kind
        // may be given.
        const boost::shared_ptr<action_box_t> b = boost::make_shared<action_box_t>(xml.get(name), words);
        push<std::string>(
            group, b,
            [b, key, key_name](const warlin_conf_t& w, const pel_conf_t& p) {
                // Read by reference from the configuration, so the error below reports the value
                // exactly as stored.
                const std::string& value = key.get(w, p);
                try {
                    b->show(value);
                } catch (const pel_error_t& e) {
                    // The action box's message is wrapped with the file and the key, so the
                    // failure names the setting that holds the unknown word.
                    throw setting_error_t(key.file(w, p), key_name, value, e.what());
                }
            },
            [b, key](warlin_conf_t& w, pel_conf_t& p) {
                const std::string word = b->get_value();
                // An empty word leaves the stored action as it is, whatever spelling it has.
                if (!word.empty())
                    key.ref(w, p) = settings_actions::combo_to_action(word);
            },
            stored(key));
    }

    // A text as the user types it; the settings hold it quoted and escaped,
    // so that blanks, quotes and backslashes come back as typed.
    void text(fill_group_t group, const char* name, const key_t<std::string>& key) {
        const boost::shared_ptr<entry_t> b = entry(name);
        push<std::string>(
            group, b,
            [b, key](const warlin_conf_t& w, const pel_conf_t& p) {
                // The entry shows the stored text unquoted and unescaped; the take below quotes
                // and escapes it again.
                b->set_value(conf_opt_value_t::typed_text(key.get(w, p)));
            },
            [b, key](warlin_conf_t& w, pel_conf_t& p) {
                key.ref(w, p) = conf_opt_value_t::setting_text(b->get_value());
            },
            stored(key));
    }

    // One of the day, hour and minute of `Schedule`.
    void schedule(const char* name, int field) {
        // A spin button whose double value is cut to int when taken.
        const boost::shared_ptr<spin_t> b = spin(name);
        // The compared value is the clamped field alone, so a row counts as moved only when its
        // own field changes, not when another part of the schedule does.
        push<int>(
            fill_group_t::always, b,
            [b, field](const warlin_conf_t&, const pel_conf_t& p) {
                // Each of the three rows parses the whole schedule and shows its own field.
                b->set_value(schedule_fields_t(p.Schedule).at[field]);
            },
            [b, field](warlin_conf_t&, pel_conf_t& p) {
                // Parsed afresh from p.Schedule, which an earlier schedule row may already have
                // rewritten, so when the three takes run in turn each keeps the fields the others
                // wrote.
                schedule_fields_t fields(p.Schedule);
                fields.at[field] = static_cast<int>(b->get_value());
                p.Schedule = fields.str();
            },
            [field](const warlin_conf_t&, const pel_conf_t& p) { return schedule_fields_t(p.Schedule).at[field]; });
    }

    // The quarantine's backups are the monitor's as well: one box for both.
    void backup(const char* name) {
        // The check shows the monitor's MakeBackup, and only that value decides whether the row
        // has moved; QuarantineKeep is written here but never read.
        const boost::shared_ptr<check_t> b = check(name);
        // The take sets QuarantineKeep and MakeBackup to the same value, so a stored pair that
        // differs is brought back in step.
        push<bool>(
            fill_group_t::always, b, [b](const warlin_conf_t& w, const pel_conf_t&) { b->set_value(w.MakeBackup); },
            [b](warlin_conf_t& w, pel_conf_t& p) { p.QuarantineKeep = w.MakeBackup = b->get_value(); },
            [](const warlin_conf_t& w, const pel_conf_t&) { return w.MakeBackup; });
    }

    // Always in the updater group, though bind_rows lists it among the always rows; the period is
    // the pair of UpdateType and UpdateTimeout, filled and compared as a whole.
    void updater_schedule(const boost::shared_ptr<settings_controls_t::schedule_binding_t>& b) {
        push<update_every_value_t>(
            fill_group_t::updater, b,
            [b](const warlin_conf_t&, const pel_conf_t& p) {
                b->set_value(update_every_value_t(p.UpdateType, p.UpdateTimeout));
            },
            [b](warlin_conf_t&, pel_conf_t& p) {
                // Both halves come from one get_value, so type and timeout are written from the
                // same state of the control.
                const update_every_value_t value = b->get_value();
                p.UpdateType = value.first;
                p.UpdateTimeout = value.second;
            },
            [](const warlin_conf_t&, const pel_conf_t& p) {
                return update_every_value_t(p.UpdateType, p.UpdateTimeout);
            });
    }

    // Only re-evaluates the window on its changes.
    void unbound(const boost::shared_ptr<widget_if>& b) { rows.push_back({fill_group_t::never, b, {}, {}, {}, {}}); }
};

// Casts the form's widget of that name to a tree view, for the views owned_t builds.
GtkTreeView* tree_view(const glade_xml_t& xml, const char* name) { return GTK_TREE_VIEW(xml.get(name)); }

} // namespace

void settings_row_t::refill(const warlin_conf_t& warlin, const pel_conf_t& main) const {
    // Rows made by unbound have no fill: they are never refilled and never follow a store.
    if (!fill)
        return;
    // Whatever the row makes of the value, it now stands for it unedited: a
    // box left showing none is never taken back.
    try {
        fill(warlin, main);
    } catch (...) {
        // remember and keep_filled_from run on both paths; on this one they run before the failure
        // is rethrown to the caller.
        binding->remember();
        keep_filled_from(warlin, main);
        throw;
    }
    binding->remember();
    keep_filled_from(warlin, main);
}

bool settings_row_t::follows_store(const warlin_conf_t& warlin, const pel_conf_t& main) const {
    // By this test, a row the person changed keeps the edit through a store that leaves its stored
    // value as it was, and follows a store that moves that value.
    return fill && (!binding->changed() || moved_since_filled(warlin, main));
}

// The program's own controls under the bindings; they live as long as the
// window.
struct settings_controls_t::owned_t {
    // Members are built in declaration order, so each list editor exists before the buttons given
    // its address.
    owned_t(const glade_xml_t& xml, one_useful_class_t& menu, pel_conf_t& conf)
        : warlin_excluded(tree_view(xml, "warlin_excluded_treeview")),
          warlin_buttons(&warlin_excluded, xml.get("warlin_add_exc_button"), xml.get("warlin_choose_exc_button"),
                         xml.get("warlin_remove_exc_button"), xml.get("warlin_fixed_exc_label")),
          scanner_excluded(tree_view(xml, "scanner_excluded_treeview")),
          scanner_buttons(&scanner_excluded, xml.get("scanner_add_exc_button"), xml.get("scanner_choose_exc_button"),
                          xml.get("scanner_remove_exc_button"), xml.get("scanner_fixed_exc_label")),
          scan_targets(tree_view(xml, "schedule_treeview"), conf),
          update_every(GTK_RADIO_BUTTON(xml.get("auto_radiobutton")), GTK_RADIO_BUTTON(xml.get("every_radiobutton")),
                       GTK_RADIO_BUTTON(xml.get("disable_radiobutton")), GTK_SPIN_BUTTON(xml.get("every_spinbutton")),
                       GTK_COMBO_BOX(xml.get("every_combobox"))),
          sounds_entry(combobox_t::create(xml.get("sounds_comboboxentry"))),
          sounds(tree_view(xml, "sounds_treeview"), GTK_COMBO_BOX_ENTRY(xml.get("sounds_comboboxentry")),
                 GTK_TOGGLE_BUTTON(xml.get("play_sound_checkbutton")),
                 GTK_TOGGLE_BUTTON(xml.get("show_notifies_checkbutton")), GTK_BUTTON(xml.get("sounds_button")),
                 GTK_BUTTON(xml.get("sounds_open_button"))) {
        // The popup handlers hold the menu by pointer, so it must last as long as owned_t; the
        // scoped connections end the handlers when owned_t goes.
        one_useful_class_t* shared_menu = &menu;
        warlin_popup = warlin_excluded.on_popup.connect([shared_menu](list_editor_t* e) { shared_menu->show_menu(e); });
        scanner_popup =
            scanner_excluded.on_popup.connect([shared_menu](list_editor_t* e) { shared_menu->show_menu(e); });
    }

    list_editor_t warlin_excluded;
    list_editor_buttons_t warlin_buttons;
    boost::signals2::scoped_connection warlin_popup;
    list_editor_t scanner_excluded;
    list_editor_buttons_t scanner_buttons;
    boost::signals2::scoped_connection scanner_popup;
    // Given the program configuration when it is built.
    multi_dir_tree_t scan_targets;
    update_every_t update_every;
    // The sounds page's combo box entry, wrapped once here; the unbound row binds this wrapper,
    // while sounds is built over the same widget.
    combobox_t::ptr_t sounds_entry;
    sounds_view_t sounds;
};

// owned_ is made before bind_rows, which takes the addresses of its controls.
settings_controls_t::settings_controls_t(const glade_xml_t& xml, one_useful_class_t& menu, pel_conf_t& conf)
    : owned_(boost::make_shared<owned_t>(xml, menu, conf)) {
    bind_rows(xml);
}

settings_controls_t::~settings_controls_t() {
    // The bindings let go of the controls before the controls go.
    rows_.clear();
    // Rows also hold both bindings, so clearing rows_ and resetting these drops every reference
    // while owned_ still exists; owned_ itself is destroyed after this body.
    updater_schedule_.reset();
    sounds_.reset();
}

// Copies of one group's rows, in bind order; each copy shares its binding and its kept value with
// the original.
std::vector<settings_row_t> settings_controls_t::rows_of(fill_group_t group) const {
    std::vector<settings_row_t> out;
    for (const settings_row_t& row : rows_)
        if (row.group == group)
            out.push_back(row);
    return out;
}

// Rows are added in this order, and refill and the takes follow it; in particular, the three
// schedule rows write Schedule one after another.
void settings_controls_t::bind_rows(const glade_xml_t& xml) {
    using settings_actions::incurable_words;
    using settings_actions::infected_words;
    using settings_actions::other_words;
    // Short names for the four groups the rows are tagged with; rows_of picks rows by them.
    const fill_group_t mon = fill_group_t::monitor, scan = fill_group_t::scanner, upd = fill_group_t::updater,
                       all = fill_group_t::always;
    owned_t& o = *owned_;
    // Made before the table, since the updater schedule and sounds rows are built over them.
    updater_schedule_ = boost::make_shared<schedule_binding_t>(&o.update_every);
    sounds_ = boost::make_shared<sounds_binding_t>(&o.sounds);
    // Appends straight to rows_; t keeps nothing else.
    table_t t{xml, rows_};

    // The monitor's pages: its exclusions, the action for each threat kind, and its limits on file
    // size, time per file and archives.
    t.add(mon, t.list(&o.warlin_excluded), monitor(&warlin_conf_t::ExcludedPaths));
    t.action(mon, "warlin_infected_combobox", infected_words(), "InfectedFiles",
             monitor(&warlin_conf_t::InfectedFiles));
    t.action(mon, "warlin_incurable_combobox", incurable_words(), "IncurableFiles",
             monitor(&warlin_conf_t::IncurableFiles));
    t.action(mon, "warlin_suspicious_combobox", other_words(), "SuspiciousFiles",
             monitor(&warlin_conf_t::SuspiciousFiles));
    t.action(mon, "warlin_adware_combobox", other_words(), "ActionAdware", monitor(&warlin_conf_t::ActionAdware));
    t.action(mon, "warlin_dialers_combobox", other_words(), "ActionDialers", monitor(&warlin_conf_t::ActionDialers));
    t.action(mon, "warlin_jokes_combobox", other_words(), "ActionJokes", monitor(&warlin_conf_t::ActionJokes));
    t.action(mon, "warlin_hacktools_combobox", other_words(), "ActionHacktools",
             monitor(&warlin_conf_t::ActionHacktools));
    t.action(mon, "warlin_riskware_combobox", other_words(), "ActionRiskware", monitor(&warlin_conf_t::ActionRiskware));
    // The spin's double goes back through convert, cut toward zero when the key holds an int.
    t.add(mon, t.spin("warlin_maxfilesize_spinbutton"), monitor(&warlin_conf_t::MaxFileSizeToScan));
    t.add(mon, t.spin("warlin_maxtime_spinbutton"), monitor(&warlin_conf_t::ScanFileTimeout));
    t.add(mon, t.check("warlin_checkarchives_checkbutton"), monitor(&warlin_conf_t::CheckArchives));

    // The scanner's pages mirror the monitor's, bound to the Scanner keys of the program
    // configuration.
    t.add(scan, t.list(&o.scanner_excluded), main_conf(&pel_conf_t::ScannerExcludedPaths));
    t.action(scan, "scanner_infected_combobox", infected_words(), "ScannerInfectedFiles",
             main_conf(&pel_conf_t::ScannerInfectedFiles));
    t.action(scan, "scanner_incurable_combobox", incurable_words(), "ScannerIncurableFiles",
             main_conf(&pel_conf_t::ScannerIncurableFiles));
    t.action(scan, "scanner_suspicious_combobox", other_words(), "ScannerSuspiciousFiles",
             main_conf(&pel_conf_t::ScannerSuspiciousFiles));
    t.action(scan, "scanner_adware_combobox", other_words(), "ScannerActionAdware",
             main_conf(&pel_conf_t::ScannerActionAdware));
    t.action(scan, "scanner_dialers_combobox", other_words(), "ScannerActionDialers",
             main_conf(&pel_conf_t::ScannerActionDialers));
    t.action(scan, "scanner_jokes_combobox", other_words(), "ScannerActionJokes",
             main_conf(&pel_conf_t::ScannerActionJokes));
    t.action(scan, "scanner_hacktools_combobox", other_words(), "ScannerActionHacktools",
             main_conf(&pel_conf_t::ScannerActionHacktools));
    t.action(scan, "scanner_riskware_combobox", other_words(), "ScannerActionRiskware",
             main_conf(&pel_conf_t::ScannerActionRiskware));
    t.add(scan, t.spin("scanner_maxfilesize_spinbutton"), main_conf(&pel_conf_t::ScannerMaxFileSizeToScan));
    t.add(scan, t.spin("scanner_maxtime_spinbutton"), main_conf(&pel_conf_t::ScannerScanFileTimeout));
    t.add(scan, t.check("scanner_checkarchives_checkbutton"), main_conf(&pel_conf_t::ScannerCheckArchives));

    // Rows of the always group: the scheduled scan, the quarantine, notifications and sounds, with
    // the updater's period among them though grouped by updater_schedule itself.
    t.add(all, t.check("schedule_autostart_checkbox"), main_conf(&pel_conf_t::AutoScan));
    // The day, hour and minute of `Schedule`.
    t.schedule("schedule_day_spinbutton", 0);
    t.schedule("schedule_hour_spinbutton", 1);
    t.schedule("schedule_minute_spinbutton", 2);
    t.add(all, t.list(&o.scan_targets), main_conf(&pel_conf_t::ScanPathes));
    // `QuarantineKeep` and the monitor's `MakeBackup`.
    t.backup("save_backup_checkbutton");
    // A scale's value goes back through convert, cut toward zero when the key holds an int.
    t.add(all, t.scale("quarantine_timeout_hscale"), main_conf(&pel_conf_t::QuarantineTimeout));
    t.add(all, t.scale("quarantine_size_hscale"), main_conf(&pel_conf_t::QuarantineSize));
    // (`UpdateType`, `UpdateTimeout`).
    t.updater_schedule(updater_schedule_);
    t.add(all, t.check("show_notifies_checkbutton"), main_conf(&pel_conf_t::Notify));
    t.add(all, t.scale("notify_timeout_hscale"), main_conf(&pel_conf_t::NotifyTimeout));
    t.add(all, t.check("play_sound_checkbutton"), main_conf(&pel_conf_t::PlaySound));
    t.add(all, t.check("only_since_checkbutton"), main_conf(&pel_conf_t::PlaySoundInterval));
    t.add(all, t.spin("play_since_spinbutton"), main_conf(&pel_conf_t::PlaySoundSince));
    t.add(all, t.spin("play_to_spinbutton"), main_conf(&pel_conf_t::PlaySoundTo));
    // The sounds page owns this combo box's items; its edits re-evaluate Apply.
    t.unbound(boost::make_shared<combo_t>(o.sounds_entry));
    // The sounds binding made above, added like any other control.
    t.add(all, sounds_, main_conf(&pel_conf_t::Sounds));
    t.add(all, t.check("use_command_checkbutton"), main_conf(&pel_conf_t::SoundUseCommand));
    // Shown as typed; stored quoted and escaped by text.
    t.text(all, "command_entry", main_conf(&pel_conf_t::SoundCommand));
    // The updater's proxy: use, address, port, authentication, user and password, with the texts
    // stored quoted and escaped like the command.
    t.add(upd, t.check("use_proxy_checkbutton"), main_conf(&pel_conf_t::UseProxy));
    t.text(upd, "http_proxy_entry", main_conf(&pel_conf_t::ProxyAddress));
    t.add(upd, t.spin("http_port_spinbutton"), main_conf(&pel_conf_t::ProxyPort));
    t.add(upd, t.check("use_auth_checkbutton"), main_conf(&pel_conf_t::UseProxyAuth));
    t.text(upd, "proxy_user_entry", main_conf(&pel_conf_t::ProxyUser));
    t.text(upd, "proxy_pass_entry", main_conf(&pel_conf_t::ProxyPass));
}

} // namespace pel
