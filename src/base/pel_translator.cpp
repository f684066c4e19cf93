/*
 * Builds a map once from each fixed English term to its gettext translation; tr() reads it forward
 * and untr() scans it backward. Rows that carry a msgid borrow another term's catalogue entry, so
 * "Report" and "report" translate alike. The free function tr() keeps a single translator as a
 * function-local static, built at its first call.
 */
#include "base/pel_translator.h"

#include <libintl.h>

namespace pel {

namespace {

// One vocabulary entry: the stored English term and the key handed to gettext for it.
struct term_row_t {
    const char* term;
    const char* msgid; // null: the term itself
};

// Stored texts stay English; where a term is only another spelling of one
// already shown (capitalised actions, "remove", the lower-case quarantine)
// it shares that term's msgid.
const term_row_t term_rows[] = {
    {"infected", nullptr},
    {"suspicious", nullptr},
    {"modifications", nullptr},
    {"malicious", nullptr},
    {"adware", nullptr},
    {"dialers", nullptr},
    {"jokes", nullptr},
    {"riskware", nullptr},
    {"hacktools", nullptr},
    {"archive", nullptr},
    {"infected with", nullptr},
    {"probably infected with", nullptr},
    {"password protected, skipped", nullptr},
    {"Report", "report"},
    {"Cure", "cure"},
    {"Delete", "delete"},
    {"Move", "move"},
    {"Rename", "rename"},
    {"Ignore", "ignore"},
    {"report", nullptr},
    {"cure", nullptr},
    {"delete", nullptr},
    {"move", nullptr},
    {"rename", nullptr},
    {"ignore", nullptr},
    {"errors", nullptr},
    {"error", nullptr},
    {"warning", nullptr},
    {"warnings", nullptr},
    {"info", nullptr},
    {"verbose", nullptr},
    {"debug", nullptr},
    {"trace", nullptr},
    {"postponed", nullptr},
    {"cured", nullptr},
    {"renamed", nullptr},
    {"moved", nullptr},
    {"removed", nullptr},
    {"remove", "removed"},
    {"deleted", nullptr},
    {"ignored", nullptr},
    {"restored", nullptr},
    {"curing", nullptr},
    {"eradicated", nullptr},
    {"not found", nullptr},
    {"threat detected", nullptr},
    {"contains an error", nullptr},
    {"file too large, skipped", nullptr},
    {"decompression error", nullptr},
    {"read error", nullptr},
    {"nesting limit", nullptr},
    {"manually", nullptr},
    {"automatic", nullptr},
    {"canot start Warlin Guard - %s", nullptr},
    {"%s started", nullptr},
    {"%s stopped", nullptr},
    {"moved to Quarantine", nullptr},
    {"moved to quarantine", "moved to Quarantine"},
    {"failed to register with Dazuko", nullptr},
    {"packed by", nullptr},
    {"contains an advertising software", nullptr},
    {"contains a dialer program", nullptr},
    {"contains an intrusion tool", nullptr},
    {"contains a joke (hoax) program", nullptr},
    {"contains a potentially dangerous software", nullptr},
    {"Pelmora", "Kavex for Linux"},
    {"Scanner", nullptr},
    {"Settings", nullptr},
    {"Quarantine", nullptr},
    {"Updater", nullptr},
    {"Warlin Guard", nullptr},
};

} // namespace

pel_translator_t::pel_translator_t() {
    // Each row asks gettext for its msgid when one is set, else for the term itself: the row
    // {"remove", "removed"} stores gettext("removed") under "remove". The locale in effect now is
    // fixed into the map, and later locale changes are not seen.
    for (const term_row_t& row : term_rows)
        terms_[row.term] = gettext(row.msgid ? row.msgid : row.term);
}

pel_translator_t::~pel_translator_t() = default;

std::string pel_translator_t::tr(const std::string& term) const {
    if (term.empty())
        return term;
    auto it = terms_.find(term);
    return it == terms_.end() ? term : it->second;
}

// This walks every entry one by one, because the map is keyed by term, not by translation.
// "Report" and "report" share one translation, and "Report" comes first byte-wise, so untr of that
// translation gives "Report".
std::string pel_translator_t::untr(const std::string& text) const {
    if (text.empty())
        return text;
    // The map is ordered byte-wise, so the first match is the smallest term.
    for (const auto& entry : terms_)
        if (entry.second == text)
            return entry.first;
    return text;
}

const pel_translator_t* tr() {
    // Initialised once, on the first call; C++11 makes that initialisation thread-safe, and the
    // object lives until program exit.
    static const pel_translator_t translator;
    return &translator;
}

} // namespace pel
