#pragma once
// A home whose schedules are installed already: the record the program keeps
// of what the schedule scripts were last given, as a start with the home's
// settings leaves it. A start in such a home calls no schedule script until
// a setting the scripts follow changes.
#include <stdexcept>
#include <string>

#include "base/storable_map.h"
#include "base/text_utils.h"
#include "conf/pel_conf.h"
#include "in_a_child.h"
#include "windows/update_schedules.h"

namespace app_test {

// Written from a child: the writer of state files would keep its thread in
// the test, which later forks the program.
inline void write_schedule_record(const std::string& kavex_dir) {
    kavex_test::in_a_child([&] {
        pel::pel_conf_t conf;
        conf.init_config(kavex_dir + "/kavex-pel.conf");
        const auto joined = [](const pel::crontab_fields_t& fields) { return pel_utils::to_str(fields, " "); };
        pel::storable_map_t record(kavex_dir + "/.kavex-pel.schedules", {});
        record.data() = {
            {"UpdaterFields",
             joined(pel::updater_crontab_fields({conf.UpdateType, conf.UpdateTimeout}, pel::machine_updater_slot()))},
            {"UpdateType", std::to_string(conf.UpdateType)},
            {"UpdateTimeout", std::to_string(conf.UpdateTimeout)},
            {"ScanFields", joined(pel::scanner_crontab_fields(conf.AutoScan, conf.Schedule))},
            {"AutoScan", conf.AutoScan ? "1" : "0"},
            {"Schedule", conf.Schedule},
        };
        record.store();
        if (record.store_failed())
            throw std::runtime_error("cannot write the schedule record");
    });
}

} // namespace app_test
