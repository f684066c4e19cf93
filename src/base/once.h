#pragma once
// A one-shot flag: true at the first call only. Not synchronised.
namespace pel_utils {

class once_t {
public:
    bool operator()() {
        const bool first = !done_;
        done_ = true;
        return first;
    }

private:
    bool done_ = false;
};

} // namespace pel_utils
