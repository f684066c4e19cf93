#include "agent/pel_agent_server_handler.h"

#include <libintl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>

#include <boost/bind/bind.hpp>
#include <boost/weak_ptr.hpp>

#include "agent/pel_agent.h"
#include "agent/pel_agent_server.h"
#include "base/pel_error.h"
#include "base/pel_io.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// The files are in /tmp, where anybody may put something at our names
// before we start: only a socket of our own user, left by an earlier process
// that had our process id, is taken away.
void remove_stale_socket(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return;
        throw pel_error_t("", path, errno);
    }
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
        throw pel_error_t("", path + " " + gettext("exists and is not a socket of this user"));
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw pel_error_t("", path, errno);
}

} // namespace

struct pel_agent_server_handler_t::impl {
    impl(pel_agent_t& agent, pel_io_t& io) : agent(agent), io(io) {}

    bool es() const { return agent.get_es_mode(); }
    // Raises the signal on the GTK thread, unless the handler is gone by then.
    void post(signal_t impl::*signal) {
        boost::weak_ptr<impl> weak = self;
        io.post(
            [weak, signal] {
                if (boost::shared_ptr<impl> alive = weak.lock())
                    ((*alive).*signal)();
            },
            0);
    }

    void config_updated();
    void rights_updated();
    void status_changed();
    void bases_updated();
    void session_closed();

    pel_agent_t& agent;
    pel_io_t& io;
    boost::weak_ptr<impl> self;
    signal_t config_signal;
    signal_t rights_signal;
    signal_t status_signal;
    signal_t bases_signal;
    signal_t closed_signal;
    // Last, so that it stops before the signals its relays raise go.
    pel_agent_server_t server;
};

void pel_agent_server_handler_t::impl::config_updated() {
    if (!es())
        return;
    PEL_LOG(LOG_INFO, gettext("Agent has received updated configuration"));
    post(&impl::config_signal);
}

void pel_agent_server_handler_t::impl::rights_updated() {
    if (!es())
        return;
    PEL_LOG(LOG_INFO, gettext("Agent has received updated rights"));
    post(&impl::rights_signal);
}

void pel_agent_server_handler_t::impl::status_changed() {
    if (!es())
        return;
    post(&impl::status_signal);
    PEL_LOG(LOG_INFO, "es server status has been changed");
}

void pel_agent_server_handler_t::impl::bases_updated() {
    if (!es())
        return;
    PEL_LOG(LOG_INFO, gettext("Bases have been updated."));
    post(&impl::bases_signal);
}

void pel_agent_server_handler_t::impl::session_closed() {
    if (!es())
        return;
    PEL_LOG(LOG_WARNING, "agent sesion closed!");
    post(&impl::closed_signal);
}

pel_agent_server_handler_t::pel_agent_server_handler_t(pel_agent_t& agent, pel_io_t& io,
                                                       const std::vector<std::string>& paths)
    : impl_(new impl(agent, io)),
      config_updated(impl_->config_signal),
      rights_updated(impl_->rights_signal),
      status_changed(impl_->status_signal),
      bases_updated(impl_->bases_signal),
      session_closed(impl_->closed_signal) {
    impl_->self = impl_;
    for (const std::string& path : paths)
        remove_stale_socket(path);
    // The sockets are made 0600: the agent runs as root and reaches them
    // all the same; nobody else has anything to say here.
    impl_->server.start(paths);
    impl* self = impl_.get();
    impl_->server.config_updated.connect(boost::bind(&impl::config_updated, self));
    impl_->server.rights_updated.connect(boost::bind(&impl::rights_updated, self));
    impl_->server.status_changed.connect(boost::bind(&impl::status_changed, self));
    impl_->server.bases_updated.connect(boost::bind(&impl::bases_updated, self));
    impl_->server.session_closed.connect(boost::bind(&impl::session_closed, self));
}

void pel_agent_server_handler_t::remove_socket_files() const { impl_->server.remove_socket_files(); }

} // namespace pel
