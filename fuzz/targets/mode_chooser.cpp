// The user's scan modes (".mode_chooser"), as a damaged or hostile per-user
// state file may hold them. Reading fails only with an exception, keeps the
// modes read before it and no more than the input could hold, and never
// yields an unknown list type; what is read, written and read again is the
// same list of modes.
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
#include "scanner/scan_mode.h"

namespace {

// Laid out as the mode list keeps its file: one object holding the vector.
struct modes_t {
    std::vector<pel::scan_mode_t> modes;

    template <class Archive>
    void save(Archive& ar, const unsigned int /*version*/) const {
        ar << modes;
    }
    template <class Archive>
    void load(Archive& ar, const unsigned int /*version*/) {
        pel::vector_items_reader_t<pel::scan_mode_t> reader(
            [this](const pel::scan_mode_t& mode) { modes.push_back(mode); });
        ar >> reader;
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

bool read(const std::string& text, modes_t& read_modes) {
    try {
        std::istringstream in(text);
        pel::capped_text_iarchive_t ia(in, text.size());
        ia >> read_modes;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool same(const pel::scan_mode_t& a, const pel::scan_mode_t& b) {
    if (a.is_const() != b.is_const() || a.is_editable() != b.is_editable() || a.name() != b.name() ||
        a.path_lists_const().size() != b.path_lists_const().size())
        return false;
    for (size_t i = 0; i < a.path_lists_const().size(); ++i) {
        const pel::path_list_t& x = a.path_lists_const()[i];
        const pel::path_list_t& y = b.path_lists_const()[i];
        if (x.name() != y.name() || x.type() != y.type() || x.get_store() != y.get_store())
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    modes_t read_modes;
    const bool whole = read(text, read_modes);
    // Also what a failed read kept: each mode, list and path took some
    // characters.
    FUZZ_CHECK(read_modes.modes.size() <= size);
    size_t bytes = 0;
    for (const pel::scan_mode_t& mode : read_modes.modes) {
        bytes += mode.name().size();
        FUZZ_CHECK(mode.path_lists_const().size() <= size);
        for (const pel::path_list_t& list : mode.path_lists_const()) {
            FUZZ_CHECK(list.type() >= pel::path_list_t::fixed && list.type() <= pel::path_list_t::disks);
            bytes += list.name().size();
            for (const std::string& p : list.get_store())
                bytes += p.size();
        }
    }
    FUZZ_CHECK(bytes <= size);
    if (!whole)
        return 0;

    std::ostringstream out;
    {
        boost::archive::text_oarchive oa(out);
        const modes_t& written = read_modes;
        oa << written;
    }
    modes_t again;
    FUZZ_CHECK(read(out.str(), again));
    FUZZ_CHECK(again.modes.size() == read_modes.modes.size());
    for (size_t i = 0; i < again.modes.size() && i < read_modes.modes.size(); ++i)
        FUZZ_CHECK(same(again.modes[i], read_modes.modes[i]));
    return 0;
}
