#ifndef KAVEX_IPC_KX_STAT_REQUEST_BUILDER_H
#define KAVEX_IPC_KX_STAT_REQUEST_BUILDER_H

#include "ipc/kx_pdu.h"
#include "ipc/kx_stat_records.h"

namespace kavex {
namespace relvo {

// Writes statistics records onto a unit (not owned). Every operation stops at
// the first field the unit refuses and answers false.
class RequestBuilder {
public:
    explicit RequestBuilder(kavex::ipc::KxPDU* unit);

    bool Add(StatInfo const& value);
    bool Add(ObjectInfo const& value);
    bool Add(ObjectInfoEx const& value);
    bool Add(UrlInfo const& value);
    bool Add(std::string const& value);

    template <typename T>
    bool Add(std::vector<T> const& values)
    {
        return AddVector(values);
    }

    template <typename T>
    bool AddVector(std::vector<T> const& values)
    {
        if (!m_unit->AddInt32(static_cast<uint32_t>(values.size())))
            return false;
        for (T const& value : values)
            if (!Add(value))
                return false;
        return true;
    }

private:
    kavex::ipc::KxPDU* m_unit;
};

} // namespace relvo
} // namespace kavex

#endif
