/*
 * Implements conf_opt_value_t, which holds a value as a list of string items. A value is built
 * from a bool, an int, a list, or a text split by the list grammar. The grammar is Boost's
 * escaped_list_separator with a backslash, a comma and both quote characters. encode_item inverts
 * it for one item, so text from get_string_from_vector splits back into the same items. A
 * malformed text is reported on standard error and becomes one empty item instead of throwing.
 */
#include "conf/conf_opt_value.h"

#include <strings.h>

#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include <boost/tokenizer.hpp>

namespace {

// Written so that the list grammar gives the item back, blanks and all: the
// escape, both quote characters and line feeds are escaped, and an item
// holding a comma, a blank, a tab or a carriage return is put in double
// quotes, which keep it whole also where an INI line trims its value's ends
// (a path may end in any of them).
std::string encode_item(const std::string& item) {
    std::string out;
    bool quote = false;
    for (char c : item) {
        // Example: the item a b"c has its quote escaped and, because of the blank, is wrapped in
        // quotes, giving "a b\"c".
        switch (c) {
        case '\\':
        case '"':
        case '\'':
            out += '\\';
            out += c;
            break;
        case '\n':
            out += "\\n";
            break;
        case ',':
        case ' ':
        case '\t':
        case '\r':
            quote = true;
            out += c;
            break;
        default:
            out += c;
        }
    }
    return quote ? '"' + out + '"' : out;
}

typedef boost::escaped_list_separator<char> separator_t;

// The list grammar's split; throws boost::escaped_list_error on a malformed
// text.
conf_opt_value_t::items_t split_items(const std::string& text) {
    conf_opt_value_t::items_t items;
    // Both " and ' are quote characters, so either one opens or closes quoting.
    const boost::tokenizer<separator_t> tokens(text, separator_t("\\", ",", "\"'"));
    for (const std::string& t : tokens)
        items.push_back(t);
    return items;
}

} // namespace

conf_opt_value_t::conf_opt_value_t() {}

conf_opt_value_t::conf_opt_value_t(const items_t& items) : items_(items) {
    // A value built from a list keeps at least one item, the same shape that
    // get_vector_from_string gives for an empty text.
    if (items_.empty())
        items_.push_back(std::string());
}

conf_opt_value_t::conf_opt_value_t(bool value) : items_(1, value ? "yes" : "no") {}

conf_opt_value_t::conf_opt_value_t(int value) : items_(1, std::to_string(value)) {}

conf_opt_value_t::conf_opt_value_t(const std::string& text) : items_(get_vector_from_string(text)) {}

const conf_opt_value_t::items_t& conf_opt_value_t::get_vector() const { return items_; }

std::string conf_opt_value_t::get_string() const {
    // A setting's text means what it says without the blanks around it.
    items_t trimmed;
    // Each item is trimmed before joining, so the blanks at each item's ends go too; items " a "
    // and "b" give a,b.
    for (const std::string& item : items_)
        trimmed.push_back(trim(item, blanks));
    return get_string_from_vector(trimmed);
}

int conf_opt_value_t::get_int() const { return items_.empty() ? 0 : std::atoi(items_.front().c_str()); }

double conf_opt_value_t::get_double() const { return items_.empty() ? 0 : std::atof(items_.front().c_str()); }

bool conf_opt_value_t::get_bool() const {
    if (items_.empty())
        return false;
    const char* v = items_.front().c_str();
    // strcasecmp lets "Yes" and "TRUE" match; any other word, an empty item included, gives a
    // warning and reads as false.
    if (!strcasecmp(v, "0") || !strcasecmp(v, "false") || !strcasecmp(v, "no"))
        return false;
    if (!strcasecmp(v, "1") || !strcasecmp(v, "true") || !strcasecmp(v, "yes"))
        return true;
    std::cerr << "WARNING: parsing configuration: "
              << "get_bool"
              << "(): "
              << "undefined value for bool:" << items_.front() << std::endl;
    return false;
}

conf_opt_value_t::items_t conf_opt_value_t::get_vector_from_string(const std::string& text) {
    items_t items;
    try {
        items = split_items(text);
    } catch (const std::exception& e) {
        std::cerr << "EXCEPTION: parsing configuration: "
                  << "get_vector_from_string"
                  << "(): " << e.what() << std::endl;
        return items_t(1, std::string());
    }
    if (items.empty())
        items.push_back(std::string());
    return items;
}

bool conf_opt_value_t::well_formed(const std::string& text) {
    try {
        split_items(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string conf_opt_value_t::get_string_from_vector(const items_t& items) {
    std::string text;
    try {
        for (items_t::size_type i = 0; i < items.size(); ++i) {
            if (i > 0)
                text += ',';
            text += encode_item(items[i]);
        }
    } catch (const std::exception& e) {
        std::cerr << "EXCEPTION: parsing configuration: "
                  << "get_string_from_vector"
                  << "(): " << e.what() << std::endl;
    }
    return text;
}

std::string conf_opt_value_t::typed_text(const std::string& setting) {
    const items_t items = get_vector_from_string(setting);
    std::string text;
    // Items are joined with bare commas and no escaping. A list of items a and b gives a,b, which
    // setting_text would then store as one quoted item.
    for (items_t::size_type i = 0; i < items.size(); ++i)
        text += (i > 0 ? "," : "") + items[i];
    return text;
}

std::string conf_opt_value_t::setting_text(const std::string& typed) {
    // The typed text becomes one item, trimmed and then escaped or quoted as needed; play -q
    // becomes "play -q".
    return get_string_from_vector({trim(typed, blanks)});
}

std::string conf_opt_value_t::trim(const std::string& text, const std::string& chars) {
    // A text made only of chars gives an empty string; for "  ab " first is 2 and last is 3, so
    // "ab" is kept.
    const std::string::size_type first = text.find_first_not_of(chars);
    if (first == std::string::npos)
        return std::string();
    const std::string::size_type last = text.find_last_not_of(chars);
    return text.substr(first, last - first + 1);
}
