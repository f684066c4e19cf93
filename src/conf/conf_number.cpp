#include "conf/conf_number.h"

#include <libintl.h>

#include <mutex>
#include <set>

#include "base/text_utils.h"
#include "log/pel_log.h"

namespace pel {

namespace {

const char blanks[] = " \t\r\n";

// A value too long to be a number is shown by its start: the warning stays
// one readable line.
const std::string::size_type shown_length = 64;

std::string shown_value(const conf_opt_value_t& value) {
    const std::string text = value.get_string();
    return text.size() <= shown_length ? text : text.substr(0, shown_length) + "...";
}

// Start-up reads a file several times over (alone, under the agent layer,
// refreshed): a bad value is reported the first time only. Few keys, few bad
// values, each kept by its shortened text: the record stays small.
bool first_report(const std::string& source, const std::string& path, const std::string& value) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> lock(mutex);
    return reported.insert(source + '\n' + path + '\n' + value).second;
}

} // namespace

conf_number_t::conf_number_t(int min, int max, int packaged, bool cut_fraction)
    : min_(min), max_(max), packaged_(packaged), cut_fraction_(cut_fraction) {}

boost::optional<int> conf_number_t::parse(const conf_opt_value_t& value) const {
    const conf_opt_value_t::items_t& items = value.get_vector();
    if (items.size() != 1)
        return boost::none;
    const std::string text = conf_opt_value_t::trim(items.front(), blanks);
    std::string::size_type i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Digits beyond what any range holds only have to be counted, not added
    // up: the magnitude stops growing once it is out of every int range.
    const long long beyond = 10LL * 1000 * 1000 * 1000;
    long long magnitude = 0;
    int digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
        if (magnitude < beyond)
            magnitude = magnitude * 10 + (text[i] - '0');
    if (cut_fraction_ && i < text.size() && text[i] == '.')
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            ++digits;
    if (digits == 0 || i != text.size())
        return boost::none;
    const long long number = negative ? -magnitude : magnitude;
    if (number < min_ || number > max_)
        return boost::none;
    return static_cast<int>(number);
}

int conf_number_t::read(const conf_map_if& map, const std::string& section, const std::string& key, int member) const {
    // Without a fallback a missing key reads as no item at all, which no
    // file line gives.
    const std::string path = section + "/" + key;
    const conf_opt_value_t value = map.do_get_value(path, conf_opt_value_t());
    if (value.get_vector().empty())
        return member;
    if (const boost::optional<int> number = parse(value))
        return *number;
    const std::string source = map.get_source();
    const std::string shown = shown_value(value);
    if (!first_report(source, path, shown))
        return packaged_;
    const std::string name = section.empty() ? key : "[" + section + "] " + key;
    const char* const text = cut_fraction_
                                 ? gettext("%s: %s = '%s' is not a number from %d to %d; the default %d is used")
                                 : gettext("%s: %s = '%s' is not a whole number from %d to %d; the default %d is used");
    PEL_LOG(LOG_WARNING, pel_utils::format(text, source.c_str(), name.c_str(), shown.c_str(), min_, max_, packaged_));
    return packaged_;
}

} // namespace pel
