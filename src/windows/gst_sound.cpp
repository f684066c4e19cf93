/*
 * Plays sound files through GStreamer functions looked up at run time in a library the caller
 * names. The constructor opens the library, binds the entry points, initialises GStreamer once per
 * process and makes a playbin and a sink element. Each play_file stops both elements, attaches the
 * sink on the first play in the process, then sets the file's URI and the stored volume and starts
 * playing. set_volume only stores a clamped value, which the next play_file applies.
 */
#include "windows/gst_sound.h"

#include <sys/stat.h>

#include <cerrno>
#include <libintl.h>
#include <memory>
#include <string>

#include <glib-object.h>

#include "base/dl_loader.h"
#include "base/pel_error.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// GStreamer's state numbers, unchanged since 0.10.
const int gst_state_null = 1;
const int gst_state_playing = 4;

// Any std::logic_error from opening the library becomes a pel_error_t that names the library, with
// the translated " is not found" after it.
std::unique_ptr<dl_loader_t> open_library(const char* library) {
    try {
        return std::unique_ptr<dl_loader_t>(new dl_loader_t(library, RTLD_LAZY));
    } catch (const std::logic_error&) {
        throw pel_error_t("", std::string(library) + gettext(" is not found"));
    }
}

} // namespace

struct gst_sound_t::impl {
    typedef void* (*element_factory_make_t)(const char*, const char*);
    typedef int (*element_set_state_t)(void*, int);
    typedef int (*init_check_t)(int*, char***, GError**);
    typedef void (*init_t)(int*, char***);
    typedef void (*deinit_t)();

    impl(const char* library, const char* sink_factory);
    ~impl();
    void play_file(const char* path);

    std::unique_ptr<dl_loader_t> lib;
    double volume = 1.0;
    element_factory_make_t element_factory_make = nullptr;
    element_set_state_t element_set_state = nullptr;
    init_check_t init_check = nullptr;
    init_t init = nullptr;
    // Bound with the others, never called: GStreamer cannot be initialised
    // again in the same process.
    deinit_t deinit = nullptr;
    void* sink = nullptr;
    void* play = nullptr;
};

// The library is opened in the initialiser, so every bind below has a handle. The elements are
// named "play" and "sink".
gst_sound_t::impl::impl(const char* library, const char* sink_factory) : lib(open_library(library)) {
    PEL_LOG(LOG_DEBUG, "gstreamer lib: " << library);
    lib->bind(&element_factory_make, "gst_element_factory_make");
    lib->bind(&element_set_state, "gst_element_set_state");
    lib->bind(&init_check, "gst_init_check");
    lib->bind(&init, "gst_init");
    lib->bind(&deinit, "gst_deinit");

    // The flag is shared by every instance and set only after a successful check, so a failed
    // initialisation is tried again by the next construction.
    static bool gst_init_once = false;
    if (!gst_init_once) {
        if (!init_check(nullptr, nullptr, nullptr))
            throw pel_error_t("", "gst_init_check failed");
        gst_init_once = true;
    }
    play = element_factory_make("playbin", "play");
    if (!play)
        throw pel_error_t("", gettext("unable to create Gstreamer playbin"));
    sink = element_factory_make(sink_factory, "sink");
    if (!sink)
        throw pel_error_t("", gettext("unable to create GStreamer audiosink"));
}

gst_sound_t::impl::~impl() {
    // A replaced player falls silent instead of playing on unowned.
    if (play)
        element_set_state(play, gst_state_null);
}

// The file's existence is checked with stat first, so that a missing file throws with errno rather
// than reaching GStreamer.
void gst_sound_t::impl::play_file(const char* path) {
    if (!path || !*path)
        throw pel_error_t("", gettext("empty audio file name"));
    struct stat st;
    if (stat(path, &st) != 0)
        throw pel_error_t("", "stat()", errno);
    // A name with blanks, '#' or '%' is escaped; a relative one is refused.
    GError* error = nullptr;
    gchar* escaped = g_filename_to_uri(path, nullptr, &error);
    if (!escaped) {
        const std::string text = error ? error->message : path;
        g_clear_error(&error);
        throw pel_error_t("", text);
    }
    const std::string uri = escaped;
    g_free(escaped);

    // Both elements go to the null state before the URI changes, which also silences whatever is
    // still playing.
    element_set_state(sink, gst_state_null);
    element_set_state(play, gst_state_null);
    // The flag is shared by every instance, so only the first play in the process sets the
    // audio-sink property.
    static bool set_sink_once = false;
    if (!set_sink_once) {
        g_object_set(G_OBJECT(play), "audio-sink", sink, NULL);
        set_sink_once = true;
    }
    g_object_set(G_OBJECT(play), "uri", uri.c_str(), NULL);
    g_object_set(G_OBJECT(play), "volume", volume, NULL);
    element_set_state(play, gst_state_playing);
    PEL_LOG(LOG_DEBUG, "gst: play: " << uri);
}

gst_sound_t::gst_sound_t(const char* library, const char* sink_factory) : impl_(new impl(library, sink_factory)) {}

void gst_sound_t::play_file(const char* path) { impl_->play_file(path); }

// Clamps to the range, e.g. 1.5 is stored as 1.0 and -0.2 as 0.0.
void gst_sound_t::set_volume(double volume) { impl_->volume = volume < 0.0 ? 0.0 : volume > 1.0 ? 1.0 : volume; }

void* gst_sound_t::playbin() const { return impl_->play; }

} // namespace pel
