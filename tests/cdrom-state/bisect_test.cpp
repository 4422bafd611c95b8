// The command lines of netplay's CD bisect mode. This build's netplay
// interface never turns the mode on; the program links with the query
// wrapped (--wrap=psx_netplay_cd_bisect_active) to see the lines.
#include "core/interrupts.h"
#include "state_world.h"

using namespace statetest;

extern "C" int __wrap_psx_netplay_cd_bisect_active(void) { return 1; }

namespace {

// The line's fields that change from command to command.
struct Line {
    const char *tag;
    uint64_t cycle;
    const char *rest;
};

std::string lines(std::initializer_list<Line> list) {
    std::string text;
    for (const Line &l : list) {
        char buf[512];
        std::snprintf(buf, sizeof buf, "tolvane: rb cd-cmd %s sim=0 cyc=%llu csv=77 %s resim=0\n", l.tag,
                      (unsigned long long)l.cycle, l.rest);
        text += buf;
    }
    return text;
}

// Executed, queued and completed commands, with GetTN's track count and
// GetTD's target.
TEST_F(StateWorld, IssuedQueuedAndCompletedCommandsEachPrintALine) {
    interrupts_set_cycles_since_vblank(77);
    ::testing::internal::CaptureStderr();
    const uint64_t t0 = now();
    command(0x13);        // GetTN
    command(0x0A);        // Init, queued behind its INT3
    acknowledge();        // Init runs
    run(131072);          // its second response is due, behind INT3
    const uint64_t t1 = now();
    acknowledge();        // INT2 inside the acknowledge
    acknowledge();
    command(0x14, {0x01});  // GetTD of track 1
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, lines({
                       {"ISSUE", t0,
                        "cmd=13 n=0 params=- stat=02 rn=3 resp=02,01,01 irq_f=03 mode=00 reading=0 pend=0/0 "
                        "pend_cmd=00 seek=00:00:00 lba=-1 rMSF=00:00:00 tracks=1 td_lba=-1"},
                       {"QUEUE", t0,
                        "cmd=0a n=0 params=- stat=02 rn=3 resp=02,01,01 irq_f=03 mode=00 reading=0 pend=0/0 "
                        "pend_cmd=00 seek=00:00:00 lba=-1 rMSF=00:00:00 tracks=0 td_lba=-1"},
                       {"ISSUE", t0,
                        "cmd=0a n=0 params=- stat=02 rn=1 resp=02 irq_f=03 mode=00 reading=0 pend=1/131072 "
                        "pend_cmd=0a seek=00:00:00 lba=-1 rMSF=00:00:00 tracks=0 td_lba=-1"},
                       {"DONE", t1,
                        "cmd=0a n=0 params=- stat=02 rn=1 resp=02 irq_f=02 mode=00 reading=0 pend=0/0 "
                        "pend_cmd=0a seek=00:00:00 lba=-1 rMSF=00:00:00 tracks=0 td_lba=-1"},
                       {"ISSUE", t1,
                        "cmd=14 n=1 params=01 stat=02 rn=3 resp=02,00,02 irq_f=03 mode=00 reading=0 pend=0/0 "
                        "pend_cmd=0a seek=00:00:00 lba=-1 rMSF=00:00:00 tracks=0 td_lba=0"},
                   }));
}

} // namespace
