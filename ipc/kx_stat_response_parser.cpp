/*
 * Mirrors RequestBuilder: every Get reads the fields in the order the builder writes them. A short
 * or bad unit makes the unit's getters fail rather than return a flag.
 */
#include "ipc/kx_stat_response_parser.h"

#include "ipc/kx_bounded_count.h"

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

// Every list count passes through here, including the nested value lists of URL entries.
uint32_t ResponseParser::ReadCount() { return kavex::ipc::ReadBoundedCount(m_unit, "ResponseParser"); }

} // namespace relvo
} // namespace kavex
