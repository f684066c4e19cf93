/*
 * Gives the back-end interface its non-virtual parts. save wraps prepare_save in a store of its
 * own and commits it. The typed get_value and set_value join section and key into a "Section/key"
 * path, convert through conf_opt_value_t and call the back end's virtual accessors.
 */
#include "conf/conf_map_if.h"

#include <vector>

#include "conf/conf_store.h"

namespace pel {

void conf_map_if::save(const std::string& path, bool from_agent, int version) const {
    conf_store_t store;
    prepare_save(store, path, from_agent, version);
    // Nothing is put in place before commit; if prepare_save throws, commit is never reached.
    store.commit();
}

template <class T>
conf_opt_value_t conf_map_if::get_value(const std::string& section, const std::string& key, const T& def) const {
    // The default is converted as well, so a missing key returns def in value form; a std::string
    // default goes through the list grammar.
    return do_get_value(section + "/" + key, conf_opt_value_t(def));
}

template <class T>
void conf_map_if::set_value(const std::string& section, const std::string& key, const T& value) {
    do_set_value(section + "/" + key, conf_opt_value_t(value));
}

// The templates are defined only in this file, so these four types are the only ones callers can
// link against.
template conf_opt_value_t conf_map_if::get_value<bool>(const std::string&, const std::string&, const bool&) const;
template conf_opt_value_t conf_map_if::get_value<int>(const std::string&, const std::string&, const int&) const;
template conf_opt_value_t conf_map_if::get_value<std::string>(const std::string&, const std::string&,
                                                              const std::string&) const;
template conf_opt_value_t conf_map_if::get_value<std::vector<std::string>>(const std::string&, const std::string&,
                                                                           const std::vector<std::string>&) const;
template void conf_map_if::set_value<bool>(const std::string&, const std::string&, const bool&);
template void conf_map_if::set_value<int>(const std::string&, const std::string&, const int&);
template void conf_map_if::set_value<std::string>(const std::string&, const std::string&, const std::string&);
template void conf_map_if::set_value<std::vector<std::string>>(const std::string&, const std::string&,
                                                               const std::vector<std::string>&);

} // namespace pel
