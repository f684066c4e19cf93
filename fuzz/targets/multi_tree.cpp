// The scan-target tree's list of added folders (".multi_tree"), as a damaged
// or hostile per-user state file may hold it. Reading fails only with an
// exception, keeps the paths read before it and no more than the input could
// hold; what is read, written and read again is the same list.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/vector.hpp>

#include "base/capped_text_iarchive.h"
#include "fuzz_check.h"
#include "scanner/added_paths_reader.h"

namespace {

// Laid out as the tree keeps its file: one object holding the vector.
struct added_t {
    std::vector<std::string> paths;

    template <class Archive>
    void save(Archive& ar, const unsigned int /*version*/) const {
        ar << paths;
    }
    template <class Archive>
    void load(Archive& ar, const unsigned int /*version*/) {
        pel::added_paths_reader_t reader([this](const std::string& p) { paths.push_back(p); });
        ar >> reader;
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

bool read(const std::string& text, added_t& added) {
    try {
        std::istringstream in(text);
        pel::capped_text_iarchive_t ia(in, text.size());
        ia >> added;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    added_t added;
    const bool whole = read(text, added);
    // Also what a failed read kept: each path took some characters.
    FUZZ_CHECK(added.paths.size() <= size);
    size_t bytes = 0;
    for (const std::string& p : added.paths)
        bytes += p.size();
    FUZZ_CHECK(bytes <= size);
    if (!whole)
        return 0;

    std::ostringstream out;
    {
        boost::archive::text_oarchive oa(out);
        const added_t& written = added;
        oa << written;
    }
    added_t again;
    FUZZ_CHECK(read(out.str(), again));
    FUZZ_CHECK(again.paths == added.paths);
    return 0;
}
