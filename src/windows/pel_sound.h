#pragma once
// The program's one sound player: plays the sound that the sounds page of
// the settings gives a kind of journal record, within the hours the settings
// allow, at most one sound a second, through GStreamer or the user's command.
// GTK thread only. Until init binds it to the sounds page it plays nothing
// and its notification map is empty.
#include <string>

#include <boost/shared_ptr.hpp>

#include "windows/conf_clock.h"
#include "journal/notify_type.h"
#include "windows/sounds_map.h"
#include "windows/widget_t.h"

namespace pel {

class sounds_view_t;

class pel_sound_t {
public:
    typedef widget_t<sounds_view_t, string_list_t> binding_t;

    static pel_sound_t& instance();

    pel_sound_t(const pel_sound_t&) = delete;
    pel_sound_t& operator=(const pel_sound_t&) = delete;

    // Binds the player to the sounds page and the program's settings (which
    // must outlive it); the rate limit starts again and GStreamer is opened
    // again on the next sound that needs it.
    void init(const boost::shared_ptr<binding_t>& sounds, const pel_conf_t& settings);
    // The same with the settings and the clock as a test gives them, the
    // GStreamer library and the sink element's factory, for runs without the
    // program's settings or without a sound device.
    void init(const boost::shared_ptr<binding_t>& sounds, const conf_clock_t& env, const std::string& library,
              const std::string& sink_factory);

    // Which kinds have a sound file and a pop-up; empty before init.
    sounds_map_t get_notify_map() const;
    // The kind's sound, if the settings allow one now.
    void play(notify::notify_type type);
    // The file now, whatever the sound switch and the hours say.
    void play_file(const std::string& path);

    struct impl;

private:
    pel_sound_t() = default;

    boost::shared_ptr<impl> impl_;
};

} // namespace pel
