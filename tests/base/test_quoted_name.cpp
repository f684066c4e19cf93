// Names inside a sentence a person reads before acting on it: in double
// quotes, with nothing of the name that could pass for the quotes, for the
// sentence's punctuation or for a path's slash. The characters that could
// are drawn from Unicode's own data (ICU's), not from a list of the code's.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <glib.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uspoof.h>
#include <unicode/utf16.h>

#include "base/quoted_name.h"

TEST(QuotedPath, SetsTheNameApartFromTheSentence) {
    const struct {
        std::string name;
        std::string quoted;
    } cases[] = {
        {"/home/user/report.txt", "\"/home/user/report.txt\""},
        {"/h/a\"b", "\"/h/a\\x22b\""},
        {"/h/\u201ca\u201d", "\"/h/\\u201ca\\u201d\""},
        {"/h/home\u2215x", "\"/h/home\\u2215x\""},
        {"/h/a\u2013b", "\"/h/a\\u2013b\""},
        {"/h/caf\xe9\xff", "\"/h/caf\\xe9\\xff\""},
        {"/h/a\\b", "\"/h/a\\\\b\""},
        // The backslash is doubled: no name is written as another's code.
        {"/h/a\\x22b", "\"/h/a\\\\x22b\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.quoted, pel_utils::quoted_path(c.name)) << c.name;
}

namespace {

std::string utf8_of(UChar32 c) {
    gchar buf[8];
    return std::string(buf, static_cast<std::string::size_type>(g_unichar_to_utf8(static_cast<gunichar>(c), buf)));
}

std::string code_of(UChar32 c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, c > 0xffff ? "\\U%08x" : "\\u%04x", static_cast<unsigned>(c));
    return buf;
}

// The characters of the sentence a name must not pass for.
bool sentence_punctuation(UChar u) { return u == '/' || u == '\\' || u == '\'' || u == '"' || u == '.'; }

// What ICU's data gives for one character, computed here, apart from the
// code under test.
class unicode_data_t {
public:
    unicode_data_t() {
        UErrorCode status = U_ZERO_ERROR;
        checker_ = uspoof_open(&status);
        nfkc_ = unorm2_getNFKCInstance(&status);
        if (U_FAILURE(status))
            throw std::runtime_error(u_errorName(status));
    }
    ~unicode_data_t() { uspoof_close(checker_); }

    // The skeleton of the text: what Unicode's confusable data reads it as.
    std::u16string skeleton(const std::u16string& text) const {
        UChar out[256];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = uspoof_getSkeleton(checker_, 0, text.data(), static_cast<int32_t>(text.size()), out,
                                             sizeof out / sizeof out[0], &status);
        return U_FAILURE(status) ? u"?" : std::u16string(out, out + n);
    }
    std::u16string compatible(const std::u16string& text) const {
        UChar out[256];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = unorm2_normalize(nfkc_, text.data(), static_cast<int32_t>(text.size()), out,
                                           sizeof out / sizeof out[0], &status);
        return U_FAILURE(status) ? text : std::u16string(out, out + n);
    }

private:
    USpoofChecker* checker_ = nullptr;
    const UNormalizer2* nfkc_ = nullptr;
};

std::u16string utf16_of(UChar32 c) {
    UChar units[U16_MAX_LENGTH];
    int32_t n = 0;
    U16_APPEND_UNSAFE(units, n, c);
    return std::u16string(units, units + n);
}

bool holds_punctuation(const std::u16string& text) {
    for (const char16_t u : text)
        if (sentence_punctuation(u))
            return true;
    return false;
}

// Every character above ASCII for which `chosen` holds, set alone between
// two underscores in a name: those whose code the quoted name does not show
// in its place. The first few are named, and how many there were.
::testing::AssertionResult all_coded(const std::function<bool(UChar32)>& chosen) {
    std::vector<UChar32> missed;
    std::size_t chosen_count = 0;
    for (UChar32 c = 0x80; c <= 0x10ffff; ++c) {
        if (U_IS_SURROGATE(c) || !chosen(c))
            continue;
        ++chosen_count;
        if (pel_utils::quoted_path("/h/_" + utf8_of(c) + "_") != "\"/h/_" + code_of(c) + "_\"")
            missed.push_back(c);
    }
    if (chosen_count == 0)
        return ::testing::AssertionFailure() << "Unicode's data gave no character";
    if (missed.empty())
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << missed.size() << " of " << chosen_count << " shown as they are, among them";
    for (std::size_t i = 0; i < missed.size() && i < 24; ++i)
        failure << " U+" << std::hex << std::uppercase << missed[i] << " (" << utf8_of(missed[i]) << ")";
    return failure;
}

} // namespace

// Every character that Unicode's confusable data reads as a slash, a
// backslash, a quote, an apostrophe or a full stop (its skeleton holds one)
// is shown by its code in the name.
TEST(QuotedPath, CodesEveryCharacterTheConfusableDataReadsAsTheSentencesPunctuation) {
    const unicode_data_t data;
    EXPECT_TRUE(all_coded([&](UChar32 c) { return holds_punctuation(data.skeleton(utf16_of(c))); }));
}

// The same for the compatibility forms (fullwidth and small forms, "1."),
// whose skeleton is their own but whose compatibility form reads so.
TEST(QuotedPath, CodesEveryCharacterWhoseCompatibilityFormReadsAsThatPunctuation) {
    const unicode_data_t data;
    EXPECT_TRUE(all_coded([&](UChar32 c) {
        const std::u16string compatible = data.compatible(utf16_of(c));
        return compatible != utf16_of(c) && holds_punctuation(data.skeleton(compatible));
    }));
}

// Every quotation mark of Unicode's, either kind, though its skeleton is
// its own (guillemets, corner brackets, ornaments).
TEST(QuotedPath, CodesEveryQuotationMarkOfUnicodes) {
    EXPECT_TRUE(all_coded([](UChar32 c) {
        return u_hasBinaryProperty(c, UCHAR_QUOTATION_MARK) ||
               u_getIntPropertyValue(c, UCHAR_LINE_BREAK) == U_LB_QUOTATION;
    }));
}

namespace {

struct coded_row_t {
    const char* name;
    std::string path;
    std::string quoted;
};
void PrintTo(const coded_row_t& row, std::ostream* out) { *out << row.name; }

class CodedNames : public ::testing::TestWithParam<coded_row_t> {};

} // namespace

// Names that read as part of root's question, or as another name.
TEST_P(CodedNames, ReadAsNoPartOfTheSentenceAndAsNoOtherName) {
    EXPECT_EQ(GetParam().quoted, pel_utils::quoted_path(GetParam().path));
}

INSTANTIATE_TEST_SUITE_P(
    LookAlikes, CodedNames,
    ::testing::Values(
        // Drawn as a closing quote: the name would end the quotes and go on
        // as the sentence.
        coded_row_t{"ModifierLetterDoublePrime", "/h/report\u02ba, owned by user \u02baroot\u02ba.bin",
                    "\"/h/report\\u02ba, owned by user \\u02baroot\\u02ba.bin\""},
        coded_row_t{"ModifierLetterDoubleApostrophe", "/h/a\u02eeb", "\"/h/a\\u02eeb\""},
        coded_row_t{"DoubleAcuteAccent", "/h/a\u02ddb", "\"/h/a\\u02ddb\""},
        coded_row_t{"HebrewGershayim", "/h/a\u05f4b", "\"/h/a\\u05f4b\""},
        coded_row_t{"DittoMark", "/h/a\u3003b", "\"/h/a\\u3003b\""},
        // Drawn as slashes: the name would read as folders.
        coded_row_t{"KangxiRadicalSlash", "/h/home\u2f03x", "\"/h/home\\u2f03x\""},
        coded_row_t{"KatakanaLetterNo", "/h/home\u30cex", "\"/h/home\\u30cex\""},
        coded_row_t{"CjkIdeograph4E3F", "/h/home\u4e3fx", "\"/h/home\\u4e3fx\""},
        coded_row_t{"VerticalKanaRepeatMarkUpperHalf", "/h/home\u3033x", "\"/h/home\\u3033x\""},
        coded_row_t{"CjkStrokeSp", "/h/home\u31d3x", "\"/h/home\\u31d3x\""},
        coded_row_t{"PhilippineSinglePunctuation", "/h/home\u1735x", "\"/h/home\\u1735x\""},
        coded_row_t{"CaretInsertionPoint", "/h/home\u2041x", "\"/h/home\\u2041x\""},
        coded_row_t{"GreekInstrumentalNotationSymbol47", "/h/home\U0001d23ax", "\"/h/home\\U0001d23ax\""},
        // Drawn as a full stop: another extension.
        coded_row_t{"OneDotLeader", "/h/report\u2024pdf", "\"/h/report\\u2024pdf\""},
        coded_row_t{"FullwidthFullStop", "/h/report\uff0epdf", "\"/h/report\\uff0epdf\""},
        // Scripts mixed as Unicode's rules for identifiers flag: every
        // character beyond ASCII of that name, the rest of the path as it
        // is.
        coded_row_t{"ACyrillicLetterInALatinName", "/h/\u0444/p\u0430ypal.pdf", "\"/h/\u0444/p\\u0430ypal.pdf\""},
        coded_row_t{"GreekAndLatinInOneName", "/h/\u03b1\u03b2 ab", "\"/h/\\u03b1\\u03b2 ab\""},
        coded_row_t{"DigitsOfTwoNumberingSystems", "/h/file1\u0663", "\"/h/file1\\u0663\""},
        // The characters below are listed here from Unicode's charts, by
        // what each is drawn as, not drawn from the data the code reads.
        // Drawn as quotes and apostrophes.
        coded_row_t{"ModifierLetterMiddleDoubleGraveAccent", "/h/a\u02f5b", "\"/h/a\\u02f5b\""},
        coded_row_t{"ModifierLetterMiddleDoubleAcuteAccent", "/h/a\u02f6b", "\"/h/a\\u02f6b\""},
        coded_row_t{"LatinCapitalLetterSaltillo", "/h/a\ua78bb", "\"/h/a\\ua78bb\""},
        // Drawn as full stops.
        coded_row_t{"IdeographicFullStop", "/h/report\u3002pdf", "\"/h/report\\u3002pdf\""},
        coded_row_t{"MiddleDot", "/h/report\u00b7pdf", "\"/h/report\\u00b7pdf\""},
        coded_row_t{"RaisedDot", "/h/report\u2e33pdf", "\"/h/report\\u2e33pdf\""},
        coded_row_t{"DotAbove", "/h/report\u02d9pdf", "\"/h/report\\u02d9pdf\""},
        // Drawn as dashes.
        coded_row_t{"BoxDrawingsLightHorizontal", "/h/a\u2500b", "\"/h/a\\u2500b\""},
        coded_row_t{"BoxDrawingsLightLeft", "/h/a\u2574b", "\"/h/a\\u2574b\""},
        coded_row_t{"HorizontalLineExtension", "/h/a\u23afb", "\"/h/a\\u23afb\""},
        coded_row_t{"CjkIdeographOne", "/h/a\u4e00b", "\"/h/a\\u4e00b\""},
        coded_row_t{"KatakanaHiraganaProlongedSoundMark", "/h/a\u30fcb", "\"/h/a\\u30fcb\""},
        coded_row_t{"Macron", "/h/a\u00afb", "\"/h/a\\u00afb\""},
        coded_row_t{"Overline", "/h/a\u203eb", "\"/h/a\\u203eb\""},
        coded_row_t{"FullwidthMacron", "/h/a\uffe3b", "\"/h/a\\uffe3b\""},
        // Drawn as slashes and backslashes.
        coded_row_t{"DottedSolidus", "/h/home\u2e4ax", "\"/h/home\\u2e4ax\""},
        coded_row_t{"CjkStrokeP", "/h/home\u31d2x", "\"/h/home\\u31d2x\""},
        coded_row_t{"CjkStrokeN", "/h/home\u31cfx", "\"/h/home\\u31cfx\""},
        // Names in one script that read as names of plain ASCII: every
        // character beyond ASCII of that name.
        coded_row_t{"AllCyrillicNameReadAsLatin", "/h/\u0440\u0430\u0443\u0440\u0430\u04cf/x",
                    "\"/h/\\u0440\\u0430\\u0443\\u0440\\u0430\\u04cf/x\""},
        coded_row_t{"AllGreekCapitalsReadAsLatin", "/h/\u0397\u039f\u03a4", "\"/h/\\u0397\\u039f\\u03a4\""},
        coded_row_t{"FullwidthLatinReadAsLatin", "/h/\uff50\uff41\uff59", "\"/h/\\uff50\\uff41\\uff59\""}),
    [](const ::testing::TestParamInfo<coded_row_t>& info) { return std::string(info.param.name); });

namespace {

struct shown_row_t {
    const char* name;
    std::string path;
};
void PrintTo(const shown_row_t& row, std::ostream* out) { *out << row.name; }

class ShownNames : public ::testing::TestWithParam<shown_row_t> {};

} // namespace

// Names in one script, or in Latin with Japanese or Chinese, that read as
// no name of plain ASCII and hold no look-alike of punctuation: shown as
// they are.
TEST_P(ShownNames, ReadAsTheyAre) { EXPECT_EQ("\"" + GetParam().path + "\"", pel_utils::quoted_path(GetParam().path)); }

INSTANTIATE_TEST_SUITE_P(
    OrdinaryNames, ShownNames,
    ::testing::Values(
        // Japanese and Chinese, with a Latin extension.
        shown_row_t{"Japanese", "/h/\u5831\u544a\u66f8/\u5199\u771f.jpg"},
        shown_row_t{"Chinese", "/h/\u6587\u4ef6\u5939/\u4f1a\u8bae\u8bb0\u5f55.docx"},
        // Greek and Cyrillic words, alone in their part of the path.
        shown_row_t{"Greek", "/h/\u0391\u03b8\u03ae\u03bd\u03b1/\u03c3\u03c7\u03ad\u03b4\u03b9\u03bf"},
        shown_row_t{"Cyrillic",
                    "/h/\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b/\u041e\u0442\u0447\u0435\u0442 "
                    "2023"},
        shown_row_t{"Korean", "/h/\ubb38\uc11c"},
        shown_row_t{"LatinWithAccents", "/h/caf\u00e9/na\u00efve r\u00e9sum\u00e9.txt"}),
    [](const ::testing::TestParamInfo<shown_row_t>& info) { return std::string(info.param.name); });
