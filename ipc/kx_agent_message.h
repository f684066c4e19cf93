#ifndef KAVEX_IPC_KX_AGENT_MESSAGE_H
#define KAVEX_IPC_KX_AGENT_MESSAGE_H

#include <string>

#include "ipc/kx_protocol.h"

namespace kavex {
namespace relvo {

// What the agent's client messages share: one request and one reply per
// exchange, and a reply that begins with the response type (always 2) and
// the response code (1 when the agent's handler succeeded).
class KxAgentMessage : public kavex::ipc::KxClientProtocol {
public:
    kavex::ipc::KxPDU* CreatePDU() override;
    bool IsComplete() const override;
    int32_t GetID() const override;
    // Reads the two header fields, then the message's body; a wrong type or
    // code throws KxException with the message's texts. Failures are logged
    // and passed on.
    bool ParseResponse(kavex::ipc::KxPDU* response) override;

    int32_t GetResponseCode() const;

protected:
    // name: the message's name in its error texts, e.g. "ConfigClient".
    KxAgentMessage(int32_t id, const char* name);

    // Reads what follows the header; nothing for most messages.
    virtual void ParseBody(kavex::ipc::KxPDU* response);

    // Reads the count of entries that follows; a count beyond the library's
    // list bound fails the read and closes the connection.
    uint32_t ReadEntryCount(kavex::ipc::KxPDU* response) const;

private:
    int32_t m_code = 0;
    int32_t m_id;
    const char* m_name;
};

// An agent message on behalf of one application: it carries the
// application's id number, name and process id.
class KxAgentAppMessage : public KxAgentMessage {
protected:
    KxAgentAppMessage(int32_t id, const char* name, unsigned app, std::string app_name, unsigned pid);

    // The application's id, name and process id, in that order.
    bool AddApplication(kavex::ipc::KxPDU* request) const;

    // The caller's own process id where a message is given 0.
    static unsigned OwnPidIfZero(unsigned pid);

private:
    uint32_t m_app;
    std::string m_app_name;
    uint32_t m_pid;
};

} // namespace relvo
} // namespace kavex

#endif
