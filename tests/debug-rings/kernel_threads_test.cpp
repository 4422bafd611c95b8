// The event ring filled by the running machine: guest/kernel_threads takes
// 100 interrupts of root counter 2 through the BIOS before its threads
// hand over to each other; each delivery is an IRQ_DELIVER record whose
// I_STAT and I_MASK hold the counter's line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "debug/event_ring.h"
#include "guest_child.h"

namespace {

constexpr uint32_t kTimer2 = 1u << 6;  // I_STAT and I_MASK bit of root counter 2

uint32_t hex(const JsonValue &v) { return uint32_t(std::strtoul(v.text.c_str(), nullptr, 16)); }

void dump_each_frame(uint64_t frame) {
    // the ticks take a few frames; the threads follow
    if (frame == 2) event_ring_dump_file("events2.json");
    if (frame == 4) event_ring_dump_file("events4.json");
}

TEST(KernelThreadsEvents, RootCounterInterruptsAreDelivered) {
    ScratchDir dir("debug_rings_kt");
    ASSERT_TRUE(dir.ok());
    guest_child::Run run;
    run.program = "kernel_threads";
    run.frame_hook = dump_each_frame;
    run.after = [] { return event_ring_dump_file("end.json") > 0; };
    ASSERT_TRUE(guest_child::run_in_child(run, dir));
    EXPECT_NE(dir.read("tty.txt").find("ticks=100"), std::string::npos) << dir.read("tty.txt");

    size_t delivered = 0, timer = 0;
    for (const char *file : {"events2.json", "events4.json", "end.json"}) {
        const std::string text = dir.read(file);
        if (text.empty()) continue;
        for (const JsonValue &e : guest_child::ordered_events(text)) {
            if (e["kind"].text != "IRQ_DELIVER") continue;
            ++delivered;
            if (hex(e["istat"]) & hex(e["imask"]) & kTimer2) ++timer;
        }
        if (timer) break;
    }
    EXPECT_GT(delivered, 0u);
    EXPECT_GE(timer, 1u) << "deliveries with root counter 2's line pending and enabled";
}

}  // namespace
