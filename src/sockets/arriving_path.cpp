#include "sockets/arriving_path.h"

#include <climits>
#include <cstddef>

#include <libintl.h>

#include "base/display_name.h"
#include "base/text_utils.h"

namespace kavex {
namespace ipc {

namespace {

// As many bytes of a path as a record shows: more than a person reads, far
// less than a path may hold.
const std::size_t brief_bytes = 240;

// Where a cut at `at` keeps whole characters: not inside a UTF-8 sequence.
std::size_t character_start(const std::string& text, std::size_t at) {
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80)
        --at;
    return at;
}

} // namespace

std::string unfit_path_reason(const std::string& path) {
    if (path.empty() || path[0] != '/')
        return gettext("not an absolute path");
    if (path.find('\0') != std::string::npos)
        return gettext("it holds a zero byte, which no file name can hold");
    // PATH_MAX counts the zero byte that ends the name.
    if (path.size() >= PATH_MAX)
        return pel_utils::format(gettext("%zu bytes long, longer than the system allows (%d)"), path.size(),
                                 PATH_MAX - 1);
    std::size_t name_start = 0;
    for (std::size_t at = 0; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        if (at - name_start > NAME_MAX)
            return pel_utils::format(gettext("a name in it is %zu bytes long, longer than the system allows (%d)"),
                                     at - name_start, NAME_MAX);
        name_start = at + 1;
    }
    return std::string();
}

std::string brief_path(const std::string& path) {
    if (path.size() <= brief_bytes)
        return pel_utils::display_path(path);
    return pel_utils::display_path(path.substr(0, character_start(path, brief_bytes))) + "... " +
           pel_utils::format(gettext("(%zu bytes)"), path.size());
}

} // namespace ipc
} // namespace kavex
