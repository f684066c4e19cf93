#ifndef KAVEX_IPC_KX_STAT_CLIENTS_H
#define KAVEX_IPC_KX_STAT_CLIENTS_H

#include "ipc/kx_stat_message.h"
#include "ipc/kx_stat_records.h"

namespace kavex {
namespace relvo {

// 0x2004: blocked objects and URL entries; a reply code of 0 is refused. Keeps references: the caller's
// name and lists must outlive the exchange.
class KxVirstatClient : public KxStatClientMessage {
public:
    static const int32_t kId = 0x2004;
    KxVirstatClient(std::string const& name, std::vector<ObjectInfo> const& objects, std::vector<UrlInfo> const& urls);
    bool BuildRequest(kavex::ipc::KxPDU* request) override;

private:
    std::string const& m_name;
    std::vector<ObjectInfo> const& m_objects;
    std::vector<UrlInfo> const& m_urls;
};

// 0x2013: infected objects that were dealt with; a reply code of 0 is
// refused.
class KxVirstatExClient : public KxStatClientMessage {
public:
    static const int32_t kId = 0x2013;
    explicit KxVirstatExClient(std::vector<ObjectInfoEx> const& objects);
    bool BuildRequest(kavex::ipc::KxPDU* request) override;

private:
    std::vector<ObjectInfoEx> const& m_objects;
};

// 0x2005: global counters; the agent's verdict is GetResult().
class KxGlobalstatClient : public KxStatClientMessage {
public:
    static const int32_t kId = 0x2005;
    explicit KxGlobalstatClient(std::vector<StatInfo> const& counters);
    bool BuildRequest(kavex::ipc::KxPDU* request) override;
    virtual bool GetResult() const;

private:
    std::vector<StatInfo> const& m_counters;
};

} // namespace relvo
} // namespace kavex

#endif
