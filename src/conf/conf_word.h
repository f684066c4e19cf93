#pragma once
// A setting that holds a word the program acts on (the action for a kind of
// threat, a log level, where the log goes) and the word the packaged
// settings give it.
//
// The program itself stores an empty value: in central-protection mode a
// parameter the agent no longer sends is left empty, and the next store
// writes "Key = ". No value the program stores may stop a later start, so an
// empty value reads as the packaged word; the next store then writes that
// word. Any other value is read as it is: a word the program does not know
// is reported where it is used, naming the file and the key.
#include <string>

#include "conf/conf_map_if.h"

namespace pel {

class conf_word_t {
public:
    explicit conf_word_t(const std::string& packaged);

    // The setting from the back end: a key the back end lacks leaves member
    // as it is; an empty value (no item, or one of blanks only) gives the
    // packaged word; anything else is the value's text.
    std::string read(const conf_map_if& map, const std::string& section, const std::string& key,
                     const std::string& member) const;

    const std::string& packaged() const { return packaged_; }

private:
    std::string packaged_;
};

// The packaged settings, the program's and the monitor's, answer every kind
// of threat with a report.
inline conf_word_t packaged_action() { return conf_word_t("report"); }

} // namespace pel
