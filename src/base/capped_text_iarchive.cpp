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

capped_text_iarchive_t::capped_text_iarchive_t(std::istream& is, std::size_t input_size)
    : base_t(is, 0), input_size_(input_size) {
    init();
}

void capped_text_iarchive_t::load(std::string& s) {
    std::size_t size = 0;
    base_t::load(size);
    if (size > input_size_)
        boost::serialization::throw_exception(
            boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
    is.get();  // the blank between the length and the characters
    s.resize(size);
    if (size > 0)
        is.read(&s[0], static_cast<std::streamsize>(size));
    if (is.fail())
        boost::serialization::throw_exception(
            boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
}

} // namespace pel
