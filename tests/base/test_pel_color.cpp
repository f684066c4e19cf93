/*
 * to_light moves a 16-bit channel toward 0xFFFF for a positive factor and toward 0 for a negative
 * one, by that share of the distance, and drops the fraction. For example, 0x8000 with 0.5 gives
 * 0x8000 + 0.5 × 0x7FFF = 0xBFFF. The GdkColor form changes red, green and blue but keeps pixel. A
 * factor of 1.5 ends the process, while 1.0 and -1.0 are accepted.
 */
#include <gtest/gtest.h>

#include "base/pel_color.h"

namespace {

TEST(ToLight, ChannelTable) {
    struct case_t {
        guint16 channel;
        double factor;
        guint16 expected;
    };
    const case_t cases[] = {
        {0x8000, 0.5, 0xBFFF},  {0x8000, -0.5, 0x4000}, {0x1234, 0.0, 0x1234},  {0x1234, 1.0, 0xFFFF},
        {0x1234, -1.0, 0x0000}, {0xFFFF, 0.3, 0xFFFF},  {0x0000, -0.3, 0x0000}, {0x0000, 0.5, 0x7FFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, pel_color::to_light(c.channel, c.factor)) << std::hex << c.channel << " by " << c.factor;
}

TEST(ToLight, ColourKeepsPixelAndChangesEveryChannel) {
    const GdkColor colour = {0xABCDEF, 0x8000, 0x0000, 0xFFFF};
    const GdkColor lighter = pel_color::to_light(colour, 0.5);
    EXPECT_EQ(0xABCDEFu, lighter.pixel);
    EXPECT_EQ(0xBFFF, lighter.red);
    EXPECT_EQ(0x7FFF, lighter.green);
    EXPECT_EQ(0xFFFF, lighter.blue);
    const GdkColor darker = pel_color::to_light(colour, -0.5);
    EXPECT_EQ(0xABCDEFu, darker.pixel);
    EXPECT_EQ(0x4000, darker.red);
    EXPECT_EQ(0x0000, darker.green);
    EXPECT_EQ(0x7FFF, darker.blue);
}

TEST(ToLightDeathTest, FactorOutsideRangeIsAProgrammingError) {
    EXPECT_DEATH(pel_color::to_light(guint16(0x8000), 1.5), "");
}

} // namespace
