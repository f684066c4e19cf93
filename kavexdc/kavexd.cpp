#include "kavexdc/kavexd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include <boost/interprocess/sync/file_lock.hpp>
#include <boost/system/system_error.hpp>

namespace kavex {
namespace dc {
namespace {

// Creates the file or empties it. The lock files sit beside the daemon's
// socket; a symbolic link planted there must not make us truncate its target.
boost::interprocess::file_lock open_lock(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw boost::system::system_error(errno, boost::system::generic_category(), "cannot open " + path);
    ::close(fd);
    return boost::interprocess::file_lock(path.c_str());
}

// Takes the lock, waiting at most bound_ms for the process that holds it.
void lock_within(boost::interprocess::file_lock& lock, const std::string& path, unsigned bound_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    // A start or release elsewhere takes a moment; a few looks a second do.
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw boost::system::system_error(EBUSY, boost::system::generic_category(),
                                              "the daemon's start lock " + path + " is held by another process");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace

struct kavexd_t::impl_t {
    impl_t(kavexd_process_t& p, type_t t, const std::string& base)
        : process(p),
          type(t),
          start_lock_path(base + ".lock"),
          use_lock(open_lock(base)),
          start_lock(open_lock(start_lock_path)) {}

    kavexd_process_t& process;
    type_t type;
    std::string start_lock_path;
    boost::interprocess::file_lock use_lock;
    boost::interprocess::file_lock start_lock;
};

kavexd_t::kavexd_t(kavexd_process_t& process, type_t type, const std::string& base)
    : impl_(std::make_shared<impl_t>(process, type, base)) {}

void kavexd_t::add_ref() {
    // Another process's start ends within its own bound; one that holds the
    // lock longer is not starting anything any more.
    lock_within(impl_->start_lock, impl_->start_lock_path, 2 * impl_->process.start_bound_ms());
    try {
        if (!impl_->process.is_active())
            impl_->process.start();
        else
            impl_->process.on_started(0, std::string());
        impl_->use_lock.lock_sharable();
    } catch (...) {
        impl_->start_lock.unlock();
        throw;
    }
    impl_->start_lock.unlock();
}

void kavexd_t::release() {
    impl_->start_lock.lock();
    try {
        impl_->use_lock.unlock_sharable();
        if (impl_->type == stops_when_last && impl_->use_lock.try_lock()) {
            impl_->use_lock.unlock();
            impl_->process.terminate();
        }
    } catch (...) {
        impl_->start_lock.unlock();
        throw;
    }
    impl_->start_lock.unlock();
}

} // namespace dc
} // namespace kavex
