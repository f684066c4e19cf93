// The daemon's report text as it arrives: cut into chunks (the first byte
// picks their size), divided into object blocks, read into entries, nested
// and counted. The blocks do not depend on how the text was cut, a line that
// reads as an entry is rebuilt from it byte for byte, and the nesting trees
// are well linked.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "quiet_cerr.h"
#include "threats/report_archive.h"
#include "threats/report_divider.h"
#include "threats/report_parse.h"
#include "threats/report_stats.h"

using namespace report;

namespace {

quiet_cerr_t quiet_cerr;

size_t check_links(const archive_t& root) {
    size_t count = 0;
    std::vector<const archive_t*> todo{&root};
    while (!todo.empty()) {
        const archive_t* n = todo.back();
        todo.pop_back();
        ++count;
        for (const auto& c : n->children()) {
            FUZZ_CHECK(c->parent() == n);
            todo.push_back(c.get());
        }
    }
    return count;
}

void check_line(const std::string& line) {
    try {
        const entry_t e = parse_report_line(line);
        FUZZ_CHECK(e.phrase.empty() != e.action_phrase.empty());
        FUZZ_CHECK(std::string(e.level, '>') + e.path + e.phrase + e.action_phrase + e.rest == line);
    } catch (const invalid_line& x) {
        FUZZ_CHECK(x.line() == line);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t chunk = data[0] % 64 + 1;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    divider_t whole;
    const std::vector<std::string> expected = whole.input(text);
    divider_t divider;
    std::vector<std::string> blocks;
    for (size_t fed = 0; fed < text.size(); fed += chunk) {
        const std::vector<std::string> got = divider.input(text.substr(fed, chunk));
        blocks.insert(blocks.end(), got.begin(), got.end());
    }
    FUZZ_CHECK(blocks == expected);

    report_stats_t stats;
    for (const std::string& block : blocks) {
        std::vector<entry_t> entries;
        parse_report(entries, block);
        for (const entry_t& e : entries)
            stats.add(e.info);
        archive_t root;
        fill_archive(root, entries);
        FUZZ_CHECK(check_links(root) == (entries.empty() ? 1 : entries.size()));
        std::istringstream lines(block);
        for (std::string line; std::getline(lines, line) && !line.empty();)
            check_line(line);
    }
    FUZZ_CHECK(stats.neutralized() <= stats.infected() + stats.suspicious() + stats.malicious());
    return 0;
}
