#include "journal/journal.h"

#include <cstdint>
#include <exception>

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>

#include "base/archive_elements.h"
#include "base/check_ptr.h"
#include "base/values.h"
#include "base/pel_io.h"
#include "journal/restored.h"

namespace pel {

// A record in the file: its kind as an integer, the component, the text.
template <class Archive>
void serialize(Archive& ar, message_t& m, const unsigned int /*version*/) {
    std::int32_t type = m.type;
    ar& type& m.component& m.text;
    if (Archive::is_loading::value)
        m.type = static_cast<notify::notify_type>(type);
}

// The records as the file holds them, in Boost's form of a vector, read one
// record at a time: a file cut inside a record keeps the records before it
// and nothing of the one cut.
struct journal_records_t {
    std::vector<message_t> list;

    template <class Archive>
    void save(Archive& ar, const unsigned int /*version*/) const {
        save_elements(ar, list);
    }

    template <class Archive>
    void load(Archive& ar, const unsigned int /*version*/) {
        list.clear();
        load_elements(ar, [&ar, this] {
            message_t m;
            ar >> m;
            list.push_back(m);
        });
    }

    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

struct journal_t::impl {
    explicit impl(const std::string& path) : file(&records, path, false) {}

    // GTK thread: the queued half of mess().
    void do_mess(message_t& m) {
        m.is_new = true;
        records.list.push_back(m);
        on_new_type(m.type);
        on_new_message(m);
    }

    journal_records_t records;
    restored_t<journal_records_t> file;
    type_signal_t on_new_type;
    message_signal_t on_new_message;
};

journal_t::journal_t(const std::string& path)
    : impl_(new impl(path)), on_new_type(impl_->on_new_type), on_new_message(impl_->on_new_message) {
    try {
        impl_->file.load();
    } catch (const std::exception&) {
        // Said nowhere: a damaged journal is simply started anew.
    }
}

void journal_t::mess(const notify::notify_type& type, const std::string& component, const std::string& text) {
    const boost::shared_ptr<impl> target = impl_;
    message_t m(type, component, text);
    pel_utils::check_ptr(pel_io, __LINE__, __FILE__, "pel_io")->post([target, m]() mutable { target->do_mess(m); }, 0);
}

void journal_t::mess_at_exit(const notify::notify_type& type, const std::string& component, const std::string& text) {
    message_t m(type, component, text);
    m.is_new = true;
    impl_->records.list.push_back(m);
}

std::vector<message_t> journal_t::get_messages() const { return impl_->records.list; }

void journal_t::store() { impl_->file.store(); }

void journal_t::clear() {
    impl_->records.list.clear();
    impl_->file.store();
}

journal_t* journal() {
    static journal_t the_journal(values::kavex_dir() + "/.journal");
    return &the_journal;
}

} // namespace pel
