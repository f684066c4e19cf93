/*
 * Reads the packaged pictures with gdk-pixbuf, each behind a function whose function-local static
 * loads it on the first call and keeps it. Single icons go through single_t, tray pictures with
 * their paths through record_t, and animation frames through load_frames, which keeps only the
 * readable files. Single icons and records log a missing picture at each access through loaded(),
 * while a frame that fails is logged only when it is read.
 */
#include "desktop/pel_pictures.h"

#include <syslog.h>

#include "base/path_utils.h"
#include "base/values.h"
#include "log/pel_log.h"

namespace pel_pictures {

namespace {

// Every path below is this prefix followed by a file name or a glob pattern.
std::string data_dir() { return pel::values::kavex_bin_dir() + "/doc/kavex-pel/"; }

// No GError is asked for, so a failed read shows only as a null result, with no reason given.
GdkPixbuf* load_file(const std::string& path) { return gdk_pixbuf_new_from_file(path.c_str(), nullptr); }

// A picture that cannot be read stays null; every use says so in the log.
GdkPixbuf* loaded(GdkPixbuf* pixbuf, const char* name) {
    if (!pixbuf)
        PEL_LOG(LOG_ERR, name << " not found");
    return pixbuf;
}

// One icon, read when the function that holds it is first called.
class single_t {
public:
    explicit single_t(const char* name) : name_(name), pixbuf_(load_file(data_dir() + name)) {}
    GdkPixbuf* get() const { return loaded(pixbuf_, name_); }

private:
    const char* name_;
    GdkPixbuf* pixbuf_;
};

// Like single_t, but keeps the full path beside the image in an icon_data_t and hands out its
// address, which stays valid because each record is a function-local static.
class record_t {
public:
    explicit record_t(const char* name) : name_(name) {
        data_.path = data_dir() + name;
        data_.pixbuf = load_file(data_.path);
    }
    const icon_data_t* get() const {
        // Called only for its log line: the record is returned even when its image is null, so
        // callers must check pixbuf themselves.
        loaded(data_.pixbuf, name_);
        return &data_;
    }

private:
    const char* name_;
    icon_data_t data_;
};

// The readable frames among the files matching the pattern, in glob's order
// (file names as text).
std::vector<icon_data_t> load_frames(const std::string& pattern) {
    std::vector<icon_data_t> frames;
    for (const std::string& path : pel_utils::glob(pattern, 0)) {
        icon_data_t frame;
        frame.path = path;
        frame.pixbuf = load_file(path);
        if (frame.pixbuf)
            frames.push_back(frame);
        else
            PEL_LOG(LOG_WARNING, "cannot load pixbuf from " << path);
    }
    return frames;
}

// Drops the paths; only the pointers are copied, so the result shares the images that load_frames
// read.
std::vector<GdkPixbuf*> pixbufs_of(const std::vector<icon_data_t>& frames) {
    std::vector<GdkPixbuf*> out;
    for (const icon_data_t& f : frames)
        out.push_back(f.pixbuf);
    return out;
}

} // namespace

// One accessor per icon; the static is initialized once, even across threads, so a file is read at
// most once, and a failure is never retried.
#define PEL_SINGLE_ICON(function, file)   \
    GdkPixbuf* function() {               \
        static const single_t icon(file); \
        return icon.get();                \
    }

PEL_SINGLE_ICON(tray_icon, "tray.png")
PEL_SINGLE_ICON(tray_warning_icon, "tray-warning.png")
PEL_SINGLE_ICON(tray_updating_icon, "tray-updating-1.png")
PEL_SINGLE_ICON(start_small_icon, "start.png")
PEL_SINGLE_ICON(stop_small_icon, "stop.png")
PEL_SINGLE_ICON(hdd_icon, "hdd128.png")
PEL_SINGLE_ICON(archive_threat, "archive-threat.png")
PEL_SINGLE_ICON(hide_hidden_icon, "hide-hidden-files.png")
PEL_SINGLE_ICON(show_hidden_icon, "show-hidden-files.png")
PEL_SINGLE_ICON(restore_to, "undo-to-path.png")
PEL_SINGLE_ICON(restore, "undo.png")
PEL_SINGLE_ICON(automatic_icon, "automate-tools.png")
PEL_SINGLE_ICON(manual_icon, "manual-tools.png")
PEL_SINGLE_ICON(lupa_warn, "lupa-warn.png")
PEL_SINGLE_ICON(lupa, "lupa.png")
PEL_SINGLE_ICON(move_to_quarantine, "move_to_quarantine.png")
PEL_SINGLE_ICON(remove, "remove.png")
PEL_SINGLE_ICON(cure, "cure.png")
PEL_SINGLE_ICON(password_icon, "32.png")
PEL_SINGLE_ICON(cured_shield, "shield_red.png")
PEL_SINGLE_ICON(info_shield, "shield_green.png")
PEL_SINGLE_ICON(warning_shield, "shield_yellow.png")
PEL_SINGLE_ICON(clean_icon, "file.png")
PEL_SINGLE_ICON(scanner_icon, "scanner-16.png")
PEL_SINGLE_ICON(warlin_icon, "warlin-16.png")
PEL_SINGLE_ICON(notchecked_icon, "not-checked.png")
PEL_SINGLE_ICON(suspicious_icon, "suspicious.png")
PEL_SINGLE_ICON(infections_icon, "infected.png")
PEL_SINGLE_ICON(threats_icon, "threat.png")
PEL_SINGLE_ICON(archive_icon, "archive.png")
PEL_SINGLE_ICON(dir_icon, "folder.png")
PEL_SINGLE_ICON(file_icon, "file.png")
PEL_SINGLE_ICON(temp_file_icon, "temporary.png")

#undef PEL_SINGLE_ICON

const icon_data_t* tray_icon_data() {
    static const record_t icon("tray.png");
    return icon.get();
}

const icon_data_t* tray_warning_icon_data() {
    static const record_t icon("tray-warning.png");
    return icon.get();
}

// Each frame is copied onto the heap so that its address stays fixed after the temporary vector
// from load_frames is gone.
const std::vector<const icon_data_t*>& updater_tray_icon_datas() {
    // The records live as long as the process: callers keep pointers to them.
    static const std::vector<const icon_data_t*> records = [] {
        std::vector<const icon_data_t*> out;
        for (const icon_data_t& frame : load_frames(data_dir() + "tray-updating-*.png"))
            out.push_back(new icon_data_t(frame));
        return out;
    }();
    return records;
}

std::vector<GdkPixbuf*> updater_tray_pixbufs() {
    // Globs and reads the same files again, apart from updater_tray_icon_datas, so the two lists
    // hold different images; each call returns a copy of the pointer list.
    static const std::vector<GdkPixbuf*> frames = pixbufs_of(load_frames(data_dir() + "tray-updating-*.png"));
    return frames;
}

std::vector<GdkPixbuf*> updater_pixbufs() {
    static const std::vector<GdkPixbuf*> frames = pixbufs_of(load_frames(data_dir() + "update_48_*.png"));
    return frames;
}

std::vector<GdkPixbuf*> scanning_pixbufs() {
    static const std::vector<GdkPixbuf*> frames = pixbufs_of(load_frames(data_dir() + "scan_128_*.png"));
    return frames;
}

// All four backgrounds are read on the first call, whatever the length. For example, 0, 1 or 2
// gives round, 3 gives medium, 4 gives long_, and 5 or more gives longx2.
GdkPixbuf* notify_area(unsigned long length) {
    static GdkPixbuf* const round = load_file(data_dir() + "2-round.png");
    static GdkPixbuf* const medium = load_file(data_dir() + "2-medium.png");
    static GdkPixbuf* const long_ = load_file(data_dir() + "2-long.png");
    static GdkPixbuf* const longx2 = load_file(data_dir() + "2-longx2.png");
    if (length <= 2)
        return round;
    if (length == 3)
        return medium;
    if (length == 4)
        return long_;
    return longx2;
}

GdkPixbuf* file_tipe_icon(const std::string& /*name*/) { return file_icon(); }

GdkPixbuf* path_type_icon(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return dir_icon();
    return file_icon();
}

} // namespace pel_pictures
