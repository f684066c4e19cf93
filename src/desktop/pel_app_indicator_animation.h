#pragma once
// The tray icon's animation: icon records (picture and file path) handed to
// the tray's icon setter every period milliseconds.
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "desktop/pel_ianimation.h"
#include "desktop/pel_pictures.h"

namespace pel {

template <class F, class L>
class pel_ianimation_impl_t;

class pel_app_indicator_animation_t final : public pel_ianimation_t {
public:
    typedef boost::function<void(const pel_pictures::icon_data_t*)> setter_t;
    typedef std::vector<const pel_pictures::icon_data_t*> frames_t;

    pel_app_indicator_animation_t(const setter_t& setter, const frames_t& frames, unsigned int period_ms);

    // Copies share one animation, as for pel_animation_t.
    void start() override;
    void stop() override;

private:
    boost::shared_ptr<pel_ianimation_impl_t<setter_t, frames_t>> impl_;
};

} // namespace pel
