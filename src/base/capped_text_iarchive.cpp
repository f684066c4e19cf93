#include "base/capped_text_iarchive.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_text_iarchive.ipp>
#include <boost/archive/impl/text_iarchive_impl.ipp>

namespace boost {
namespace archive {
template class detail::archive_serializer_map<pel::capped_text_iarchive_t>;
template class basic_text_iarchive<pel::capped_text_iarchive_t>;
template class text_iarchive_impl<pel::capped_text_iarchive_t>;
} // namespace archive
} // namespace boost

namespace pel {

namespace {

// What the input cannot hold reads as input that ended early: the same
// error a file cut short gives, so readers that stop at the end of their
// input stop here too.
[[noreturn]] void input_ends() {
    throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
}

} // namespace

capped_text_iarchive_t::capped_text_iarchive_t(std::istream& is, std::size_t input_size)
    : base_t(is, 0), input_size_(input_size) {
    init();
}

void capped_text_iarchive_t::load(std::string& s) {
    std::size_t size = 0;
    base_t::load(size);
    if (size > input_size_)
        input_ends();
    is.get(); // the blank between the length and the characters
    s.resize(size);
    if (size > 0)
        is.read(&s[0], static_cast<std::streamsize>(size));
    if (is.fail())
        input_ends();
}

void capped_text_iarchive_t::load(boost::serialization::collection_size_type& count) {
    std::size_t n = 0;
    base_t::load(n);
    // Every element takes at least one character of the input.
    if (n > input_size_)
        input_ends();
    count = boost::serialization::collection_size_type(n);
}

} // namespace pel
