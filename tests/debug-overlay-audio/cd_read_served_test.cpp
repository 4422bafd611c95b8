// The event ring and the load transitions of a real run: psx-headless on
// the guest kit's cd_read disc with the debug server, which lingers after
// the run; the tail's bound and order with DMA and interrupt kinds, the
// ring file and its failure, the clear, the load transitions as one value
// (the runner notes none; the ring itself is filled in process).
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "tests/support/served_headless.h"

namespace {

const std::string kDisc = std::string(PSX_GUEST_DIR) + "/disc/cd_read.cue";

TEST(CdReadServed, EventRingAndLoadTransitionsOfTheRun) {
    ScratchDir dir("debug_overlay_cd_read");
    ASSERT_TRUE(dir.ok());
    served_headless::Run run = served_headless::start(
        dir, PSX_HEADLESS, "--disc " + shell_word(kDisc) + "--until-exit --frames 3000 --debug-linger-ms 120000");
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    ASSERT_TRUE(run.child->wait_for_output("summary:", 120)) << dir.read("out.txt") << dir.read("err.txt");
    EXPECT_NE(dir.read("err.txt").find("tty: cd_read done"), std::string::npos) << dir.read("err.txt");

    const JsonValue tail = ask(run, "\"cmd\":\"event_ring_tail\",\"id\":1,\"n\":5000");
    const JsonValue &events = tail["ring"]["events"];
    ASSERT_GT(events.items.size(), 100u);
    EXPECT_LE(events.items.size(), 4000u);
    std::set<std::string> kinds;
    for (size_t i = 0; i < events.items.size(); ++i) {
        kinds.insert(events[i]["kind"].text);
        if (i) {
            ASSERT_EQ(events[i]["seq"].number, events[i - 1]["seq"].number + 1) << i;
        }
    }
    EXPECT_EQ(events.items.back()["seq"].number, tail["ring"]["total"].number - 1);
    EXPECT_TRUE(kinds.count("DMA_KICK") && kinds.count("DMA_DONE")) << kinds.size();
    EXPECT_TRUE(kinds.count("ISTAT_RAISE") || kinds.count("IRQ_DELIVER") || kinds.count("ISTAT_CHANGE"))
        << kinds.size();

    std::string raw;
    const std::string path = dir.file("ring.json");
    JsonValue r = ask(run, "\"cmd\":\"event_ring_dump\",\"id\":2,\"path\":\"" + path + "\"", &raw);
    EXPECT_EQ(raw.substr(raw.size() - 2), "\n\n");
    EXPECT_EQ(r["file"].text, path);
    std::ifstream in(path);
    JsonValue file;
    ASSERT_TRUE(debug_client::parse(std::string(std::istreambuf_iterator<char>(in), {}), &file));
    EXPECT_EQ(double(file.items.size()), r["entries"].number);
    EXPECT_GT(r["entries"].number, 0);
    std::ofstream(dir.file("plain")) << "x";
    r = ask(run, "\"cmd\":\"event_ring_dump\",\"id\":3,\"path\":\"" + dir.file("plain") + "/ring.json\"");
    EXPECT_EQ(r["error"].text, "event_ring file open failed");

    r = ask(run, "\"cmd\":\"event_ring_clear\",\"id\":4");
    EXPECT_TRUE(r["cleared"].boolean);
    // The run is over: nothing new is recorded.
    EXPECT_EQ(ask(run, "\"cmd\":\"event_ring_tail\",\"id\":5")["ring"]["total"].number, 0);

    const JsonValue lt = ask(run, "\"cmd\":\"load_transitions\",\"id\":6,\"count\":1000", &raw);
    EXPECT_EQ(raw.substr(raw.size() - 2), "\n\n");
    // The headless runner's frame notes no load transitions (the game's
    // host frame does): the reply is the empty list, in its pieces.
    EXPECT_EQ(lt["total"].kind, JsonValue::kNumber) << raw.substr(0, 300);
    EXPECT_LE(lt["edges"].items.size(), 512u);
    EXPECT_EQ(double(lt["edges"].items.size()), lt["total"].number < 512 ? lt["total"].number : 512);

    ask(run, "\"cmd\":\"quit\",\"id\":7");
    run.child->stop(SIGTERM, 30);
}

}  // namespace
