/*
 * Watches the folder through a GIO monitor and calls `look` once per burst of changes: the first
 * event starts a timeout, later events before it fires add nothing, and the timeout calls `look`,
 * starting another timeout if `look` returns false. `names()` is a sorted snapshot of entry names
 * and inodes, which `listed()` stores and `changed_since_listed()` compares against.
 */
#include "windows/quarantine_watch.h"

#include <dirent.h>
#include <syslog.h>

#include <algorithm>
#include <exception>
#include <memory>

#include "log/pel_log.h"

namespace pel {

namespace {

// Long enough for a file and its information file to be both in place.
const unsigned default_delay_ms = 200;

} // namespace

quarantine_watch_t::quarantine_watch_t(const std::string& folder, const std::function<bool()>& look)
    : folder_(folder), look_(look), delay_(default_delay_ms) {
    GFile* file = g_file_new_for_path(folder.c_str());
    GError* error = nullptr;
    // On failure `monitor_` stays null, so `look` never runs; the destructor checks for that.
    monitor_ = g_file_monitor_directory(file, G_FILE_MONITOR_NONE, nullptr, &error);
    g_object_unref(file);
    if (!monitor_) {
        PEL_LOG(LOG_WARNING, "cannot watch the Quarantine " << folder << " - " << (error ? error->message : "")
                                                            << ": it is listed anew only when shown");
        if (error)
            g_error_free(error);
        return;
    }
    g_signal_connect(monitor_, "changed", G_CALLBACK(on_changed), this);
}

quarantine_watch_t::~quarantine_watch_t() {
    // The pending timeout goes first, so `on_due` never runs on a destroyed object.
    if (due_)
        g_source_remove(due_);
    if (monitor_) {
        g_signal_handlers_disconnect_by_data(monitor_, this);
        g_file_monitor_cancel(monitor_);
        g_object_unref(monitor_);
    }
}

void quarantine_watch_t::listed() { listed_ = names(); }

bool quarantine_watch_t::changed_since_listed() const { return names() != listed_; }

quarantine_watch_t::names_t quarantine_watch_t::names() const {
    names_t out;
    // An unreadable folder yields an empty list.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder_.c_str()), &closedir);
    if (!dir)
        return out;
    while (const struct dirent* entry = readdir(dir.get()))
        out.emplace_back(entry->d_name, entry->d_ino);
    // Sorting makes the comparison independent of readdir order; a file replaced under the same
    // name with another inode compares unequal.
    std::sort(out.begin(), out.end());
    return out;
}

void quarantine_watch_t::on_changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, quarantine_watch_t* self) {
    self->arm();
}

void quarantine_watch_t::arm() {
    if (!due_)
        due_ = g_timeout_add(delay_, &quarantine_watch_t::on_due, this);
}

gboolean quarantine_watch_t::on_due(gpointer data) {
    quarantine_watch_t* self = static_cast<quarantine_watch_t*>(data);
    // Cleared before `look` runs, so `arm()` can start a new timeout.
    self->due_ = 0;
    bool done = true;
    try {
        done = self->look_();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, "Quarantine: " << e.what());
    }
    // A throwing `look` counts as done and waits for the next change.
    if (!done)
        self->arm();
    return FALSE;
}

} // namespace pel
