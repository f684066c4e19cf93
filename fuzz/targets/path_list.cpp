// A named path list as the scan-mode file holds it, which a damaged or
// hostile per-user state file may garble. Reading fails only with an
// exception, keeps no more than the input could hold and never yields an
// unknown list type; what is read, written and read again is the same list.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

#include <boost/archive/text_oarchive.hpp>

#include "base/capped_text_iarchive.h"
#include "fuzz_check.h"
#include "scanner/path_list.h"

namespace {

bool read(const std::string& text, pel::path_list_t& list) {
    try {
        std::istringstream in(text);
        pel::capped_text_iarchive_t ia(in, text.size());
        ia >> list;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    pel::path_list_t list;
    if (!read(text, list))
        return 0;
    FUZZ_CHECK(list.type() >= pel::path_list_t::fixed && list.type() <= pel::path_list_t::disks);
    size_t bytes = list.name().size();
    for (const std::string& p : list.get_store())
        bytes += p.size();
    FUZZ_CHECK(bytes <= size);
    FUZZ_CHECK(list.get_store().size() <= size);

    std::ostringstream out;
    {
        boost::archive::text_oarchive oa(out);
        oa << list;
    }
    pel::path_list_t again;
    FUZZ_CHECK(read(out.str(), again));
    FUZZ_CHECK(again.name() == list.name() && again.type() == list.type() && again.get_store() == list.get_store());
    return 0;
}
