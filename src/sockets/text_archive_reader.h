#pragma once
// Reads the text archives of the local command protocol token by token from a
// stream buffer, never taking more than a fixed number of bytes and never
// allocating more than it has been allowed to take. Accepts the archive
// library versions 9 (Boost 1.47, what our peers write) to 18 (Boost 1.74):
// the layout of these shapes is the same in all of them.
#include <cstddef>
#include <streambuf>
#include <string>

namespace kavex {
namespace ipc {

class text_archive_reader_t {
public:
    // `cap`: the most bytes taken from `in`. `capture`, when given, receives
    // every byte taken, so that the caller can keep the archive text.
    text_archive_reader_t(std::streambuf& in, std::size_t cap, std::string* capture = nullptr);

    // Signature and a supported library version.
    void header();
    std::string string_value();
    long long signed_value(long long min, long long max);
    unsigned long long unsigned_value(unsigned long long max);
    // Number of items of a collection; more items than bytes left is refused.
    unsigned long long count();
    // Tracking flag and class version of an object read by value: both 0.
    void class_info();

    std::size_t consumed() const { return used_; }

private:
    int peek();
    int take();
    void skip_blanks();
    unsigned long long digits(unsigned long long max);
    [[noreturn]] void stream_failed();
    [[noreturn]] void malformed(const std::string& why);

    std::streambuf& in_;
    std::size_t cap_;
    std::size_t used_;
    std::string* capture_;
};

} // namespace ipc
} // namespace kavex
