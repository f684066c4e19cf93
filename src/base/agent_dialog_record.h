#pragma once
// What the agent configuration dialog leaves in its lock file for the program
// that started it as root. The root front end's status says nothing of the
// dialog (a terminal running su ends with 0 after a refused password), so
// the program reads what became of the settings here once the dialog is
// over. The dialog writes the record while it holds the lock and leaves the
// file behind when it ends. One line: a word for where the settings stand
// and, in nanoseconds since the epoch, when that dialog took its lock
// ("applied 1734000000123456789\n"): a record left by an earlier dialog
// tells nothing of a later one.
#include <chrono>
#include <cstdint>
#include <string>

#include <boost/optional.hpp>

namespace pel_utils {

enum class dialog_state_t {
    // The window is open; nothing was applied.
    open,
    // OK's steps are going: a dialog that ends now leaves the settings
    // unknown.
    applying,
    // The configuration script took the settings.
    applied,
    // The dialog ended without applying them.
    not_applied,
    // An apply was stopped or not watched to its end: whether the script
    // took the settings is not known.
    unknown,
};

typedef std::chrono::system_clock::time_point dialog_time_t;

struct dialog_record_t {
    dialog_state_t state = dialog_state_t::open;
    // When the dialog took its lock.
    dialog_time_t started;
};

std::string dialog_record_text(const dialog_record_t& record);

// The record a text holds; anything else (another word, a number that is no
// plain decimal or does not fit, more than the one line) throws
// std::invalid_argument.
dialog_record_t parse_dialog_record(const std::string& text);

// The record in the file at `path` when it is one the dialog run as root
// wrote: a plain file of root's with one name that nobody else may write,
// neither followed through a link nor waited on as a FIFO, holding a record
// and nothing more. None for anything else (no file, another user's, a link,
// a FIFO, no record); whether the dialog still holds the file is the
// caller's to ask first.
boost::optional<dialog_record_t> read_dialog_record(const std::string& path);

} // namespace pel_utils
