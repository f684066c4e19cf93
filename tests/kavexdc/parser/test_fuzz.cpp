// Random, truncated and mangled report lines: the parser answers every one
// (an entry that puts the line back together, or nothing) and the trees
// built from the answers stay well linked.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kavexdc/parser/entry.h"
#include "kavexdc/parser/entry_tree.h"
#include "kavexdc/parser/report_endings.h"
#include "nested_tree_checks.h"

using namespace kavex::parser;

namespace {

bool reassembles(const std::string& line, const entry_t& e) {
    const std::string s = clear_kavexd_pid(line);
    for (const report_ending_t& row : report_endings())
        if (row.type == e.type && s == std::string(e.level, '>') + e.path + row.ending + e.rest)
            return true;
    return false;
}

void check_line(const std::string& line, std::vector<entry_t>& out) {
    const boost::optional<entry_t> e = parse_line(line);
    if (!e)
        return;
    EXPECT_GE(e->type, entry_skipped) << line;
    EXPECT_LE(e->type, entry_hacktool) << line;
    EXPECT_EQ(get_global_type(e->type), e->global_type) << line;
    EXPECT_TRUE(reassembles(line, *e)) << line;
    out.push_back(*e);
}

void check_tree(const std::vector<entry_t>& entries) {
    if (entries.empty())
        return;
    check_links(entry_tree_t(entries));
}

const std::vector<std::string> sample_lines = {
    "[4242]  /home/u/a.zip - archive ZIP",
    ">/home/u/a.zip/b.rar - archive RAR",
    ">>/home/u/a.zip/b.rar/c.exe probably infected with X.Trojan.1",
    ">>/home/u/a.zip/b.rar/d.exe infected with modification of Y",
    ">/home/u/a.zip/e.com packed by UPX",
    ">>/home/u/a.zip/e.com infected with EICAR Test File (NOT a Virus!)",
    "/home/u/a.zip - cured!",
    "/home/u/f - cannot open file with error: Permission denied",
    "/home/u/g - Ok",
};

} // namespace

// Every prefix and every suffix of real report lines.
TEST(ParserFuzz, TruncatedLines) {
    std::vector<entry_t> entries;
    for (const std::string& line : sample_lines)
        for (std::size_t n = 0; n <= line.size(); ++n) {
            check_line(line.substr(0, n), entries);
            check_line(line.substr(n), entries);
        }
    check_tree(entries);
}

// Lines glued from pieces of phrases, tags, '>' runs and noise, read as
// reports of a few dozen lines each.
TEST(ParserFuzz, RandomLines) {
    std::vector<std::string> pieces = {
        ">",        ">>>",       "[",         "]",      "[1]",       " ",
        "  ",       "/",         "/tmp/x",    "a",      "\t",        std::string(1, '\0'),
        "\xff\xfe", " - ",       " infected", " with ", " probably", " modification of ",
        " - Ok",    " packed by"};
    for (const report_ending_t& row : report_endings()) {
        pieces.push_back(row.ending);
        pieces.push_back(row.ending.substr(0, row.ending.size() / 2));
        pieces.push_back(row.ending.substr(row.ending.size() / 2));
    }
    std::size_t found = 0;
    std::mt19937 rng(20261212);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1), count(0, 12), report_size(1, 40);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int report = 0; report < 400; ++report) {
        std::vector<entry_t> entries;
        const std::size_t lines = report_size(rng);
        for (std::size_t l = 0; l < lines; ++l) {
            std::string line;
            for (std::size_t n = count(rng); n > 0; --n)
                line += pieces[pick(rng)];
            if (!line.empty() && l % 5 == 0)
                line[byte(rng) % line.size()] = static_cast<char>(byte(rng));
            check_line(line, entries);
        }
        found += entries.size();
        check_tree(entries);
    }
    // Enough of the lines carried a phrase to exercise the trees.
    EXPECT_GT(found, 1000u);
}

// Trees from records with arbitrary levels and kinds, as a damaged results
// file could hand back.
TEST(ParserFuzz, RandomRecordsMakeTrees) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<unsigned long> level(0, 6);
    std::uniform_int_distribution<int> type(0, entry_type_max), size(1, 60), wild(0, 19);
    for (int round = 0; round < 500; ++round) {
        std::vector<entry_t> entries;
        for (int i = size(rng); i > 0; --i) {
            const entry_type t = static_cast<entry_type>(type(rng));
            const unsigned long l = wild(rng) == 0 ? ~0UL - level(rng) : level(rng);
            entries.emplace_back(l, "/p", t, get_global_type(t), "");
        }
        check_tree(entries);
    }
}
