#pragma once
// The one owner of what the two schedule scripts were last given. Whoever
// changes the settings the program holds (Apply, the agent's values read
// again, the start), the keeper compares the four values the scripts follow
// (`UpdateType`, `UpdateTimeout`, `AutoScan`, `Schedule`) with what it last
// installed and calls the script of each that differs: cron holds what the
// settings say, and a script is never called for nothing.
//
// What was installed is kept in a per-user file, written only once a script
// succeeded: a start after the settings changed while the program was not
// running (or after it was killed between a store and its script) finds the
// difference and installs it, and a start where nothing changed calls no
// script. GTK thread only.
#include <string>

#include <boost/shared_ptr.hpp>

#include "windows/update_schedules.h"

namespace pel {

class pel_conf_t;

class schedule_keeper_t {
public:
    // What one pass did not install.
    struct outcome_t {
        // The texts of the failures, empty when the script did what it was
        // asked (or was not needed).
        std::string updater_failure;
        std::string scanner_failure;
        // Whether settings that failed were put back to what is in force.
        bool reverted = false;
        // Why they could not be stored so (they stay as they were).
        std::string store_failure;
    };

    // Follows every store of `conf`, which outlives it. `record` is the file
    // of what the scripts were last given; it is read now.
    schedule_keeper_t(pel_conf_t& conf, const std::string& record, const updater_slot_t& slot);
    ~schedule_keeper_t();
    schedule_keeper_t(const schedule_keeper_t&) = delete;
    schedule_keeper_t& operator=(const schedule_keeper_t&) = delete;

    // Calls the script of each schedule whose fields differ from what it was
    // last given, or was never given. A script that fails (or a period the
    // cron fields cannot hold) is told in the journal for the updater, and
    // its settings go back to what it was last given: the program's settings
    // take them and they are stored (the agent is not asked), so that the
    // window and the file show what cron holds. With nothing known to be in
    // force, the settings stay and the next pass tries again.
    outcome_t follow();
    // follow(), the scan's failure journalled too: the pass of a store or a
    // start that has nobody else to tell.
    void follow_and_tell();

    // While a hold lives, the keeper does not follow stores by itself: the
    // holder (Apply) calls follow() once its stores are through and tells
    // the failures its own way.
    class hold_t {
    public:
        explicit hold_t(schedule_keeper_t& keeper);
        ~hold_t();
        hold_t(const hold_t&) = delete;
        hold_t& operator=(const hold_t&) = delete;

    private:
        schedule_keeper_t& keeper_;
    };

    // The record's file in the user's directory.
    static std::string default_record();

    struct impl;

private:
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
