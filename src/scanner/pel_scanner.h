#pragma once
// src/scanner: on-demand scanning: the daemon front end, the scan targets, the scan page.
// Uses log, base, desktop, conf, sockets, journal, monitor, agent, quarantine and threats; nothing above.
//
// The one way the program runs on-demand scans: the daemon client plus the
// gates that allow scanning, one scan at a time, the exclusions, the boot
// records of disks named among the paths, cures on a single worker, pause,
// continue, stop and progress. Everything it finds leaves through the four
// signals, which fire on other threads than the GTK one (see below), so
// their handlers must be thread-safe.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include "threats/file_identity.h"

namespace pel {

// What one scan came to, taken when it ends: its own figures, whatever scan
// follows it before its end is handled.
struct scan_outcome_t {
    // Files and boot records the daemon answered for.
    uint64_t scanned = 0;
    // Objects reported as not scanned (no answer from the daemon).
    uint64_t not_scanned = 0;
    uint64_t size = 0;
    int64_t seconds = 0;
    // Ended by stop(), not by coming to its end.
    bool stopped = false;
};

// The file a scan's answer is about, as the scan knows it.
struct scanned_file_t {
    // The file as it was when its path was handed to the daemon: what is
    // done to the path later is done to that file only. None for what was
    // no regular file or could not be looked at, and for objects that are
    // no file the scan sent (a boot record, an object not scanned).
    boost::optional<file_identity_t> judged;
    // It changed, or another file was put at its path, or a folder of its
    // path was renamed or exchanged, while the daemon read it: the answer
    // is about a file that is no longer there as read, or another one.
    bool changed = false;
};

// What became of one cure, judged on the cure worker from what the daemon
// answered, or from why it could not be asked.
struct cure_outcome_t {
    enum verdict_t {
        // The daemon cured it: `content` is the cured file (it may be empty).
        cured,
        // The daemon judged it and could not cure it: what is configured for
        // incurable files may be done to it.
        incurable,
        // Nobody judged it: not sent (too large, unreadable, no daemon), no
        // answer within the bound, an answer that is no verdict, or the file
        // changed while it was read. `reason` says which; nothing may be done
        // to the file.
        not_cured,
        // The daemon found nothing in it to cure.
        clean,
    };
    std::string path;
    verdict_t verdict = not_cured;
    // The daemon's report lines; for an answer without them, lines made
    // from its code (see answer_lines.h).
    std::vector<std::string> lines;
    // The cured file, for a file that was cured; none otherwise. It may be
    // as large as the file, so every copy of the outcome shares it, and it
    // goes with the last of them.
    std::shared_ptr<const std::string> content;
    std::string reason;
    // The monitor flag the cure was asked with; false for a boot record.
    bool monitor = false;
    // The file as it was when its content was read and sent: the cured
    // content may only replace that file (none for a boot record).
    boost::optional<file_identity_t> identity;
};

// What a cure may take, read from the settings when it is asked for.
struct cure_limits_t {
    // Larger files are not sent (the file, and then its cured copy, is held
    // in memory).
    uint64_t max_size = 0;
    // How long the daemon has to answer.
    unsigned answer_seconds = 0;
};

class pel_scanner_t {
public:
    struct impl;

    // path, report lines, automatic-action flag of the scan: false for an
    // answer that names nothing (no lines of its own, no virus name), whose
    // lines are made from its code alone; the file the answer is about. On
    // a scanning thread or the front end's I/O thread; on the caller of
    // scan() for a disk that cannot be read.
    typedef boost::signals2::signal<void(const std::string&, const std::vector<std::string>&, bool,
                                         const scanned_file_t&)>
        result_report_t;
    // Every cure asked for, file or boot record, once. On the I/O thread.
    typedef boost::signals2::signal<void(const cure_outcome_t&)> file_cured_t;
    typedef boost::signals2::signal<void()> notification_t;

    // Starts the I/O thread; nothing is asked of the daemon yet.
    explicit pel_scanner_t(const std::string& socket_path);

    // Throws pel_error_t "scanning already active!" while a scan runs; does
    // nothing while scanning is disabled or not allowed. Boot records of
    // disks among the paths are scanned before this returns.
    void scan(const std::vector<std::string>& paths, const bool& automatic, const std::vector<std::string>& excluded,
              const bool& check_archives, int time_out, int max_size_kb);
    // Queues the cure of a file or of a disk's boot record; its outcome comes
    // through file_cured, the outcome of a file cure with `monitor`. A cure
    // refused here (scanning not usable or not allowed) has an outcome too,
    // not cured. Throws pel_error_t for a disk that cannot be read and
    // written, and then nothing comes. Cures run one at a time, in the
    // order asked, each over a connection of its own and within its bound,
    // so that a slow answer holds up the next cure for that bound only.
    // GTK thread.
    void cure(const std::string& path, bool monitor);
    // Where cure() takes its limits from, at each call on the GTK thread;
    // until it is set, cure_limits() with no settings.
    void set_cure_limits(const boost::function<cure_limits_t()>& source);

    void pause();
    void cont();
    void stop();
    // Whoever looks after the daemon says what became of it after a check or
    // a start (GTK thread): it answers, or it could not be started. A scan
    // that found it gone sends its unanswered files once more, or reports
    // them as not scanned.
    void daemon_answers(bool answers);

    bool is_active() const;
    bool is_paused() const;
    bool is_path_producing_done() const;
    bool enabled() const;
    void set_enabled(bool enabled);
    // The central server's administrator lets this user scan (always so
    // outside central-protection mode).
    bool es_rights() const;
    void set_es_rights(bool granted);

    // Files and boot records of the last scan that the daemon answered for.
    uint64_t scanned() const;
    // Objects of the last scan that got no answer from the daemon (it could
    // not be reached or broke off): each was reported as not scanned, and
    // the scan did not complete.
    uint64_t not_scanned() const;
    uint64_t total_scan_size() const;
    double progress() const;
    std::string current() const;
    int64_t time() const;
    // The last scan that ended; read it from a slot of scanner_finished,
    // before another scan can start.
    scan_outcome_t outcome() const;
    // The paths the running scan, or else the last one, was asked for.
    std::vector<std::string> paths() const;

    // Asks the daemon on the calling thread, over a connection of its own.
    unsigned get_virus_records_number();

private:
    boost::shared_ptr<impl> impl_;

public:
    result_report_t& result_report;
    file_cured_t& file_cured;
    notification_t& scanner_started;
    notification_t& scanner_finished;
    // A request found the daemon gone or silent, or it broke off. Any thread;
    // once per loss a scan meets, and for every cure that met it. Whoever
    // looks after the daemon checks it (once at a time) and then calls
    // daemon_answers().
    notification_t& daemon_unreachable;
};

// The cure limits of the settings: ScannerMaxFileSizeToScan (kilobytes, 0
// none), never above the built-in cap, and the per-file time-out
// ScannerScanFileTimeout (seconds; 0 means the default bound, since a cure
// never waits without one).
cure_limits_t cure_limits(int max_size_kb, int file_timeout_seconds);

// Set once by the application object at start-up.
extern pel_scanner_t* pel_scanner;

} // namespace pel
