#ifndef KAVEX_IPC_KX_IPC_FACTORY_H
#define KAVEX_IPC_KX_IPC_FACTORY_H

#include <string>
#include <boost/shared_ptr.hpp>

#include "ipc/kx_ipc.h"
#include "ipc/kx_singleton.h"

namespace kavex {
namespace ipc {

// Turns address specs into addresses and address pairs into connections of
// the right family, all on the one io_service runner it owns. Failures are
// logged and answered with a null pointer.
class KxIpcFactory {
public:
    KxIpcFactory();

    boost::shared_ptr<KxIpcAddress> CreateAddress(const std::string& spec) const;
    boost::shared_ptr<KxIPC> CreateIPC(const std::string& local, const std::string& remote) const;
    boost::shared_ptr<KxIPC> CreateIPC(const KxIpcAddress& local, const KxIpcAddress& remote) const;
    boost::shared_ptr<KxIPC> CreateIPC(const boost::shared_ptr<KxIpcAddress>& local,
                                       const boost::shared_ptr<KxIpcAddress>& remote) const;

    const boost::shared_ptr<io_service_runner_t>& GetRunner() const;

private:
    boost::shared_ptr<io_service_runner_t> m_runner;
};

typedef kavex::patterns::KxSingleton<KxIpcFactory> KxIpcFactorySingleton;

} // namespace ipc
} // namespace kavex

#endif
