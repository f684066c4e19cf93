#include "scanner/scanning_pathes.h"

namespace pel {

void scanning_pathes_t::append(const std::vector<std::string>& paths, const std::vector<std::string>& excluded) {
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.insert(paths_.end(), paths.begin(), paths.end());
    excluded_.insert(excluded_.end(), excluded.begin(), excluded.end());
}

std::vector<std::string> scanning_pathes_t::get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_;
}

std::vector<std::string> scanning_pathes_t::get_excluded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return excluded_;
}

bool scanning_pathes_t::empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_.empty();
}

void scanning_pathes_t::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.clear();
    excluded_.clear();
}

scanning_pathes_t& scanning_pathes() {
    static scanning_pathes_t queue;
    return queue;
}

} // namespace pel
