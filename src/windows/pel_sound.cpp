#include "windows/pel_sound.h"

#include <sys/wait.h>

#include <exception>
#include <vector>

#include "base/pel_process_async.h"
#include "conf/conf_opt_value.h"
#include "conf/pel_conf.h"
#include "windows/gst_sound.h"
#include "windows/notify_data_wrap.h"
#include "log/pel_log.h"
#include "windows/sounds_view.h"

namespace pel {

namespace {

// Debian's multi-arch paths hold GStreamer 1.0 under its soname only.
const char* const gstreamer_library = "libgstreamer-1.0.so.0";

// From the start of hour `since` to the start of hour `to`, over midnight
// when `to` is earlier; equal hours mean the whole day.
bool hour_allowed(int since, int to, int hour) {
    int span = to - since;
    if (span <= 0)
        span += 24;
    int offset = hour - since;
    if (offset < 0)
        offset += 24;
    return offset < span;
}

std::string status_text(int status, const std::string& err) {
    if (!err.empty())
        return err;
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// The user's command stays shell text; the file is one argument of it, so
// that no character of its name is read by the shell.
void run_command(const std::string& stored, const std::string& file) {
    // As typed in the settings: "play -q" without the quotes the settings
    // keep it in, which would make the shell look for a program "play -q".
    const std::string command = conf_opt_value_t::typed_text(stored);
    const std::vector<std::string> args = {"/bin/sh", "-c", "(" + command + " \"$1\" 2>&1) >/dev/null", "sh", file};
    pel_process_async_t process("/bin/sh", args);
    process.start([](int status, const std::string&, const std::string& err) {
        if (status != 0)
            PEL_LOG(LOG_INFO, "cannot use sound command - " << status_text(status, err));
    });
}

} // namespace

struct pel_sound_t::impl {
    impl(const boost::shared_ptr<binding_t>& sounds, const conf_clock_t& env, const std::string& library,
         const std::string& sink_factory)
        : sounds(sounds), env(env), library(library), sink_factory(sink_factory) {}

    bool allowed_now() const;
    void play_now(const std::string& file);

    boost::shared_ptr<gst_sound_t> gst;
    boost::shared_ptr<binding_t> sounds;
    time_t last_sound = 0;
    conf_clock_t env;
    std::string library;
    std::string sink_factory;
};

bool pel_sound_t::impl::allowed_now() const {
    const pel_conf_t& conf = env.conf();
    if (!conf.PlaySound)
        return false;
    if (!conf.PlaySoundInterval)
        return true;
    const time_t now = env.now();
    struct tm local;
    localtime_r(&now, &local);
    if (hour_allowed(conf.PlaySoundSince, conf.PlaySoundTo, local.tm_hour))
        return true;
    PEL_LOG(LOG_INFO, "sound is not allowed by time");
    return false;
}

void pel_sound_t::impl::play_now(const std::string& file) {
    const time_t now = env.now();
    // One sound a second: the others of that second are dropped.
    if (last_sound >= now)
        return;
    try {
        const pel_conf_t& conf = env.conf();
        if (conf.SoundUseCommand) {
            if (!conf.SoundCommand.empty())
                run_command(conf.SoundCommand, file);
        } else {
            if (!gst)
                gst.reset(new gst_sound_t(library.c_str(), sink_factory.c_str()));
            gst->play_file(file.c_str());
        }
        last_sound = now;
    } catch (const std::exception& e) {
        // The second is not used up: the next request tries again.
        PEL_LOG(LOG_WARNING, e.what());
    }
}

pel_sound_t& pel_sound_t::instance() {
    static pel_sound_t player;
    return player;
}

void pel_sound_t::init(const boost::shared_ptr<binding_t>& sounds, const pel_conf_t& settings) {
    init(sounds, conf_clock_t::system(settings), gstreamer_library, "autoaudiosink");
}

void pel_sound_t::init(const boost::shared_ptr<binding_t>& sounds, const conf_clock_t& env, const std::string& library,
                       const std::string& sink_factory) {
    impl_.reset(new impl(sounds, env, library, sink_factory));
}

sounds_map_t pel_sound_t::get_notify_map() const {
    if (!impl_ || !impl_->sounds)
        return sounds_map_t();
    return impl_->sounds->get()->get_sounds_map();
}

void pel_sound_t::play(notify::notify_type type) {
    if (!impl_ || !impl_->allowed_now())
        return;
    const sounds_map_t map = get_notify_map();
    const auto found = map.find(type);
    if (found == map.end())
        return;
    const notify_data_wrap data(found->second);
    if (!data.sound)
        return;
    impl_->play_now(data.file());
}

void pel_sound_t::play_file(const std::string& path) {
    if (impl_)
        impl_->play_now(path);
}

} // namespace pel
