#pragma once
// Scan requests that arrived while the scanner could not take them: their
// paths and the paths they exclude, kept until the scanner is free.
#include <mutex>
#include <string>
#include <vector>

namespace pel {

class scanning_pathes_t {
public:
    // Appends both lists in order, leaving out what is already there: the
    // same folder asked for twice while it waits is scanned once.
    void append(const std::vector<std::string>& paths, const std::vector<std::string>& excluded);
    std::vector<std::string> get() const;
    std::vector<std::string> get_excluded() const;
    // No paths wait; excluded paths alone do not make a scan.
    bool empty() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> paths_;
    std::vector<std::string> excluded_;
};

// The program's one queue, made on first use.
scanning_pathes_t& scanning_pathes();

} // namespace pel
