#include "windows/schedule_keeper.h"

#include <libintl.h>
#include <syslog.h>

#include <exception>
#include <map>

#include <boost/signals2/connection.hpp>

#include "base/gtk_thread_check.h"
#include "base/storable_map.h"
#include "base/text_utils.h"
#include "base/values.h"
#include "conf/commit_settings.h"
#include "conf/pel_conf.h"
#include "journal/journal.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// The record's keys: the fields each script was last given (a blank between
// two), and the settings they were made from, to go back to when a later
// script fails. A key that is missing is not known.
const char updater_fields_key[] = "UpdaterFields";
const char update_type_key[] = "UpdateType";
const char update_timeout_key[] = "UpdateTimeout";
const char scan_fields_key[] = "ScanFields";
const char auto_scan_key[] = "AutoScan";
const char schedule_key[] = "Schedule";

// A number of the record; false when it holds none (a damaged file).
bool recorded_number(const storable_map_t::map_t& record, const char* key, int& value) {
    const auto found = record.find(key);
    if (found == record.end())
        return false;
    try {
        std::size_t end = 0;
        value = std::stoi(found->second, &end);
        return end == found->second.size();
    } catch (const std::exception&) {
        return false;
    }
}

// Sets a key of the record; whether it changed.
bool set(storable_map_t::map_t& record, const char* key, const std::string& value) {
    const auto found = record.find(key);
    if (found != record.end() && found->second == value)
        return false;
    record[key] = value;
    return true;
}

} // namespace

struct schedule_keeper_t::impl {
    impl(pel_conf_t& conf_, const std::string& record_path, const updater_slot_t& slot_)
        : conf(conf_), record(record_path, {}), slot(slot_) {}

    // Installs one schedule when its fields differ from the record's;
    // `remember` writes the settings they were made from into the record.
    // The failure's text, or "".
    template <class Fields, class Install, class Remember>
    std::string install(const char* key, const Fields& make_fields, const Install& run, const Remember& remember,
                        bool& record_changed) {
        storable_map_t::map_t& held = record.data();
        try {
            const crontab_fields_t fields = make_fields();
            const std::string line = pel_utils::to_str(fields, " ");
            const auto known = held.find(key);
            if (known == held.end() || known->second != line) {
                run(fields);
                held[key] = line;
                record_changed = true;
            }
            record_changed = remember(held) || record_changed;
            return "";
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, e.what());
            return e.what();
        }
    }

    outcome_t follow() {
        PEL_ASSERT_GTK_THREAD();
        outcome_t out;
        // The keeper's own store of what is in force needs no pass.
        if (following)
            return out;
        following = true;
        try {
            out = follow_once();
        } catch (...) {
            following = false;
            throw;
        }
        following = false;
        return out;
    }

    outcome_t follow_once() {
        outcome_t out;
        pel_conf_t in_force(conf);
        bool record_changed = false;
        storable_map_t::map_t& held = record.data();

        const std::pair<int, int> every(conf.UpdateType, conf.UpdateTimeout);
        out.updater_failure = install(
            updater_fields_key, [&] { return updater_crontab_fields(every, slot); }, &update_crontab_updater,
            [&every](storable_map_t::map_t& r) {
                const bool type = set(r, update_type_key, std::to_string(every.first));
                return set(r, update_timeout_key, std::to_string(every.second)) || type;
            },
            record_changed);
        if (!out.updater_failure.empty()) {
            journal()->mess(notify::errors, "Pelmora",
                            pel_utils::fill_text(gettext("Cannot store updater settings - %s"), out.updater_failure));
            int type = 0, timeout = 0;
            if (held.count(updater_fields_key) && recorded_number(held, update_type_key, type) &&
                recorded_number(held, update_timeout_key, timeout)) {
                in_force.UpdateType = type;
                in_force.UpdateTimeout = timeout;
                out.reverted = true;
            }
        }

        const bool auto_scan = conf.AutoScan;
        const std::string schedule = conf.Schedule;
        out.scanner_failure = install(
            scan_fields_key, [&] { return scanner_crontab_fields(auto_scan, schedule); }, &update_crontab_scanner,
            [&](storable_map_t::map_t& r) {
                const bool on = set(r, auto_scan_key, auto_scan ? "1" : "0");
                return set(r, schedule_key, schedule) || on;
            },
            record_changed);
        if (!out.scanner_failure.empty() && held.count(scan_fields_key) && held.count(auto_scan_key) &&
            held.count(schedule_key)) {
            in_force.AutoScan = held[auto_scan_key] == "1";
            in_force.Schedule = held[schedule_key];
            out.reverted = true;
        }

        // Written only once the scripts are through: a kill before leaves
        // the old record, and the next start calls them again.
        if (record_changed)
            record.store();
        if (out.reverted)
            store_in_force(in_force, out);
        return out;
    }

    // The settings take what cron holds, stored as values that did not come
    // from the person (the agent is not asked), and whoever shows them
    // follows.
    void store_in_force(const pel_conf_t& in_force, outcome_t& out) {
        try {
            settings_commit_t commit;
            commit.add(conf, in_force, true);
            commit.commit();
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, e.what());
            out.store_failure = e.what();
            out.reverted = false;
            return;
        }
        conf.sig_changed();
    }

    void follow_and_tell() {
        const outcome_t out = follow();
        if (!out.scanner_failure.empty())
            journal()->mess(notify::errors, "Pelmora",
                            pel_utils::fill_text(gettext("Cannot store the scan schedule - %s"), out.scanner_failure));
    }

    pel_conf_t& conf;
    storable_map_t record;
    const updater_slot_t slot;
    bool following = false;
    int holds = 0;
    boost::signals2::scoped_connection stored;
};

schedule_keeper_t::schedule_keeper_t(pel_conf_t& conf, const std::string& record, const updater_slot_t& slot)
    : impl_(new impl(conf, record, slot)) {
    impl* self = impl_.get();
    self->stored = conf.sig_changed.connect([self] {
        if (self->holds == 0)
            self->follow_and_tell();
    });
}

schedule_keeper_t::~schedule_keeper_t() = default;

schedule_keeper_t::outcome_t schedule_keeper_t::follow() { return impl_->follow(); }

void schedule_keeper_t::follow_and_tell() { impl_->follow_and_tell(); }

schedule_keeper_t::hold_t::hold_t(schedule_keeper_t& keeper) : keeper_(keeper) { ++keeper_.impl_->holds; }

schedule_keeper_t::hold_t::~hold_t() { --keeper_.impl_->holds; }

std::string schedule_keeper_t::default_record() { return values::kavex_dir() + "/.kavex-pel.schedules"; }

} // namespace pel
