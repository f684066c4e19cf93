#include "kavexdc/kavexd_scanner_status.h"

void kavexd_scanner_status_t::push(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.push_back(path);
}

void kavexd_scanner_status_t::pop(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.remove(path);
}

std::string kavexd_scanner_status_t::current() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_.empty() ? std::string() : paths_.back();
}

kavexd_scanner_status_t::push_t::push_t(kavexd_scanner_status_t& status, const std::string& path)
    : status_(status), path_(path) {
    status_.push(path_);
}

kavexd_scanner_status_t::push_t::~push_t() {
    status_.pop(path_);
}
