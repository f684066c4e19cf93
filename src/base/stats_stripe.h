#pragma once
// A horizontal bar painted from three pictures (left end, middle, right end)
// whose drawn length is a fraction of a full width. The ends are 3 pixels
// wide and the middle never shorter than 6, so a zero count still shows a
// short bar: the stripe is always length * full width + 12 pixels wide.
#include <string>

#include <boost/shared_ptr.hpp>

#include <gtk/gtk.h>

namespace pel {

class stats_stripe_t {
public:
    // A picture that cannot be loaded paints nothing; no error is raised.
    stats_stripe_t(GtkWidget* widget, const std::string& left, const std::string& middle, const std::string& right);

    // Clamped to [0, 1]; redraws at once.
    void set_lenght(double length);
    // Full width in pixels (200 at first); redraws at once.
    void set_max_size(unsigned long width);

    class impl;

private:
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
