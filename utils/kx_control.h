#ifndef KAVEX_UTILS_KX_CONTROL_H
#define KAVEX_UTILS_KX_CONTROL_H

#include <deque>
#include <string>
#include <boost/thread/mutex.hpp>

namespace kavex {
namespace base {

// Hands command codes from any thread to one thread that sleeps in poll():
// the codes wait in a queue, and a pipe carries one byte per queued code so
// that the receiver can watch the read end beside its sockets. A code equal
// to the last queued one is not queued again.
//
// The write end is non-blocking, so a sender never waits while holding the
// lock the receiver needs: when the pipe is full the receiver already has
// bytes to wake for, and the new code is dropped (every code only asks the
// receiver for one more pass, which it will make).
class KxControl {
public:
    explicit KxControl(const std::string& name);
    KxControl(const KxControl&) = delete;
    KxControl& operator=(const KxControl&) = delete;
    ~KxControl();

    bool SetCtl(const unsigned int& code);
    unsigned int GetCtl();
    void Clear();
    int ReadHandle() const;

private:
    // The caller holds the mutex.
    unsigned int GetCtl_();

    int m_read = -1;
    int m_write = -1;
    std::string m_name;
    std::deque<unsigned int> m_queue;
    boost::mutex m_mutex;
};

} // namespace base
} // namespace kavex

#endif
