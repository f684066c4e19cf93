#ifndef KAVEX_IPC_KX_CONN_SETTINGS_H
#define KAVEX_IPC_KX_CONN_SETTINGS_H

#include <cstdint>

namespace kavex {
namespace ipc {

// What a session asks of its connection pool: at least min connections, at
// most max (0: no limit), how long an idle connection may stay open after its
// last use, and whether the pool keeps statistics.
class ConnSettings {
public:
    explicit ConnSettings(unsigned n);

    // Throws KxParameterError for a max above 65535 or a min above max.
    void Check() const;

    uint32_t GetMin() const { return m_min; }
    uint32_t GetMax() const { return m_max; }
    int64_t GetFreetime() const { return m_freetime; }
    bool IsStat() const { return m_stat; }

private:
    uint32_t m_min;
    uint32_t m_max;
    int64_t m_freetime = 0;
    bool m_stat = false;
};

} // namespace ipc
} // namespace kavex

#endif
