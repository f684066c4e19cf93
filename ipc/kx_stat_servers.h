#ifndef KAVEX_IPC_KX_STAT_SERVERS_H
#define KAVEX_IPC_KX_STAT_SERVERS_H

#include <functional>
#include <tuple>

#include "ipc/kx_stat_message.h"
#include "ipc/kx_stat_records.h"

namespace kavex {
namespace relvo {

// 0x2004, serving side: versions 3 and 4; a version-3 request has no URL list.
class KxVirstatServer : public KxStatServerMessage {
public:
    typedef std::tuple<int, std::string const&, std::vector<ObjectInfo> const&, std::vector<UrlInfo> const&> Args;
    typedef std::function<void(Args)> Handler;
    explicit KxVirstatServer(Handler handler);
    bool BuildResponse(kavex::ipc::KxPDU* request, kavex::ipc::KxPDU* response) override;

private:
    Handler m_handler;
};

// 0x2013, serving side.
class KxVirstatExServer : public KxStatServerMessage {
public:
    typedef std::tuple<int, std::vector<ObjectInfoEx> const&> Args;
    typedef std::function<void(Args)> Handler;
    explicit KxVirstatExServer(Handler handler);
    bool BuildResponse(kavex::ipc::KxPDU* request, kavex::ipc::KxPDU* response) override;

private:
    Handler m_handler;
};

// 0x2005, serving side; the handler's verdict is the reply.
class KxGlobalstatServer : public KxStatServerMessage {
public:
    typedef std::tuple<int, std::vector<StatInfo>&> Args;
    typedef std::function<bool(Args)> Handler;
    explicit KxGlobalstatServer(Handler handler);
    bool BuildResponse(kavex::ipc::KxPDU* request, kavex::ipc::KxPDU* response) override;

private:
    Handler m_handler;
};

} // namespace relvo
} // namespace kavex

#endif
