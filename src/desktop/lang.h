#pragma once
// The interface language: process locale, LANG for the programs started
// later, and the program's gettext text domain.
#include <string>
#include <utility>

namespace pel {

class lang_t {
public:
    typedef std::pair<const char*, const char*> entry_t; // locale, name

    // default, english, russian, french; ends with a pair of null pointers.
    static const entry_t all[];

    // Selects the language named (in any letter case) and returns its index
    // in all; an unknown name is logged and selects "default". Runs once at
    // start-up, before other threads read the environment.
    static int set_lang(const std::string& name);
    // The index in all of the language named (in any letter case), or -1.
    static int find(const std::string& name);
    static int act_lang() { return act_lang_; }

private:
    static int act_lang_;
};

} // namespace pel
