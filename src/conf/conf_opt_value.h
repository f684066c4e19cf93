#pragma once
// One configuration value: an ordered list of strings that reads as a bool,
// an int, a double, one string or the list itself.
#include <string>
#include <vector>

class conf_opt_value_t {
public:
    typedef std::vector<std::string> items_t;

    // What the configuration trims: blanks, tabs, carriage returns and line
    // feeds.
    static constexpr char blanks[] = " \t\r\n";

    conf_opt_value_t();
    // An empty list becomes one empty item.
    conf_opt_value_t(const items_t& items);
    // "yes" or "no".
    conf_opt_value_t(bool value);
    conf_opt_value_t(int value);
    // The text split by the list grammar.
    conf_opt_value_t(const std::string& text);
    // A literal would otherwise silently become a bool.
    conf_opt_value_t(const char*) = delete;

    const items_t& get_vector() const;
    // The value as one setting's text: the items trimmed, then joined.
    std::string get_string() const;
    int get_int() const;
    double get_double() const;
    bool get_bool() const;

    // List grammar: items separated by commas outside quotes, either quote
    // character toggles quoting, a backslash escapes a backslash, a quote, a
    // comma or "n" (line feed). A malformed text reads as one empty item and
    // is reported on standard error.
    static items_t get_vector_from_string(const std::string& text);
    // Whether the text reads by the list grammar as it stands, rather than
    // as the one empty item a malformed text gives (a backslash before a
    // character it does not escape, or at the end).
    static bool well_formed(const std::string& text);
    // The reverse: items escaped and, when they hold a comma, a blank, a tab
    // or a carriage return, double-quoted, so that the text reads back to the
    // same items, also in an INI line. Nothing is trimmed: an item may be a
    // path, and a name ending in a blank is another file than the name
    // without it.
    static std::string get_string_from_vector(const items_t& items);
    static std::string trim(const std::string& text, const std::string& chars);

    // A text setting holds its value in the list grammar ("play -q" with its
    // quotes, a backslash doubled). These give the text as a person types it,
    // and back (without the blanks around it).
    static std::string typed_text(const std::string& setting);
    static std::string setting_text(const std::string& typed);

private:
    items_t items_;
};
