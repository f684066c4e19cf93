#pragma once
// The paths being scanned right now, one entry per request in flight.
#include <list>
#include <mutex>
#include <string>

class kavexd_scanner_status_t {
public:
    void push(const std::string& path);
    // Removes every entry equal to the path.
    void pop(const std::string& path);
    // The most recent entry, or "".
    std::string current() const;

    // Pushes a path for the lifetime of the guard.
    class push_t {
    public:
        push_t(kavexd_scanner_status_t& status, const std::string& path);
        ~push_t();
        push_t(const push_t&) = delete;
        push_t& operator=(const push_t&) = delete;

    private:
        kavexd_scanner_status_t& status_;
        std::string path_;
    };

private:
    std::list<std::string> paths_;
    mutable std::mutex mutex_;
};
