#pragma once
// Writes a gzip-compressed raw image of one disk into a directory, as
// "<directory>/<device's base name>.gz", and reports how it ended through
// the finished signal on the GTK thread. One image at a time.
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include "windows/image_drive.h"

namespace pel {

class image_creator_t {
public:
    enum IMAGE_STATUS { IMAGE_CREATED = 0, IMAGE_CANCELLED = 1, IMAGE_FAILED = 2 };
    typedef boost::signals2::signal<void(IMAGE_STATUS, std::string)> finished_signal_t;

    struct impl;

private:
    // Declared first: the signal reference below is bound to it.
    boost::shared_ptr<impl> impl_;

public:
    image_creator_t();
    image_creator_t(const image_creator_t&) = delete;
    image_creator_t& operator=(const image_creator_t&) = delete;

    // Starts writing the image; GTK thread. Whatever happens, the outcome
    // arrives through `finished`: a target that cannot be written or
    // programs that cannot be started end in IMAGE_FAILED with the reason.
    void start(boost::shared_ptr<drive_t> drive, std::string dir);
    // From the start until the end has been seen; any thread.
    bool is_active() const;
    // Kills both programs; the outcome is IMAGE_CANCELLED. Programs ended
    // by a signal from anyone else make IMAGE_FAILED.
    void cancel();
    // "Creating image <target>: <size> <unit> currently created." while
    // active and the target exists; otherwise empty.
    std::string get_status() const;

    // Raised on the GTK thread with the outcome and, for IMAGE_FAILED, the
    // reason: the programs' error output, after the signal that ended a
    // program when that is what failed.
    finished_signal_t& finished;
};

} // namespace pel
