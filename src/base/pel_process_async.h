#pragma once
// Runs a program on a worker thread of its own, captures its standard output
// and standard error, and reports the end with a callback.
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace pel {

class pel_process_async_t {
public:
    typedef boost::function<void(int status, const std::string& out, const std::string& err)> callback_t;

    // `args` is the whole argument vector, the program name first.
    pel_process_async_t(const std::string& path, const std::vector<std::string>& args);

    pel_process_async_t(const pel_process_async_t&) = delete;
    pel_process_async_t& operator=(const pel_process_async_t&) = delete;

    // Returns at once. `callback` runs once, with the raw wait status and
    // both texts, on the worker or on the reaper's thread, never on the GTK
    // thread. When the child cannot be started it gets status 1, no output
    // and the reason as the error text. The run carries on if this object is
    // destroyed first.
    void start(const callback_t& callback);

    // SIGKILL to the child's process group while the child runs; nothing once
    // its end has been reported.
    void stop();

    struct impl;

private:
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
