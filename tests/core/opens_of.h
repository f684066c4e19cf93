#pragma once
// How many times each of some files is opened, by whatever code or process,
// from the moment it is watched: the kernel tells (inotify). The tests of
// the Quarantine count with it how often its information files are read.
#include <sys/inotify.h>
#include <unistd.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace app_test {

class opens_of_t {
public:
    explicit opens_of_t(const std::vector<std::string>& paths) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        if (fd_ < 0)
            throw std::runtime_error("cannot watch for opens");
        for (const std::string& path : paths) {
            const int wd = ::inotify_add_watch(fd_, path.c_str(), IN_OPEN);
            if (wd < 0) {
                ::close(fd_);
                throw std::runtime_error("cannot watch " + path);
            }
            paths_[wd] = path;
            counts_[path] = 0;
        }
    }
    ~opens_of_t() { ::close(fd_); }
    opens_of_t(const opens_of_t&) = delete;
    opens_of_t& operator=(const opens_of_t&) = delete;

    // The opens of each file so far: an open is on record once its call
    // returned.
    const std::map<std::string, int>& counts() {
        alignas(inotify_event) char buf[16 * 1024];
        ssize_t n;
        while ((n = ::read(fd_, buf, sizeof buf)) > 0)
            for (char* p = buf; p < buf + n;) {
                const inotify_event* e = reinterpret_cast<const inotify_event*>(p);
                const auto path = paths_.find(e->wd);
                if ((e->mask & IN_OPEN) && path != paths_.end())
                    ++counts_[path->second];
                p += sizeof(inotify_event) + e->len;
            }
        return counts_;
    }
    // Counted from now on.
    void reset() {
        counts();
        for (auto& c : counts_)
            c.second = 0;
    }

private:
    int fd_;
    std::map<int, std::string> paths_;
    std::map<std::string, int> counts_;
};

} // namespace app_test
