#ifndef KAVEX_IPC_KX_AGENT_SERVERS_H
#define KAVEX_IPC_KX_AGENT_SERVERS_H

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ipc/kx_server_message.h"

namespace kavex {
namespace relvo {

// What the serving halves of the agent messages share: one exchange, the
// library's codec, a reply that begins with the type 2 and a code, and every
// failure of the body logged before it is passed on.
class KxAgentServerMessage : public kavex::ipc::KxServerMessage {
public:
    bool BuildResponse(kavex::ipc::KxPDU* request, kavex::ipc::KxPDU* response) override;

protected:
    KxAgentServerMessage(int32_t id, const char* name) : KxServerMessage(id), m_name(name) {}

    virtual void Serve(kavex::ipc::KxPDU* request, kavex::ipc::KxPDU* response) = 0;

    // A count from the peer; one beyond the library's list bound gives up the connection.
    static uint32_t ReadCount(kavex::ipc::KxPDU* request, const char* name);
    // Writes the type and the code (1 on success, 2 on failure).
    void WriteHeader(kavex::ipc::KxPDU* response, bool success) const;
    void WriteOrFail(bool written, const std::string& what) const;

private:
    const char* m_name;
};

// The application's id, name and process id that begin most requests.
struct KxAgentApplication {
    uint32_t id = 0;
    std::string name;
    uint32_t pid = 0;
};

class KxConfigServer : public KxAgentServerMessage {
public:
    typedef std::tuple<int, uint32_t, std::string, uint32_t, bool, std::string> Args;
    typedef std::function<std::pair<bool, std::map<std::string, std::string>>(Args)> Handler;
    explicit KxConfigServer(Handler handler);

protected:
    void Serve(kavex::ipc::KxPDU* request, kavex::ipc::KxPDU* response) override;

private:
    Handler m_handler;
};

class KxConfigStoreServer : public KxAgentServerMessage {
public:
    typedef std::tuple<int, uint32_t, std::string, uint32_t, std::string, std::map<std::string, std::string>> Args;
    typedef std::function<bool(Args)> Handler;
    explicit KxConfigStoreServer(Handler handler);

protected:
    void Serve(kavex::ipc::KxPDU* request, kavex::ipc::KxPDU* response) override;

private:
    Handler m_handler;
};

class KxRightsServer : public KxAgentServerMessage {
public:
    typedef std::tuple<int, uint32_t, std::string, uint32_t, std::string, std::vector<uint32_t>> Args;
    typedef std::function<std::pair<bool, std::map<uint32_t, bool>>(Args)> Handler;
    explicit KxRightsServer(Handler handler);

protected:
    void Serve(kavex::ipc::KxPDU* request, kavex::ipc::KxPDU* response) override;

private:
    Handler m_handler;
};

class KxSubscribeServer : public KxAgentServerMessage {
public:
    typedef std::tuple<int, uint32_t, std::string, uint32_t, std::string, std::string> Args;
    typedef std::function<bool(Args)> Handler;
    explicit KxSubscribeServer(Handler handler);

protected:
    void Serve(kavex::ipc::KxPDU* request, kavex::ipc::KxPDU* response) override;

private:
    Handler m_handler;
};

class KxAgentStatusServer : public KxAgentServerMessage {
public:
    typedef std::tuple<> Args;
    typedef std::function<std::pair<uint32_t, uint32_t>(Args)> Handler;
    explicit KxAgentStatusServer(Handler handler);

protected:
    void Serve(kavex::ipc::KxPDU* request, kavex::ipc::KxPDU* response) override;

private:
    Handler m_handler;
};

class KxIAmServer : public KxAgentServerMessage {
public:
    typedef std::tuple<int, uint32_t, std::string, uint32_t, std::string, std::string> Args;
    typedef std::function<bool(Args)> Handler;
    explicit KxIAmServer(Handler handler);

protected:
    void Serve(kavex::ipc::KxPDU* request, kavex::ipc::KxPDU* response) override;

private:
    Handler m_handler;
};

} // namespace relvo
} // namespace kavex

#endif
