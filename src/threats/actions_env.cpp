#include "threats/actions_env.h"

#include "conf/pel_conf.h"
#include "core/pel_main.h"
#include "scanner/pel_scanner.h"
#include "scanner/sc_results.h"
#include "threats/results.h"
#include "journal/journal.h"

namespace pel_actions {

namespace {

actions_env_t program_env() {
    actions_env_t e;
    e.add_to_results = [](const pel::file_result_t& r) { pel::pel_main()->results()->add(r); };
    e.add_to_scan_page = [](const pel::file_result_t& r) { pel::pel_main()->sc_results()->add(r); };
    e.journal = [](pel::notify::notify_type type, const std::string& text) {
        pel::journal()->mess(type, "Scanner", text);
    };
    e.run_as_root = [](const pel::pel_su_t::command_t& c) { return pel::pel_main()->run_su_cmd(c); };
    e.keep_backup = [] { return pel::pel_main()->conf()->QuarantineKeep; };
    e.cure = [](const std::string& path, bool monitor) { pel::pel_scanner->cure(path, monitor); };
    return e;
}

} // namespace

actions_env_t& env() {
    static actions_env_t the_env = program_env();
    return the_env;
}

void set_env(const actions_env_t& e) { env() = e; }

} // namespace pel_actions
