#include "base/encode_uri.h"

#include <libintl.h>

#include <glib.h>

#include <boost/algorithm/string/predicate.hpp>

#include "base/current_env.h"
#include "base/display_name.h"
#include "base/text_utils.h"
#include "base/uri_error.h"

namespace pel {

namespace {

const char file_scheme[] = "file://";
const char desktop_scheme[] = "x-nautilus-desktop:///";

// The path of a "file://" URI: what follows the scheme must be a path
// ("file:///..."), and each '%' two hexadecimal digits that stand neither
// for a zero byte nor for a '/'. A malformed escape is refused rather than
// read as some other name, and so is an escaped '/': it would join the
// names around it into a path of other folders ("a%2F..%2F..%2Fetc"), which
// no file name can hold.
std::string path_of_file_uri(const std::string& uri) {
    const std::string rest = uri.substr(sizeof file_scheme - 1);
    if (rest.empty() || rest[0] != '/')
        throw uri_error_t(uri, gettext("only a file:/// address names a file of this computer"));
    std::string path;
    path.reserve(rest.size());
    for (std::string::size_type at = 0; at < rest.size(); ++at) {
        if (rest[at] != '%') {
            path += rest[at];
            continue;
        }
        const int high = at + 1 < rest.size() ? g_ascii_xdigit_value(rest[at + 1]) : -1;
        const int low = at + 2 < rest.size() ? g_ascii_xdigit_value(rest[at + 2]) : -1;
        if (high < 0 || low < 0)
            throw uri_error_t(uri, pel_utils::format(gettext("\"%s\" is no escape: a percent sign must be followed "
                                                             "by two hexadecimal digits"),
                                                     pel_utils::display_path(rest.substr(at, 3)).c_str()));
        const int code = high * 16 + low;
        if (code == 0)
            throw uri_error_t(uri, gettext("\"%00\" stands for a zero byte, which no file name can hold"));
        if (code == '/')
            throw uri_error_t(uri, pel_utils::format(gettext("\"%s\" stands for a slash, which no file name can hold"),
                                                     rest.substr(at, 3).c_str()));
        path += static_cast<char>(code);
        at += 2;
    }
    return path;
}

// The folder of a desktop icon's address: only the icons of the computer and
// of the home folder are folders, and only by their exact addresses; any
// other desktop address ("x-nautilus-desktop:///homework.txt") names no
// file this program can find, and is never taken for a folder whose name it
// happens to hold.
std::string folder_of_desktop_uri(const std::string& uri) {
    const std::string place = uri.substr(sizeof desktop_scheme - 1);
    if (place == "computer")
        return "/";
    if (place == "home")
        return pel_utils::get_cur_env().home;
    throw uri_error_t(uri, gettext("of the desktop's addresses only x-nautilus-desktop:///computer and "
                                   "x-nautilus-desktop:///home name folders"));
}

} // namespace

std::string encode_uri(const std::string& text) {
    // Every system call would read the name only up to the zero byte: some
    // other name would be scanned, and acted on.
    if (text.find('\0') != std::string::npos)
        throw uri_error_t(text, gettext("a zero byte is in it, which no file name can hold"));
    // Nothing is trimmed: a blank, a tab or a line break at either end is
    // part of the name, and a file "doc.pdf " is another than "doc.pdf".
    if (boost::algorithm::starts_with(text, file_scheme))
        return path_of_file_uri(text);
    if (boost::algorithm::starts_with(text, desktop_scheme))
        return folder_of_desktop_uri(text);
    return text;
}

} // namespace pel
