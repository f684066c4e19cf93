/*
 * Implements the notifier behind the blocking operations, the library-wide response callback, and
 * the mapping of an asio error to the library's exceptions.
 */
#include "ipc/kx_asio_sync.h"

#include "utils/kx_exception.h"

void zero_ref_notifier_t::notify_data_t::notify(notify_data_t* data)
{
    boost::mutex::scoped_lock lock(data->mutex);
    data->notified = true;
    data->condition.notify_all();
}

// m_counter points at m_data with notify as its deleter, so the release of its last copy wakes the
// waiter instead of freeing anything.
zero_ref_notifier_t::zero_ref_notifier_t() : m_counter(&m_data, &notify_data_t::notify) {}

boost::shared_ptr<zero_ref_notifier_t> zero_ref_notifier_t::create()
{
    return boost::shared_ptr<zero_ref_notifier_t>(new zero_ref_notifier_t);
}

zero_ref_notifier_t::ref_object_t zero_ref_notifier_t::get_ref_object()
{
    return ref_object_t(shared_from_this(), m_counter);
}

void zero_ref_notifier_t::release_own_reference() { m_counter.reset(); }

void zero_ref_notifier_t::wait()
{
    // The notifier's own copy is dropped first; otherwise the count could never reach zero and the
    // wait would not end.
    release_own_reference();
    boost::mutex::scoped_lock lock(m_data.mutex);
    while (!m_data.notified)
        m_data.condition.wait(lock);
}

bool zero_ref_notifier_t::timed_wait(const boost::posix_time::time_duration& duration)
{
    release_own_reference();
    boost::mutex::scoped_lock lock(m_data.mutex);
    if (m_data.notified)
        return true;
    // This is a single wait: on a spurious wake-up or a time-out it returns false, and run_op's
    // loop calls the periodical function and waits again.
    m_data.condition.timed_wait(lock, duration);
    return m_data.notified;
}

namespace kavex {
namespace ipc {

namespace {
asio_sync::periodical_func_t g_response_callback;
}

void set_response_callback(const asio_sync::periodical_func_t& callback) { g_response_callback = callback; }

const asio_sync::periodical_func_t& get_response_callback() { return g_response_callback; }

void process_error(const std::string& where, const boost::system::error_code& ec, const kavex::base::KxTimeout& timeout)
{
    if (!ec)
        return;
    if (ec == boost::system::error_code(ETIMEDOUT, boost::system::system_category()))
        throw kavex::base::KxTimedOut(where, timeout);
    throw kavex::base::KxSystemError(where, ec.value());
}

} // namespace ipc
} // namespace kavex
