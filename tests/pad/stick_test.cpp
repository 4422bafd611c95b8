// Stick conversion: SDL axis values to the pad's stick bytes through a
// radial dead zone d, the travel outside it rescaled to the full range and
// an anti-dead-zone a. For a stick at distance m > d from the centre:
// t = (min(m, 32767) - d) / (32767 - d), each axis value v becomes
// round(v * ((32767 - a) * t + a) / m), and the byte is (that + 32768) >> 8.
#include <gtest/gtest.h>

#include <ostream>

#include "input/host_pad.h"

namespace {

struct StickCase {
    const char *what;
    int x, y, deadzone, anti;
    int want_x, want_y;
};

void PrintTo(const StickCase &c, std::ostream *out) { *out << c.what; }

const StickCase kCases[] = {
    // Full travel: m = 32767, t = 1, the value itself: (65535 >> 8, 32768 >> 8).
    {"full right", 32767, 0, 3277, 0, 255, 128},
    // m = 32768 is cut to 32767: -32768 * 32767 / 32768 rounds to -32767, byte 0.
    {"full left", -32768, 0, 3277, 0, 0, 128},
    {"full up", 0, -32768, 3277, 0, 128, 0},
    // One step outside: 32767 / 29490 = 1.11 rounds to 1, byte 128.
    {"just outside the dead zone", 3278, 0, 3277, 0, 128, 128},
    // t = 6723 / 29490: 32767 t = 7470.2, (7470 + 32768) >> 8 = 157.
    {"a third of the way", 10000, 0, 3277, 0, 157, 128},
    // Without a dead zone the value passes: (10000 + 32768) >> 8 = 167.
    {"no dead zone", 10000, 0, 0, 0, 167, 128},
    // The 3-4-5 triangle: m = 3000 exactly, on the radius.
    {"on the dead-zone radius", 1800, 2400, 3000, 0, 128, 128},
    {"on the radius, one axis", 0, -3277, 3277, 0, 128, 128},
    // Radial: each axis is inside 3277 but m = 4242.6 is outside:
    // t = 965.6 / 29490, 3000 * 32767 t / m = 759, (759 + 32768) >> 8 = 130.
    {"diagonal outside, axes inside", 3000, 3000, 3277, 0, 130, 130},
    // m = 32767.7 is cut to 32767: 23170 * 32767 / 32767.7 = 23169.5, byte 218.
    {"full diagonal", 23170, 23170, 3277, 0, 218, 218},
    {"full diagonal back", -23170, -23170, 3277, 0, 37, 37},
    // A dead zone above 32766 leaves nothing to travel.
    {"dead zone 32767, full", 32767, 32767, 32767, 0, 128, 128},
    {"dead zone 32767, full left", -32768, 0, 32767, 0, 128, 128},
    {"dead zone above the range", 32767, 0, 100000, 0, 128, 128},
    {"centred", 0, 0, 0, 0, 128, 128},
    // The first step out is lifted to a: (32767 - 8000) / 29490 + 8000 =
    // 8000.84 rounds to 8001, (8001 + 32768) >> 8 = 159.
    {"anti-dead-zone, just outside", 3278, 0, 3277, 8000, 159, 128},
    // -8001 + 32768 = 24767, >> 8 = 96.
    {"anti-dead-zone, up", 0, -3278, 3277, 8000, 128, 96},
    {"anti-dead-zone, full travel unchanged", 32767, 0, 3277, 8000, 255, 128},
    // The arguments' low 16 bits, signed: 65535 is -1, 0x18000 is -32768.
    {"low 16 bits: -1", 65535, 0, 0, 0, 127, 128},
    {"low 16 bits: -32768", 0x18000, 0, 3277, 0, 0, 128},
    // A negative dead zone is no dead zone; a negative anti-dead-zone none.
    {"negative dead zone", 10000, 0, -5, 0, 167, 128},
    {"negative anti-dead-zone", 10000, 0, 0, -100, 167, 128},
};

class StickConversion : public ::testing::TestWithParam<StickCase> {};

TEST_P(StickConversion, GivesTheBytesOfTheRule) {
    const StickCase &c = GetParam();
    uint8_t x = 1, y = 1;
    psx_stick_to_dualshock(c.x, c.y, c.deadzone, c.anti, &x, &y);
    EXPECT_EQ(int(x), c.want_x);
    EXPECT_EQ(int(y), c.want_y);
}

INSTANTIATE_TEST_SUITE_P(Table, StickConversion, ::testing::ValuesIn(kCases));

TEST(StickConversion, IsTheSameForEitherAxis) {
    for (int v : {-32768, -20000, -3278, 3278, 12345, 32767}) {
        uint8_t ax, ay, bx, by;
        psx_stick_to_dualshock(v, 0, 3277, 1000, &ax, &ay);
        psx_stick_to_dualshock(0, v, 3277, 1000, &bx, &by);
        EXPECT_EQ(ax, by) << v;
        EXPECT_EQ(ay, 128) << v;
        EXPECT_EQ(bx, 128) << v;
    }
}

}  // namespace
