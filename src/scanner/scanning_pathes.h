#pragma once
// Scan requests that arrived while the scanner could not take them: their
// paths and the paths they exclude, kept until the scanner is free.
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace pel {

class scanning_pathes_t {
public:
    // Appends both lists in order, leaving out what is already there: the
    // same folder asked for twice while it waits is scanned once. Linear in
    // what is appended, however much waits: a pick of a hundred thousand
    // files in the file manager waits here, on the GTK thread.
    void append(const std::vector<std::string>& paths, const std::vector<std::string>& excluded);
    std::vector<std::string> get() const;
    std::vector<std::string> get_excluded() const;
    // No paths wait; excluded paths alone do not make a scan.
    bool empty() const;
    // The paths waiting, and their bytes in all; any thread.
    std::size_t size() const;
    std::size_t bytes() const;
    void clear();

private:
    // A list in its order, and what it holds, to look up at once.
    struct list_t {
        std::vector<std::string> order;
        std::unordered_set<std::string> held;
        std::size_t bytes = 0;

        void add_new(const std::vector<std::string>& more);
        void clear();
    };

    mutable std::mutex mutex_;
    list_t paths_;
    list_t excluded_;
};

// The program's one queue, made on first use.
scanning_pathes_t& scanning_pathes();

} // namespace pel
