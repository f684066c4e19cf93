#include "ipc/kx_stat_response_parser.h"

#include <cerrno>

#include "ipc/kx_ddp_unit.h"
#include "utils/kx_exception.h"
#include "utils/kx_log.h"

namespace kavex {
namespace relvo {

ResponseParser::ResponseParser(kavex::ipc::KxPDU* unit) : m_unit(unit) {}

void ResponseParser::Get(StatInfo& value)
{
    value.type = m_unit->GetInt32();
    value.count = m_unit->GetInt32();
}

void ResponseParser::Get(ObjectInfo& value)
{
    value.name = m_unit->GetString();
    value.number = m_unit->GetInt32();
}

void ResponseParser::Get(ObjectInfoEx& value)
{
    value.object_name = m_unit->GetString();
    value.object_type = m_unit->GetInt32();
    value.user_name = m_unit->GetString();
    value.infection_name = m_unit->GetString();
    value.infection_type = m_unit->GetInt32();
    value.treatment = m_unit->GetInt32();
}

void ResponseParser::Get(UrlInfo& value)
{
    value.name = m_unit->GetString();
    ParseVector(value.values);
}

void ResponseParser::Get(std::string& value) { value = m_unit->GetString(); }

uint32_t ResponseParser::ReadCount()
{
    const uint32_t count = m_unit->GetInt32();
    if (count <= kavex::ipc::kMaxWireListCount)
        return count;
    const std::string text = "ResponseParser: announced count " + std::to_string(count) + " exceeds the limit of " +
                             std::to_string(kavex::ipc::kMaxWireListCount);
    KX_IPC_ERROR(text);
    // The rest of the stream cannot be skipped safely: it is given up.
    boost::shared_ptr<kavex::ipc::KxIPC> transport = m_unit->GetTransport();
    if (transport)
        transport->Close();
    throw kavex::base::KxSystemError(text, EMSGSIZE);
}

} // namespace relvo
} // namespace kavex
