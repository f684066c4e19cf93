#pragma once
// src/desktop: desktop services: pictures, animations, the tray icon, session, language, autostart, the root prompt.
// Uses log and base; nothing above.
//
// The packaged icons, each read from "/opt/kavex/doc/kavex-pel" on first use
// and kept for the life of the process: every call returns the same image,
// which the caller shares and never releases. An icon that cannot be read is
// null for good (there is no second attempt) and says so in the log at
// every call.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace pel_pictures {

// An image with the full path it was read from.
struct icon_data_t {
    icon_data_t() = default;
    GdkPixbuf* pixbuf = nullptr; // null when the file could not be read
    std::string path;
};

GdkPixbuf* tray_icon();
GdkPixbuf* tray_warning_icon();
GdkPixbuf* tray_updating_icon();
GdkPixbuf* start_small_icon();
GdkPixbuf* stop_small_icon();
GdkPixbuf* hdd_icon();
GdkPixbuf* archive_threat();
GdkPixbuf* hide_hidden_icon();
GdkPixbuf* show_hidden_icon();
GdkPixbuf* restore_to();
GdkPixbuf* restore();
GdkPixbuf* automatic_icon();
GdkPixbuf* manual_icon();
GdkPixbuf* lupa_warn();
GdkPixbuf* lupa();
GdkPixbuf* move_to_quarantine();
GdkPixbuf* remove();
GdkPixbuf* cure();
// "32.png", shown by the text-entry dialog.
GdkPixbuf* password_icon();
GdkPixbuf* cured_shield();   // red
GdkPixbuf* info_shield();    // green
GdkPixbuf* warning_shield(); // yellow
// The same file as file_icon(), in an image of its own.
GdkPixbuf* clean_icon();
GdkPixbuf* scanner_icon();
GdkPixbuf* warlin_icon();
GdkPixbuf* notchecked_icon();
GdkPixbuf* suspicious_icon();
GdkPixbuf* infections_icon();
GdkPixbuf* threats_icon();
GdkPixbuf* archive_icon();
GdkPixbuf* dir_icon();
GdkPixbuf* file_icon();
GdkPixbuf* temp_file_icon();

// The tray's pictures with their paths, read apart from tray_icon() and
// tray_warning_icon().
const icon_data_t* tray_icon_data();
const icon_data_t* tray_warning_icon_data();

// Animation frames in the order of their file names as text; a frame that
// cannot be read is left out (and logged once).
const std::vector<const icon_data_t*>& updater_tray_icon_datas();
std::vector<GdkPixbuf*> updater_tray_pixbufs();
std::vector<GdkPixbuf*> updater_pixbufs();
std::vector<GdkPixbuf*> scanning_pixbufs();

// The bubble behind a panel tile's label of `length` bytes: round up to 2,
// then medium, long and twice long. Missing pictures are null, unlogged.
GdkPixbuf* notify_area(unsigned long length);

// The icon of a report entry (report::entry_info_t): by its kind and, for a
// threat, by the threat's kind.
template <class Entry>
GdkPixbuf* entry_type_icon(const Entry& entry) {
    switch (static_cast<int>(entry.type)) {
    case 2: // skipped
    case 3: // error
        return notchecked_icon();
    case 4: // archive
        return archive_icon();
    case 6: // threat
        switch (static_cast<int>(entry.virus_type)) {
        case 1:
        case 2:
            return infections_icon();
        case 3:
            return suspicious_icon();
        default:
            return threats_icon(); // the other kinds, and a kind the reader did not know
        }
    default:
        return clean_icon();
    }
}

// Every name is shown as a plain file.
GdkPixbuf* file_tipe_icon(const std::string& name);

// The folder icon for a directory (symbolic links followed), the file icon
// for anything else, a path that cannot be looked at included.
GdkPixbuf* path_type_icon(const std::string& path);

} // namespace pel_pictures
