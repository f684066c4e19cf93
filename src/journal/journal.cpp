#include "journal/journal.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <exception>

#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/version.hpp>

#include "base/archive_elements.h"
#include "base/check_ptr.h"
#include "base/values.h"
#include "base/pel_io.h"
#include "journal/restored.h"

namespace pel {

// A record in the file: its kind as an integer, the component, the text
// (its time comes after the list, see below).
template <class Archive>
void serialize(Archive& ar, message_t& m, const unsigned int /*version*/) {
    std::int32_t type = m.type;
    ar& type& m.component& m.text;
    if (Archive::is_loading::value)
        m.type = static_cast<notify::notify_type>(type);
}

// The records as the file holds them: Boost's form of a vector of records,
// read one record at a time (a file cut inside a record keeps the records
// before it and nothing of the one cut), and, from version 1 on, the time of
// each record after the whole vector: a count, then one number of seconds
// per record, 0 for a time not known. Left after the vector, the times are
// never read by a reader of version 0, which reads the vector and stops, so
// the program's earlier versions still read the records of a file written
// now; and a file of version 0 gives records without a time.
struct journal_records_t {
    std::vector<message_t> list;

    template <class Archive>
    void save(Archive& ar, const unsigned int /*version*/) const {
        save_elements(ar, list);
        const boost::serialization::collection_size_type count(list.size());
        ar << count;
        for (const message_t& m : list) {
            const std::int64_t time = m.time;
            ar << time;
        }
    }

    template <class Archive>
    void load(Archive& ar, const unsigned int version) {
        list.clear();
        load_elements(ar, [&ar, this] {
            message_t m;
            ar >> m;
            list.push_back(m);
        });
        if (version < 1)
            return;
        boost::serialization::collection_size_type count;
        ar >> count;
        // More times than records are the damage of another file: only the
        // records' own are read. Cut short, the times read stay.
        for (std::size_t i = 0; i < count && i < list.size(); ++i) {
            std::int64_t time = 0;
            ar >> time;
            list[i].time = time > 0 ? static_cast<std::time_t>(time) : 0;
        }
    }

    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

} // namespace pel

BOOST_CLASS_VERSION(pel::journal_records_t, 1)

namespace pel {

struct journal_t::impl {
    impl(const std::string& path, const boost::function<std::time_t()>& now) : file(&records, path, false), now(now) {}

    // GTK thread: the queued half of mess().
    void do_mess(message_t& m) {
        m.is_new = true;
        records.list.push_back(m);
        on_new_type(m.type);
        on_new_message(m);
    }

    journal_records_t records;
    restored_t<journal_records_t> file;
    const boost::function<std::time_t()> now;
    type_signal_t on_new_type;
    message_signal_t on_new_message;
};

journal_t::journal_t(const std::string& path, const boost::function<std::time_t()>& now)
    : impl_(new impl(path, now)), on_new_type(impl_->on_new_type), on_new_message(impl_->on_new_message) {
    try {
        impl_->file.load();
    } catch (const std::exception&) {
        // Said nowhere: a damaged journal is simply started anew.
    }
}

void journal_t::mess(const notify::notify_type& type, const std::string& component, const std::string& text) {
    const boost::shared_ptr<impl> target = impl_;
    // The time of the event, not of the job that appends it.
    message_t m(type, component, text, target->now());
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
