#pragma once
// What the owners of an animation need: start and stop it.
namespace pel {

// Owners hold the concrete classes, so no virtual destructor.
class pel_ianimation_t {
public:
    virtual void start() = 0;
    virtual void stop() = 0;

protected:
    ~pel_ianimation_t() = default;
};

} // namespace pel
