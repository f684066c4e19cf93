#pragma once
// The three actions on a threat, as the scan page's row menu offers them,
// and the private name an action may leave in the file's folder: for the
// tables that act on a threat in the running program and look at what is
// left.
#include <string>

#include "base/folder_names.h"
#include "fileact/private_name.h"

namespace app_test {

enum class kind_t { remove, move, cure };

// The row menu's item of the action.
inline const char* item_of(kind_t kind) {
    switch (kind) {
    case kind_t::remove:
        return "popup_menuitem_delete";
    case kind_t::move:
        return "popup_menuitem_quarantine";
    case kind_t::cure:
        break;
    }
    return "popup_menuitem_cure";
}

// The one private name of ours in a folder; "" when there is none.
inline std::string private_name_in(const std::string& dir) {
    for (const std::string& name : kavex_test::names_in(dir))
        if (fileact::is_private_name(name))
            return name;
    return "";
}

} // namespace app_test
