/*
 * Forwards start and stop to one shared implementation built from the setter, frames and period,
 * so copies drive the same animation.
 */
#include "desktop/pel_animation.h"

#include "desktop/pel_ianimation_impl.h"

namespace pel {

pel_animation_t::pel_animation_t(const setter_t& setter, const frames_t& frames, unsigned int period_ms)
    : impl_(new pel_ianimation_impl_t<setter_t, frames_t>(setter, frames, period_ms)) {}

void pel_animation_t::start() { impl_->start(); }

void pel_animation_t::stop() { impl_->stop(); }

} // namespace pel
