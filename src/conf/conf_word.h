#pragma once
// A setting that holds one word the program acts on (an action for a kind of
// threat, a log level, where the log goes, a socket's address, a pid file, a
// folder) and the word the packaged settings give it.
//
// Empty means nothing for such a setting: an empty value (as a person or an
// older version stored it) reads as the packaged word, and the next store
// writes that word. Any other value is read as it is: a word the program
// cannot use, edited into a file by hand, is reported where it is used,
// naming the file and the key. The agent's values are judged before they are
// taken (usable), so that none the program cannot use reaches a file.
#include <string>

#include "conf/conf_kind_if.h"

namespace pel {

class conf_word_t final : public conf_kind_if {
public:
    // Whether the program can use a word (blanks around it already cut).
    typedef bool (*check_t)(const std::string& word);
    static bool any_word(const std::string& word);

    explicit conf_word_t(const std::string& packaged, check_t check = &any_word);

    // The setting from the back end: a key the back end lacks leaves member
    // as it is; an empty value (no item, or one of blanks only) gives the
    // packaged word (the packaged file's, when it is given and holds one the
    // program can use, else the one given here); anything else is the
    // value's text.
    std::string read(const conf_map_if& map, const std::string& section, const std::string& key,
                     const std::string& member, const conf_map_if* packaged = nullptr) const;

    const std::string& packaged() const { return packaged_; }

    bool empty_means_nothing() const override { return true; }
    // One item that the check takes and that the setting's text holds as
    // it is (not quoted or escaped).
    bool usable(const conf_opt_value_t& value) const override;
    conf_opt_value_t fallback() const override { return conf_opt_value_t(packaged_); }
    boost::shared_ptr<const conf_kind_if> copy() const override;

private:
    std::string packaged_;
    check_t check_;
};

} // namespace pel
