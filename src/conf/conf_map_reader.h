#pragma once
// Reads the members of a settings object from a configuration map, one call
// per key: reader(section, key, member), and for a number, a yes-or-no
// setting or a word the program acts on, reader(section, key, member, what it
// can be). A key the map lacks leaves the member as it was; an empty value
// of a kind where empty means nothing reads as the packaged value, taken
// from the packaged file when the reader is given one.
#include <string>

#include "conf/conf_bool.h"
#include "conf/conf_form.h"
#include "conf/conf_map_if.h"
#include "conf/conf_number.h"
#include "conf/conf_word.h"

namespace pel {

class conf_map_reader_t {
public:
    explicit conf_map_reader_t(const conf_map_if& map, const conf_map_if* packaged = nullptr)
        : map_(map), packaged_(packaged) {}

    void operator()(const std::string& section, const char* key, std::string& member) const {
        member = map_.get_value(section, key, member).get_string();
    }
    // A number is always read with its range, and a yes or no with its
    // packaged value: there is no overload without.
    void operator()(const std::string& section, const char* key, int& member, const conf_number_t& number) const {
        member = number.read(map_, section, key, member, packaged_);
    }
    void operator()(const std::string& section, const char* key, bool& member, const conf_bool_t& flag) const {
        member = flag.read(map_, section, key, member, packaged_);
    }
    // A word the program acts on, with the word the packaged settings give.
    void operator()(const std::string& section, const char* key, std::string& member, const conf_word_t& word) const {
        member = word.read(map_, section, key, member, packaged_);
    }
    void operator()(const std::string& section, const char* key, conf_opt_value_t::items_t& member) const {
        member = map_.get_value(section, key, member).get_vector();
    }
    // A text or a list with a form: read as any other, only the agent's
    // values are judged by the form.
    template <class T>
    void operator()(const std::string& section, const char* key, T& member, const conf_form_t&) const {
        (*this)(section, key, member);
    }

private:
    const conf_map_if& map_;
    const conf_map_if* packaged_;
};

} // namespace pel
