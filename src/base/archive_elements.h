#pragma once
// Collections kept in Boost's form of a std::vector (a count, an item
// version, then the elements) but read one element at a time. Boost's own
// vector loader sizes the vector to the count the file announces before it
// reads a single element: a file cut inside the list leaves default elements
// behind it, and the one cut half-read, which the next store writes back as
// if they had been there; and every announced element is allocated, however
// little of the file follows. Read here, an element is kept only once it was
// read whole, and nothing is allocated for what the file does not hold.
//
// Include where such a collection is written or read.
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/archive/basic_archive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/version.hpp>

namespace pel {

// Writes the elements of `items` exactly as Boost writes a std::vector of
// them.
template <class Archive, class Items>
void save_elements(Archive& ar, const Items& items) {
    typedef typename Items::value_type value_t;
    const boost::serialization::collection_size_type count(items.size());
    const boost::serialization::item_version_type item_version(boost::serialization::version<value_t>::value);
    ar << count << item_version;
    for (const value_t& item : items)
        ar << item;
}

// Writes the elements that the (smart) pointers of `items` point to exactly
// as Boost writes a std::vector of the elements themselves.
template <class Archive, class Pointers>
void save_pointed_elements(Archive& ar, const Pointers& items) {
    typedef typename Pointers::value_type::element_type pointed_t;
    typedef typename std::remove_const<pointed_t>::type value_t;
    const boost::serialization::collection_size_type count(items.size());
    const boost::serialization::item_version_type item_version(boost::serialization::version<value_t>::value);
    ar << count << item_version;
    for (const auto& item : items) {
        const value_t& value = *item;
        ar << value;
    }
}

// Reads the count and the item version, then calls `read_one()` once for
// each element announced. `read_one` reads one element and keeps it once it
// is whole; its exception (the input ended, an element is damaged) ends the
// reading and reaches the caller, after the elements before it were kept.
template <class Archive, class ReadOne>
void load_elements(Archive& ar, ReadOne read_one) {
    boost::serialization::collection_size_type count;
    ar >> count;
    // Archives of the oldest libraries have no item version.
    if (boost::archive::library_version_type(3) < ar.get_library_version()) {
        boost::serialization::item_version_type item_version(0);
        ar >> item_version;
    }
    for (std::size_t i = 0; i < count; ++i)
        read_one();
}

// Reads a std::vector<T> in a vector's place (the archive gives it the class
// information it gives the vector), one element at a time into `items`,
// which holds the whole elements read when the reading stops. Each element
// is read as a `Reader` made over it: by default the element itself, or a
// type that reads its parts the same way. `Items` is the vector, or a list
// with its clear() and push_back().
template <class T, class Reader = T&, class Items = std::vector<T>>
class vector_elements_t {
public:
    explicit vector_elements_t(Items& items) : items_(items) {}

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/) {
        static_assert(Archive::is_loading::value, "written as the vector itself");
        items_.clear();
        load_elements(ar, [&ar, this] {
            T item;
            Reader reader(item);
            ar >> reader;
            items_.push_back(std::move(item));
        });
    }

private:
    Items& items_;
};

} // namespace pel
