/*
 * Keeps two lists under one mutex, each in arrival order with a set beside it, so that an append
 * skips anything already queued and every read returns a copy.
 */
#include "scanner/scanning_pathes.h"

namespace pel {

// An entry reaches order and bytes only if the set took it: adding /a, /b, /a to an empty list
// keeps /a and /b, 4 bytes.
void scanning_pathes_t::list_t::add_new(const std::vector<std::string>& more) {
    for (const std::string& entry : more)
        if (held.insert(entry).second) {
            order.push_back(entry);
            bytes += entry.size();
        }
}

void scanning_pathes_t::list_t::clear() {
    order.clear();
    held.clear();
    bytes = 0;
}

// Both lists change under a single lock.
void scanning_pathes_t::append(const std::vector<std::string>& paths, const std::vector<std::string>& excluded) {
    std::lock_guard<std::mutex> lock(mutex_);
    excluded_.add_new(excluded);
    paths_.add_new(paths);
}

std::vector<std::string> scanning_pathes_t::get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_.order;
}

std::vector<std::string> scanning_pathes_t::get_excluded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return excluded_.order;
}

bool scanning_pathes_t::empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_.order.empty();
}

std::size_t scanning_pathes_t::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_.order.size();
}

std::size_t scanning_pathes_t::bytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_.bytes;
}

void scanning_pathes_t::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.clear();
    excluded_.clear();
}

// A function-local static, made on the first call and shared by every caller.
scanning_pathes_t& scanning_pathes() {
    static scanning_pathes_t queue;
    return queue;
}

} // namespace pel
