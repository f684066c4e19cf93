/*
 * Validates the connection limits a session gives its pool.
 */
#include "ipc/kx_conn_settings.h"

#include <string>

#include "utils/kx_exception.h"

namespace kavex {
namespace ipc {

// Min and max both start at n, so any n above 65535 throws here.
ConnSettings::ConnSettings(unsigned n) : m_min(n), m_max(n) { Check(); }

void ConnSettings::Check() const
{
    if (m_max > 65535)
        throw kavex::base::KxParameterError("ConnSettings::Check", "max number of connections",
                                            std::to_string(m_max) + "(too much)");
    // Max 0 means no limit and skips the order check: min 5 with max 0 passes, while min 5 with
    // max 3 throws.
    if (m_max != 0 && m_min > m_max)
        throw kavex::base::KxParameterError("ConnSettings::Check", "min is greater than max",
                                            std::to_string(m_min) + ">" + std::to_string(m_max));
}

} // namespace ipc
} // namespace kavex
