#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "threats/report_divider.h"

using report::divider_t;

TEST(ReportWholeLines, AcceptedLines) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a - Ok\n", "/a - Ok\n"},
        {">/a/b - Ok\n", ">/a/b - Ok\n"},
        {"\n", "\n"},
        {"[123]/a - Ok\n", "/a - Ok\n"},
        // After the tag the line starts with a blank: not a report line.
        {"[123] /a - Ok\n", ""},
        {"[123]\n", "\n"},
        {"[123 /a - Ok\n", ""},
        {"scanning started\n/a - Ok\n", "/a - Ok\n"},
        {"/a - Ok\n]x\n[1]>b\n", "/a - Ok\n>b\n"},
        // The ']' of the next line does not end a tag of this one.
        {"[1\n]/x\n", ""},
    };
    for (const auto& c : cases) {
        divider_t::whole_lines_t lines;
        EXPECT_EQ(c.second, lines.input(c.first)) << c.first;
    }
}

TEST(ReportWholeLines, LinesSplitAcrossChunks) {
    divider_t::whole_lines_t lines;
    EXPECT_EQ("", lines.input("[12"));
    EXPECT_EQ("", lines.input("3]/tmp/a inf"));
    EXPECT_EQ("", lines.input("ected with V"));
    EXPECT_EQ("/tmp/a infected with V\n", lines.input("\n/tmp/b"));
    EXPECT_EQ("/tmp/b - Ok\n/tmp/c - Ok\n", lines.input(" - Ok\n/tmp/c - Ok\n"));
    EXPECT_EQ("", lines.input(""));
}

TEST(ReportDivider, BlocksPerObject) {
    divider_t d;
    EXPECT_TRUE(d.input("/a.zip - archive\n>/a.zip/b - Ok\n").empty());
    // The next object's first line ends the block.
    EXPECT_EQ(std::vector<std::string>({"/a.zip - archive\n>/a.zip/b - Ok\n"}), d.input("/c - Ok\n"));
    // So does an empty line, which closes the block it ends.
    EXPECT_EQ(std::vector<std::string>({"/c - Ok\n\n"}), d.input("\n"));
    EXPECT_EQ(std::vector<std::string>({"/d - Ok\n", "/e - Ok\n"}), d.input("/d - Ok\n/e - Ok\n/f - Ok\n"));
    EXPECT_EQ(std::vector<std::string>({"/f - Ok\n\n"}), d.input("\n"));
    EXPECT_TRUE(d.input("not a report line\n").empty());

    divider_t lone;
    EXPECT_EQ(std::vector<std::string>({"\n"}), lone.input("\n"));
}

TEST(ReportDivider, ChunkingDoesNotChangeTheBlocks) {
    const std::string output =
        "[1]/a.zip - archive\n[1]>/a.zip/b infected with V\n[1]>/a.zip/b - deleted!\n"
        "noise line\n/c - Ok\n\n/d - read error!\n>/d/e - Ok\n/f - Ok\n";
    divider_t whole;
    const std::vector<std::string> expected = whole.input(output);
    ASSERT_FALSE(expected.empty());
    for (std::size_t size = 1; size <= 7; ++size) {
        divider_t d;
        std::vector<std::string> got;
        for (std::size_t i = 0; i < output.size(); i += size)
            for (const std::string& b : d.input(output.substr(i, size)))
                got.push_back(b);
        EXPECT_EQ(expected, got) << "chunks of " << size;
    }
}

TEST(ReportDivider, EmptyLineEndsTheBlockBeforeALaterObjectLine) {
    typedef std::vector<std::string> blocks_t;
    const std::pair<std::string, blocks_t> cases[] = {
        // The line after the empty one starts a block of its own: it is not
        // hidden behind the empty line of the block before.
        {"/a - Ok\n\n>/b - read error!\n/c - Ok\n", {"/a - Ok\n\n", ">/b - read error!\n"}},
        // Each empty line at the start of a block is a block.
        {"\n\n\n/x - Ok\n\n", {"\n", "\n", "\n", "/x - Ok\n\n"}},
        {"/a - Ok\n\n\n/b - Ok\n", {"/a - Ok\n\n", "\n"}},
    };
    for (const auto& c : cases) {
        for (std::size_t size = 1; size <= c.first.size(); ++size) {
            divider_t d;
            blocks_t got;
            for (std::size_t i = 0; i < c.first.size(); i += size)
                for (const std::string& b : d.input(c.first.substr(i, size)))
                    got.push_back(b);
            EXPECT_EQ(c.second, got) << c.first << " in chunks of " << size;
        }
    }
}

// A large piece of output ending many blocks at once gives the blocks that
// the same output gives in small pieces, whatever ends them.
TEST(ReportDivider, ManyBlocksInOneCallAreThoseOfSmallChunks) {
    const struct {
        const char* shape;
        std::string (*line)(int);
        std::size_t blocks;
    } cases[] = {
        {"one line per object", [](int i) { return "/home/u/file-" + std::to_string(i) + " - Ok\n"; }, 3000},
        {"blocks ended by empty lines",
         [](int i) { return ">/home/u/a.zip/m-" + std::to_string(i) + " infected with V\n\n"; },
         3001}, // and the empty line at the end
        {"tagged lines, every other tag open",
         [](int i) { return (i % 2 ? "[12 /x - Ok\n" : "[12]/f-") + std::to_string(i) + " - Ok\n"; }, 1500},
        {"archives with members",
         [](int i) { return "/a-" + std::to_string(i) + ".zip - archive\n>/a.zip/b - Ok\n>/a.zip/c - Ok\n"; }, 3000},
    };
    for (const auto& c : cases) {
        std::string output;
        for (int i = 0; i < 3000; ++i)
            output += c.line(i);
        // The last block ends with the output.
        output += "\n";
        divider_t whole;
        const std::vector<std::string> expected = whole.input(output);
        EXPECT_EQ(c.blocks, expected.size()) << c.shape;
        for (std::size_t size : {1, 7, 4096}) {
            divider_t d;
            std::vector<std::string> got;
            for (std::size_t i = 0; i < output.size(); i += size)
                for (const std::string& b : d.input(output.substr(i, size)))
                    got.push_back(b);
            EXPECT_EQ(expected, got) << c.shape << " in chunks of " << size;
        }
    }
}
