#pragma once
// A sound player over the GStreamer library opened at run time, so that the
// program starts and runs without it: one playbin whose every play stops the
// sound before.
#include <boost/shared_ptr.hpp>

namespace pel {

class gst_sound_t {
public:
    // Opens the library and builds the playbin and the sink element made by
    // `sink_factory`. Throws pel_error_t "<library> is not found" when the
    // library cannot be opened, std::logic_error when it lacks an entry point,
    // and pel_error_t when GStreamer or an element cannot be made.
    explicit gst_sound_t(const char* library, const char* sink_factory = "autoaudiosink");

    // Starts playing the file and returns at once; GStreamer plays on threads
    // of its own. Throws pel_error_t for an empty or unreadable name.
    void play_file(const char* path);
    // Used by later plays; clamped to 0.0-1.0.
    void set_volume(double volume);

    // The playbin ("play"), for a caller that watches its state.
    void* playbin() const;

    struct impl;

private:
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
