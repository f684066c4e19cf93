#pragma once
// Binds one object to one per-user state file that holds it as a Boost text
// archive. The owner reads once after building the object and writes at the
// moments it chooses, through the writer of the state files
// (base/state_writer.h), which tries a file that cannot be written again
// until it is: from the object's archive made at once, or from a snapshot
// made into its archive on the writer's thread. The object must be serialisable
// with pel::capped_text_iarchive_t and boost::archive::text_oarchive.
//
// Include where the binding is instantiated: it pulls in the archives.
#include <syslog.h>

#include <cstddef>
#include <exception>
#include <sstream>
#include <string>

#include <boost/archive/text_oarchive.hpp>
#include <boost/shared_ptr.hpp>

#include "base/capped_text_iarchive.h"
#include "base/read_capped.h"
#include "base/state_writer.h"
#include "log/pel_log.h"

namespace pel {

// Far above any real state file. A longer one is damaged or not ours, and is
// not read at all.
const std::size_t restored_file_cap = std::size_t(256) << 20;

// The file's text: the object as the one object of a Boost text archive.
// Errors of the archive reach the caller.
template <class T>
std::string archive_text(const T& object) {
    std::ostringstream os;
    {
        boost::archive::text_oarchive ar(os);
        ar << object;
    }
    return os.str();
}

// What makes the file's text of a snapshot on the writer's thread. The
// snapshot must be of a type whose archive is the file's (the bound type,
// or one that writes the same classes in the same order), and must share
// nothing that the owner changes afterwards.
template <class Snapshot>
state_writer_t::render_t archive_of(const boost::shared_ptr<const Snapshot>& snapshot) {
    return [snapshot] { return archive_text(*snapshot); };
}

template <class T>
class restored_t {
public:
    // With `automatic` true the file is read here (an exception reaches the
    // caller) and written by the destructor.
    restored_t(T* object, const std::string& path, bool automatic)
        : object_(object), path_(path), automatic_(automatic) {
        if (automatic_)
            load();
    }

    ~restored_t() {
        if (!automatic_)
            return;
        try {
            store();
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "cannot store " << path_ << " - " << e.what());
        }
    }

    restored_t(const restored_t&) = delete;
    restored_t& operator=(const restored_t&) = delete;

    // Reads the file into the object: true when an archive was read, false
    // for a missing or empty file. A failure counts as a read attempt all
    // the same, so that the next store replaces the damaged file; what the
    // read put into the object before the failure stays there, and the
    // exception reaches the caller.
    bool load() {
        attempted_ = true;
        std::string text;
        if (!pel_utils::read_file_capped(path_, restored_file_cap, text) || text.empty())
            return false;
        std::istringstream is(text);
        capped_text_iarchive_t ar(is, text.size());
        ar >> *object_;
        return true;
    }

    // Replaces the file with the object, through the program's writer of
    // state files, and waits for it as store_now. Nothing is written before
    // a read was attempted: an owner's changes while it is still being
    // built, or while it reads its own file, must not reach the file. The
    // archive is made here and the file replaced whole, so a crash or a full
    // disk leaves the previous file as it was; a file that cannot be written
    // is logged and tried again by the writer, and the object stays as it
    // is. Errors of the archive itself reach the caller.
    void store() {
        if (!attempted_)
            return;
        const T& object = *object_;
        const std::string text = archive_text(object);
        store_now([text] { return text; });
    }

    // Hands what the file is to hold (archive_of a snapshot) to the
    // program's writer of state files, which replaces the file on its own
    // thread after every earlier hand-over of it. Not before a read was
    // attempted, as store(). A file that cannot be written, and errors of
    // the archive, are logged by the writer, which tries again.
    void hand_over(const state_writer_t::render_t& render) {
        if (attempted_)
            last_ = state_writer().hand_over(path_, render);
    }

    // The same, and then waits until the writer has tried it, its while at
    // most (state_writer_t::wait), as written().
    bool store_now(const state_writer_t::render_t& render) {
        hand_over(render);
        return written();
    }

    // Waits until the writer has tried the last hand-over: true when the
    // file holds it, or when nothing was to be written; false when its write
    // failed (it is tried again later) or did not end in time.
    bool written() {
        if (last_ == 0)
            return true;
        if (!state_writer().wait(path_, last_)) {
            PEL_LOG(LOG_WARNING, "cannot store " << path_ << " - still being written");
            return false;
        }
        return !state_writer().failing(path_);
    }

    const std::string& path() const { return path_; }
    bool attempted() const { return attempted_; }

private:
    T* object_;
    std::string path_;
    bool attempted_ = false;
    bool automatic_;
    // The writer's ticket of the last hand-over; 0: none yet.
    state_writer_t::ticket_t last_ = 0;
};

} // namespace pel
