/*
 * Parses and reads whole-number settings. parse takes one item: an optional sign and decimal
 * digits, plus an optional fraction when cut_fraction_ is set, within min_ to max_. read applies
 * parse to both the packaged file's value and the stored value, so a stored value that fails falls
 * back to the packaged number with a one-time warning.
 */
#include "conf/conf_number.h"

#include <libintl.h>

#include "base/text_utils.h"
#include "conf/conf_stored_value.h"

namespace pel {

conf_number_t::conf_number_t(int min, int max, int packaged, bool cut_fraction)
    : min_(min), max_(max), packaged_(packaged), cut_fraction_(cut_fraction) {}

boost::optional<int> conf_number_t::parse(const conf_opt_value_t& value) const {
    const conf_opt_value_t::items_t& items = value.get_vector();
    if (items.size() != 1)
        return boost::none;
    const std::string text = conf_opt_value_t::trim(items.front(), conf_opt_value_t::blanks);
    std::string::size_type i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Digits beyond what any range holds only have to be counted, not added
    // up: the magnitude stops growing once it is out of every int range.
    const long long beyond = 10LL * 1000 * 1000 * 1000;
    // beyond is 10^10, above any int; past it, digits are only counted. A 30-digit text therefore
    // ends above max_ and is rejected, and the long long never overflows.
    long long magnitude = 0;
    int digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
        if (magnitude < beyond)
            magnitude = magnitude * 10 + (text[i] - '0');
    // Fraction digits count as digits: ".5" parses as 0, "3.9" as 3, and "5." as 5.
    if (cut_fraction_ && i < text.size() && text[i] == '.')
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            ++digits;
    // In "1e99" the scan stops at 'e' short of the end, and a lone sign has no digits; both are
    // rejected.
    if (digits == 0 || i != text.size())
        return boost::none;
    const long long number = negative ? -magnitude : magnitude;
    if (number < min_ || number > max_)
        return boost::none;
    return static_cast<int>(number);
}

int conf_number_t::read(const conf_map_if& map, const std::string& section, const std::string& key, int member,
                        const conf_map_if* packaged) const {
    const conf_stored_value_t stored(map, section, key);
    if (stored.missing())
        return member;
    const boost::optional<int> given = parse(packaged_value(*this, packaged, section + "/" + key));
    // The standing number is worked out first because it serves both as the result for an empty
    // value and as the default the warning names.
    const int standing = given ? *given : packaged_;
    if (stored.empty())
        return standing;
    if (const boost::optional<int> number = parse(stored.value()))
        return *number;
    stored.warn_once([this, standing](const char* source, const char* name, const char* shown) {
        const char* const text =
            cut_fraction_ ? gettext("%s: %s = '%s' is not a number from %d to %d; the default %d is used")
                          : gettext("%s: %s = '%s' is not a whole number from %d to %d; the default %d is used");
        return pel_utils::format(text, source, name, shown, min_, max_, standing);
    });
    return standing;
}

boost::shared_ptr<const conf_kind_if> conf_number_t::copy() const {
    return boost::shared_ptr<const conf_kind_if>(new conf_number_t(*this));
}

} // namespace pel
