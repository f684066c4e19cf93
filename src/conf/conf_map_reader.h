#pragma once
// Reads the members of a settings object from a configuration map, one call
// per key: reader(section, key, member), and for a number, a yes-or-no
// setting or a word the program acts on, reader(section, key, member, what it
// can be). A key the map lacks leaves the member as it was.
#include <string>

#include "conf/conf_bool.h"
#include "conf/conf_map_if.h"
#include "conf/conf_number.h"
#include "conf/conf_word.h"

namespace pel {

class conf_map_reader_t {
public:
    explicit conf_map_reader_t(const conf_map_if& map) : map_(map) {}

    void operator()(const std::string& section, const char* key, std::string& member) const {
        member = map_.get_value(section, key, member).get_string();
    }
    // A number is always read with its range, and a yes or no with its
    // packaged value: there is no overload without.
    void operator()(const std::string& section, const char* key, int& member, const conf_number_t& number) const {
        member = number.read(map_, section, key, member);
    }
    void operator()(const std::string& section, const char* key, bool& member, const conf_bool_t& flag) const {
        member = flag.read(map_, section, key, member);
    }
    // A word the program acts on, with the word the packaged settings give.
    void operator()(const std::string& section, const char* key, std::string& member, const conf_word_t& word) const {
        member = word.read(map_, section, key, member);
    }
    void operator()(const std::string& section, const char* key, conf_opt_value_t::items_t& member) const {
        member = map_.get_value(section, key, member).get_vector();
    }

private:
    const conf_map_if& map_;
};

} // namespace pel
