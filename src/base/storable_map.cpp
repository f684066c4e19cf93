/*
 * Keeps the map in a shared impl that reads its file once at construction and, on store,
 * serializes it to a Boost text archive string that is handed to the state writer and waited for.
 * The file is read under a size cap and parsed with a capped archive. Any exception during loading
 * puts the defaults back.
 */
#include "base/storable_map.h"

#include <sstream>

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>

#include "base/capped_text_iarchive.h"
#include "base/read_capped.h"
#include "base/state_writer.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// The map holds a handful of conditions; anything far larger is not ours.
const std::size_t max_file_size = 1 << 20;

} // namespace

class storable_map_t::impl {
public:
    impl(const std::string& path, const map_t& defaults) : path_(path), map_(defaults) {}

    void load(const map_t& defaults) {
        // This is set before the read, so a missing, empty or damaged file still lets store write
        // the map later.
        loaded_ = true;
        try {
            std::string text;
            if (!pel_utils::read_file_capped(path_, max_file_size, text) || text.empty())
                return;
            std::istringstream is(text);
            capped_text_iarchive_t ar(is, text.size());
            ar >> *this;
        } catch (const std::exception& e) {
            // A parse that throws part way may leave map_ half read, so the defaults replace it
            // whole.
            map_ = defaults;
            PEL_LOG(LOG_WARNING, "cannot load " << path_ << " - " << e.what());
        }
    }

    void store() {
        if (!loaded_)
            return;
        std::ostringstream os;
        {
            boost::archive::text_oarchive ar(os);
            const impl& self = *this;
            ar << self;
        }
        const std::string text = os.str();
        state_writer_t& writer = state_writer();
        // The lambda holds its own copy of the text, so the snapshot outlives this call while the
        // writer works on it.
        writer.wait(path_, writer.hand_over(path_, [text] { return text; }));
    }

    bool store_failed() const { return state_writer().failing(path_); }

    map_t& data() { return map_; }

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/) {
        ar& map_;
    }

private:
    std::string path_;
    bool loaded_ = false;
    map_t map_;
};

storable_map_t::storable_map_t(const std::string& path, const map_t& defaults) : impl_(new impl(path, defaults)) {
    impl_->load(defaults);
}

storable_map_t::map_t& storable_map_t::data() { return impl_->data(); }

void storable_map_t::store() { impl_->store(); }

bool storable_map_t::store_failed() const { return impl_->store_failed(); }

} // namespace pel
