// The scan-target tree's list of added folders (".multi_tree"), as a damaged
// or hostile per-user state file may hold it. Reading fails only with an
// exception, keeps the paths read before it and no more than the input could
// hold; what is read, written and read again is the same list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/vector.hpp>

#include "path_archive.h"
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    added_t added;
    const bool whole = fuzz::read_archive(text, added);
    // Also what a failed read kept.
    fuzz::check_paths_fit(added.paths, 0, size);
    if (!whole)
        return 0;

    added_t again;
    FUZZ_CHECK(fuzz::read_back(added, again));
    FUZZ_CHECK(again.paths == added.paths);
    return 0;
}
