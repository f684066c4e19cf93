#include "journal/journal.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <exception>
#include <mutex>

#include <boost/make_shared.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/version.hpp>

#include "base/archive_elements.h"
#include "base/check_ptr.h"
#include "base/values.h"
#include "base/pel_io.h"
#include "base/store_soon.h"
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
//
// A record once appended never changes: copies of the list share them, so
// that the snapshot the file is written from costs a pointer per record.
struct journal_records_t {
    typedef boost::shared_ptr<const message_t> record_t;
    std::vector<record_t> list;

    template <class Archive>
    void save(Archive& ar, const unsigned int /*version*/) const {
        save_pointed_elements(ar, list);
        const boost::serialization::collection_size_type count(list.size());
        ar << count;
        for (const record_t& m : list) {
            const std::int64_t time = m->time;
            ar << time;
        }
    }

    template <class Archive>
    void load(Archive& ar, const unsigned int version) {
        list.clear();
        // Made whole, times included, before they are shared.
        std::vector<message_t> read;
        const auto keep = [&read, this] {
            for (message_t& m : read)
                list.push_back(boost::make_shared<const message_t>(std::move(m)));
        };
        try {
            load_elements(ar, [&ar, &read] {
                message_t m;
                ar >> m;
                read.push_back(m);
            });
            if (version >= 1) {
                boost::serialization::collection_size_type count;
                ar >> count;
                // More times than records are the damage of another file:
                // only the records' own are read. Cut short, the times read
                // stay.
                for (std::size_t i = 0; i < count && i < read.size(); ++i) {
                    std::int64_t time = 0;
                    ar >> time;
                    read[i].time = time > 0 ? static_cast<std::time_t>(time) : 0;
                }
            }
        } catch (...) {
            keep();
            throw;
        }
        keep();
    }

    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

} // namespace pel

BOOST_CLASS_VERSION(pel::journal_records_t, 1)

namespace pel {

struct journal_t::impl {
    impl(const std::string& path, const boost::function<std::time_t()>& now)
        : file(&records, path, false), now(now), soon(path, [this] { hand_over(); }) {}

    // GTK thread: the queued half of mess(), one job per record. Each job
    // takes the oldest record on its way, so that records come in the order
    // their mess() calls put them on their way.
    void deliver() {
        message_t m;
        {
            std::lock_guard<std::mutex> lock(pending_mutex);
            if (pending.empty())
                return;
            m = pending.front();
            pending.pop_front();
        }
        do_mess(m);
    }

    void do_mess(message_t& m) {
        m.is_new = true;
        append(m);
        soon.changed();
        on_new_type(m.type);
        on_new_message(m);
    }

    void append(const message_t& m) { records.list.push_back(boost::make_shared<const message_t>(m)); }

    state_writer_t::render_t snapshot() const {
        return archive_of(boost::make_shared<const journal_records_t>(records));
    }
    void hand_over() { file.hand_over(snapshot()); }
    void store() {
        soon.stored();
        file.store_now(snapshot());
    }

    journal_records_t records;
    // Records made, not yet appended by their jobs.
    std::mutex pending_mutex;
    std::deque<message_t> pending;
    restored_t<journal_records_t> file;
    const boost::function<std::time_t()> now;
    // Each record reaches the file within seconds, not only at a normal
    // exit: a crash or a kill costs the last few at most.
    store_soon_t soon;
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
    pel_io_t* const queue = pel_utils::check_ptr(pel_io, __LINE__, __FILE__, "pel_io");
    {
        std::lock_guard<std::mutex> lock(target->pending_mutex);
        // The time of the event, not of the job that appends it.
        target->pending.emplace_back(type, component, text, target->now());
    }
    queue->post([target] { target->deliver(); }, 0);
}

void journal_t::mess_at(const notify::notify_type& type, const std::string& component, const std::string& text,
                        std::time_t time) {
    const boost::shared_ptr<impl> target = impl_;
    pel_io_t* const queue = pel_utils::check_ptr(pel_io, __LINE__, __FILE__, "pel_io");
    {
        std::lock_guard<std::mutex> lock(target->pending_mutex);
        target->pending.emplace_back(type, component, text, time);
    }
    queue->post([target] { target->deliver(); }, 0);
}

bool journal_t::holds(const notify::notify_type& type, const std::string& component, const std::string& text,
                      std::time_t time) const {
    const auto same = [&](const message_t& m) {
        return m.type == type && m.time == time && m.component == component && m.text == text;
    };
    {
        std::lock_guard<std::mutex> lock(impl_->pending_mutex);
        for (const message_t& m : impl_->pending)
            if (same(m))
                return true;
    }
    for (const journal_records_t::record_t& m : impl_->records.list)
        if (same(*m))
            return true;
    return false;
}

void journal_t::deliver_pending() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(impl_->pending_mutex);
            if (impl_->pending.empty())
                return;
        }
        impl_->deliver();
    }
}

void journal_t::mess_at_exit(const notify::notify_type& type, const std::string& component, const std::string& text) {
    keep_pending_at_exit();
    message_t m(type, component, text, impl_->now());
    m.is_new = true;
    impl_->append(m);
}

void journal_t::keep_pending_at_exit() {
    std::deque<message_t> on_their_way;
    {
        std::lock_guard<std::mutex> lock(impl_->pending_mutex);
        on_their_way.swap(impl_->pending);
    }
    for (message_t& m : on_their_way) {
        m.is_new = true;
        impl_->append(m);
    }
}

std::vector<message_t> journal_t::get_messages() const {
    std::vector<message_t> messages;
    messages.reserve(impl_->records.list.size());
    for (const journal_records_t::record_t& m : impl_->records.list)
        messages.push_back(*m);
    return messages;
}

void journal_t::store() { impl_->store(); }

void journal_t::clear() {
    impl_->records.list.clear();
    impl_->store();
}

journal_t* journal() {
    static journal_t the_journal(values::kavex_dir() + "/.journal");
    return &the_journal;
}

} // namespace pel
