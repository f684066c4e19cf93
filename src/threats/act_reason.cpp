/*
 * Turns the step a file action stopped at, with the system's error number, into one translated
 * sentence for the person. The wording for a changed file comes in from the caller. with_error
 * joins a fixed phrase to the system's text of the error, and roots_records_full builds its
 * sentence around the records' bound.
 */
#include "threats/act_reason.h"

#include <libintl.h>

#include <cerrno>

#include "base/errno_text.h"
#include "fileact/roots_records.h"

namespace pel_actions {

std::string changed_since_found() { return gettext("the file changed since the threat was found in it"); }

std::string roots_records_full() {
    // The bound from roots_records_t::most stands between two halves that are translated apart and
    // joined with single spaces.
    return std::string(gettext("root keeps the records it needs to put back other users' files (or root's) it took "
                               "for you for no more than")) +
           " " + std::to_string(fileact::roots_records_t::most) + " " +
           gettext(
               "files, and that many of them are still in your folders, in the Quarantine or waiting in the "
               "program's temporary folder: restore or remove some of them first (your own files do not count)");
}

namespace {

using fileact::act_step_t;

// `what` is the untranslated phrase and is translated here. An error of 0 leaves the phrase alone,
// so with_error("cannot rename it", 0) gives just "cannot rename it".
std::string with_error(const char* what, int error) {
    std::string text = gettext(what);
    if (error != 0)
        text += ": " + pel_utils::errno_text(error);
    return text;
}

} // namespace

std::string act_reason(act_step_t step, int error, const std::string& changed) {
    switch (step) {
    case act_step_t::changed:
        return changed;
    case act_step_t::interfered:
        return gettext("another program changed its folder meanwhile");
    case act_step_t::not_regular:
        return gettext("is not a regular file");
    case act_step_t::walk:
        // A link or a non-folder on the way shows as ELOOP or ENOTDIR, which get a plain sentence
        // instead of the system's text.
        if (error == ELOOP || error == ENOTDIR)
            return gettext("a folder on its path is a link or no folder");
        return with_error("cannot reach its folder", error);
    case act_step_t::open:
        // Open and remove say only the system's text of the error, with no phrase before it.
        return pel_utils::errno_text(error);
    case act_step_t::create:
        return with_error("cannot make the new file", error);
    case act_step_t::owner:
        return with_error("cannot give the new file its owner", error);
    case act_step_t::mode:
        return with_error("cannot give the new file its mode", error);
    case act_step_t::xattr:
        return with_error("cannot give the new file its extended attributes", error);
    case act_step_t::write:
    case act_step_t::sync:
        return with_error("cannot write the new file", error);
    case act_step_t::read:
        return with_error("cannot read the new content", error);
    case act_step_t::rename:
        return with_error("cannot rename it", error);
    case act_step_t::remove:
        return pel_utils::errno_text(error);
    case act_step_t::unrecorded:
        return gettext("the command run as root has no record of its own that allows it");
    case act_step_t::unrecordable:
        return gettext(
            "it has more extended attributes than root can keep a record of, and putting it back "
            "would need them all");
    case act_step_t::full:
        return roots_records_full();
    case act_step_t::usage:
        // usage, and any step value no case names, ends at the sentence after the switch.
        break;
    }
    return gettext("the command run as root did not understand what it was asked");
}

} // namespace pel_actions
