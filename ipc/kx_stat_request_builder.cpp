/*
 * Writes each record's fields in a fixed order, for example type then count for a counter.
 * ResponseParser reads them in the same order, so a layout change needs both.
 */
#include "ipc/kx_stat_request_builder.h"

namespace kavex {
namespace relvo {

RequestBuilder::RequestBuilder(kavex::ipc::KxPDU* unit) : m_unit(unit) {}

bool RequestBuilder::Add(StatInfo const& value)
{
    return m_unit->AddInt32(value.type) && m_unit->AddInt32(value.count);
}

bool RequestBuilder::Add(ObjectInfo const& value)
{
    return m_unit->AddString(value.name) && m_unit->AddInt32(value.number);
}

bool RequestBuilder::Add(ObjectInfoEx const& value)
{
    return m_unit->AddString(value.object_name) && m_unit->AddInt32(value.object_type) &&
           m_unit->AddString(value.user_name) && m_unit->AddString(value.infection_name) &&
           m_unit->AddInt32(value.infection_type) && m_unit->AddInt32(value.treatment);
}

// A URL entry nests a list: the name, then a count of values, then each value as a string.
bool RequestBuilder::Add(UrlInfo const& value) { return m_unit->AddString(value.name) && AddVector(value.values); }

bool RequestBuilder::Add(std::string const& value) { return m_unit->AddString(value); }

// For counts {0, 3, 5} the counter rises by 2; it is not reset here, so the caller starts it.
void CountNull(StatInfo const& pair, unsigned& counter)
{
    if (pair.count != 0)
        ++counter;
}

} // namespace relvo
} // namespace kavex
