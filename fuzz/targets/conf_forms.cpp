// A value the agent sends for a setting whose text the Settings window writes
// in a form of its own (the scan's time, the sounds), judged as the window
// would judge it: a time taken is one the window shows in its ranges and
// writes back the same; a list of sounds taken is one whose every item the
// Sounds page reads. And the list grammar's own judgement: a text it does
// not call well formed reads as one empty item.
//
// The addresses and the pid file the agent sends, judged by what the
// program's connections and the system take: an address taken is one the
// message library parses into the socket address it names, with a port a
// connect can use; a path taken is one the system is handed whole. Host
// names are judged by their form only (nothing is resolved).
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include <boost/system/system_error.hpp>

#include "conf/conf_opt_value.h"
#include "conf/scan_schedule.h"
#include "conf/sound_items.h"
#include "conf/usable_address.h"
#include "conf/usable_path.h"
#include "fuzz_check.h"
#include "ipc/kx_unix_socket_address.h"
#include "quiet_cerr.h"
#include "quiet_ipc_log.h"

namespace {

quiet_cerr_t quiet_cerr;
quiet_ipc_log_t quiet_ipc_log;

// A socket's path taken: absolute, whole, ending in a name, and what the
// library's parser makes of the address.
void check_socket_address(const std::string& address) {
    kavex::ipc::KxUnixSocketAddress parsed(address);
    bool ok = false;
    try {
        ok = parsed.Parse();
    } catch (const boost::system::system_error&) {
    }
    FUZZ_CHECK(ok);
    const std::string path = parsed.GetPath();
    FUZZ_CHECK(address.size() - path.size() <= 6 &&
               address.compare(address.size() - path.size(), path.size(), path) == 0);
    FUZZ_CHECK(path.size() <= kavex::ipc::KxUnixSocketAddress::kMaxPath && path[0] == '/');
    FUZZ_CHECK(path.find('\0') == std::string::npos && path.back() != '/');
}

void check_addresses(const std::string& text) {
    const bool local = pel::usable_local_address(text);
    const bool agent = pel::usable_agent_address(text);
    // Every local address the monitor's client takes, the agent's takes.
    FUZZ_CHECK(!local || agent);
    if (local)
        FUZZ_CHECK(text.compare(0, 6, "local:") == 0);
    if (agent) {
        FUZZ_CHECK(text.compare(0, 6, "local:") == 0 || text.compare(0, 5, "unix:") == 0);
        check_socket_address(text);
    }
}

void check_file_path(const std::string& text) {
    if (!pel::usable_file_path(text))
        return;
    FUZZ_CHECK(text[0] == '/' && text.size() < PATH_MAX && text.find('\0') == std::string::npos);
    const std::string name = pel::last_name(text);
    FUZZ_CHECK(!name.empty() && name != "." && name != ".." && name.size() <= NAME_MAX);
    // The system takes the path whole: it may name nothing, never too much.
    errno = 0;
    if (::access(text.c_str(), F_OK) != 0)
        FUZZ_CHECK(errno != ENAMETOOLONG);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    check_addresses(text);
    check_file_path(text);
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
