#pragma once
// The Quarantine's folder, watched for entries that arrive or go while the
// page lists it: this program stores into it from its threat pop-ups and its
// scans, and other programs (the monitor) store into it on their own. A
// burst of changes (every file stored comes with its information file, and
// several files often come at once) is looked at once, a moment after it
// began. What the folder held when the page last listed it is kept as its
// names and their inodes, so that a look finds at a glance whether anything
// came or went since (the page's own acts, which list the folder anew at
// once, among them).
//
// GTK thread only. Where the folder cannot be watched (a file system that
// tells of no change), the page is listed anew only when it is shown, as
// before; that is logged once.
#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gio/gio.h>

namespace pel {

class quarantine_watch_t {
public:
    // `look` runs on the GTK thread a moment after the folder changed, once
    // for every change made meanwhile; it returns false when it cannot look
    // now (the page is busy), and is then called again a moment later.
    quarantine_watch_t(const std::string& folder, const std::function<bool()>& look);
    ~quarantine_watch_t();
    quarantine_watch_t(const quarantine_watch_t&) = delete;
    quarantine_watch_t& operator=(const quarantine_watch_t&) = delete;

    // What the folder holds now is what the page lists: called before the
    // page reads its list.
    void listed();
    // Whether anything came or went since listed().
    bool changed_since_listed() const;
    // How long a look waits after the first change of a burst; the page
    // makes it longer where listing takes long, so that a stream of
    // arrivals leaves the window time for the person.
    void set_delay(unsigned milliseconds) { delay_ = milliseconds; }

private:
    typedef std::vector<std::pair<std::string, ino_t>> names_t;
    names_t names() const;
    static void on_changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, quarantine_watch_t* self);
    static gboolean on_due(gpointer data);
    void arm();

    std::string folder_;
    std::function<bool()> look_;
    GFileMonitor* monitor_ = nullptr;
    guint due_ = 0;
    unsigned delay_;
    names_t listed_;
};

} // namespace pel
