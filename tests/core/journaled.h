#pragma once
// Waits, turning the main loop, until the journal holds a record; a deadline
// only bounds a failure.
#include <string>

#include "app_child.h"
#include "journal/journal.h"

namespace app_test {

inline bool journaled(pel::notify::notify_type type, const std::string& component, const std::string& text) {
    return run_until([&] {
        for (const auto& m : pel::journal()->get_messages())
            if (m.type == type && m.component == component && m.text == text)
                return true;
        return false;
    });
}

} // namespace app_test
