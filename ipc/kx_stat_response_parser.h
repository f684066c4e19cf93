#ifndef KAVEX_IPC_KX_STAT_RESPONSE_PARSER_H
#define KAVEX_IPC_KX_STAT_RESPONSE_PARSER_H

#include "ipc/kx_pdu.h"
#include "ipc/kx_stat_records.h"

namespace kavex {
namespace relvo {

// Reads statistics records from a unit (not owned); a failed read throws.
class ResponseParser {
public:
    explicit ResponseParser(kavex::ipc::KxPDU* unit);

    void Get(StatInfo& value);
    void Get(ObjectInfo& value);
    void Get(ObjectInfoEx& value);
    void Get(UrlInfo& value);
    void Get(std::string& value);

    template <typename T>
    void Get(std::vector<T>& values)
    {
        ParseVector(values);
    }

    // Appends the announced number of records to what the list holds. The
    // list grows only as records arrive, and a count beyond the library's
    // list bound gives up the connection.
    template <typename T>
    void ParseVector(std::vector<T>& values)
    {
        const uint32_t count = ReadCount();
        for (uint32_t i = 0; i < count; ++i) {
            T value;
            Get(value);
            values.push_back(value);
        }
    }

private:
    uint32_t ReadCount();

    kavex::ipc::KxPDU* m_unit;
};

} // namespace relvo
} // namespace kavex

#endif
