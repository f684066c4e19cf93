#pragma once
// src/sockets: the command socket: the text-archive socket kit, the command server, the second start's hand-over.
// Uses log, base, desktop and conf; nothing above.
//
// The command socket of the running instance. A second start of the program
// sends "show" and "scan"; the on-access monitor sends its notifications,
// reports, status changes and messages. Each connection carries one command,
// read and interpreted on a thread of the server's; the matching signal is
// raised on the GTK thread through the job queue, but for "scan", whose
// thousands of paths the GTK thread must not take one by one. Nothing is
// ever answered.
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include "base/scan_part.h"

namespace pel {

class pel_io_t;

class pel_server_t {
public:
    struct impl;

private:
    // Declared first: the signal references below are bound to it.
    boost::shared_ptr<impl> impl_;

public:
    explicit pel_server_t(pel_io_t& io);

    // Listens on address ("local:" and a path), giving the socket file
    // `mode`. A socket of this user left at the path by an earlier run is
    // replaced; anything else there makes it throw, as does an address
    // without "local:" or a socket that cannot be made. Called once the
    // signals are connected: the scan signals are raised on the server's
    // threads as soon as a command comes, and one raised before its slot is
    // connected reaches nobody.
    void listen(const std::string& address, int mode);

    // The most pieces one part of a request is sent in.
    static const unsigned max_pieces = 1024;

    // "warlin_status_changed"
    boost::signals2::signal<void()>& sig_warlin_status_changed;
    // "message": component, translated text
    boost::signals2::signal<void(std::string, std::string)>& sig_message;
    // "show"
    boost::signals2::signal<void()>& sig_show;
    // "scan": the paths. Raised on the server's thread that handles the
    // command, as sig_scan_part: slots may be called on several threads at
    // once, touch no widget and hand what the GTK thread is to do to the job
    // queue.
    boost::signals2::signal<void(std::vector<std::string>)>& sig_scan;
    // "scan" of piece J of K of one part of a request in several commands:
    // the part (with the request's count of files when the command said it),
    // J, K and the paths. A "scan" whose part or piece cannot be read is
    // logged and raises sig_scan with its paths, a request of its own:
    // nothing asked for is dropped. A count of files that cannot be read is
    // logged and left unknown.
    boost::signals2::signal<void(scan_part_t, unsigned, unsigned, std::vector<std::string>)>& sig_scan_part;
    // "notify": noncurable, path, report, threat. A notice or a report
    // whose path no file can have (sockets/arriving_path.h) raises nothing
    // and is logged.
    boost::signals2::signal<void(bool, std::string, std::string, std::string)>& sig_notify;
    // "report": filename, report, action, timestamp
    boost::signals2::signal<void(std::string, std::string, std::string, std::string)>& sig_report;
};

} // namespace pel
