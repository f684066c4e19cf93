#pragma once
// A named group of scan targets that the user ticks as one unit. Fixed lists
// keep their paths; the others recompute them from shell patterns or from
// the running system, at most once a second however often they are read.
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include "base/archive_elements.h"

namespace pel {

class path_list_t {
public:
    enum list_type_t : std::int32_t {
        fixed = 0,
        glob = 1, // the entries are shell patterns
        local_mounts = 2,
        remote_mounts = 3,
        removable = 4,
        disks = 5,
    };

    path_list_t() = default;
    path_list_t(const std::string& name, list_type_t type);
    template <class It>
    path_list_t(const std::string& name, list_type_t type, It first, It last) : name_(name), type_(type) {
        for (; first != last; ++first)
            append(*first);
    }

    std::string name() const { return name_; }
    list_type_t type() const { return type_; }
    // The paths as they stand, without a refresh: the patterns of a glob
    // list never read, nothing for a computed list never read.
    const std::vector<std::string>& get_store() const { return paths_; }

    // Refresh first, then a copy.
    std::vector<std::string> list();
    const std::vector<std::string>& excludes();

    void fill_stores();

    // Stored: name, paths and type. The exclusions and the refresh time are
    // not: a list read back has none and refreshes at its first reading.
    template <class Archive>
    void save(Archive& ar, const unsigned int /*version*/) const {
        const std::int32_t type = type_;
        ar << name_ << paths_ << type;
    }
    // The paths are read one at a time: however many the file announces,
    // only those it holds are allocated.
    template <class Archive>
    void load(Archive& ar, const unsigned int /*version*/) {
        std::int32_t type = fixed;
        vector_elements_t<std::string> paths(paths_);
        ar >> name_ >> paths >> type;
        if (type < fixed || type > disks)
            throw std::runtime_error("path list: unknown type " + std::to_string(type));
        type_ = static_cast<list_type_t>(type);
        excluded_.clear();
        last_refresh_ = 0;
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()

private:
    void append(const std::string& path) { paths_.push_back(path); }
    void expand_globs();

    std::string name_;
    std::vector<std::string> paths_;
    std::vector<std::string> excluded_;
    list_type_t type_ = fixed;
    time_t last_refresh_ = 0;
};

} // namespace pel

BOOST_CLASS_VERSION(pel::path_list_t, 0)
