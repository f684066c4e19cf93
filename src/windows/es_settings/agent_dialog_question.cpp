/*
 * Builds the question's sentence from the command: the quoted program first, then its quoted
 * arguments.
 */
#include "windows/es_settings/agent_dialog_question.h"

#include <libintl.h>

#include "base/quoted_name.h"

namespace pel {
namespace es_settings {

std::string agent_dialog_question(const pel_su_t::command_t& command) {
    std::string text = gettext("The command run as root will start the agent configuration dialog");
    if (command.empty())
        return text + ".";
    text += " " + pel_utils::quoted_path(command.front()) + ", ";
    const std::size_t count = command.size() - 1;
    if (count == 0)
        return text + gettext("without arguments") + ".";
    // ngettext picks the singular or plural wording from the number of arguments.
    text += ngettext("with the argument", "with the arguments", static_cast<unsigned long>(count));
    for (std::size_t i = 1; i < command.size(); ++i) {
        // Each argument after the first gets a comma before it, and the last one gets "and"
        // instead. Three arguments a, b, c read "with the arguments a, b and c", each one quoted.
        if (i > 1)
            text += i + 1 == command.size() ? std::string(" ") + gettext("and") : std::string(",");
        text += " " + pel_utils::quoted_path(command[i]);
    }
    return text + ".";
}

} // namespace es_settings
} // namespace pel
