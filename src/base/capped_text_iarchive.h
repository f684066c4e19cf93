#pragma once
// A Boost text input archive for files that may be damaged: a string length
// or a collection count larger than the whole input is an archive error
// instead of an allocation of that size (a vector reserves the count it is
// told before reading a single element). Read the file with a size cap first
// and give the size here.
#include <cstddef>
#include <istream>
#include <string>

#include <boost/archive/text_iarchive.hpp>
#include <boost/serialization/collection_size_type.hpp>

namespace pel {

class capped_text_iarchive_t : public boost::archive::text_iarchive_impl<capped_text_iarchive_t> {
public:
    capped_text_iarchive_t(std::istream& is, std::size_t input_size);

private:
    typedef boost::archive::text_iarchive_impl<capped_text_iarchive_t> base_t;
    friend class boost::archive::detail::interface_iarchive<capped_text_iarchive_t>;
    friend class boost::archive::basic_text_iarchive<capped_text_iarchive_t>;
    friend class boost::archive::text_iarchive_impl<capped_text_iarchive_t>;
    friend class boost::archive::load_access;

    template <class T>
    void load(T& t) {
        base_t::load(t);
    }
    void load(std::string& s);
    void load(boost::serialization::collection_size_type& count);

    std::size_t input_size_;
};

} // namespace pel
