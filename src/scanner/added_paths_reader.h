#pragma once
// Reads a list that was written as a whole vector (`ar << items`: the
// vector's header, its count, then the items), one item at a time, handing
// each on as it comes. A damaged file thus keeps the items before the
// damage, and a false count allocates nothing.
#include <functional>
#include <string>
#include <utility>

#include <boost/serialization/string.hpp>

#include "base/archive_elements.h"

namespace pel {

template <class T>
class vector_items_reader_t {
public:
    explicit vector_items_reader_t(std::function<void(const T&)> add) : add_(std::move(add)) {}

    // Only for reading: `ar >> reader` where the vector was written.
    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/) {
        static_assert(Archive::is_loading::value, "written as the vector itself");
        load_elements(ar, [&ar, this] {
            T item;
            ar >> item;
            add_(item);
        });
    }

private:
    std::function<void(const T&)> add_;
};

// The per-user list of paths added to the scan-target tree.
typedef vector_items_reader_t<std::string> added_paths_reader_t;

} // namespace pel
