// PSX_POST_LOAD_PROBE=1: the savestate boost logs the delays it cuts. Its
// own program, since the drive reads the switch once.
#include <cstdlib>

#include "drive_world.h"

using namespace drivetest;

namespace {

class Probe : public DriveWorld {};

// A data stream's first sector 903,168 cycles away at single speed, and
// ReadTOC's second response (which leaves the stream running) 30,000,000.
TEST_F(Probe, LogsBothCutsAndTheArmedBoost) {
    ASSERT_EQ(setenv("PSX_POST_LOAD_PROBE", "1", 1), 0);
    start_read(16, 0x00);
    acked_command(0x1E);
    ::testing::internal::CaptureStderr();
    cdrom_accelerate_after_savestate();
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string lines[] = {
        "cdrom: savestate clamped pending cmd=0x1E delay 30000000 -> 4096\n",
        "cdrom: savestate clamped read_delay 903168 -> 4096\n",
        "cdrom: savestate boost armed for 180 vblanks (delay cap 4096)\n",
    };
    size_t at = 0;
    for (const std::string &line : lines) {
        const size_t found = err.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "in:\n" << err;
        if (found != std::string::npos) at = found + line.size();
    }
    EXPECT_EQ(err.substr(at), "") << "the armed line ends the probe's output";
    while (cdrom_savestate_boost_vblank() > 0) {
    }
}

} // namespace
