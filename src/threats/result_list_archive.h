#pragma once
// The result-list files (".results", ".sc_results"): result records one
// after another, with no count before them and nothing after them. The list
// ends where the input ends. Include in the serialisation of the object
// that holds the list.
#include <new>

#include <boost/archive/archive_exception.hpp>

#include "threats/file_result.h"
#include "threats/file_result_serialization.h"

namespace pel {

template <class Archive, class Records>
void save_result_list(Archive& ar, const Records& records) {
    for (const file_result_t& r : records)
        ar << r;
}

// Reads records until the input ends and hands each complete one to
// `add(const file_result_t&)`. A record cut short counts as the end, as does
// running out of memory; every other error reaches the caller, after the
// records before it were added.
template <class Archive, class Add>
void load_result_list(Archive& ar, Add add) {
    for (;;) {
        file_result_t r;
        try {
            ar >> r;
        } catch (const boost::archive::archive_exception& e) {
            if (e.code == boost::archive::archive_exception::input_stream_error)
                return;
            throw;
        } catch (const std::bad_alloc&) {
            return;
        }
        add(r);
    }
}

} // namespace pel
