#pragma once
// The fixed English vocabulary that settings, stored records and messages
// keep (threat classes, report phrases, actions, outcomes, log levels,
// component names), mapped to what the user is shown and back.
#include <map>
#include <string>

namespace pel {

class pel_translator_t {
public:
    // Looks every term up with gettext once, in the language in effect now.
    pel_translator_t();
    pel_translator_t(const pel_translator_t&) = default;
    ~pel_translator_t();

    // The translation of a known term; any other text comes back unchanged.
    std::string tr(const std::string& term) const;
    // The term whose translation equals text exactly, or text itself. Where
    // several terms share a translation the byte-wise smallest term wins.
    std::string untr(const std::string& text) const;
    std::string operator()(const std::string& term) const { return tr(term); }

private:
    std::map<std::string, std::string> terms_;
};

// The program's one translator, made on the first call and kept until exit.
const pel_translator_t* tr();

} // namespace pel
