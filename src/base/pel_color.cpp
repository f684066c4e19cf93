/*
 * Moves each channel a fraction of the way to 65535 or to 0, by the factor's sign.
 */
#include "base/pel_color.h"

#include <cassert>

namespace pel_color {

guint16 to_light(guint16 channel, double factor) {
    assert(factor >= -1.0 && factor <= 1.0);
    const double delta = factor > 0 ? 65535.0 - channel : channel;
    // Example: 1000 with factor 0.5 gives 1000 + 64535 * 0.5 = 33267 after truncation.
    return static_cast<guint16>(channel + delta * factor);
}

GdkColor to_light(const GdkColor& color, double factor) {
    GdkColor result = color;
    result.red = to_light(color.red, factor);
    result.green = to_light(color.green, factor);
    result.blue = to_light(color.blue, factor);
    return result;
}

} // namespace pel_color
