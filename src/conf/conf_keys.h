#pragma once
// The keys of one configuration, each with its kind, and the packaged file
// beneath the user's: what the agent layer asks before it takes the agent's
// values, so that they are judged as the files' are and a key the agent no
// longer sends falls back as an empty one would.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "conf/conf_kind_if.h"
#include "conf/conf_text.h"

namespace pel {

class conf_keys_t {
public:
    // Visited as a configuration's keys are: reader(section, key, member)
    // for a list or a free text, reader(section, key, member, kind) for the
    // others.
    template <class T>
    void operator()(const std::string& section, const char* key, const T&) {
        add(section, key, conf_text_t());
    }
    template <class T, class Kind>
    void operator()(const std::string& section, const char* key, const T&, const Kind& kind) {
        add(section, key, kind);
    }
    void add(const std::string& section, const std::string& key, const conf_kind_if& kind);

    // A key the configuration reads that is the program's own and never
    // the agent's (the socket the program listens on).
    void keep_local(const std::string& section, const std::string& key);

    // Keys the Settings window sets together, whose values are judged
    // together: `check` gets each key's value as it would stand (by path)
    // and says whether the window could have stored them so.
    typedef std::map<std::string, conf_opt_value_t> values_t;
    typedef bool (*joint_check_t)(const values_t& values);
    struct joint_t {
        std::vector<std::string> paths;
        joint_check_t check;
    };
    void add_joint(const std::vector<std::string>& paths, joint_check_t check);
    const std::vector<joint_t>& joints() const { return joints_; }

    // The packaged values, when the configuration read a packaged file.
    void set_packaged(const boost::shared_ptr<const conf_map_if>& packaged);

    // The kind of the key at path ("Section/Key", "/Key" outside any
    // section), or none for a key the configuration does not read.
    const conf_kind_if* kind(const std::string& path) const;
    // Whether the agent may give the key at path: one the configuration
    // reads and not the program's own.
    bool agents(const std::string& path) const;
    // The one judge of a value: whether the value can be the key's, as the
    // next start will read and use it. Empty where empty means nothing is
    // one (it reads as the packaged value); any value is one for a key the
    // configuration does not read.
    bool usable(const std::string& path, const conf_opt_value_t& value) const;
    // The packaged value of the key at path; for a key the configuration
    // does not read, the packaged file's, or empty.
    conf_opt_value_t packaged(const std::string& path) const;

private:
    std::map<std::string, boost::shared_ptr<const conf_kind_if>> kinds_;
    std::set<std::string> local_;
    std::vector<joint_t> joints_;
    boost::shared_ptr<const conf_map_if> packaged_;
};

} // namespace pel
