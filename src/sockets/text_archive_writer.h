#pragma once
// Writes the text archive of Boost 1.47 (archive library version 9) for the
// few fixed shapes of the local command protocol. Peers built against that
// release refuse the higher version a current Boost writes, so the tokens are
// produced here: single blanks between tokens, strings as their byte length,
// one blank and the bytes as they are.
#include <cstddef>
#include <string>

namespace kavex {
namespace ipc {

class text_archive_writer_t {
public:
    // Starts with the archive header: signature and library version 9.
    text_archive_writer_t();

    void string_value(const std::string& s);
    void signed_value(long long v);
    void unsigned_value(unsigned long long v);
    // Tracking flag and class version of an object written by value: "0 0".
    void class_info();

    const std::string& text() const { return text_; }

private:
    void token(const std::string& t);

    std::string text_;
};

} // namespace ipc
} // namespace kavex
