#pragma once
// A configuration back end: a map from "Section/key" paths to values.
#include <map>
#include <string>

#include <boost/shared_ptr.hpp>

#include "conf/conf_opt_value.h"

namespace pel {

class conf_store_t;

// Back ends are made with new of their concrete class and held by a
// boost::shared_ptr<conf_map_if> built from that concrete pointer, which
// destroys them as what they are; the protected destructor keeps anyone from
// deleting one through this interface.
class conf_map_if {
public:
    typedef std::map<std::string, conf_opt_value_t> storage_t;

    virtual const storage_t& get_storage() const = 0;
    // Where the values were read from (a file's path), for messages.
    virtual std::string get_source() const = 0;
    // The value under the path, or def when there is none.
    virtual conf_opt_value_t do_get_value(const std::string& path, const conf_opt_value_t& def) const = 0;
    virtual void do_set_value(const std::string& path, const conf_opt_value_t& value) = 0;
    // Refresh the map from the back end's source.
    virtual void update() = 0;
    // Make the map's file ready in `store`, to be put in place with the
    // store's other files (and, in central-protection mode, the agent's
    // requests). from_agent tells that the values came from the agent and
    // must not be sent back to it; version is the configuration's format.
    virtual void prepare_save(conf_store_t& store, const std::string& path, bool from_agent, int version) const = 0;
    // Write the map out: prepare_save in a store of its own, committed.
    void save(const std::string& path, bool from_agent, int version) const;
    // A copy with a map of its own, down to the file: storing through the
    // copy leaves this back end as it was.
    virtual boost::shared_ptr<conf_map_if> clone() const = 0;

    // For bool, int, std::string and std::vector<std::string>.
    template <class T>
    conf_opt_value_t get_value(const std::string& section, const std::string& key, const T& def) const;
    template <class T>
    void set_value(const std::string& section, const std::string& key, const T& value);

protected:
    ~conf_map_if() = default;
};

} // namespace pel
