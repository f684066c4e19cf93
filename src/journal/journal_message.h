#pragma once
// One record of the journal: what happened, when, which part of the program
// says so, and the text the user reads.
#include <ctime>
#include <string>

#include "journal/notify_type.h"

namespace pel {

struct message_t {
    message_t() = default;
    message_t(notify::notify_type type, const std::string& component, const std::string& text, std::time_t time = 0)
        : type(type), component(component), text(text), time(time) {}

    notify::notify_type type = notify::important_message;
    // A fixed, untranslated name such as "Scanner" or "Warlin Guard".
    std::string component;
    // Already translated and formatted by the writer.
    std::string text;
    // When the record was made, in seconds since the epoch; 0 when nobody
    // knows (a record kept by a program that kept no times). Whoever shows
    // the record shows this time, never the time it is shown at.
    std::time_t time = 0;
    // Added during this run; records read back from the file are not new.
    // Not kept in the file.
    bool is_new = false;
};

} // namespace pel
