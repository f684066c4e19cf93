#include "kavexdc/kavexd_scanner_status.h"

// Every scanning thread pushes and pops once per file: the list nodes are
// made and freed outside the lock, so the lock is held only to link them.

void kavexd_scanner_status_t::push(const std::string& path) {
    std::list<std::string> node(1, path);
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.splice(paths_.end(), node);
}

void kavexd_scanner_status_t::pop(const std::string& path) {
    std::list<std::string> gone;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = paths_.begin(); it != paths_.end();) {
        const auto next = std::next(it);
        if (*it == path)
            gone.splice(gone.end(), paths_, it);
        it = next;
    }
}

std::string kavexd_scanner_status_t::current() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_.empty() ? std::string() : paths_.back();
}

kavexd_scanner_status_t::push_t::push_t(kavexd_scanner_status_t& status, const std::string& path)
    : status_(status), path_(path) {
    status_.push(path_);
}

kavexd_scanner_status_t::push_t::~push_t() { status_.pop(path_); }
