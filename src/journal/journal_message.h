#pragma once
// One record of the journal: what happened, which part of the program says
// so, and the text the user reads.
#include <string>

#include "journal/notify_type.h"

namespace pel {

struct message_t {
    message_t() = default;
    message_t(notify::notify_type type, const std::string& component, const std::string& text)
        : type(type), component(component), text(text) {}

    notify::notify_type type = notify::important_message;
    // A fixed, untranslated name such as "Scanner" or "Warlin Guard".
    std::string component;
    // Already translated and formatted by the writer.
    std::string text;
    // Added during this run; records read back from the file are not new.
    // Not kept in the file.
    bool is_new = false;
};

} // namespace pel
