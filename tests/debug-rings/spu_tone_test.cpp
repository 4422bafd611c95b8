// The event ring filled by the running machine: guest/spu_tone uploads its
// sound block by DMA channel 4 and times itself by vertical blanks, run in
// the test's process translated (its units linked in) and interpreted.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "debug/event_ring.h"
#include "guest_child.h"

namespace {

struct Seen {
    size_t kicks4 = 0, done4 = 0, vblank_raises = 0, enq_vblank = 0, deq_vblank = 0;
    std::set<std::string> kick_modes;
};

Seen look(const std::vector<JsonValue> &events) {
    Seen s;
    for (const JsonValue &e : events) {
        const std::string &kind = e["kind"].text;
        const double detail = e["detail"].number;
        if (kind == "DMA_KICK" && detail == 4) {
            ++s.kicks4;
            s.kick_modes.insert(e["mode"].text);
        }
        if (kind == "DMA_DONE" && detail == 4) ++s.done4;
        if (kind == "ISTAT_RAISE" && detail == 0) ++s.vblank_raises;
        if (kind == "ENQ" && detail == 0x10) ++s.enq_vblank;
        if (kind == "DEQ" && detail == 0x10) ++s.deq_vblank;
    }
    return s;
}

// The ring at frame 40, while the program plays (its upload came first).
void dump_at_40(uint64_t frame) {
    if (frame == 40) event_ring_dump_file("events.json");
}

class SpuToneEvents : public ::testing::TestWithParam<bool> {};

TEST_P(SpuToneEvents, TheUploadTheVblanksAndTheDeviceEvents) {
    const bool interp = GetParam();
    ScratchDir dir("debug_rings_spu");
    ASSERT_TRUE(dir.ok());
    guest_child::Run run;
    run.program = "spu_tone";
    run.interp = interp;
    run.frame_hook = dump_at_40;
    run.after = [] { return event_ring_dump_file("end.json") > 0; };
    ASSERT_TRUE(guest_child::run_in_child(run, dir));
    EXPECT_NE(dir.read("tty.txt").find("spu_tone done"), std::string::npos) << dir.read("tty.txt");

    const std::vector<JsonValue> events = guest_child::ordered_events(dir.read("events.json"));
    ASSERT_FALSE(events.empty());
    const Seen s = look(events);
    EXPECT_EQ(s.kicks4, 1u) << "one sound upload";
    EXPECT_EQ(s.done4, 1u);
    EXPECT_GE(s.vblank_raises, 30u);
    EXPECT_GE(s.enq_vblank, 30u);
    EXPECT_GE(s.deq_vblank, 30u);
    EXPECT_EQ(s.kick_modes, (std::set<std::string>{interp ? "INTERP" : "STATIC"}));

    // The ring at the end parses and keeps its order too.
    const std::vector<JsonValue> end = guest_child::ordered_events(dir.read("end.json"));
    EXPECT_GE(end.size(), events.size() < 65536 ? events.size() : size_t(0));
    EXPECT_GE(look(end).vblank_raises, 70u);
}

INSTANTIATE_TEST_SUITE_P(Runs, SpuToneEvents, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) {
                             return i.param ? "Interpreted" : "Translated";
                         });

}  // namespace
