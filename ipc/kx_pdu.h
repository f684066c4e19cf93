/*
 * Defines the field codec interface. A message binds a connection and a deadline, adds typed
 * fields and sequences, and the Get calls read fields back. Most Add and control calls answer a
 * bool, while the getters for scalars and strings return the value itself.
 */
#ifndef KAVEX_IPC_KX_PDU_H
#define KAVEX_IPC_KX_PDU_H

#include <cstdint>
#include <string>
#include <vector>
#include <boost/shared_ptr.hpp>

#include "ipc/kx_ipc.h"
#include "utils/kx_time.h"

namespace kavex {
namespace ipc {

// Tag of a sequence of fields; sequences carry nothing on the wire.
enum KxDataType : int32_t { kDataNone = 0, kDataSequence = 1 };

// The field codec every message writes its request and reads its reply
// through: typed fields to big-endian bytes on one connection and back.
class KxPDU {
public:
    virtual ~KxPDU() {}

    virtual bool SetTransport(const boost::shared_ptr<KxIPC>& connection) = 0;
    virtual boost::shared_ptr<KxIPC> GetTransport() = 0;
    virtual bool SetDeadline(const kavex::base::KxDeadline& deadline) = 0;
    virtual bool Clear() = 0;
    virtual bool Push() = 0;
    virtual bool PostBuild() = 0;
    virtual const std::string* Serialize() const = 0;
    virtual bool AddBool(bool value) = 0;
    // Integer fields are passed as unsigned, so a signed value goes through a conversion to
    // uint32_t or uint64_t.
    virtual bool AddInt32(uint32_t value) = 0;
    virtual bool AddInt64(uint64_t value) = 0;
    virtual bool AddString(const std::string& value) = 0;
    virtual bool AddString(const char* data, size_t length) = 0;
    virtual bool AddVector(const std::vector<std::string>& values) = 0;
    virtual bool AddBuffer(const std::string& bytes) = 0;
    virtual bool AddBuffer(const char* data, size_t length) = 0;
    virtual bool AddFile(const std::string& path, bool local) = 0;
    // The range is given by its start and length, both 64-bit, so offsets past 4 GiB can be named.
    virtual bool AddBufferFromFile(const std::string& path, uint64_t start, uint64_t length) = 0;
    virtual bool AddStringFromFile(const std::string& path) = 0;
    virtual bool AddUnit(const KxPDU& other) = 0;
    // BeginSequence and EndSequence bracket the fields of a sequence when writing; OpenSequence is
    // the reading side and reports the tag through its argument.
    virtual bool BeginSequence(KxDataType type) = 0;
    virtual bool EndSequence() = 0;
    virtual bool GetBool() = 0;
    virtual uint32_t GetInt32() = 0;
    virtual uint64_t GetInt64() = 0;
    virtual std::string GetString() = 0;
    // GetVector fills its argument instead of returning a value; GetBuffer and OpenSequence answer
    // a bool alongside their output arguments.
    virtual void GetVector(std::vector<std::string>& values) = 0;
    virtual bool GetBuffer(char* data, size_t length) = 0;
    virtual bool GetBuffer(std::string& bytes) = 0;
    virtual bool OpenSequence(KxDataType& type) = 0;
    // Address texts are returned by value, unlike the references KxIPC hands out.
    virtual std::string GetLocalAddressAsString() const = 0;
    virtual std::string GetRemoteAddressAsString() const = 0;
};

} // namespace ipc
} // namespace kavex

#endif
