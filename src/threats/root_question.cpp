/*
 * Turns a root request into the sentence shown to whoever is asked for root's password. The
 * act_request overload starts from a fixed phrase and adds, per kind, the verb, quoted paths and
 * helper phrases. owned_by names the owner, at joins a destination, arriving says what the copy
 * becomes, and given names the owner, group and mode root sets. The finish_request overload lists
 * the leftover names in the request path's folder. Fixed phrases go through gettext; user and
 * group names are quoted, and numbers are shown when a lookup finds nothing.
 */
#include "threats/root_question.h"

#include <grp.h>
#include <libintl.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "base/path_utils.h"
#include "base/quoted_name.h"

namespace pel_actions {

namespace {

using fileact::act_kind_t;

std::string user_word(uint32_t uid) {
    // If the 16384-byte buffer is too small or no entry exists, the lookup fails and the number is
    // shown instead, e.g. uid 1001 gives "1001".
    std::vector<char> buf(16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found)
        return pel_utils::quoted_path(found->pw_name);
    return std::to_string(uid);
}

std::string group_word(uint32_t gid) {
    std::vector<char> buf(16384);
    struct group gr;
    struct group* found = nullptr;
    if (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) == 0 && found)
        return pel_utils::quoted_path(found->gr_name);
    return std::to_string(gid);
}

std::string mode_word(uint32_t mode) {
    char text[8];
    // Masked to 07777 and printed as four octal digits, e.g. 0100640 gives "0640"; eight bytes
    // hold those digits and the terminator.
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string owned_by(const fileact::act_request_t& r) {
    // With no owner in the request, the owner is simply left out of the sentence.
    if (!r.owner)
        return std::string();
    return std::string(", ") + gettext("owned by user") + " " + user_word(r.owner->uid) + " " + gettext("and group") +
           " " + group_word(r.owner->gid);
}

std::string at(const std::string& folder, const std::string& name) {
    // A slash is added only when the folder does not already end in one, e.g. "/tmp/" and "a" give
    // "/tmp/a", and "" and "a" give "/a".
    return pel_utils::quoted_path(folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + name);
}

// What a file root puts in the person's folder becomes: theirs when it was,
// otherwise its owner's still, which the person cannot read.
std::string arriving(const fileact::act_request_t& r) {
    // Compares the owner with the real uid of this process.
    const bool persons = r.owner && r.owner->uid == ::getuid();
    return persons ? std::string(gettext("as yours, with mode 0600"))
                   : std::string(gettext("still its owner's, with mode 0600, which you cannot read"));
}

std::string given(const fileact::act_request_t& r) {
    // Masking with 01777 drops the set-user-ID and set-group-ID bits but keeps the sticky bit,
    // e.g. 06755 is shown as "0755".
    return std::string(gettext("to user")) + " " + user_word(r.uid) + " " + gettext("and group") + " " +
           group_word(r.gid) + " " + gettext("with mode") + " " + mode_word(r.mode & 01777) + ", " +
           gettext("only where its own record shows that it took this very content from there");
}

} // namespace

std::string root_question_text(const fileact::act_request_t& r) {
    const std::string path = pel_utils::quoted_path(r.path);
    std::string text = std::string(gettext("The command run as root will")) + " ";
    switch (r.kind) {
    case act_kind_t::remove:
        // A remove that names a destination folder is told as a copy there followed by the
        // removal.
        if (!r.to_folder.empty())
            text += std::string(gettext("copy")) + " " + path + owned_by(r) + ", " + gettext("to") + " " +
                    at(r.to_folder, r.to_name) + " " + arriving(r) + ", " + gettext("then remove it");
        else
            text += std::string(gettext("remove")) + " " + path + owned_by(r);
        break;
    case act_kind_t::move:
        text += std::string(gettext("move")) + " " + path + owned_by(r) + ", " + gettext("to") + " " +
                at(r.to_folder, r.to_name) + " " + arriving(r);
        break;
    case act_kind_t::replace:
        text += std::string(gettext("replace")) + " " + path + owned_by(r) + ", " + gettext("with the cured copy in") +
                " " + pel_utils::quoted_path(r.content) + ", " +
                gettext("keeping its owner and mode but no set-user-ID or set-group-ID bit and no file capabilities");
        break;
    case act_kind_t::give:
        text += std::string(gettext("give")) + " " + path + " " + gettext("back") + " " + given(r);
        break;
    case act_kind_t::restore:
        text += std::string(gettext("put")) + " " + path + " " + gettext("back at") + " " + at(r.to_folder, r.to_name) +
                " " + given(r);
        break;
    }
    // Every kind appends its clause, so the sentence always ends with a period.
    return text + ".";
}

std::string root_question_text(const fileact::finish_request_t& r, bool restore) {
    const std::string folder = pel_utils::dir_name(r.path);
    std::string names;
    for (std::size_t i = 0; i < r.names.size(); ++i) {
        // Commas go between names and "and" before the last, e.g. three names give "a, b and c"; a
        // single name gets no separator.
        if (i > 0)
            names += i + 1 == r.names.size() ? std::string(" ") + gettext("and") + " " : std::string(", ");
        names += at(folder, r.names[i]);
    }
    const char* what =
        restore ? gettext(
                      "where it still holds the copy it was making to put that file back, as its own record of "
                      "that action shows")
                : gettext(
                      "where they still hold that file or the cured copy it made, as its own record of that "
                      "action shows");
    return std::string(gettext("The command run as root will finish what it left of its earlier action on")) + " " +
           pel_utils::quoted_path(r.path) + ": " + gettext("remove") + " " + names + " " + what + ".";
}

} // namespace pel_actions
