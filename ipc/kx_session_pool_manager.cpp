/*
 * Keeps a session's address list and settings, opens and closes connection pools, holds callers
 * back while suspended, and appends statistics to a file. Two locks split the state:
 * m_addresses_mutex guards the addresses and settings, while m_mutex with m_cond guards the
 * suspend and stop flags that Pause waits on. A connection closed through _CloseConnection is
 * reported to the handler, closed and nulled in place. A connection that had been handed out is
 * also taken off the in-use count and signalled on m_event. The pool sweeps then remove the nulled
 * entries.
 */
#include "ipc/kx_session_pool_manager.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <boost/thread/locks.hpp>

#include "utils/kx_errno.h"
#include "utils/kx_exception.h"
#include "utils/kx_log.h"

namespace kavex {
namespace ipc {

using kavex::base::KxEventItem;

// Event items used on m_event: WakeUpAll broadcasts the state change, and closing a handed-out
// connection sets the closed item.
const KxEventItem kEventStateChanged(0x101u, boost::any(0));
const KxEventItem kEventConnectionReady(0x103u, boost::any(0));
const KxEventItem kEventConnectionClosed(0x104u, boost::any(0));
const KxEventItem kEventCancelAck(0x106u, boost::any(0));

namespace {

kavex::base::KxTimeout ConnectTimeoutFromEnvironment()
{
    const char* value = std::getenv("KX_CONNECT_TIMEOUT");
    // The timeout is read once per pool manager, and 10 s applies when the variable is unset. atoi
    // gives 0 for text that is not a number, so such a value means a zero time-out.
    const int seconds = value ? std::atoi(value) : 10;
    return kavex::base::KxTimeout(seconds, kavex::base::KxTimeout::Seconds);
}

std::string CtimeText(time_t t)
{
    char buf[64];
    // ctime_r text ends in a newline, and the fallback keeps that shape.
    if (!ctime_r(&t, buf))
        return "?\n";
    return buf;
}

} // namespace

KxSessionPoolManager::KxSessionPoolManager(const KxIpcFactory& factory)
    : m_factory(factory),
      m_connect_timeout(ConnectTimeoutFromEnvironment()),
      m_event("PoolManager::GMultiEvent"),
      m_settings(0)
{
}

KxSessionPoolManager::~KxSessionPoolManager() {}

bool KxSessionPoolManager::Open(const KxAddressList& addresses, const ConnSettings& settings, bool flag)
{
    UpdateSettings(settings);
    {
        KxAddressList unique(addresses);
        // std::unique drops only adjacent repeats, so a,a,b becomes a,b while a,b,a keeps all
        // three.
        unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
        boost::unique_lock<boost::mutex> lock(m_addresses_mutex);
        m_addresses.swap(unique);
    }
    return _CreatePools(flag, true);
}

bool KxSessionPoolManager::Reopen(const KxAddressList& addresses, const ConnSettings& settings, bool)
{
    KxAddressList added(addresses);
    added.erase(std::unique(added.begin(), added.end()), added.end());
    KxAddressList removed;
    {
        boost::unique_lock<boost::mutex> lock(m_addresses_mutex);
        // When the new list, after adjacent repeats are dropped, equals the current one, only the
        // settings change and every connection stays.
        if (added == m_addresses) {
            lock.unlock();
            UpdateSettings(settings);
            return true;
        }
        KxAddressList kept;
        // Addresses also in the new list are kept and struck from added, so added ends up holding
        // only new addresses; the rest are removed. For example, current a,b,c with new b,d gives
        // kept b, removed a,c and added d.
        for (const std::string& address : m_addresses) {
            KxAddressList::iterator found = std::find(added.begin(), added.end(), address);
            if (found != added.end()) {
                added.erase(found);
                kept.push_back(address);
            } else {
                removed.push_back(address);
            }
        }
        // While removed connections close and new ones open, readers see only the kept addresses.
        m_addresses.swap(kept);
    }
    UpdateSettings(settings);
    _DeleteInactiveConnections(removed);
    _AddAddresses(added);
    {
        boost::unique_lock<boost::mutex> lock(m_addresses_mutex);
        KxAddressList merged;
        KxAddressList::const_iterator current = m_addresses.begin();
        // Merges each added address into the kept list, placing it after every kept address that
        // is not greater, so both lists are taken as sorted. For example, kept b,e with added d
        // gives b,d,e.
        for (const std::string& address : added) {
            while (current != m_addresses.end() && !(address < *current))
                merged.push_back(*current++);
            merged.push_back(address);
        }
        // The cast picks the const end() so it matches the const_iterator.
        merged.insert(merged.end(), current, static_cast<const KxAddressList&>(m_addresses).end());
        m_addresses.swap(merged);
    }
    return true;
}

bool KxSessionPoolManager::Close()
{
    // Pools are deleted before the settings are reset and the addresses cleared.
    _DeletePools();
    UpdateSettings(ConnSettings(0));
    boost::unique_lock<boost::mutex> lock(m_addresses_mutex);
    m_addresses.clear();
    return true;
}

bool KxSessionPoolManager::Suspend()
{
    boost::unique_lock<boost::mutex> lock(m_mutex);
    // Suspend only sets the flag; callers block in Pause while it stays set.
    m_suspended = true;
    m_cond.notify_all();
    return true;
}

bool KxSessionPoolManager::Resume()
{
    boost::unique_lock<boost::mutex> lock(m_mutex);
    m_suspended = false;
    m_cond.notify_all();
    return true;
}

void KxSessionPoolManager::SetStop()
{
    boost::unique_lock<boost::mutex> lock(m_mutex);
    // The stop flag is never cleared here, so from now on any caller that is in Pause or enters it
    // while suspended is cancelled.
    m_stopped = true;
    m_cond.notify_all();
}

void KxSessionPoolManager::Pause()
{
    boost::unique_lock<boost::mutex> lock(m_mutex);
    // The flag is checked before and after each wait, so a stop cancels both sleeping and arriving
    // callers. A caller that is not suspended passes at once, even after a stop.
    while (m_suspended) {
        if (m_stopped)
            throw kavex::base::KxThreadCanceled("KxSessionPoolManager::Pause");
        m_cond.wait(lock);
        if (m_stopped)
            throw kavex::base::KxThreadCanceled("KxSessionPoolManager::Pause");
    }
}

bool KxSessionPoolManager::WakeUpAll()
{
    KX_IPC_DEBUG("Pool::Wakeup()");
    m_event.Broadcast(kEventStateChanged);
    return true;
}

std::string KxSessionPoolManager::GetAddressesAsString() const
{
    boost::unique_lock<boost::mutex> lock(m_addresses_mutex);
    std::string text;
    for (const std::string& address : m_addresses) {
        if (!text.empty())
            text += ", ";
        text += address;
    }
    return text;
}

KxAddressList KxSessionPoolManager::GetAddresses() const
{
    boost::unique_lock<boost::mutex> lock(m_addresses_mutex);
    return m_addresses;
}

void KxSessionPoolManager::CloseConnection(boost::shared_ptr<KxIPC> connection)
{
    try {
        // Close errors are only logged, so a caller closing a failed connection is not thrown at a
        // second time.
        _CloseConnection(connection, true);
    } catch (const std::exception& e) {
        KX_IPC_WARN("Pool::CloseConnection - error " << e.what());
    }
}

// The connection is taken by reference, so the pool's own entry is nulled. released tells whether
// the connection was handed out and is therefore counted in m_in_use.
void KxSessionPoolManager::_CloseConnection(boost::shared_ptr<KxIPC>& connection, bool released)
{
    if (!connection)
        return;
    KX_IPC_INFO("Pool::ICloseConnection - " << connection->AsString());
    // The handler sees the connection before it is closed.
    if (m_handler)
        m_handler->OnCloseConnection(connection);
    connection->Close();
    connection.reset();
    if (released) {
        m_in_use.Release();
        m_event.Set(kEventConnectionClosed);
    }
}

void KxSessionPoolManager::_DeleteFromPool(KxPool& pool, size_t n)
{
    size_t i = 0;
    // Closes up to the first n entries, skipping null ones while still counting them.
    for (KxPool::iterator it = pool.begin(); it != pool.end() && i < n; ++it, ++i) {
        if (*it)
            _CloseConnection(*it, false);
    }
    // Removes every null entry, both the ones just closed and any older ones.
    pool.remove(boost::shared_ptr<KxIPC>());
}

void KxSessionPoolManager::_DeleteFromPool(KxPool& pool, const KxAddressList& addresses, bool local)
{
    for (boost::shared_ptr<KxIPC>& entry : pool) {
        if (!entry)
            continue;
        // local chooses whether entries are matched by their local address or by their remote one.
        const std::string& address = local ? entry->GetLocalAddressAsString() : entry->GetRemoteAddressAsString();
        if (std::find(addresses.begin(), addresses.end(), address) != addresses.end())
            _CloseConnection(entry, false);
    }
    pool.remove(boost::shared_ptr<KxIPC>());
}

void KxSessionPoolManager::UpdateSettings(const ConnSettings& settings)
{
    boost::unique_lock<boost::mutex> lock(m_addresses_mutex);
    // Switching statistics on starts a new period now; settings that keep it on leave the old
    // start.
    if (!m_settings.IsStat() && settings.IsStat())
        m_last_dump = time(nullptr);
    m_settings = settings;
}

// Returns a reference without taking the lock; GetSettingsCopy is the locked read.
const ConnSettings& KxSessionPoolManager::GetConnSettings() const { return m_settings; }

ConnSettings KxSessionPoolManager::GetSettingsCopy() const
{
    boost::unique_lock<boost::mutex> lock(m_addresses_mutex);
    return m_settings;
}

uint32_t KxSessionPoolManager::GetMinIpc() const { return GetSettingsCopy().GetMin(); }

void KxSessionPoolManager::DumpStat(const std::string& file)
{
    if (!GetSettingsCopy().IsStat())
        return;
    // The file is opened for appending, so each dump adds a block after the earlier ones.
    std::ofstream stream(file.c_str(), std::ios::app);
    if (!stream) {
        const int error = errno;
        KX_IPC_ERROR("Error in open file " << file << " for writing: " << kavex::base::ErrnoText(error));
        return;
    }
    int period = kxstat::PrintHeader(stream, m_last_dump);
    // The period passed on is at least 1 second, even if the clock went back.
    if (period < 1)
        period = 1;
    DumpStat(stream, period);
    KX_IPC_INFO("Success append ipc statistic to " << file << " file");
    // The next dump's period starts here.
    m_last_dump = time(nullptr);
}

namespace kxstat {

int PrintHeader(std::ostream& stream, time_t start)
{
    const time_t now = time(nullptr);
    // The difference is narrowed to 32 bits. For example, 93784 s prints as 1d 2h 3m 4s.
    const int32_t seconds = static_cast<int32_t>(now - start);
    stream << std::string(70, '=') << "\n";
    // CtimeText keeps ctime's trailing newline, so each time prints on its own line.
    stream << "start:  " << CtimeText(start);
    stream << "curr:   " << CtimeText(now);
    stream << "period: " << seconds / 86400 << "d " << (seconds / 3600) % 24 << "h " << (seconds % 3600) / 60 << "m "
           << seconds % 60 << "s\n\n";
    return seconds;
}

} // namespace kxstat
} // namespace ipc
} // namespace kavex
