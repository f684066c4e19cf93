#pragma once
// The one place where the program's children are reaped: SIGCHLD is awaited
// on an io_service, and every child registered here that has ended is
// collected and its raw wait status handed to the callback registered for
// its process id.
//
// Only registered children are collected, each by its id: children that
// other code waits for itself (those of system(), popen(), GLib's spawning,
// or of a test harness in the same process) are left to it. A child that
// ends before it is registered stays unreaped until then, so that its id
// cannot be given to another child meanwhile.
#include <map>
#include <memory>

#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>

namespace boost {
namespace asio {
class io_context;
typedef io_context io_service;
} // namespace asio
namespace system {
class error_code;
}
} // namespace boost

namespace pel {

class kx_cemetery_t : public boost::enable_shared_from_this<kx_cemetery_t> {
public:
    typedef boost::function<void(int status)> callback_t;

    // What a child's callback receives when its status is lost (somebody
    // else collected the child, or it is no child of this process): exit
    // code 255, which nobody takes for success.
    static const int lost_status = 255 << 8;

    explicit kx_cemetery_t(boost::asio::io_service& io);
    ~kx_cemetery_t();

    kx_cemetery_t(const kx_cemetery_t&) = delete;
    kx_cemetery_t& operator=(const kx_cemetery_t&) = delete;

    // Arms the first wait; called once the owner's signal handling is set up.
    void start();

    // Registers the completion callback of child `pid`. Runs it at once, on
    // this thread, when the child has already ended; otherwise later on the
    // io_service's thread. Callable from any thread.
    void bury(int pid, const callback_t& callback);

    void wait_for_sigchld();
    void on_sigchld(const boost::system::error_code& error, int signal_number);

    // The reaper the runners use; set by the application object when it
    // creates its reaper. Empty until then.
    static boost::shared_ptr<kx_cemetery_t> current();
    static void set_current(const boost::shared_ptr<kx_cemetery_t>& reaper);

private:
    struct sigchld_set_t;

    std::map<int, callback_t> callbacks_;
    std::unique_ptr<sigchld_set_t> sigchld_;
    boost::mutex lock_;
};

} // namespace pel
