#pragma once
// An image animation: GdkPixbuf frames handed to a setter (usually
// gtk_image_set_from_pixbuf on one image) every period milliseconds.
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "desktop/pel_ianimation.h"

namespace pel {

template <class F, class L>
class pel_ianimation_impl_t;

class pel_animation_t final : public pel_ianimation_t {
public:
    typedef boost::function<void(GdkPixbuf*)> setter_t;
    typedef std::vector<GdkPixbuf*> frames_t;

    pel_animation_t(const setter_t& setter, const frames_t& frames, unsigned int period_ms);

    // Copies share one animation: starting or stopping any of them acts on
    // the same timer and frame index.
    void start() override;
    void stop() override;

private:
    boost::shared_ptr<pel_ianimation_impl_t<setter_t, frames_t>> impl_;
};

} // namespace pel
