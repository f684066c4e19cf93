#include "core/actions_env_default.h"

#include "conf/pel_conf.h"
#include "core/pel_main.h"
#include "journal/journal.h"
#include "scanner/pel_scanner.h"
#include "scanner/scan_page.h"
#include "threats/results.h"

namespace pel {

pel_actions::actions_env_t default_actions_env(pel_main_t& app) {
    pel_main_t* a = &app;
    pel_actions::actions_env_t e;
    e.add_to_results = [a](const file_result_t& r) { a->results()->add(r); };
    e.add_to_scan_page = [a](const file_result_t& r) { a->sc_results()->add(r); };
    e.journal = [](notify::notify_type type, const std::string& text) { journal()->mess(type, "Scanner", text); };
    e.run_as_root = [a](const pel_su_t::command_t& c) { return a->run_su_cmd(c); };
    e.keep_backup = [a] { return a->conf()->QuarantineKeep; };
    e.cure = [](const std::string& path, bool monitor) { pel_scanner->cure(path, monitor); };
    return e;
}

} // namespace pel
