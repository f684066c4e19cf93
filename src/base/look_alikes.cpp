#include "base/look_alikes.h"

#include <algorithm>
#include <climits>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uspoof.h>
#include <unicode/utf16.h>

#include "log/pel_log.h"

namespace pel_utils {

namespace {

// ICU's spoof checker, set to the script checks of mixes_scripts, and its
// compatibility normaliser; made once. A configured checker may be used by
// several threads at once.
class icu_data_t {
public:
    icu_data_t() {
        UErrorCode status = U_ZERO_ERROR;
        checker_ = uspoof_open(&status);
        uspoof_setChecks(checker_, USPOOF_RESTRICTION_LEVEL | USPOOF_MIXED_NUMBERS, &status);
        uspoof_setRestrictionLevel(checker_, USPOOF_HIGHLY_RESTRICTIVE);
        nfkc_ = unorm2_getNFKCInstance(&status);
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

private:
    USpoofChecker* checker_ = nullptr;
    const UNormalizer2* nfkc_ = nullptr;
};

const icu_data_t& icu_data() {
    static const icu_data_t data;
    return data;
}

bool is_sentence_punctuation(UChar u) { return u == '/' || u == '\\' || u == '"' || u == '\'' || u == '.' || u == '-'; }

// Whether the skeleton of the text (UTF-16) holds one of the punctuation
// characters; true when ICU cannot make it.
bool skeleton_holds_punctuation(const UChar* text, int32_t length) {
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
    return false;
}

} // namespace

bool reads_as_punctuation(uint32_t code) {
    const UChar32 c = static_cast<UChar32>(code);
    if (!icu_data().usable())
        return true;
    if (u_hasBinaryProperty(c, UCHAR_QUOTATION_MARK) || u_hasBinaryProperty(c, UCHAR_DASH) ||
        u_getIntPropertyValue(c, UCHAR_LINE_BREAK) == U_LB_QUOTATION)
        return true;
    UChar one[U16_MAX_LENGTH];
    int32_t length = 0;
    U16_APPEND_UNSAFE(one, length, c);
    if (skeleton_holds_punctuation(one, length))
        return true;
    // The skeleton keeps compatibility forms apart (the fullwidth solidus
    // is its own skeleton); their compatibility decomposition reads as what
    // they are drawn as.
    std::vector<UChar> compatible(32);
    UErrorCode status = U_ZERO_ERROR;
    int32_t made = unorm2_normalize(icu_data().nfkc(), one, length, compatible.data(),
                                    static_cast<int32_t>(compatible.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        compatible.resize(static_cast<std::size_t>(made));
        status = U_ZERO_ERROR;
        made = unorm2_normalize(icu_data().nfkc(), one, length, compatible.data(), made, &status);
    }
    if (U_FAILURE(status))
        return true;
    const bool same = made == length && std::equal(one, one + length, compatible.begin());
    return !same && skeleton_holds_punctuation(compatible.data(), made);
}

bool mixes_scripts(const char* text, std::size_t length) {
    if (!icu_data().usable() || length > static_cast<std::size_t>(INT32_MAX))
        return true;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t flagged =
        uspoof_check2UTF8(icu_data().checker(), text, static_cast<int32_t>(length), nullptr, &status);
    return U_FAILURE(status) || flagged != 0;
}

} // namespace pel_utils
