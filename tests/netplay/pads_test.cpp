// Pad records made canonical before they are staged, and the pad protocol
// released at a session's end.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "devices/sio.h"
#include "state/netplay.h"

TEST(NetplayPads, RecordsBecomeCanonical) {
    const struct {
        uint8_t analog;
        uint8_t sticks[4];
        uint8_t want[4];
    } cases[] = {
        {0, {10, 200, 130, 151}, {128, 128, 128, 128}},
        {1, {10, 200, 130, 151}, {10, 200, 128, 128}},
        {1, {104, 105, 152, 0}, {104, 128, 152, 0}},
        {1, {255, 128, 127, 129}, {255, 128, 128, 128}},
    };
    for (const auto &c : cases) {
        NetplayPadRecord r{0xFFF7, {c.sticks[0], c.sticks[1], c.sticks[2], c.sticks[3]}, c.analog, 0};
        psx_netplay_normalize_pad(&r);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(r.sticks[i], c.want[i]) << int(c.analog) << " axis " << i;
        EXPECT_EQ(r.valid, 1);
        EXPECT_EQ(r.buttons, 0xFFF7);
        EXPECT_EQ(r.analog, c.analog);
    }
    psx_netplay_normalize_pad(nullptr);
}

namespace {

// The pad part of the serial port's snapshot.
std::vector<uint8_t> pad_part() {
    std::vector<uint8_t> snap(sio_snapshot_bytes());
    sio_snapshot_write(snap.data());
    uint32_t ends[5];
    sio_snapshot_section_ends(ends);
    return {snap.begin() + ends[0], snap.begin() + ends[1]};
}

}  // namespace

// A session's end leaves the pad as a fresh port with its pad plugged in
// (as the start-up connects it), whatever the session left.
TEST(NetplayPads, ReleaseLeavesThePadAsAFreshPort) {
    sio_init();
    sio_set_pad_connected(0, 1);
    const std::vector<uint8_t> fresh = pad_part();
    sio_set_pad_analog(0, 1, 10, 20, 30, 40);
    sio_set_pad_state(0xA5A5);
    sio_set_pad_config_capable(0, 0);
    ASSERT_NE(pad_part(), fresh);
    psx_netplay_release_pads();
    EXPECT_EQ(pad_part(), fresh);
}
