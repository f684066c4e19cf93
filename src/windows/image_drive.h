#pragma once
// One disk the image window offers: its device path and its size.
#include <cstdint>
#include <string>

namespace pel {

class drive_t {
public:
    drive_t(const std::string& name, uint64_t size) : name_(name), size_(size) {}

    // The device path as listed, e.g. "/dev/sda".
    const std::string& getName() const { return name_; }
    // Bytes.
    uint64_t getSize() const { return size_; }

private:
    std::string name_;
    uint64_t size_;
};

} // namespace pel
