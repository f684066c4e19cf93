// Report output cut at random places and mangled: every stage answers
// without crashing, and the trees stay well linked.
#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "nested_tree_checks.h"
#include "threats/report_archive.h"
#include "threats/report_divider.h"
#include "threats/report_parse.h"
#include "threats/report_phrases.h"
#include "threats/report_stats.h"

using namespace report;

// Feeds random output in random chunks through divider_t, parse_report, report_stats_t and
// fill_archive, checking links and the neutralized count at every step.
TEST(ReportFuzz, RandomOutput) {
    std::vector<std::string> pieces = {"\n",   "/",   ">",         "[",     "]",
                                       "[42]", " ",   "/tmp/x",    "q",     std::string(1, '\0'),
                                       "\xff", " - ", " infected", " with "};
    // Each known phrase goes in whole and cut in half, so parsing meets near-matches as well as
    // matches.
    for (const phrase_t& row : phrases()) {
        pieces.push_back(row.phrase);
        pieces.push_back(row.phrase.substr(0, row.phrase.size() / 2));
    }
    // Mostly lines the way the daemon starts them, some noise.
    const std::vector<std::string> starts = {"/", "/", "/", ">", ">>", ">>>", "[7]/", "[7]>", "[7] /", "", "\n", "x"};
    std::ostringstream silenced;
    // What the stages print to cerr is kept out of the test output, and the old buffer is put back
    // at the end.
    std::streambuf* old = std::cerr.rdbuf(silenced.rdbuf());

    std::size_t blocks = 0, entries_seen = 0;
    // A fixed seed makes every run build the same output.
    std::mt19937 rng(424242);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1), start(0, starts.size() - 1),
        line_pieces(0, 4), line_count(0, 60), cut(1, 64);
    for (int run = 0; run < 100; ++run) {
        std::string output;
        // Each line is a start, "a", up to four pieces and a newline; a run has up to 60 lines,
        // possibly none.
        for (std::size_t l = line_count(rng); l > 0; --l) {
            output += starts[start(rng)] + "a";
            for (std::size_t n = line_pieces(rng); n > 0; --n)
                output += pieces[pick(rng)];
            output += '\n';
        }
        divider_t divider;
        report_stats_t stats;
        std::size_t fed = 0;
        while (fed < output.size()) {
            // A chunk is 1 to 64 bytes; substr stops at the end of the output when fewer are left.
            const std::size_t size = cut(rng);
            for (const std::string& block : divider.input(output.substr(fed, size))) {
                std::vector<entry_t> entries;
                parse_report(entries, block);
                ++blocks;
                entries_seen += entries.size();
                for (const entry_t& e : entries)
                    stats.add(e.info);
                archive_t root;
                fill_archive(root, entries);
                check_links(root);
            }
            fed += size;
        }
        // Checked once per run, after the last chunk: fewer or as many objects neutralized as
        // found infected, suspicious or malicious.
        EXPECT_LE(stats.neutralized(), stats.infected() + stats.suspicious() + stats.malicious());
    }
    std::cerr.rdbuf(old);
    // The input reached every stage.
    EXPECT_GT(blocks, 100u);
    EXPECT_GT(entries_seen, 100u);
}
