/*
 * Client for the central-protection agent: impl holds one persistent session per application
 * identity, the cached status, rights and mode, and the three signals. Every request builds a
 * protocol message and runs through impl::execute, which checks that the socket file exists, picks
 * the identity's session and applies a deadline. get_status, update_rights and set_es_mode update
 * the cached state and raise the matching signal, and a copy works on the same impl as its source.
 */
#include "agent/pel_agent.h"

#include <libintl.h>
#include <syslog.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <sstream>

#include <boost/format.hpp>

#include "base/fs.h"
#include "base/pel_error.h"
#include "ipc/kx_agent_status_client.h"
#include "ipc/kx_client_session.h"
#include "ipc/kx_config_client.h"
#include "ipc/kx_config_store_client.h"
#include "ipc/kx_conn_settings.h"
#include "ipc/kx_iam_client.h"
#include "ipc/kx_rights_client.h"
#include "ipc/kx_stat_clients.h"
#include "ipc/kx_subscribe_client.h"
#include "ipc/kx_unix_socket.h"
#include "log/pel_log.h"
#include "agent/global_stat.h"
#include "utils/kx_exception.h"
#include "utils/kx_time.h"
#include "utils/kx_timeout.h"
#include "journal/journal.h"

namespace pel {

namespace {

// Requests that belong to no particular identity, such as status, rights and mode, go over the
// scanner's session.
const pel_agent::agent_app_id_t& default_app_id() { return pel_agent::scanner_app_id(); }

// The format text is translated first, and then the address is put into it.
std::string format_address(const char* text, const std::string& address) {
    return (boost::format(gettext(text)) % address).str();
}

} // namespace

struct pel_agent_t::impl {
    explicit impl(const std::string& address);

    bool execute(kavex::ipc::KxProtocol& message, const pel_agent::agent_app_id_t& app) const;

    signal_t mode_signal;
    signal_t status_signal;
    signal_t rights_signal;
    const std::string address;
    // Read without a lock by the thread of the agent's events.
    std::atomic<bool> es_mode;
    std::unique_ptr<kavex::ipc::KxClientSession> scanner_session;
    std::unique_ptr<kavex::ipc::KxClientSession> warlin_session;
    const kavex::base::KxTimeout timeout;
    // Used in place of timeout for the request that follows one that timed out.
    const kavex::base::KxTimeout silent_timeout;
    // The last request ran out its deadline: the agent took it and did not
    // answer. Requests run on the GTK thread only.
    mutable bool silent = false;
    pel_rights::rights_t rights;
    // Starts as (-1, 1), the value get_status reports on any failure, so a first failed query
    // raises no change signal.
    pel_agent_status_t status;
};

pel_agent_t::impl::impl(const std::string& address_)
    : address(address_),
      es_mode(false),
      scanner_session(kavex::ipc::CreatePersistentClientSession()),
      warlin_session(kavex::ipc::CreatePersistentClientSession()),
      timeout(request_timeout_seconds, kavex::base::KxTimeout::Seconds),
      silent_timeout(silent_agent_timeout_seconds, kavex::base::KxTimeout::Seconds),
      status(-1, 1) {
    // The agent's answers decide exclusions, the scan right and the mode:
    // talk only to an agent run by root (a system service) or by ourselves.
    kavex::ipc::KxUnixSocket::SetServerPeerCheck(true);
    try {
        bool opened = scanner_session->Open(address, kavex::ipc::ConnSettings(1));
        if (opened)
            opened = warlin_session->Open(address, kavex::ipc::ConnSettings(1));
        // A failed open is only logged: the client is still made, and each later request succeeds
        // or throws on its own.
        if (!opened)
            throw pel_error_t("", format_address("cannot open %s", address), errno);
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, gettext("Failed to establish connection with agent.") << " - " << e.what());
    }
}

bool pel_agent_t::impl::execute(kavex::ipc::KxProtocol& message, const pel_agent::agent_app_id_t& app) const {
    // An address with a colon is checked by the part after the first colon, and one without a
    // colon is the path itself; for example "x:/run/a.sock" checks "/run/a.sock".
    const std::string::size_type colon = address.find(':');
    const std::string file = colon == std::string::npos ? address : address.substr(colon + 1);
    if (!fs::file_exists(file))
        throw pel_error_t("", format_address("file %s does not exist", address));

    kavex::ipc::KxClientSession* session;
    // Only the two known identities have sessions; any other identity throws with its number and
    // name.
    if (app == pel_agent::scanner_app_id()) {
        session = scanner_session.get();
    } else if (app == pel_agent::warlin_app_id()) {
        session = warlin_session.get();
    } else {
        std::ostringstream text;
        text << "unknown agent app id:" << app.number << ":" << app.name;
        throw pel_error_t("", text.str());
    }
    try {
        // Any request that returns, whether done or not, clears silent, so the usual timeout
        // applies again.
        const bool done = session->Execute(&message, kavex::base::KxDeadline(silent ? silent_timeout : timeout));
        silent = false;
        return done;
    } catch (const kavex::base::KxTimedOut&) {
        // Marks the agent as silent and rethrows the timeout, so the caller still sees the
        // failure.
        silent = true;
        throw;
    }
}

pel_agent_t::pel_agent_t(const std::string& address)
    : impl_(new impl(address)),
      es_mode_changed(impl_->mode_signal),
      agent_status_changed(impl_->status_signal),
      rights_stored(impl_->rights_signal) {}

pel_agent_t::pel_agent_t(const pel_agent_t& other)
    : agent_client_if(other),
      impl_(other.impl_),
      es_mode_changed(impl_->mode_signal),
      agent_status_changed(impl_->status_signal),
      rights_stored(impl_->rights_signal) {}

pel_agent_t::~pel_agent_t() {}

void pel_agent_t::i_am(const pel_agent::agent_app_id_t& app, const std::string& user, const std::string& command_line) {
    kavex::relvo::KxIAmClient message(app.number, app.name, user, command_line, 0);
    impl_->execute(message, app);
}

void pel_agent_t::subscr(const pel_agent::agent_app_id_t& app, const std::string& address) {
    kavex::relvo::KxSubscribeClient message(app.number, app.name, address, 0);
    impl_->execute(message, app);
}

pel_agent_status_t pel_agent_t::get_status() const {
    // Both a thrown failure and a false answer from execute leave (-1, 1), the status for no
    // connection.
    pel_agent_status_t status(-1, 1);
    try {
        kavex::relvo::KxAgentStatusClient message;
        if (impl_->execute(message, default_app_id())) {
            status = pel_agent_status_t(message.GetAgentStatus(), message.GetAgentStatusCode());
            PEL_LOG(LOG_DEBUG, "agent: status:" << static_cast<std::uint32_t>(status.state())
                                                << " code:" << static_cast<std::uint32_t>(status.code()));
        }
    } catch (const std::exception& e) {
        PEL_LOG(LOG_DEBUG, "agent status: " << e.what());
    }
    // The cached status is set before the signal fires, so slots see the new value; a slot's
    // exception is logged and not passed on.
    if (status != impl_->status) {
        impl_->status = status;
        try {
            impl_->status_signal();
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "get status: status changed:" << e.what());
        }
    }
    impl_->status = status;
    return status;
}

void pel_agent_t::update_rights() {
    kavex::relvo::KxRightsClient message(default_app_id().number, default_app_id().name,
                                         pel_rights::rights_t::get_request(), 0);
    // A failed request throws here and leaves the old rights in place without raising the signal.
    impl_->execute(message, default_app_id());
    impl_->rights = pel_rights::rights_t(message.GetRights());
    // The line naming each right is built only when debug logging is on.
    if (log_level() >= LOG_DEBUG) {
        std::ostringstream line;
        line << "new rights:";
        for (int i = 0; i < pel_rights::rights_enum_size; ++i) {
            const pel_rights::rights_enum right = static_cast<pel_rights::rights_enum>(i);
            line << pel_rights::right_name(right) << ":" << (impl_->rights.get(right) ? 1 : 0) << ", ";
        }
        PEL_LOG(LOG_DEBUG, line.str());
    }
    // The rights are stored whatever a slot does with them; its failure is
    // not one of the request.
    try {
        impl_->rights_signal();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, "new rights: " << e.what());
    }
}

const pel_rights::rights_t& pel_agent_t::get_rights() const { return impl_->rights; }

boost::shared_ptr<pel_agent_t::params_t> pel_agent_t::get_config(const pel_agent::agent_app_id_t& app) {
    kavex::relvo::KxConfigClient message(app.number, app.name, 0, false);
    impl_->execute(message, app);
    // The caller gets its own copy of the parameters the agent returned.
    return boost::shared_ptr<params_t>(new params_t(message.GetParams()));
}

void pel_agent_t::set_config(const pel_agent::agent_app_id_t& app, const params_t& params) {
    kavex::relvo::KxConfigStoreClient message(app.number, app.name, 0, params);
    impl_->execute(message, app);
}

void pel_agent_t::send_stat(const pel_agent::agent_app_id_t& app,
                            const std::vector<kavex::relvo::ObjectInfoEx>& objects) {
    PEL_LOG(LOG_DEBUG, "send stats: " << app.name << "[" << app.number << "]: " << objects.size() << " elements");
    kavex::relvo::KxVirstatExClient message(objects);
    impl_->execute(message, app);
}

bool pel_agent_t::send_global_stat(const pel_agent::agent_app_id_t& app, const global_stat_t& stat) const {
    // The agent's statistics types and the counters they carry, in the order
    // the agent expects them. Malicious (4) has no type of its own.
    static const struct {
        unsigned type;
        std::size_t counter;
    } pairs[] = {{4, global_stat_t::cured},
                 {9, global_stat_t::errors},
                 {0, global_stat_t::scanned},
                 {1, global_stat_t::infected},
                 {5, global_stat_t::deleted},
                 {21, global_stat_t::moved},
                 {3, global_stat_t::suspicious},
                 {33, global_stat_t::scan_time_ms},
                 {17, global_stat_t::scanned_size_low},
                 {44, global_stat_t::scanned_size_high}};
    std::vector<kavex::relvo::StatInfo> counters;
    // Each pair adds one StatInfo in table order; a value wider than 32 bits loses its high half,
    // so 4294967301 is sent as 5.
    for (const auto& pair : pairs) {
        if (pair.type == 3)
            PEL_LOG(LOG_WARNING, "skip malicious statistics!");
        // The message carries 32 bits; the size is already split in two.
        counters.emplace_back(pair.type, static_cast<unsigned>(stat[pair.counter] & 0xffffffffu));
    }
    if (log_level() >= LOG_DEBUG) {
        std::ostringstream line;
        line << "send stat: [type:count]:";
        for (const auto& c : counters)
            line << "[" << c.type << ":" << c.count << "] ";
        PEL_LOG(LOG_DEBUG, line.str());
    }
    kavex::relvo::KxGlobalstatClient message(counters);
    impl_->execute(message, app);
    // The agent's own result is returned; a failure to deliver the message throws from execute
    // instead.
    return message.GetResult();
}

void pel_agent_t::set_es_mode(bool on) {
    // Turning the mode off is refused with a journal message when the status does not call for new
    // settings and the rights lack standalone_mode. get_status asks the agent here and may raise
    // the status signal itself. Turning the mode on is never refused.
    if (!on && !get_status().require_reconfigure() && !impl_->rights.get(pel_rights::standalone_mode)) {
        journal()->mess(notify::important_message, "ES Agent",
                        gettext("The disabling from central protection server is forbidden by the administrator."));
        return;
    }
    // The mode signal fires only on a real change, so a repeated value raises nothing.
    const bool changed = impl_->es_mode != on;
    impl_->es_mode = on;
    if (changed)
        impl_->mode_signal();
}

// An atomic read, so the thread of the agent's events may call this without a lock.
bool pel_agent_t::get_es_mode() const { return impl_->es_mode; }

} // namespace pel
