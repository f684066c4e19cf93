#pragma once
// Reads a list of paths that was written as a whole vector of strings
// (`ar << paths`: the vector's header, its count, then the strings), one
// path at a time, handing each on as it comes. A damaged file thus keeps the
// paths before the damage, and a false count allocates nothing.
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include <boost/archive/basic_archive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/string.hpp>

namespace pel {

class added_paths_reader_t {
public:
    explicit added_paths_reader_t(std::function<void(const std::string&)> add) : add_(std::move(add)) {}

    // Only for reading: `ar >> reader` where the vector was written.
    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/) {
        boost::serialization::collection_size_type count;
        ar >> count;
        if (ar.get_library_version() > boost::archive::library_version_type(3)) {
            boost::serialization::item_version_type item_version(0);
            ar >> item_version;
        }
        for (std::size_t i = 0; i < std::size_t(count); ++i) {
            std::string path;
            ar >> path;
            add_(path);
        }
    }

private:
    std::function<void(const std::string&)> add_;
};

} // namespace pel
