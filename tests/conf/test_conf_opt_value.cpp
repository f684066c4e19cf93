#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conf/conf_opt_value.h"

namespace {

typedef std::vector<std::string> items_t;

std::string stderr_of_split(const std::string& text, items_t& items) {
    testing::internal::CaptureStderr();
    items = conf_opt_value_t::get_vector_from_string(text);
    return testing::internal::GetCapturedStderr();
}

struct split_case_t {
    std::string text;
    items_t items;
};

} // namespace

TEST(ConfListGrammar, SplitsAsTheGrammarSays) {
    const std::vector<split_case_t> cases = {
        {"", {""}},
        {"a", {"a"}},
        {"a,b", {"a", "b"}},
        {" a , b ", {" a ", " b "}},
        {"'x, y',z", {"x, y", "z"}},
        {"\"x, y\",z", {"x, y", "z"}},
        {"\"play -q\"", {"play -q"}},
        {"a,", {"a", ""}},
        {"a,,b", {"a", "", "b"}},
        {",b", {"", "b"}},
        {",", {"", ""}},
        {"a\\,b", {"a,b"}},
        {"a\\\\b", {"a\\b"}},
        {"a\\nb", {"a\nb"}},
        {"it\\'s", {"it's"}},
        {"say \\\"hi\\\"", {"say \"hi\""}},
        {"'mixed\"quote'", {"mixedquote"}}, // either quote character toggles the one state
    };
    for (const auto& c : cases) {
        items_t items;
        EXPECT_EQ("", stderr_of_split(c.text, items)) << c.text;
        EXPECT_EQ(c.items, items) << c.text;
    }
}

TEST(ConfListGrammar, MalformedTextReadsAsOneEmptyItemWithAnErrorLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\\x", "unknown escape sequence"},
        {"a\\", "cannot end with escape"},
    };
    for (const auto& c : cases) {
        items_t items;
        const std::string err = stderr_of_split(c.first, items);
        EXPECT_EQ(items_t{""}, items) << c.first;
        EXPECT_EQ(0u, err.find("EXCEPTION: parsing configuration: get_vector_from_string(): ")) << err;
        EXPECT_NE(std::string::npos, err.find(c.second)) << err;
        EXPECT_EQ('\n', err.back());
    }
}

// Nothing is trimmed: a list may hold paths, and "doc.pdf " is another file
// than "doc.pdf". Quotes keep the blanks, tabs and carriage returns at an
// item's ends where an INI line trims its value.
TEST(ConfListGrammar, JoinsItemsWholeAndQuotesThoseWithCommasBlanksTabsOrCarriageReturns) {
    const std::vector<std::pair<items_t, std::string>> cases = {
        {{""}, ""},
        {{}, ""},
        {{"a", "b"}, "a,b"},
        {{" a ", " b "}, "\" a \",\" b \""},
        {{"x, y", "z"}, "\"x, y\",z"},
        {{"play -q"}, "\"play -q\""},
        {{"a\tb"}, "\"a\tb\""},
        {{"\t/tmp\r\n"}, "\"\t/tmp\r\\n\""},
        {{"/tmp/doc.pdf "}, "\"/tmp/doc.pdf \""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, conf_opt_value_t::get_string_from_vector(c.first));
}

TEST(ConfListGrammar, EveryWrittenListReadsBackTheSame) {
    const std::vector<items_t> lists = {
        {""},
        {"a"},
        {"", "b"},
        {"a", ""},
        {"a", "", "b"},
        {"", ""},
        {"x, y", "z"},
        {"C:\\dir\\file"},
        {"trailing\\"},
        {"\"already quoted\""},
        {"\"lonely"},
        {"it's", "o'brien, jr"},
        {"say \"hi\"", "a,b", "c d"},
        {"two\nlines"},
        {"/home/user/My Documents", "/tmp"},
        {"1:1:2:/usr/share/sounds/a b.oga"},
        {" /home/u/lead", "/home/u/trail ", "/home/u/tab\t", "/home/u/line\n", "/home/u/cr\r", "\t\r\n "},
        {" ", "\t"},
    };
    for (const auto& list : lists) {
        const std::string text = conf_opt_value_t::get_string_from_vector(list);
        items_t back;
        EXPECT_EQ("", stderr_of_split(text, back)) << text;
        EXPECT_EQ(list, back) << text;
        // The written text survives an INI line: no line feed in it.
        EXPECT_EQ(std::string::npos, text.find('\n')) << text;
    }
}

TEST(ConfListGrammar, QuotedStringSettingIsStableAcrossReadAndWrite) {
    // A string setting with a blank holds its double quotes once read; writing
    // it again splits and joins to the same text.
    const conf_opt_value_t read(std::string("play -q"));
    const std::string member = read.get_string();
    EXPECT_EQ("\"play -q\"", member);
    EXPECT_EQ(member, conf_opt_value_t(member).get_string());
    EXPECT_EQ(items_t{"play -q"}, conf_opt_value_t(member).get_vector());
}

// A setting's text (a word, a number, a command) still means what it says
// without the blanks around it; only the list keeps its items whole.
TEST(ConfListGrammar, ASettingsTextIsReadAndTypedWithoutTheBlanksAroundIt) {
    const conf_opt_value_t read(std::string("\" syslog \",\" b\""));
    EXPECT_EQ((items_t{" syslog ", " b"}), read.get_vector());
    EXPECT_EQ("syslog,b", read.get_string());
    EXPECT_EQ("\"play -q\"", conf_opt_value_t::setting_text(" \tplay -q \r\n"));
}

TEST(ConfOptValue, Constructors) {
    EXPECT_TRUE(conf_opt_value_t().get_vector().empty());
    EXPECT_EQ(items_t{""}, conf_opt_value_t(items_t()).get_vector());
    EXPECT_EQ(items_t({"a", "b"}), conf_opt_value_t(items_t({"a", "b"})).get_vector());
    EXPECT_EQ(items_t{"yes"}, conf_opt_value_t(true).get_vector());
    EXPECT_EQ(items_t{"no"}, conf_opt_value_t(false).get_vector());
    EXPECT_EQ(items_t{"-42"}, conf_opt_value_t(-42).get_vector());
    EXPECT_EQ(items_t({"a", "b"}), conf_opt_value_t(std::string("a,b")).get_vector());
}

TEST(ConfOptValue, NumbersReadLikeAtoiAndAtof) {
    const std::vector<std::pair<std::string, int>> ints = {
        {"12abc", 12}, {"abc", 0}, {"  -7", -7}, {"+3", 3}, {"", 0}, {"5,9", 5},
    };
    for (const auto& c : ints)
        EXPECT_EQ(c.second, conf_opt_value_t(c.first).get_int()) << c.first;
    EXPECT_EQ(0, conf_opt_value_t().get_int());
    EXPECT_DOUBLE_EQ(2.5, conf_opt_value_t(std::string("2.5x")).get_double());
    EXPECT_DOUBLE_EQ(0.0, conf_opt_value_t().get_double());
}

TEST(ConfOptValue, BoolAcceptsSixWordsInAnyCase) {
    const std::vector<std::pair<std::string, bool>> words = {
        {"0", false}, {"false", false}, {"no", false}, {"FALSE", false}, {"No", false},
        {"1", true},  {"true", true},   {"yes", true}, {"YES", true},    {"True", true},
    };
    for (const auto& w : words) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(w.second, conf_opt_value_t(w.first).get_bool()) << w.first;
        EXPECT_EQ("", testing::internal::GetCapturedStderr()) << w.first;
    }
}

TEST(ConfOptValue, BoolOfAnUndefinedWordIsFalseWithAWarningLine) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(conf_opt_value_t(std::string("on")).get_bool());
    EXPECT_EQ("WARNING: parsing configuration: get_bool(): undefined value for bool:on\n",
              testing::internal::GetCapturedStderr());

    testing::internal::CaptureStderr();
    EXPECT_FALSE(conf_opt_value_t().get_bool());
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST(ConfOptValue, TrimRemovesOnlyTheGivenCharactersAtBothEnds) {
    EXPECT_EQ("a b", conf_opt_value_t::trim(" \ta b\r\n", " \t\r\n"));
    EXPECT_EQ("", conf_opt_value_t::trim("   ", " "));
    EXPECT_EQ("xax", conf_opt_value_t::trim(",xax,", ","));
}

TEST(ConfOptValue, TypedTextsComeBackFromTheirSettingText) {
    // What a person types into a text setting, blanks at its ends aside,
    // survives the setting's quoting and escaping.
    for (const std::string typed :
         {"", "plain", "play -q", "a,b", "x \"y\" z", "back\\slash", "o'brien", "\\n", "p@ss w0rd\"x\\y,z'"}) {
        const std::string setting = conf_opt_value_t::setting_text(typed);
        EXPECT_EQ(typed, conf_opt_value_t::typed_text(setting)) << setting;
        // As a member read back from the file holds it.
        EXPECT_EQ(setting, conf_opt_value_t(setting).get_string()) << typed;
    }
    EXPECT_EQ("play -q", conf_opt_value_t::typed_text("\"play -q\""));
    // A text written before the quoting, with commas outside quotes.
    EXPECT_EQ("a,b", conf_opt_value_t::typed_text("a,b"));
}
