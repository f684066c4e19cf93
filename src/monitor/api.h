#pragma once
// The base of the program's handles on outside services: a handle that is
// not enabled does nothing and gives neutral values.
namespace pel {

class api_t {
public:
    api_t() : enabled_(true) {}

    bool enabled() const { return enabled_; }

private:
    bool enabled_;
};

} // namespace pel
