/*
 * Holds the table of the daemon's phrases and classifies a line by the first phrase of the table
 * found in it, then prefers a longer phrase that contains that match and also occurs in the line.
 * The table is a function-local static built on the first call to phrases(). find_phrase returns
 * pointers into it, which stay valid for the rest of the program.
 */
#include "threats/report_phrases.h"

namespace report {

const std::vector<phrase_t>& phrases() {
    // The action_text flag only chooses whether the parser stores the phrase as the entry's action
    // phrase or its plain phrase; it is independent of the kind, so " - incurable" is an error
    // kind yet goes to the action phrase.
    static const std::vector<phrase_t> table = {
        {" - incurable", true, entry_info_t(entry_error)},
        {" contains an intrusion tool", false, entry_info_t(entry_threat, entry_virus_hacktool)},
        {" contains a potentially dangerous software", false, entry_info_t(entry_threat, entry_virus_riskware)},
        {" contains a joke (hoax) program", false, entry_info_t(entry_threat, entry_virus_joke)},
        {" contains a dialer program", false, entry_info_t(entry_threat, entry_virus_dialer)},
        {" contains an advertising software", false, entry_info_t(entry_threat, entry_virus_adware)},
        {" - eradicated!", true, entry_info_t(entry_action, entry_action_deleted)},
        {" - not enough memory to extract!", false, entry_info_t(entry_error)},
        {" immunized by ", false, entry_info_t(entry_threat, entry_virus_infected)},
        {" packed by ", false, entry_info_t(entry_archive)},
        {" infected with ", false, entry_info_t(entry_threat, entry_virus_infected)},
        {" infected with modification of ", false, entry_info_t(entry_threat, entry_virus_modification)},
        {" probably infected with ", false, entry_info_t(entry_threat, entry_virus_suspicious)},
        {" - nesting limit!", false, entry_info_t(entry_error)},
        {" - ignored!", true, entry_info_t(entry_action, entry_action_ignored)},
        {" - moved!", true, entry_info_t(entry_action, entry_action_moved)},
        {" - deleted!", true, entry_info_t(entry_action, entry_action_deleted)},
        {" - cured!", true, entry_info_t(entry_action, entry_action_cured)},
        {" - archive", false, entry_info_t(entry_archive)},
        {" - password protected, skipped", false, entry_info_t(entry_error)},
        {" - decompression error!", false, entry_info_t(entry_error)},
        {" - header CRC error!", false, entry_info_t(entry_error)},
        {" - cannot get file attributes with error: ", false, entry_info_t(entry_error)},
        {" - error read link", false, entry_info_t(entry_error)},
        {" - no memory", false, entry_info_t(entry_error)},
        {" - file too large, skipped", false, entry_info_t(entry_error)},
        {" - got too long pathname during expansion of the path", false, entry_info_t(entry_error)},
        {" - splitted file, skipped", false, entry_info_t(entry_error)},
        {" - cannot open file with error: ", false, entry_info_t(entry_error)},
        {" - read error!", false, entry_info_t(entry_error)},
        {" - write error!", true, entry_info_t(entry_action, entry_action_write_error)},
        {" - scanning of this object is aborted", false, entry_info_t(entry_error)},
        {" - scanning of this object is aborted (Permission denied)", false, entry_info_t(entry_skipped)},
        {" - ignored because is specified in the ExcludePaths option", false, entry_info_t(entry_skipped)},
        {" - ignored because of specified in the ExcludePaths option", false, entry_info_t(entry_skipped)},
        {" - ignored because a link to scanned path", false, entry_info_t(entry_skipped)},
        {" - is a link, skipped", false, entry_info_t(entry_skipped)},
        {" - is a socket, skipped", false, entry_info_t(entry_skipped)},
        {" - the size of the file is equal to zero, skipped", false, entry_info_t(entry_skipped)},
        {" - skipped", false, entry_info_t(entry_skipped)},
        {" - Ok", false, entry_info_t(entry_clean)},
    };
    return table;
}

const phrase_t* find_phrase(const std::string& line) {
    const std::vector<phrase_t>& table = phrases();
    const phrase_t* found = nullptr;
    for (const phrase_t& row : table)
        if (line.find(row.phrase) != std::string::npos) {
            found = &row;
            break;
        }
    if (!found)
        return nullptr;
    // Some phrases lie inside longer ones listed after them (" infected with "
    // in " probably infected with "): the first match alone would call a
    // suspicious object infected. When a longer phrase holding the match
    // occurs too, it is the one the daemon wrote.
    for (const phrase_t& row : table)
        if (row.phrase.size() > found->phrase.size() && row.phrase.find(found->phrase) != std::string::npos &&
            line.find(row.phrase) != std::string::npos)
            return &row;
    // With no longer phrase around it, the first match stands.
    return found;
}

} // namespace report
