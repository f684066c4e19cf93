// A session manager for tests. On start it prints "SESSION_MANAGER=<id>" with
// the local network id its clients connect to, then one line per event:
//   register <previous id or -> <assigned id>
//   prop <name> <type> <value>...     (values in brackets; CARD8 as a number)
//   save-yourself-done <0|1>
//   close-connection
//   connection-lost
// Commands on standard input, one per line, go to the last client:
//   save   SaveYourself (local, no shutdown, no interaction)
//   die    Die
//   drop   closes the link without a word, as a crashed manager would
// End of input ends the stand-in.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
}

namespace {

// The most recently accepted client and its ICE connection. Every standard input command goes to
// this pair, and both are reset to null when that client closes or is lost, so a later command
// prints "no-client".
SmsConn last_client = nullptr;
IceConn last_ice = nullptr;
// Each registration takes the next number. Combined with the process id, the first client gets
// "SIM-<pid>-1" and the second gets "SIM-<pid>-2".
int next_id = 1;

// Flushing after every line lets a test reading this process through a pipe see each event as soon
// as it happens.
void out(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The previous id is copied into a string before it is freed. A client with no previous id is
// printed with "-".
Status register_client(SmsConn conn, SmPointer, char* previous_id) {
    const std::string previous = previous_id ? previous_id : "-";
    std::free(previous_id);
    std::string id = "SIM-" + std::to_string(getpid()) + "-" + std::to_string(next_id++);
    out("register " + previous + " " + id);
    // SmsRegisterClientReply takes a non-const char*, so the id is copied into a writable,
    // zero-terminated buffer.
    std::vector<char> copy(id.begin(), id.end());
    copy.push_back('\0');
    SmsRegisterClientReply(conn, copy.data());
    return 1;
}

void save_yourself_done(SmsConn, SmPointer, Bool success) {
    out(std::string("save-yourself-done ") + (success ? "1" : "0"));
}

// The ICE connection is fetched before SmsCleanUp releases the SMS connection. With shutdown
// negotiation off, IceCloseConnection closes at once, and the main loop then sees
// IceProcessMessagesConnectionClosed and drops the connection.
void close_connection(SmsConn conn, SmPointer, int count, char** reasons) {
    out("close-connection");
    SmFreeReasons(count, reasons);
    IceConn ice = SmsGetIceConnection(conn);
    SmsCleanUp(conn);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    if (conn == last_client) {
        last_client = nullptr;
        last_ice = nullptr;
    }
}

// Each property is printed and freed, and then the array itself is freed. For CARD8 only the first
// byte is printed, so a value holding byte 2 prints as " 2" and an empty value prints as " 0".
// Other types print their bytes inside brackets, using the value's length.
void set_properties(SmsConn, SmPointer, int count, SmProp** props) {
    for (int i = 0; i < count; ++i) {
        std::string line = std::string("prop ") + props[i]->name + " " + props[i]->type;
        for (int v = 0; v < props[i]->num_vals; ++v) {
            const SmPropValue& val = props[i]->vals[v];
            if (std::strcmp(props[i]->type, SmCARD8) == 0)
                line += " " + std::to_string(val.length > 0 ? static_cast<unsigned char*>(val.value)[0] : 0);
            else
                line += " [" + std::string(static_cast<char*>(val.value), val.length) + "]";
        }
        out(line);
        SmFreeProperty(props[i]);
    }
    std::free(props);
}

// These handlers only exist to fill the callback table. The delete handler still frees the
// property names it is handed.
void ignore_request(SmsConn, SmPointer) {}
void ignore_request_type(SmsConn, SmPointer, int) {}
void ignore_save_request(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void ignore_interact_done(SmsConn, SmPointer, Bool) {}
void ignore_delete(SmsConn, SmPointer, int count, char** names) { SmFreeReasons(count, names); }

// Each new client replaces the last one. The memset clears the callback table, including the
// per-callback manager data, which stays null. The mask flags each of the ten callbacks set below.
Status new_client(SmsConn conn, SmPointer, unsigned long* mask, SmsCallbacks* cb, char** failure) {
    *failure = nullptr;
    last_client = conn;
    last_ice = SmsGetIceConnection(conn);
    std::memset(cb, 0, sizeof *cb);
    cb->register_client.callback = register_client;
    cb->interact_request.callback = ignore_request_type;
    cb->interact_done.callback = ignore_interact_done;
    cb->save_yourself_request.callback = ignore_save_request;
    cb->save_yourself_phase2_request.callback = ignore_request;
    cb->save_yourself_done.callback = save_yourself_done;
    cb->close_connection.callback = close_connection;
    cb->set_properties.callback = set_properties;
    cb->delete_properties.callback = ignore_delete;
    cb->get_properties.callback = ignore_request;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    return 1;
}

// No authentication: the tests' clients have no ICE authority file.
Bool any_host(char*) { return True; }

// Unknown commands print "unknown" and return before the flush, so nothing is sent.
void command(const std::string& line) {
    if (!last_client) {
        out("no-client " + line);
        return;
    }
    if (line == "save") {
        SmsSaveYourself(last_client, SmSaveLocal, False, SmInteractStyleNone, False);
    } else if (line == "die") {
        SmsDie(last_client);
    } else if (line == "drop") {
        ::shutdown(IceConnectionNumber(last_ice), SHUT_RDWR);
    } else {
        out("unknown " + line);
        return;
    }
    // Flushing pushes the queued SaveYourself or Die message out at once rather than waiting for
    // later traffic. After "drop" the socket is already shut down in both directions, so the
    // client sees the link end with no message.
    IceFlush(last_ice);
}

// libICE's default handler ends the process; a client that goes away is an
// event to record.
void ice_io_error(IceConn) {}

} // namespace

// SIGPIPE is ignored so that writing to a client that went away yields an error instead of ending
// the process.
int main() {
    std::signal(SIGPIPE, SIG_IGN);
    IceSetIOErrorHandler(ice_io_error);
    char error[256] = {};
    if (!SmsInitialize("xsmp-sim", "1.0", new_client, nullptr, any_host, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    std::string local;
    // Host-based authentication is allowed on every listener. Only the first listener whose id
    // starts with "local/" is announced.
    for (int i = 0; i < count; ++i) {
        IceSetHostBasedAuthProc(listeners[i], any_host);
        char* id = IceGetListenConnectionString(listeners[i]);
        if (std::strncmp(id, "local/", 6) == 0 && local.empty())
            local = id;
        std::free(id);
    }
    if (local.empty()) {
        std::fprintf(stderr, "no local listener\n");
        return 1;
    }
    out("SESSION_MANAGER=" + local);

    std::vector<IceConn> conns;
    std::string input;
    for (;;) {
        // The poll set is rebuilt on every pass. Index 0 is standard input, indexes 1 to count are
        // the listeners, and the connections follow after them.
        std::vector<pollfd> fds;
        fds.push_back({0, POLLIN, 0});
        for (int i = 0; i < count; ++i)
            fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        for (IceConn c : conns)
            fds.push_back({IceConnectionNumber(c), POLLIN, 0});
        // A failed poll, such as one interrupted by a signal, is simply retried.
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents) {
            char buf[256];
            const ssize_t n = ::read(0, buf, sizeof buf);
            // End of input or a read error ends the process with status 0.
            if (n <= 0)
                return 0;
            input.append(buf, n);
            size_t nl;
            // Only complete lines are run. Input of "save\ndi" runs "save" and keeps "di" until
            // its newline arrives.
            while ((nl = input.find('\n')) != std::string::npos) {
                command(input.substr(0, nl));
                input.erase(0, nl + 1);
            }
        }
        for (int i = 0; i < count; ++i) {
            if (!fds[1 + i].revents)
                continue;
            IceAcceptStatus status;
            IceConn c = IceAcceptConnection(listeners[i], &status);
            if (!c)
                continue;
            // The connection set-up is finished by processing its messages.
            IceConnectStatus cs;
            // An I/O error leaves the status short of accepted, so the connection is closed below.
            while ((cs = IceConnectionStatus(c)) == IceConnectPending)
                if (IceProcessMessages(c, nullptr, nullptr) == IceProcessMessagesIOError)
                    break;
            if (IceConnectionStatus(c) == IceConnectAccepted)
                conns.push_back(c);
            else
                IceCloseConnection(c);
        }
        // Connections with no event carry over to the next pass unchanged.
        std::vector<IceConn> alive;
        for (size_t k = 0; k < conns.size(); ++k) {
            const pollfd& p = fds[1 + count + k];
            if (!p.revents) {
                alive.push_back(conns[k]);
                continue;
            }
            const IceProcessMessagesStatus st = IceProcessMessages(conns[k], nullptr, nullptr);
            // On an I/O error the connection is closed without negotiation, and the last-client
            // pointers are cleared if they referred to it.
            if (st == IceProcessMessagesIOError) {
                out("connection-lost");
                if (conns[k] == last_ice) {
                    last_client = nullptr;
                    last_ice = nullptr;
                }
                IceSetShutdownNegotiation(conns[k], False);
                IceCloseConnection(conns[k]);
            } else if (st == IceProcessMessagesConnectionClosed) {
                // Closed by close_connection above.
            } else {
                alive.push_back(conns[k]);
            }
        }
        // Connections that were lost or closed drop out of the next poll set here.
        conns = alive;
    }
}
