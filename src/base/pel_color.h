#pragma once
// Lightening (factor > 0, towards white) and darkening (factor < 0, towards
// black) of colours. The factor must lie in [-1, 1].
#include <gdk/gdk.h>

namespace pel_color {

guint16 to_light(guint16 channel, double factor);
// Red, green and blue are changed; the pixel value is carried unchanged.
GdkColor to_light(const GdkColor& color, double factor);

} // namespace pel_color
