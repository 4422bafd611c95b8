// The SPU commands on the running machine: guest/spu_tone uploads its
// 16-byte looping block by DMA to 0x1000 and plays it on voice 0 at pitch
// 0x1000, later 0x0800, run in a child of the test (translated, its units
// linked in). Replies taken at the start of chosen frames and after the
// run are written to the child's folder and checked here.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "debug/debug_server_io.h"
#include "tests/debug-rings/guest_child.h"

namespace {

// The reply of a request line, appended to replies.txt under its label.
void keep(const char *label, const std::string &line) {
    debug_server_dispatch_line(line.c_str());
    size_t n = 0;
    const char *text = debug_server_reply_text(&n);
    std::ofstream out("replies.txt", std::ios::app | std::ios::binary);
    out << label << "\t" << std::string(text, n).substr(0, std::string(text, n).find('\n')) << "\n";
}

void at_frame(uint64_t frame) {
    if (frame == 4) {
        keep("events_early", "{\"cmd\":\"spu_events\",\"id\":1,\"count\":4096}");
        keep("events_zero", "{\"cmd\":\"spu_events\",\"id\":2,\"count\":0}");
    }
    if (frame == 12) {
        keep("events_many", "{\"cmd\":\"spu_events\",\"id\":3,\"count\":10000}");
        keep("reset", "{\"cmd\":\"spu_events_reset\",\"id\":4}");
        keep("events_after_reset", "{\"cmd\":\"spu_events\",\"id\":5}");
    }
}

std::map<std::string, JsonValue> replies(const std::string &text) {
    std::map<std::string, JsonValue> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        out[line.substr(0, tab)] = guest_child::parse(line.substr(tab + 1));
    }
    return out;
}

TEST(SpuToneCommands, TheBlockTheVoiceAndTheKeyEvents) {
    ScratchDir dir("debug_overlay_spu_tone");
    ASSERT_TRUE(dir.ok());
    guest_child::Run run;
    run.program = "spu_tone";
    run.frame_hook = at_frame;
    run.after = [] {
        keep("ram", "{\"cmd\":\"spu_ram\",\"id\":6,\"addr\":\"0x1000\",\"len\":16}");
        keep("ram_end", "{\"cmd\":\"spu_ram\",\"id\":7,\"addr\":\"0x7FFF0\",\"len\":64}");
        keep("ram_past", "{\"cmd\":\"spu_ram\",\"id\":8,\"addr\":\"0x80000\",\"len\":0}");
        keep("voices", "{\"cmd\":\"spu_voices\",\"id\":9}");
        keep("status", "{\"cmd\":\"spu_status\",\"id\":10}");
        keep("events_end", "{\"cmd\":\"spu_events\",\"id\":11,\"count\":4}");
        return true;
    };
    ASSERT_TRUE(guest_child::run_in_child(run, dir));
    ASSERT_NE(dir.read("tty.txt").find("spu_tone done"), std::string::npos) << dir.read("tty.txt");
    std::map<std::string, JsonValue> r = replies(dir.read("replies.txt"));

    // The block as guest/spu_tone/spu_tone.c holds it.
    EXPECT_EQ(r["ram"]["addr"].text, "0x01000");
    EXPECT_EQ(r["ram"]["len"].number, 16);
    EXPECT_EQ(r["ram"]["hex"].text, "00077777777777777799999999999999");
    EXPECT_EQ(r["ram_end"]["len"].number, 16);
    EXPECT_EQ(r["ram_end"]["hex"].text.size(), 32u);
    EXPECT_EQ(r["ram_past"]["len"].number, 0);
    EXPECT_EQ(r["ram_past"]["hex"].text, "");

    const JsonValue &v0 = r["voices"]["voices"][0];
    EXPECT_EQ(v0["v"].number, 0);
    EXPECT_EQ(v0["active"].number, 1);
    EXPECT_EQ(v0["pitch"].text, "0x0800");
    EXPECT_EQ(v0["start"].text, "0x01000");
    EXPECT_EQ(v0["loop"].text, "0x01000");
    EXPECT_EQ(v0["adsr_lo"].text, "0x00FF");
    EXPECT_EQ(v0["adsr_hi"].text, "0x1FC0");
    EXPECT_EQ(r["voices"]["voices"].items.size(), 24u);
    EXPECT_EQ(r["voices"]["voices"][1]["active"].number, 0);

    // The key-on of voice 0, seen early.
    const JsonValue &early = r["events_early"];
    bool keyon = false;
    for (const JsonValue &e : early["events"].items)
        if (e["kind"].text == "KEYON" && e["v"].number == 0 && e["pitch"].text == "0x1000" &&
            e["addr"].text == "0x01000")
            keyon = true;
    EXPECT_TRUE(keyon) << early["events"].items.size();
    EXPECT_LE(r["events_zero"]["events"].items.size(), 1u);
    EXPECT_EQ(r["events_zero"]["count"].number, double(r["events_zero"]["events"].items.size()));
    EXPECT_LE(r["events_many"]["events"].items.size(), 4096u);
    EXPECT_GT(r["events_many"]["total"].number, 0);
    EXPECT_TRUE(r["reset"]["ok"].boolean);
    EXPECT_EQ(r["events_after_reset"]["total"].number, 0);
    EXPECT_EQ(r["events_after_reset"]["count"].number, 0);
    // Recording carried on after the reset.
    EXPECT_GT(r["events_end"]["total"].number, 0);
    EXPECT_LE(r["events_end"]["events"].items.size(), 4u);

    const JsonValue &s = r["status"];
    ASSERT_TRUE(s["ok"].boolean);
    for (const char *k : {"active_mask", "pmon", "non", "eon", "endx", "sweep_l_mask", "sweep_r_mask"}) {
        EXPECT_EQ(s[k].text.size(), 8u) << k;
        EXPECT_LE(std::strtoul(s[k].text.c_str(), nullptr, 16), 0xFFFFFFul) << k;
    }
    EXPECT_EQ(std::strtoul(s["active_mask"].text.c_str(), nullptr, 16) & 1u, 1u);
    EXPECT_EQ(s["main_l"].number, 0x3FFF);
}

}  // namespace
