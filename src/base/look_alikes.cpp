#include "base/look_alikes.h"

#include <algorithm>
#include <climits>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uset.h>
#include <unicode/uspoof.h>
#include <unicode/utf16.h>

#include "log/pel_log.h"

namespace pel_utils {

namespace {

// Unicode's dashes and quotation marks, by class and by property.
const UChar dashes_and_quotes_pattern[] = u"[[:Pd:][:Pi:][:Pf:][:Dash:][:Quotation_Mark:][:Line_Break=Quotation:]]";

// The UTF-16 text of one character.
struct one_character_t {
    explicit one_character_t(UChar32 c) { U16_APPEND_UNSAFE(units, length, c); }
    UChar units[U16_MAX_LENGTH];
    int32_t length = 0;
};

// The one character a UTF-16 text is; -1 for none, or more than one.
UChar32 only_character(const UChar* text, int32_t length) {
    if (length == 1 && !U16_IS_SURROGATE(text[0]))
        return text[0];
    if (length == 2 && U16_IS_LEAD(text[0]) && U16_IS_TRAIL(text[1]))
        return U16_GET_SUPPLEMENTARY(text[0], text[1]);
    return -1;
}

// ICU's spoof checker, set to the script checks of mixes_scripts, its
// compatibility normaliser, and the skeletons of Unicode's dashes and
// quotation marks that are one character above ASCII; made once. A
// configured checker may be used by several threads at once.
class icu_data_t {
public:
    icu_data_t() {
        UErrorCode status = U_ZERO_ERROR;
        checker_ = uspoof_open(&status);
        uspoof_setChecks(checker_, USPOOF_RESTRICTION_LEVEL | USPOOF_MIXED_NUMBERS, &status);
        uspoof_setRestrictionLevel(checker_, USPOOF_HIGHLY_RESTRICTIVE);
        nfkc_ = unorm2_getNFKCInstance(&status);
        if (U_SUCCESS(status))
            status = take_dash_and_quote_skeletons();
        if (U_FAILURE(status)) {
            PEL_LOG(LOG_WARNING, "Unicode's confusable data cannot be had (" << u_errorName(status)
                                                                             << "): names are shown by their codes");
            uspoof_close(checker_);
            checker_ = nullptr;
            nfkc_ = nullptr;
        }
    }
    ~icu_data_t() { uspoof_close(checker_); }
    icu_data_t(const icu_data_t&) = delete;
    icu_data_t& operator=(const icu_data_t&) = delete;

    bool usable() const { return checker_ && nfkc_; }
    const USpoofChecker* checker() const { return checker_; }
    const UNormalizer2* nfkc() const { return nfkc_; }
    bool is_dash_or_quote_skeleton(UChar32 c) const {
        return std::binary_search(dash_and_quote_skeletons_.begin(), dash_and_quote_skeletons_.end(), c);
    }

private:
    // Unicode's confusable data reads the em dash as U+30FC, and reads
    // U+4E00 and U+2500 as that too: a character whose skeleton is one of
    // these is drawn as a dash or a quote, whatever its own class. Only
    // skeletons of one character count, and none that is a combining mark,
    // which goes with the letter before it.
    UErrorCode take_dash_and_quote_skeletons() {
        UErrorCode status = U_ZERO_ERROR;
        USet* set = uset_openPattern(dashes_and_quotes_pattern, -1, &status);
        const int32_t items = U_SUCCESS(status) ? uset_getItemCount(set) : 0;
        for (int32_t i = 0; i < items && U_SUCCESS(status); ++i) {
            UChar32 first = 0, last = 0;
            if (uset_getItem(set, i, &first, &last, nullptr, 0, &status) != 0) {
                // A string, never in a set of properties.
                status = U_ZERO_ERROR;
                continue;
            }
            for (UChar32 c = first; c <= last && U_SUCCESS(status); ++c) {
                const one_character_t one(c);
                UChar skeleton[8];
                const int32_t made =
                    uspoof_getSkeleton(checker_, 0, one.units, one.length, skeleton,
                                       static_cast<int32_t>(sizeof skeleton / sizeof skeleton[0]), &status);
                if (status == U_BUFFER_OVERFLOW_ERROR) {
                    // Longer than one character: not one that counts.
                    status = U_ZERO_ERROR;
                    continue;
                }
                if (U_FAILURE(status))
                    break;
                const UChar32 read = only_character(skeleton, made);
                if (read >= 0x80 && !(U_GET_GC_MASK(read) & U_GC_M_MASK))
                    dash_and_quote_skeletons_.push_back(read);
            }
        }
        uset_close(set);
        std::sort(dash_and_quote_skeletons_.begin(), dash_and_quote_skeletons_.end());
        return status;
    }

    USpoofChecker* checker_ = nullptr;
    const UNormalizer2* nfkc_ = nullptr;
    std::vector<UChar32> dash_and_quote_skeletons_;
};

const icu_data_t& icu_data() {
    static const icu_data_t data;
    return data;
}

bool is_sentence_punctuation(UChar u) { return u == '/' || u == '\\' || u == '"' || u == '\'' || u == '.' || u == '-'; }

// Whether the skeleton of the text (UTF-16) holds one of the punctuation
// characters, or is that of a dash or a quotation mark; true when ICU
// cannot make it.
bool skeleton_reads_as_punctuation(const UChar* text, int32_t length) {
    std::vector<UChar> skeleton(32);
    UErrorCode status = U_ZERO_ERROR;
    int32_t made = uspoof_getSkeleton(icu_data().checker(), 0, text, length, skeleton.data(),
                                      static_cast<int32_t>(skeleton.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        skeleton.resize(static_cast<std::size_t>(made));
        status = U_ZERO_ERROR;
        made = uspoof_getSkeleton(icu_data().checker(), 0, text, length, skeleton.data(), made, &status);
    }
    if (U_FAILURE(status))
        return true;
    for (int32_t i = 0; i < made; ++i)
        if (is_sentence_punctuation(skeleton[static_cast<std::size_t>(i)]))
            return true;
    return icu_data().is_dash_or_quote_skeleton(only_character(skeleton.data(), made));
}

// The classes of Unicode's that a name's letters never are, whose members
// are drawn as strokes, dots and marks standing alone.
const uint32_t drawn_as_strokes =
    U_GC_PD_MASK | U_GC_PI_MASK | U_GC_PF_MASK | U_GC_PO_MASK | U_GC_SK_MASK | U_GC_SM_MASK;

bool drawn_as_punctuation(UChar32 c) {
    if (U_GET_GC_MASK(c) & drawn_as_strokes)
        return true;
    if (u_hasBinaryProperty(c, UCHAR_QUOTATION_MARK) || u_hasBinaryProperty(c, UCHAR_DASH) ||
        u_getIntPropertyValue(c, UCHAR_LINE_BREAK) == U_LB_QUOTATION)
        return true;
    // Lines, and the strokes Chinese characters are written with: U+2574 is
    // half a dash, U+31D2 a slash, U+31CF a backslash.
    const UBlockCode block = ublock_getCode(c);
    return block == UBLOCK_BOX_DRAWING || block == UBLOCK_CJK_STROKES;
}

// The character's compatibility form (NFKC), or nothing when it is its own.
std::vector<UChar> compatible_form(const one_character_t& one) {
    std::vector<UChar> compatible(32);
    UErrorCode status = U_ZERO_ERROR;
    int32_t made = unorm2_normalize(icu_data().nfkc(), one.units, one.length, compatible.data(),
                                    static_cast<int32_t>(compatible.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        compatible.resize(static_cast<std::size_t>(made));
        status = U_ZERO_ERROR;
        made = unorm2_normalize(icu_data().nfkc(), one.units, one.length, compatible.data(), made, &status);
    }
    if (U_FAILURE(status))
        return {};
    compatible.resize(static_cast<std::size_t>(made));
    if (made == one.length && std::equal(one.units, one.units + one.length, compatible.begin()))
        return {};
    return compatible;
}

} // namespace

bool reads_as_punctuation(uint32_t code) {
    const UChar32 c = static_cast<UChar32>(code);
    if (!icu_data().usable())
        return true;
    if (drawn_as_punctuation(c))
        return true;
    const one_character_t one(c);
    if (skeleton_reads_as_punctuation(one.units, one.length))
        return true;
    // The skeleton keeps compatibility forms apart (the fullwidth solidus
    // is its own skeleton); their compatibility decomposition reads as what
    // they are drawn as.
    const std::vector<UChar> compatible = compatible_form(one);
    if (!compatible.empty() &&
        skeleton_reads_as_punctuation(compatible.data(), static_cast<int32_t>(compatible.size())))
        return true;
    // Nor does it fold case: the capital saltillo is its own skeleton,
    // the small one an apostrophe's.
    for (const UChar32 other : {u_tolower(c), u_toupper(c)}) {
        if (other == c)
            continue;
        const one_character_t cased(other);
        if (skeleton_reads_as_punctuation(cased.units, cased.length))
            return true;
    }
    return false;
}

bool mixes_scripts(const char* text, std::size_t length) {
    if (!icu_data().usable() || length > static_cast<std::size_t>(INT32_MAX))
        return true;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t flagged =
        uspoof_check2UTF8(icu_data().checker(), text, static_cast<int32_t>(length), nullptr, &status);
    return U_FAILURE(status) || flagged != 0;
}

bool reads_as_ascii_name(const char* text, std::size_t length) {
    const auto ascii = [](const char* from, std::size_t n) {
        return std::all_of(from, from + n, [](char b) { return static_cast<unsigned char>(b) < 0x80; });
    };
    if (ascii(text, length))
        return false;
    if (!icu_data().usable() || length > static_cast<std::size_t>(INT32_MAX))
        return true;
    std::vector<char> skeleton(length + 16);
    UErrorCode status = U_ZERO_ERROR;
    int32_t made = uspoof_getSkeletonUTF8(icu_data().checker(), 0, text, static_cast<int32_t>(length), skeleton.data(),
                                          static_cast<int32_t>(skeleton.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        skeleton.resize(static_cast<std::size_t>(made));
        status = U_ZERO_ERROR;
        made = uspoof_getSkeletonUTF8(icu_data().checker(), 0, text, static_cast<int32_t>(length), skeleton.data(),
                                      made, &status);
    }
    // A skeleton is its own skeleton: one of plain ASCII is that of the
    // ASCII name it spells.
    return U_FAILURE(status) || ascii(skeleton.data(), static_cast<std::size_t>(made));
}

} // namespace pel_utils
