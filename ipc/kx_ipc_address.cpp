#include "ipc/kx_ipc_address.h"

namespace kavex {
namespace ipc {

KxIpcAddress::KxIpcAddress(const std::string& spec, KxIpcAddressDomain domain) : m_spec(spec), m_domain(domain) {}

KxIpcAddress::~KxIpcAddress() {}

const std::string& KxIpcAddress::GetSpec() const { return m_spec; }

KxIpcAddressDomain KxIpcAddress::GetDomain() const { return m_domain; }

bool KxIpcAddress::SetFromString(const std::string& spec)
{
    m_spec = spec;
    return Parse();
}

void KxIpcAddress::SetSpec(const std::string& spec) { m_spec = spec; }

void KxIpcAddress::SetDomain(KxIpcAddressDomain domain) { m_domain = domain; }

} // namespace ipc
} // namespace kavex
