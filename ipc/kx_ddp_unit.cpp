/*
 * Encodes and decodes the library's wire format over one connection: integers in network order,
 * and strings and lists with a 32-bit length or count before them. Writes collect in m_pending and
 * go out on Push or PostBuild. The file operations push first, so their bytes follow what was
 * already queued. Reads go straight to the transport under the unit's deadline, and announced
 * lengths and counts above the library's bounds close the connection.
 */
#include "ipc/kx_ddp_unit.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>

#include "utils/kx_exception.h"
#include "utils/kx_log.h"
#include "utils/kx_errno.h"

namespace kavex {
namespace ipc {

using kavex::base::KxException;
using kavex::base::KxParameterError;
using kavex::base::KxSystemError;

namespace {

// Reads grow a string by at most this much per step, so memory follows the bytes that actually
// arrive.
const size_t kReadChunk = 64 * 1024;
// The largest value a 32-bit length or size field can carry.
const uint64_t kMaxWireSize = 0xffffffffull;

void AppendInt32(std::string& out, uint32_t value)
{
    const uint32_t wire = htonl(value);
    out.append(reinterpret_cast<const char*>(&wire), sizeof wire);
}

} // namespace

uint64_t htonl64(uint64_t value)
{
    // The high word goes first, each word in network order: 0x0000000100000002 becomes bytes 00 00
    // 00 01 00 00 00 02. Swapping is its own inverse, so GetInt64 decodes with this same function.
    const uint32_t high = htonl(static_cast<uint32_t>(value >> 32));
    const uint32_t low = htonl(static_cast<uint32_t>(value & 0xffffffffu));
    uint64_t out;
    memcpy(reinterpret_cast<char*>(&out), &high, 4);
    memcpy(reinterpret_cast<char*>(&out) + 4, &low, 4);
    return out;
}

KxDdpUnit::KxDdpUnit() : m_deadline(kavex::base::KxTimeout(-1, kavex::base::KxTimeout::Milliseconds)) {}

KxDdpUnit::~KxDdpUnit() {}

bool KxDdpUnit::SetTransport(const boost::shared_ptr<KxIPC>& connection)
{
    m_transport = connection;
    return true;
}

boost::shared_ptr<KxIPC> KxDdpUnit::GetTransport() { return m_transport; }

bool KxDdpUnit::SetDeadline(const kavex::base::KxDeadline& deadline)
{
    m_deadline = deadline;
    return true;
}

bool KxDdpUnit::Clear()
{
    // Only the queued bytes are cleared; the transport and deadline stay for the next pass.
    m_pending.clear();
    return true;
}

void KxDdpUnit::Require(const char* operation) const
{
    if (!m_transport)
        throw KxParameterError(operation, "connection", "null");
}

bool KxDdpUnit::Push()
{
    // The connection is required even when nothing is queued.
    Require("DdpUnit::Push");
    // A request without a body sends nothing here.
    if (m_pending.empty())
        return true;
    m_transport->Send(boost::asio::const_buffer(m_pending.data(), m_pending.size()), m_deadline.AsTimeout());
    m_pending.clear();
    return true;
}

bool KxDdpUnit::PostBuild() { return Push(); }

const std::string* KxDdpUnit::Serialize() const { return &m_pending; }

// A bool goes out as a 32-bit 1 or 0.
bool KxDdpUnit::AddBool(bool value) { return AddInt32(value ? 1 : 0); }

bool KxDdpUnit::AddInt32(uint32_t value)
{
    AppendInt32(m_pending, value);
    return true;
}

bool KxDdpUnit::AddInt64(uint64_t value)
{
    const uint64_t wire = htonl64(value);
    m_pending.append(reinterpret_cast<const char*>(&wire), sizeof wire);
    return true;
}

bool KxDdpUnit::AddString(const std::string& value) { return AddString(value.data(), value.size()); }

bool KxDdpUnit::AddString(const char* data, size_t length)
{
    // The length field is 32 bits: a longer string cannot be announced
    // truthfully and is refused rather than cut.
    if (length > kMaxWireSize)
        return false;
    m_pending.reserve(m_pending.size() + 4 + length);
    AppendInt32(m_pending, static_cast<uint32_t>(length));
    // An empty string is the length 0 alone.
    if (length)
        m_pending.append(data, length);
    return true;
}

bool KxDdpUnit::AddVector(const std::vector<std::string>& values)
{
    if (values.size() > kMaxWireSize)
        return false;
    if (!AddInt32(static_cast<uint32_t>(values.size())))
        return false;
    // A string that fails partway leaves the count and the earlier strings queued.
    for (const std::string& value : values)
        if (!AddString(value))
            return false;
    return true;
}

bool KxDdpUnit::AddBuffer(const std::string& bytes) { return AddBuffer(bytes.data(), bytes.size()); }

// Raw bytes go out with no length before them; the reader must know the size.
bool KxDdpUnit::AddBuffer(const char* data, size_t length)
{
    if (length)
        m_pending.append(data, length);
    return true;
}

// Queues the path. A local file follows with size 0 and no content; any other file follows with
// its size, and its content is sent at once.
bool KxDdpUnit::AddFile(const std::string& path, bool local)
{
    m_pending.reserve(m_pending.size() + path.size() + 8);
    AddString(path);
    if (local) {
        if (!AddInt32(0))
            throw KxException("AddFile: AddInt32 in local mode");
        return true;
    }
    SendFileWithSize(path, "AddFile", "AddFile(" + path + " 0)");
    return true;
}

bool KxDdpUnit::AddStringFromFile(const std::string& path)
{
    SendFileWithSize(path, "AddStringFromFile", "AddStringFromFile(" + path + ")");
    return true;
}

// Stats the file and queues its size; a stat failure is logged and throws KxSystemError with the
// errno.
void KxDdpUnit::SendFileWithSize(const std::string& path, const char* operation, const std::string& logged_call)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        const int error = errno;
        if (GetIpcLog()->isErrorEnabled())
            GetIpcLog()->forcedLog(log4cxx::Level::Error,
                                   logged_call + " - failed to stat file: " + kavex::base::ErrnoText(error));
        throw KxSystemError(std::string(operation) + "(" + path + ")", error);
    }
    // The size field is 32 bits: a larger file cannot be announced truthfully.
    if (static_cast<uint64_t>(st.st_size) > kMaxWireSize) {
        KX_IPC_ERROR(operation << "(" << path << ") - a file of " << st.st_size << " bytes does not fit a 32-bit size");
        throw KxException(std::string(operation) + ": AddInt32");
    }
    const uint32_t size = static_cast<uint32_t>(st.st_size);
    if (!AddInt32(size))
        throw KxException(std::string(operation) + ": AddInt32");
    // Push comes first: SendFile writes to the connection directly, and the queued path and size
    // must precede the content.
    Push();
    if (!m_transport->SendFile(path.c_str(), 0, static_cast<long>(size), m_deadline.AsTimeout()))
        throw KxException(std::string(operation) + ": SendFile");
}

bool KxDdpUnit::AddBufferFromFile(const std::string& path, uint64_t start, uint64_t length)
{
    // Queued bytes are sent before the range is checked, so they go out even when the range is
    // refused.
    Push();
    // start plus length must fit a long: start LONG_MAX - 10 with length 20 is refused. The check
    // is written so that the sum itself cannot overflow.
    if (start > static_cast<uint64_t>(LONG_MAX) || length > static_cast<uint64_t>(LONG_MAX) - start) {
        KX_IPC_ERROR("AddBufferFromFile(" << path << ") - range " << start << "+" << length << " is out of range");
        return false;
    }
    return m_transport->SendFile(path.c_str(), static_cast<long>(start), static_cast<long>(length),
                                 m_deadline.AsTimeout());
}

// Copies the other unit's queued bytes, not anything it has already sent; a null result adds
// nothing.
bool KxDdpUnit::AddUnit(const KxPDU& other)
{
    const std::string* bytes = other.Serialize();
    if (bytes)
        m_pending.append(*bytes);
    return true;
}

// The format has no sequence markers, so these accept the call and write nothing.
bool KxDdpUnit::BeginSequence(KxDataType) { return true; }
bool KxDdpUnit::EndSequence() { return true; }
bool KxDdpUnit::OpenSequence(KxDataType&) { return true; }

void KxDdpUnit::ReceiveExactly(char* data, size_t length)
{
    // Reads straight from the transport under the unit's deadline; the unit buffers nothing on
    // input.
    m_transport->Receive(boost::asio::mutable_buffer(data, length), m_deadline.AsTimeout());
}

void KxDdpUnit::ReceiveChunked(std::string& out, size_t length)
{
    size_t left = length;
    while (left > 0) {
        // Example: 150000 bytes arrive in steps of 65536, 65536 and 18928.
        const size_t chunk = left < kReadChunk ? left : kReadChunk;
        const size_t old = out.size();
        out.resize(old + chunk);
        ReceiveExactly(&out[old], chunk);
        left -= chunk;
    }
}

// The unread body cannot be skipped, so the connection is closed before EMSGSIZE is thrown.
void KxDdpUnit::RejectAnnouncement(const std::string& operation, uint32_t announced, uint32_t limit)
{
    KX_IPC_ERROR(operation << " - announced size " << announced << " exceeds the limit of " << limit << "; closing "
                           << m_transport->AsString());
    m_transport->Close();
    throw KxSystemError(operation + ": announced size " + std::to_string(announced) + " exceeds the limit of " +
                            std::to_string(limit),
                        EMSGSIZE);
}

bool KxDdpUnit::GetBool() { return GetInt32() != 0; }

uint32_t KxDdpUnit::GetInt32()
{
    Require("DdpUnit::GetInt32");
    uint32_t wire = 0;
    ReceiveExactly(reinterpret_cast<char*>(&wire), sizeof wire);
    return ntohl(wire);
}

uint64_t KxDdpUnit::GetInt64()
{
    Require("DdpUnit::GetInt64");
    uint64_t wire = 0;
    ReceiveExactly(reinterpret_cast<char*>(&wire), sizeof wire);
    return htonl64(wire);
}

std::string KxDdpUnit::GetString()
{
    Require("DdpUnit::GetString");
    const uint32_t length = GetInt32();
    // The length is checked before any allocation, so an announced length never sizes memory by
    // itself.
    if (length > kMaxWireStringLength)
        RejectAnnouncement("DdpUnit::GetString", length, kMaxWireStringLength);
    std::string value;
    ReceiveChunked(value, length);
    return value;
}

void KxDdpUnit::GetVector(std::vector<std::string>& values)
{
    Require("DdpUnit::GetVector");
    const uint32_t count = GetInt32();
    if (count > kMaxWireListCount)
        RejectAnnouncement("DdpUnit::GetVector", count, kMaxWireListCount);
    // values is cleared only after the count is accepted.
    values.clear();
    // The reservation is capped at 1024 entries; the vector grows further only as strings arrive.
    values.reserve(count < 1024 ? count : 1024);
    for (uint32_t i = 0; i < count; ++i)
        values.push_back(GetString());
}

bool KxDdpUnit::GetBuffer(char* data, size_t length)
{
    if (!m_transport || !data)
        throw KxParameterError("DdpUnit::GetBuffer(" + std::to_string(length) + ")", data ? "connection" : "buffer",
                               "null");
    ReceiveExactly(data, length);
    return true;
}

bool KxDdpUnit::GetBuffer(std::string& bytes)
{
    // The string's current size is how many bytes to read.
    const size_t length = bytes.size();
    if (!m_transport)
        throw KxParameterError("DdpUnit::GetBuffer(" + std::to_string(length) + ")", "connection", "null");
    std::string received;
    ReceiveChunked(received, length);
    // The bytes are received into a temporary and swapped in, so bytes keeps its old content if a
    // read throws.
    bytes.swap(received);
    return true;
}

std::string KxDdpUnit::GetLocalAddressAsString() const
{
    // Without a transport both address getters answer GetAnyStr().
    return m_transport ? m_transport->GetLocalAddressAsString() : GetAnyStr();
}

std::string KxDdpUnit::GetRemoteAddressAsString() const
{
    return m_transport ? m_transport->GetRemoteAddressAsString() : GetAnyStr();
}

} // namespace ipc
} // namespace kavex
