#pragma once
// Reads a list that was written as a whole vector (`ar << items`: the
// vector's header, its count, then the items), one item at a time, handing
// each on as it comes. A damaged file thus keeps the items before the
// damage, and a false count allocates nothing.
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include <boost/archive/basic_archive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>

namespace pel {

template <class T>
class vector_items_reader_t {
public:
    explicit vector_items_reader_t(std::function<void(const T&)> add) : add_(std::move(add)) {}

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
            T item;
            ar >> boost::serialization::make_nvp("item", item);
            add_(item);
        }
    }

private:
    std::function<void(const T&)> add_;
};

// The per-user list of paths added to the scan-target tree.
typedef vector_items_reader_t<std::string> added_paths_reader_t;

} // namespace pel
