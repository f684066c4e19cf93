#pragma once
// The checks shared by the targets of per-user state files that hold paths
// in a text archive: a damaged or hostile file is read with the capped
// archive the program uses, and what is read must fit what the input could
// hold and come back the same once written and read again.
#include <cstddef>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include <boost/archive/text_oarchive.hpp>

#include "base/capped_text_iarchive.h"
#include "fuzz_check.h"

namespace fuzz {

// Reads `object` from `text` as the program does; false where that threw.
template <class T>
bool read_archive(const std::string& text, T& object) {
    try {
        std::istringstream in(text);
        pel::capped_text_iarchive_t ia(in, text.size());
        ia >> object;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Writes `object` and reads the text back into `again`.
template <class T>
bool read_back(const T& object, T& again) {
    std::ostringstream out;
    {
        boost::archive::text_oarchive oa(out);
        oa << object;
    }
    return read_archive(out.str(), again);
}

// Every path took a character of the input at least, and all of them
// (with `other_bytes` read besides) no more than the input had.
inline void check_paths_fit(const std::vector<std::string>& paths, std::size_t other_bytes, std::size_t size) {
    FUZZ_CHECK(paths.size() <= size);
    std::size_t bytes = other_bytes;
    for (const std::string& p : paths)
        bytes += p.size();
    FUZZ_CHECK(bytes <= size);
}

} // namespace fuzz
