#pragma once
// Writes the members of a settings object into a configuration map, one call
// per key: writer(section, key, member).
#include <string>

#include "conf/conf_bool.h"
#include "conf/conf_form.h"
#include "conf/conf_map_if.h"
#include "conf/conf_number.h"
#include "conf/conf_word.h"

namespace pel {

class conf_map_writer_t {
public:
    explicit conf_map_writer_t(conf_map_if& map) : map_(map) {}

    template <class T>
    void operator()(const std::string& section, const char* key, const T& member) const {
        map_.set_value(section, key, member);
    }
    // A number, a yes or no or a word is written as it is: only reading
    // checks it.
    void operator()(const std::string& section, const char* key, const int& member, const conf_number_t&) const {
        map_.set_value(section, key, member);
    }
    void operator()(const std::string& section, const char* key, const bool& member, const conf_bool_t&) const {
        map_.set_value(section, key, member);
    }
    void operator()(const std::string& section, const char* key, const std::string& member, const conf_word_t&) const {
        map_.set_value(section, key, member);
    }
    template <class T>
    void operator()(const std::string& section, const char* key, const T& member, const conf_form_t&) const {
        map_.set_value(section, key, member);
    }

private:
    conf_map_if& map_;
};

} // namespace pel
