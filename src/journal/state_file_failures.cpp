/*
 * Turns the state writer's reports about a file into journal records. words_of picks the wording
 * from the file's base name, and the two text builders fill that wording with the path in its
 * display form. journal_state_file_failures installs a teller on the writer: it sends an error
 * record while a file cannot be saved and an information record once saving works again.
 */
#include "journal/state_file_failures.h"

#include <libintl.h>

#include "base/display_name.h"
#include "base/state_writer.h"
#include "base/text_utils.h"
#include "journal/journal.h"

namespace pel {

namespace {

// What a file holds, in the person's words, by the file's name; each text is
// translated where it is used.
struct kept_words_t {
    const char* name;
    const char* failed;
    const char* saved_again;
};

// Matched on the base name alone, so a file of one of these names in any directory gets these
// words.
const kept_words_t kept_words[] = {
    {".results", "Cannot save the scan results to %s", "The scan results are saved to %s again"},
    {".sc_results", "Cannot save the scan results to %s", "The scan results are saved to %s again"},
    {".results_stats", "Cannot save the statistics to %s", "The statistics are saved to %s again"},
    {".sc_results_stats", "Cannot save the statistics to %s", "The statistics are saved to %s again"},
    {".journal", "Cannot save the journal to %s", "The journal is saved to %s again"},
    {".mode_chooser", "Cannot save the scan modes to %s", "The scan modes are saved to %s again"},
    {".multi_tree", "Cannot save the added scan targets to %s", "The added scan targets are saved to %s again"},
};

// Any other file is named by its path alone.
const kept_words_t other_words = {"", "Cannot save %s", "%s is saved again"};

// Takes the part after the last slash, or the whole path when there is none. For example,
// "/home/u/.journal" gives ".journal" and the journal's words, and a name that is not in the table
// gets other_words.
const kept_words_t& words_of(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const kept_words_t& words : kept_words)
        if (name == words.name)
            return words;
    return other_words;
}

} // namespace

// The translated wording takes the display path, then " - " and the system's reason follow, and a
// second translated line says that saving is retried.
std::string state_file_failed_text(const std::string& path, const std::string& reason) {
    return pel_utils::fill_text(gettext(words_of(path).failed), pel_utils::display_path(path)) + " - " + reason + "\n" +
           gettext("The program keeps trying.");
}

std::string state_file_saved_again_text(const std::string& path) {
    return pel_utils::fill_text(gettext(words_of(path).saved_again), pel_utils::display_path(path));
}

void journal_state_file_failures() {
    // The failing flag chooses the record: an error record that carries the reason, or an
    // information record that ignores it.
    state_writer().set_teller([](const std::string& path, bool failing, const std::string& reason) {
        if (failing)
            journal()->mess(notify::errors, "Pelmora", state_file_failed_text(path, reason));
        else
            journal()->mess(notify::info, "Pelmora", state_file_saved_again_text(path));
    });
}

} // namespace pel
