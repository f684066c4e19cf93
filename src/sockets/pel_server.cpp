#include "sockets/pel_server.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <sstream>
#include <utility>

#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/weak_ptr.hpp>

#include "base/errno_text.h"
#include "base/path_in_way_error.h"
#include "base/pel_error.h"
#include "base/pel_translator.h"
#include "conf/conf_opt_value.h"
#include "sockets/arriving_path.h"
#include "sockets/ipc_address.h"
#include "sockets/ipc_command.h"
#include "sockets/ipc_message.h"
#include "sockets/ipc_server.h"
#include "base/pel_io.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// A socket file left by an earlier run of this user's program would block the
// bind. Only that is removed: whatever else lies at the path (a file, a link,
// someone else's socket) is not ours to delete.
void remove_stale_socket(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        // Nothing there, or nothing this user may look at: the bind tells.
        const int err = errno;
        if (err != ENOENT)
            PEL_LOG(LOG_WARNING, "server: " << path << " - " << pel_utils::errno_text(err));
        return;
    }
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) {
        PEL_LOG(LOG_ERR, "server: " << path << " is in the way and not a socket of this user; left alone");
        throw path_in_way_error_t(path, "cannot listen at " + path + ": something else is in the way");
    }
    if (::unlink(path.c_str()) != 0) {
        const int err = errno;
        if (err != ENOENT)
            PEL_LOG(LOG_WARNING, "server: cannot remove " << path << " - " << pel_utils::errno_text(err));
    }
}

std::string without_line_end(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace

struct pel_server_t::impl : boost::enable_shared_from_this<pel_server_t::impl> {
    explicit impl(pel_io_t& queue) : io(queue) {}

    ~impl() {
        // Connections still being handled finish before the signals go.
        server.reset();
    }

    void listen(const std::string& address, int mode) {
        remove_stale_socket(kavex::ipc::remove_prefix(address));
        server.reset(new kavex::ipc::server_t(address));
        server->listen([this](boost::shared_ptr<std::iostream> stream) { handler(stream); }, mode);
    }

    // On the connection's thread: everything from outside is parsed here, so
    // that only a finished job reaches the GTK thread; a scan is handed on
    // here.
    void handler(boost::shared_ptr<std::iostream> stream) {
        std::string read;
        try {
            kavex::ipc::command_t cmd =
                kavex::ipc::read_command(*stream->rdbuf(), kavex::ipc::max_command_bytes, &read);
            if (cmd.name == "scan")
                take_scan(cmd);
            else if (names_a_file(cmd))
                io.post(job_for(cmd), 0);
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "server: handler: cmd: " << without_line_end(read) << " - " << e.what());
        }
    }

    // A notice or a report of the monitor whose path no file can have goes
    // no further: the pop-up would offer to act on it, and the journal and
    // the Results page would keep it. The scans' paths are judged where
    // their addresses become paths (core/scan_commands.h).
    static bool names_a_file(kavex::ipc::command_t& cmd) {
        const char* const key = cmd.name == "notify" ? "path" : cmd.name == "report" ? "filename" : nullptr;
        if (key == nullptr)
            return true;
        const std::string& path = cmd[key];
        const std::string unfit = kavex::ipc::unfit_path_reason(path);
        if (unfit.empty())
            return true;
        PEL_LOG(LOG_WARNING, "server: " << cmd.name << ": refused " << kavex::ipc::brief_path(path) << " - " << unfit);
        return false;
    }

    void take_scan(kavex::ipc::command_t& cmd) {
        std::vector<std::string> paths = conf_opt_value_t::get_vector_from_string(cmd["args"]);
        const auto part = cmd.args.find("part");
        if (part == cmd.args.end()) {
            sig_scan(std::move(paths));
            return;
        }
        scan_part_t p;
        unsigned piece = 0, pieces = 0;
        try {
            p = scan_part_t::parse(part->second);
            parse_share(cmd["piece"], max_pieces, piece, pieces);
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "server: scan: " << e.what() << "; scanned as a request of its own");
            sig_scan(std::move(paths));
            return;
        }
        // Only says how many files a piece that never comes held: one
        // that cannot be read costs the count, not the paths.
        const auto files = cmd.args.find("files");
        if (files != cmd.args.end()) {
            try {
                p.files = parse_files(files->second);
            } catch (const std::exception& e) {
                PEL_LOG(LOG_WARNING, "server: scan: " << e.what());
            }
        }
        sig_scan_part(p, piece, pieces, std::move(paths));
    }

    // The job raises its signal only while the server lives.
    template <class Emit>
    boost::function<void()> guarded(Emit emit) {
        boost::weak_ptr<impl> self = weak_from_this();
        return [self, emit]() {
            if (boost::shared_ptr<impl> alive = self.lock())
                emit(*alive);
        };
    }

    boost::function<void()> job_for(kavex::ipc::command_t& cmd) {
        if (cmd.name == "warlin_status_changed")
            return guarded([](impl& s) { s.sig_warlin_status_changed(); });
        if (cmd.name == "message") {
            kavex::ipc::message_t message;
            message.load_archive(cmd["archive"]);
            const std::string text = message.str([](const std::string& term) { return pel::tr()->tr(term); });
            const std::string component = message.component;
            return guarded([component, text](impl& s) { s.sig_message(component, text); });
        }
        if (cmd.name == "show")
            return guarded([](impl& s) { s.sig_show(); });
        if (cmd.name == "notify") {
            const bool noncurable = cmd["noncurable"] == "yes";
            const std::string path = cmd["path"], report = cmd["report"], threat = cmd["threat"];
            return guarded(
                [noncurable, path, report, threat](impl& s) { s.sig_notify(noncurable, path, report, threat); });
        }
        if (cmd.name == "report") {
            const std::string filename = cmd["filename"], report = cmd["report"], action = cmd["action"],
                              timestamp = cmd["timestamp"];
            return guarded(
                [filename, report, action, timestamp](impl& s) { s.sig_report(filename, report, action, timestamp); });
        }
        throw pel_error_t("", "unknown command");
    }

    pel_io_t& io;
    boost::shared_ptr<kavex::ipc::server_t> server;
    boost::signals2::signal<void()> sig_warlin_status_changed;
    boost::signals2::signal<void(std::string, std::string)> sig_message;
    boost::signals2::signal<void()> sig_show;
    boost::signals2::signal<void(std::vector<std::string>)> sig_scan;
    boost::signals2::signal<void(scan_part_t, unsigned, unsigned, std::vector<std::string>)> sig_scan_part;
    boost::signals2::signal<void(bool, std::string, std::string, std::string)> sig_notify;
    boost::signals2::signal<void(std::string, std::string, std::string, std::string)> sig_report;
};

pel_server_t::pel_server_t(pel_io_t& io)
    : impl_(new impl(io)),
      sig_warlin_status_changed(impl_->sig_warlin_status_changed),
      sig_message(impl_->sig_message),
      sig_show(impl_->sig_show),
      sig_scan(impl_->sig_scan),
      sig_scan_part(impl_->sig_scan_part),
      sig_notify(impl_->sig_notify),
      sig_report(impl_->sig_report) {}

void pel_server_t::listen(const std::string& address, int mode) { impl_->listen(address, mode); }

} // namespace pel
