/*
 * Holds the table of phrases that end report lines, each with its entry type. It finds which
 * phrase a given line ends with and maps entry types to their groups. find_entry walks the table
 * in order and takes the rightmost match, correcting the one case where a shorter phrase ends a
 * longer one. parse_line then uses the row and position to cut the line apart.
 */
#include "kavexdc/parser/report_endings.h"

#include <stdexcept>

namespace kavex {
namespace parser {

const std::vector<report_ending_t>& report_endings() {
    // A row whose phrase begins another phrase at the same start must come after that longer row.
    // So " - scanning of this object is aborted (Permission denied)" precedes " - scanning of this
    // object is aborted", and " infected with modification of " precedes " infected with ". Two
    // rows each map to entry_no_memory and to entry_removed.
    static const std::vector<report_ending_t> endings = {
        {" - Ok", entry_ok},
        {" - skipped", entry_skipped},
        {" - the size of the file is equal to zero, skipped", entry_empty_file},
        {" - is a socket, skipped", entry_socket},
        {" - is a link, skipped", entry_link},
        {" - ignored because a link to scanned path", entry_link_to_scanned},
        {" - ignored because of specified in the ExcludePaths option", entry_excluded},
        {" - scanning of this object is aborted (Permission denied)", entry_aborted_permission},
        {" - scanning of this object is aborted", entry_aborted},
        {" - write error!", entry_write_error},
        {" - read error!", entry_read_error},
        {" - cannot open file with error: ", entry_open_error},
        {" - splitted file, skipped", entry_splitted},
        {" - got too long pathname during expansion of the path", entry_path_too_long},
        {" - file too large, skipped", entry_too_large},
        {" - no memory", entry_no_memory},
        {" - not enough memory to extract!", entry_no_memory},
        {" - error read link", entry_read_link_error},
        {" - cannot get file attributes with error: ", entry_attributes_error},
        {" - header CRC error!", entry_crc_error},
        {" - decompression error!", entry_decompression_error},
        {" - password protected, skipped", entry_password_protected},
        {" - nesting limit!", entry_nesting_limit},
        {" - archive", entry_archive},
        {" packed by ", entry_packed},
        {" - cured!", entry_cured},
        {" - deleted!", entry_removed},
        {" - eradicated!", entry_removed},
        {" - moved!", entry_moved},
        {" - ignored!", entry_ignored},
        {" - incurable", entry_incurable},
        {" probably infected with ", entry_probably_infected},
        {" infected with modification of ", entry_modification},
        {" infected with ", entry_infected},
        {" immunized by ", entry_immunized},
        {" contains an advertising software", entry_adware},
        {" contains a dialer program", entry_dialer},
        {" contains a joke (hoax) program", entry_joke},
        {" contains a potentially dangerous software", entry_riskware},
        {" contains an intrusion tool", entry_hacktool},
    };
    return endings;
}

namespace {

// Looks the row up by type rather than by index, so reordering the table does not break the
// correction in find_entry.
const report_ending_t& probably_row() {
    for (const report_ending_t& row : report_endings())
        if (row.type == entry_probably_infected)
            return row;
    throw std::logic_error("report endings lack the probable infection");
}

} // namespace

boost::optional<found_ending_t> find_entry(const std::string& line) {
    const report_ending_t* best = nullptr;
    std::size_t best_pos = 0;
    // The phrase furthest to the right is the real one: a path may itself
    // contain a phrase (a directory called "x - archive"). A later row needs a
    // strictly greater position, so of two phrases starting at the same place
    // the longer, earlier row wins (" infected with modification of " over
    // " infected with "). Position 0 leaves no room for a path and never wins.
    for (const report_ending_t& row : report_endings()) {
        // rfind takes each phrase's last occurrence, so a phrase repeated inside the path still
        // resolves to the one at the end.
        const std::size_t pos = line.rfind(row.ending);
        if (pos != std::string::npos && pos > best_pos) {
            best = &row;
            best_pos = pos;
        }
    }
    if (!best)
        return boost::none;

    // " probably infected with " ends with " infected with ", which therefore
    // starts 9 characters further right and wins on position.
    static const std::size_t probably_len = 9; // " probably"
    if (best->type == entry_infected && best_pos > probably_len) {
        static const report_ending_t& probably = probably_row();
        // Example: in "/f probably infected with V" the row " infected with " matches at 11, so
        // the longer phrase is tried at 2. best_pos must exceed 9, which keeps start at 1 or more
        // and leaves room for a path.
        const std::size_t start = best_pos - probably_len;
        if (line.compare(start, probably.ending.size(), probably.ending) == 0)
            return found_ending_t{&probably, start};
    }
    return found_ending_t{best, best_pos};
}

entry_global_type get_global_type(entry_type type) {
    // Out-of-range values throw instead of being mapped to a group, because the bands below assume
    // the table's numbering.
    if (type < entry_none || type > entry_type_max)
        throw std::out_of_range("unknown report entry type " + std::to_string(type));
    if (type == entry_none)
        return global_none;
    if (type == entry_ok)
        return global_clean;
    // The bands by value are: 2–7 skipped, 8–22 error, 23–24 archive, 25–29 action and 30–38
    // threat. So 21 (password protected) is an error and 24 (packed) is an archive.
    if (type <= entry_excluded)
        return global_skipped;
    if (type <= entry_nesting_limit)
        return global_error;
    if (type <= entry_packed)
        return global_archive;
    if (type <= entry_incurable)
        return global_action;
    return global_threat;
}

} // namespace parser
} // namespace kavex
