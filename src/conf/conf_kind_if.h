#pragma once
// What a setting's value may be, as every reader of it judges it: the start-up
// read of the files, the re-reading after the agent's values came in, and
// the taking of those values themselves. One kind per key, so that what the
// agent brings is judged as the files are.
#include <string>

#include <boost/shared_ptr.hpp>

#include "conf/conf_map_if.h"

namespace pel {

class conf_kind_if {
public:
    virtual ~conf_kind_if() = default;

    // An empty value means nothing (an address, a pid file, a level, a log
    // target, a word, a number, a yes or no) and reads as the packaged
    // value; otherwise (a list, a free text) empty is a value of its own.
    virtual bool empty_means_nothing() const = 0;
    // Whether the program can use a value that is not empty as this key's.
    virtual bool usable(const conf_opt_value_t& value) const = 0;
    // The code's own packaged value, for when the packaged file gives none
    // the program can use.
    virtual conf_opt_value_t fallback() const = 0;
    // A copy of the kind, for the table of a configuration's keys.
    virtual boost::shared_ptr<const conf_kind_if> copy() const = 0;
};

// No item, or one of blanks only.
bool empty_value(const conf_opt_value_t& value);

// The packaged value of the key at path: the packaged file's (when there is
// one and it holds a value the kind can use), else the kind's fallback.
conf_opt_value_t packaged_value(const conf_kind_if& kind, const conf_map_if* packaged, const std::string& path);

} // namespace pel
