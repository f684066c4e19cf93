#pragma once
// Failure of reading or writing the text archives of the local command
// protocol: a broken or timed-out stream, or input that is not an archive of
// the expected shape.
#include <stdexcept>
#include <string>

namespace kavex {
namespace ipc {

class archive_error_t : public std::runtime_error {
public:
    explicit archive_error_t(const std::string& what) : std::runtime_error(what) {}
};

} // namespace ipc
} // namespace kavex
