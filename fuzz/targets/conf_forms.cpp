// A value the agent sends for a setting whose text the Settings window writes
// in a form of its own (the scan's time, the sounds), judged as the window
// would judge it: a time taken is one the window shows in its ranges and
// writes back the same; a list of sounds taken is one whose every item the
// Sounds page reads. And the list grammar's own judgement: a text it does
// not call well formed reads as one empty item.
#include <cstddef>
#include <cstdint>
#include <string>

#include "conf/conf_opt_value.h"
#include "conf/scan_schedule.h"
#include "conf/sound_items.h"
#include "fuzz_check.h"
#include "quiet_cerr.h"

namespace {

quiet_cerr_t quiet_cerr;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const conf_opt_value_t value(text);
    const conf_opt_value_t::items_t& items = value.get_vector();
    if (!conf_opt_value_t::well_formed(text))
        FUZZ_CHECK(items == conf_opt_value_t::items_t(1, std::string()));

    if (pel::window_schedule(value)) {
        FUZZ_CHECK(items.size() == 1);
        int day = 0, hour = 0, minute = 0;
        pel::parse_schedule(conf_opt_value_t::trim(items.front(), conf_opt_value_t::blanks), day, hour, minute);
        FUZZ_CHECK(day >= pel::first_schedule_day && day <= pel::last_schedule_day);
        FUZZ_CHECK(hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59);
        // As the window writes it, and as the file holds it.
        const std::string written = pel::schedule_text(day, hour, minute);
        FUZZ_CHECK(pel::window_schedule(conf_opt_value_t(written)));
        FUZZ_CHECK(pel::window_schedule(conf_opt_value_t(value.get_string())));
    }

    if (pel::window_sounds(value)) {
        for (const std::string& item : items) {
            pel::sound_item_t parsed;
            FUZZ_CHECK(!item.empty() && pel::parse_sound_item(item, parsed));
            FUZZ_CHECK(parsed.type >= 0 && parsed.file.size() < item.size());
        }
    }
    return 0;
}
