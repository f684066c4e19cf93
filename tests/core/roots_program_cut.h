#pragma once
// Root's command run through the root bridge (su_stand_ins.h) with the first
// run of root's program replaced by one that ends itself (SIGKILL) at a step;
// the later ones as they are.
#include <memory>
#include <string>
#include <vector>

#include "base/su_stand_ins.h"
#include "threats/root_file_act.h"

namespace app_test {

// `kind`, when given, is the kind of action of the run to end ("restore"):
// the first run of that kind. `switches`: more of the stepping program's
// settings for that run ("KAVEX_TEST_NO_UNNAMED=1").
inline kavex_test::su_root_bridge_t::hook_t
ending_first_roots_program_at(const std::string& step, const std::string& kind = "",
                              const std::vector<std::string>& switches = {}) {
    const auto first = std::make_shared<bool>(true);
    return [step, kind, switches, first](std::vector<std::string>& args) {
        if (!*first || args.size() != 3 || args[0] != "/bin/sh" || args[1] != "-c")
            return;
        const std::string program = "'" + pel_actions::file_act_program() + "'";
        const std::string::size_type at = args[2].find(program);
        if (at == std::string::npos || (!kind.empty() && args[2].find(program + " '" + kind + "'") != at))
            return;
        *first = false;
        std::string settings = "'KAVEX_TEST_KILL_AT=" + step + "'";
        for (const std::string& setting : switches)
            settings += " '" + setting + "'";
        args[2].replace(at, program.size(), "env " + settings + " '" + KAVEX_STEPPING_FILE_ACT + "'");
    };
}

} // namespace app_test
