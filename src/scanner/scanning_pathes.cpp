#include "scanner/scanning_pathes.h"

#include <algorithm>

namespace pel {

namespace {

// Appends the entries of `more` that `list` does not hold yet, in order.
void add_new(std::vector<std::string>& list, const std::vector<std::string>& more) {
    for (const std::string& entry : more)
        if (std::find(list.begin(), list.end(), entry) == list.end())
            list.push_back(entry);
}

} // namespace

void scanning_pathes_t::append(const std::vector<std::string>& paths, const std::vector<std::string>& excluded) {
    std::lock_guard<std::mutex> lock(mutex_);
    add_new(excluded_, excluded);
    add_new(paths_, paths);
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
