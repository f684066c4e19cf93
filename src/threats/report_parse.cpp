/*
 * Turns report text into entries. parse_report_line classifies one line through find_phrase and
 * splits it around the phrase, and parse_report feeds a block's lines through it and merges
 * consecutive lines about the same object.
 */
#include "threats/report_parse.h"

#include <iostream>
#include <sstream>

#include "threats/report_phrases.h"

namespace report {

entry_t parse_report_line(const std::string& line) {
    const phrase_t* row = find_phrase(line);
    if (!row)
        throw invalid_line(line);
    const std::size_t pos = line.find(row->phrase);
    entry_t e;
    // Every phrase starts with a blank, so the '>' run ends before it.
    e.level = line.find_first_not_of('>');
    // For ">>a.zip/b - Ok" the level is 2, the path "a.zip/b" and the rest empty; the first place
    // the phrase occurs ends the path.
    e.path = line.substr(e.level, pos - e.level);
    (row->action_text ? e.action_phrase : e.phrase) = row->phrase;
    e.rest = line.substr(pos + row->phrase.size());
    e.info = row->info;
    return e;
}

void parse_report(std::vector<entry_t>& entries, const std::string& block) {
    std::istringstream in(block);
    std::string line;
    while (std::getline(in, line) && !line.empty()) {
        entry_t e;
        try {
            e = parse_report_line(line);
        } catch (const invalid_line& x) {
            std::cerr << __FILE__ << ':' << __LINE__ << ": " << x.what() << std::endl;
            continue;
        }
        // Merging takes the later line's type but keeps an earlier action or threat kind the later
        // line lacks: "x infected with V" then "x - cured!" become one entry_action entry with
        // both kinds set.
        if (!entries.empty() && entries.back().level == e.level && entries.back().path == e.path) {
            entry_t& last = entries.back();
            last.phrase += e.phrase;
            last.action_phrase += e.action_phrase;
            last.rest += e.rest;
            last.info.type = e.info.type;
            if (e.info.action_type != entry_action_unknown)
                last.info.action_type = e.info.action_type;
            if (e.info.virus_type != entry_virus_unknown)
                last.info.virus_type = e.info.virus_type;
        } else {
            entries.push_back(e);
        }
    }
}

} // namespace report
