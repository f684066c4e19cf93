#ifndef KAVEX_IPC_KX_DDP_UNIT_H
#define KAVEX_IPC_KX_DDP_UNIT_H

#include "ipc/kx_pdu.h"

namespace kavex {
namespace ipc {

// Converts a 64-bit value between host order and big-endian order (its own
// inverse).
uint64_t htonl64(uint64_t value);

// Largest string length and list count accepted from the wire. A peer cannot
// make a reader commit more memory than this on an announcement alone; an
// excess fails the read and closes the connection.
const uint32_t kMaxWireStringLength = 16u * 1024 * 1024;
const uint32_t kMaxWireListCount = 65536;

// The protocol data unit of the system. Writing is buffered until Push;
// reading takes exactly the bytes of one field from the connection. Every
// network operation is bounded by the time left of the unit's deadline.
class KxDdpUnit : public KxPDU {
public:
    KxDdpUnit();
    ~KxDdpUnit() override;

    bool SetTransport(const boost::shared_ptr<KxIPC>& connection) override;
    boost::shared_ptr<KxIPC> GetTransport() override;
    bool SetDeadline(const kavex::base::KxDeadline& deadline) override;
    bool Clear() override;
    bool Push() override;
    bool PostBuild() override;
    const std::string* Serialize() const override;
    bool AddBool(bool value) override;
    bool AddInt32(uint32_t value) override;
    bool AddInt64(uint64_t value) override;
    bool AddString(const std::string& value) override;
    bool AddString(const char* data, size_t length) override;
    bool AddVector(const std::vector<std::string>& values) override;
    bool AddBuffer(const std::string& bytes) override;
    bool AddBuffer(const char* data, size_t length) override;
    bool AddFile(const std::string& path, bool local) override;
    bool AddBufferFromFile(const std::string& path, uint64_t start, uint64_t length) override;
    bool AddStringFromFile(const std::string& path) override;
    bool AddUnit(const KxPDU& other) override;
    bool BeginSequence(KxDataType type) override;
    bool EndSequence() override;
    bool GetBool() override;
    uint32_t GetInt32() override;
    uint64_t GetInt64() override;
    std::string GetString() override;
    void GetVector(std::vector<std::string>& values) override;
    bool GetBuffer(char* data, size_t length) override;
    bool GetBuffer(std::string& bytes) override;
    bool OpenSequence(KxDataType& type) override;
    std::string GetLocalAddressAsString() const override;
    std::string GetRemoteAddressAsString() const override;

private:
    // A literal: the check runs for every field, and builds no text unless
    // it fails.
    void Require(const char* operation) const;
    void ReceiveExactly(char* data, size_t length);
    // Receives length bytes into the string, growing it as they arrive.
    void ReceiveChunked(std::string& out, size_t length);
    // Fails the read of an announced size above the bound and closes the
    // connection, whose stream is then out of step.
    [[noreturn]] void RejectAnnouncement(const std::string& operation, uint32_t announced, uint32_t limit);
    // Writes the size field of the file, pushes everything pending and sends
    // the file's content; failures throw with the operation's texts.
    void SendFileWithSize(const std::string& path, const char* operation, const std::string& logged_call);

    std::string m_pending;
    boost::shared_ptr<KxIPC> m_transport;
    kavex::base::KxDeadline m_deadline;
};

} // namespace ipc
} // namespace kavex

#endif
