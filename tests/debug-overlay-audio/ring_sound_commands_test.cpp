// The event ring, the load transitions and the sound family through the
// dispatch in process, over records the test puts into the rings: the
// tail's bounds and order, the ring file and its failure, the clear; the
// load-transition pieces as one value; sound RAM's edges, the audio
// trace's events and taps, the WAV dump's errors, and the host output's
// legacy and bridge forms (the legacy choice is read once per process, so
// each form is asked in a child of its own).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "devices/audio_trace.h"
#include "devices/spu.h"
#include "host/load_transitions.h"
#include "overlay_audio_world.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace overlay_audio_world;

// The tests below check absolute totals and sequence numbers, so the state is reset before each of
// them, and again afterwards so that their records do not reach the next test.
class RingCommands : public ::testing::Test {
protected:
    void SetUp() override { reset_all(); }
    void TearDown() override { reset_all(); }
};

// Fills the ring with n records that can be told apart: even i is an interrupt, odd i a DMA kick,
// the third argument cycles through 0 to 7 and the last is i itself. On a cleared ring record i
// gets sequence number i, so 5000 records end at 4999.
void record_events(int n) {
    for (int i = 0; i < n; ++i)
        event_ring_record_aux(i % 2 ? EVENT_KIND_DMA_KICK : EVENT_KIND_IRQ_DELIVER, i & 7, uint32_t(i));
}

// Records more events than one reply may list, then asks with counts above, at and below the
// bounds. No count means 64, and zero or a negative count is raised to 1.
TEST_F(RingCommands, TheTailListsAtMost4000OldestFirst) {
    record_events(5000);
    const struct {
        const char *keys;
        size_t listed;
    } cases[] = {{"\"n\":5000", 4000}, {"\"n\":4000", 4000}, {"", 64}, {"\"n\":0", 1}, {"\"n\":-3", 1}, {"\"n\":7", 7}};
    for (const auto &c : cases) {
        const std::string text = dispatch(req("event_ring_tail", c.keys));
        // The first line feed is also the last character, so the reply holds no line break inside
        // and no empty line after it.
        EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << c.keys;
        const JsonValue r = parse(text.substr(0, text.find('\n')));
        const JsonValue &ring = r["ring"];
        EXPECT_EQ(ring["total"].number, 5000) << c.keys;
        ASSERT_LE(ring["events"].items.size(), c.listed) << c.keys;
        // Short lists must have the exact length. A long one may fall short by up to a tenth: for
        // 4000 asked, 3600 to 4000 events pass.
        if (c.listed <= 64) {
            ASSERT_EQ(ring["events"].items.size(), c.listed) << c.keys;
        }
        EXPECT_GE(ring["events"].items.size(), c.listed * 9 / 10) << c.keys;
        // Starting at -1 lets sequence number 0 pass the strict comparison. Strictly rising
        // numbers rule out duplicates, and the final check for 4999 means a shortened list has to
        // drop old events, not the newest.
        double last = -1;
        for (const JsonValue &e : ring["events"].items) {
            EXPECT_GT(e["seq"].number, last);
            last = e["seq"].number;
        }
        EXPECT_EQ(last, 4999) << "the newest last: " << c.keys;
    }
}

TEST_F(RingCommands, TheRingFileItsFailureAndTheClear) {
    record_events(300);
    ScratchDir dir("debug_overlay_ring");
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("ring.json");
    // This reply is read with ask_block, as the clear's is below, while the tail's is a single
    // line.
    JsonValue r = ask_block(req("event_ring_dump", "\"path\":\"" + path + "\""));
    EXPECT_EQ(r["file"].text, path);
    EXPECT_EQ(r["entries"].number, 300);
    std::ifstream in(path);
    // The file is a bare JSON array of the events, without the id and ok fields of a reply.
    const JsonValue file = parse(std::string(std::istreambuf_iterator<char>(in), {}));
    EXPECT_EQ(file.kind, JsonValue::kArray);
    EXPECT_EQ(file.items.size(), 300u);

    // A regular file stands where the path needs a folder, so the open fails whatever rights the
    // test runs with.
    std::ofstream(dir.file("plain")) << "x";
    EXPECT_EQ(dispatch(req("event_ring_dump", "\"path\":\"" + dir.file("plain") + "/ring.json\"")),
              "{\"id\":7,\"ok\":false,\"error\":\"event_ring file open failed\"}\n");

    r = ask_block(req("event_ring_clear"));
    EXPECT_TRUE(r["cleared"].boolean);
    EXPECT_EQ(r["cleared"].kind, JsonValue::kBool);
    EXPECT_EQ(ask(req("event_ring_tail"))["ring"]["total"].number, 0);
    // Numbering starts over after the clear: three new records give a total of 3, and asking for
    // 100 lists just those three.
    record_events(3);
    r = ask(req("event_ring_tail", "\"n\":100"));
    EXPECT_EQ(r["ring"]["total"].number, 3);
    EXPECT_EQ(r["ring"]["events"].items.size(), 3u);
}

// The pieces of a reply: each line ends with a line feed, the last piece
// is followed by an empty line, and all of them together parse as one.
JsonValue pieces(const std::string &text, size_t *lines) {
    EXPECT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
    *lines = 0;
    // Counts line feeds, so the closing empty line counts as one more line.
    for (char c : text) *lines += c == '\n';
    return parse(text);
}

TEST(LoadTransitions, AtMost512EdgesInPiecesThatParseAsOne) {
    // The total is not reset here, so the test works with the difference and takes the expected
    // sequence numbers from the total read after the loop.
    const uint64_t before = load_transition_total();
    // The first argument flips on every call and the second on every other one, so each call
    // differs from the one before it and counts as an edge. 600 edges are more than the 512 a
    // reply may list.
    for (int i = 0; i < 600; ++i) load_transition_note(i & 1, (i >> 1) & 1, 0, i);
    const uint64_t total = load_transition_total();
    ASSERT_GE(total - before, 600u);
    const struct {
        const char *keys;
        size_t edges;
    } cases[] = {{"\"count\":1000", 512}, {"\"count\":512", 512}, {"", 128}, {"\"count\":0", 1}, {"\"count\":3", 3}};
    for (const auto &c : cases) {
        size_t lines = 0;
        const JsonValue r = pieces(dispatch(req("load_transitions", c.keys)), &lines);
        EXPECT_EQ(r["total"].number, double(total)) << c.keys;
        ASSERT_EQ(r["edges"].items.size(), c.edges) << c.keys;
        // For 3 edges this makes 6 line feeds.
        EXPECT_EQ(lines, c.edges + 3) << "opening, one line per edge, closing, empty line: " << c.keys;
        const JsonValue &last = r["edges"][c.edges - 1];
        EXPECT_EQ(last["seq"].number, double(total - 1)) << c.keys;
        // The edges are the newest ones, oldest first: with a total of 600 and 3 asked, they run
        // from 597 to 599.
        EXPECT_EQ(r["edges"][0]["seq"].number, double(total - c.edges)) << c.keys;
        EXPECT_EQ(r["edges"][0].keys,
                  (std::vector<std::string>{"seq", "frame", "host_ms", "read", "load", "turbo", "load_run"}));
        // The expected values come from the recorder's own entry for the newest sequence number,
        // not from the loop's arguments.
        LoadTransitionEntry e{};
        ASSERT_TRUE(load_transition_get(total - 1, &e));
        EXPECT_EQ(last["read"].number, e.reading);
        EXPECT_EQ(last["load"].number, e.loading);
        EXPECT_EQ(last["load_run"].number, e.load_run);
    }
}

// --------------------------------------------------------------- sound

TEST(SoundCommands, SoundRamEdges) {
    // Sound RAM ends at 0x80000, and a read is cut there: 64 bytes from 0x7FFF0 give 16. A length
    // of 0 is raised to 1 inside RAM, but at the end nothing is left to read and it stays 0. The
    // default length is 16 and the largest 4096; the address may be a hex string or a plain
    // number.
    const struct {
        const char *keys;
        const char *addr;
        unsigned len;
    } cases[] = {{"\"addr\":\"0x7FFF0\",\"len\":64", "0x7FFF0", 16}, {"\"addr\":\"0x80000\",\"len\":0", "0x80000", 0},
                 {"\"addr\":\"0x80000\",\"len\":16", "0x80000", 0},  {"\"addr\":4096", "0x01000", 16},
                 {"\"addr\":\"0x1000\",\"len\":5000", "0x01000", 4096}, {"\"len\":0", "0x00000", 1},
                 {"\"addr\":\"0x7FFFF\",\"len\":2", "0x7FFFF", 1}};
    for (const auto &c : cases) {
        const JsonValue r = ask(req("spu_ram", c.keys));
        EXPECT_EQ(r["addr"].text, c.addr) << c.keys;
        EXPECT_EQ(r["len"].number, c.len) << c.keys;
        // Two digits per byte, so a length of 0 must give an empty string.
        EXPECT_EQ(r["hex"].text.size(), 2u * c.len) << c.keys;
        EXPECT_EQ(r["hex"].text.find_first_not_of("0123456789ABCDEF"), std::string::npos) << c.keys;
    }
}

TEST(SoundCommands, TheStatusMasksAndTheVoiceList) {
    const JsonValue s = ask(req("spu_status"));
    ASSERT_TRUE(s["ok"].boolean);
    EXPECT_EQ(s.keys.front(), "id");
    EXPECT_EQ(s.keys[2], "ctrl");
    EXPECT_EQ(s.keys.back(), "sweep_main");
    // There are 24 voices with one bit each, so no mask may exceed 0xFFFFFF.
    for (const char *k : {"active_mask", "pmon", "non", "eon", "endx", "sweep_l_mask", "sweep_r_mask"})
        EXPECT_LE(std::strtoul(s[k].text.c_str(), nullptr, 16), 0xFFFFFFul) << k;
    const JsonValue v = ask(req("spu_voices"));
    ASSERT_EQ(v["voices"].items.size(), 24u);
    for (size_t i = 0; i < 24; ++i) EXPECT_EQ(v["voices"][i]["v"].number, double(i));
    EXPECT_EQ(v["voices"][0].keys,
              (std::vector<std::string>{"v", "active", "vol_l", "vol_r", "pitch", "start", "loop", "adsr_lo", "adsr_hi",
                                        "cur_addr", "repeat_addr", "flags", "sample_idx", "phase", "env", "env_phase",
                                        "vol_cur_l", "vol_cur_r"}));
    // The reset comes before the query, which must then find nothing. Its reply ends with an empty
    // line.
    const std::string reset = dispatch(req("spu_events_reset"));
    EXPECT_EQ(reset, "{\"id\":7,\"ok\":true}\n\n");
    const JsonValue e = ask(req("spu_events"));
    EXPECT_EQ(e["total"].number, 0);
    EXPECT_EQ(e["count"].number, 0);
    EXPECT_TRUE(e["events"].items.empty());
}

TEST(SoundCommands, AudioEventsAtMost8192WithTheirKinds) {
    audio_trace_init();
    // With the event after the loop this makes 9001, numbered 0 to 9000, more than the 8192 a
    // reply may list.
    for (int i = 0; i < 9000; ++i) audio_trace_event(i % 2 ? AUDIO_EVENT_DMA_TO_SPU : AUDIO_EVENT_SPU_WRITE, -1, 0xABCu);
    audio_trace_event(AUDIO_EVENT_DMA_FROM_SPU, 1, 2);
    const struct {
        const char *keys;
        size_t listed;
    } cases[] = {{"\"count\":10000", 8192}, {"", 256}, {"\"count\":0", 1}, {"\"count\":3", 3}};
    for (const auto &c : cases) {
        const JsonValue r = ask(req("audio_events", c.keys));
        EXPECT_EQ(r["total"].number, 9001) << c.keys;
        EXPECT_EQ(r["count"].number, double(c.listed)) << c.keys;
        ASSERT_EQ(r["events"].items.size(), c.listed) << c.keys;
        const JsonValue &last = r["events"][c.listed - 1];
        EXPECT_EQ(last["seq"].number, 9000);
        EXPECT_EQ(last["kind"].text, "?") << "kinds above 10 have no name";
        EXPECT_EQ(last.keys, (std::vector<std::string>{"seq", "smp", "frame", "kind", "a", "b"}));
    }
    // The two newest are 8999, which is odd and so a DMA to the SPU, and the unnamed one. The
    // argument -1 is shown as an unsigned 32-bit value, and hex is not padded with zeros.
    const JsonValue r = ask(req("audio_events", "\"count\":2"));
    EXPECT_EQ(r["events"][0]["kind"].text, "DMA");
    EXPECT_EQ(r["events"][0]["a"].text, "0xFFFFFFFF");
    EXPECT_EQ(r["events"][0]["b"].text, "0xABC");
}

TEST(SoundCommands, TheWavDumpAnswersItsErrors) {
    EXPECT_EQ(dispatch(req("audio_wav")), "{\"id\":7,\"ok\":false,\"err\":\"missing path\"}\n");
    // The missing path is reported even when the other arguments are given.
    EXPECT_EQ(dispatch(req("audio_wav", "\"tap\":1,\"start\":\"0x10\",\"count\":\"99\"")),
              "{\"id\":7,\"ok\":false,\"err\":\"missing path\"}\n");
    ScratchDir dir("debug_overlay_wav");
    ASSERT_TRUE(dir.ok());
    // A known tap, an unknown one, and ranges as strings, numbers or a negative start all get the
    // same error, since no sound has been captured to dump.
    for (const char *keys : {"", ",\"tap\":1", ",\"tap\":7", ",\"start\":\"0x10\",\"count\":\"99\"",
                             ",\"start\":16,\"count\":99", ",\"start\":-1"}) {
        EXPECT_EQ(dispatch(req("audio_wav", "\"path\":\"" + dir.file("t.wav") + "\"" + keys)),
                  "{\"id\":7,\"ok\":false,\"err\":\"dump failed (bad tap/path or empty ring)\"}\n")
            << keys;
    }
    // A failed dump must not leave a file behind, not even an empty one.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// audio_stats in a child with the environment given; its reply's text.
std::string stats_in_child(const char *legacy) {
    ScratchDir dir("debug_overlay_audio_stats");
    // Output still buffered at the fork would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The variable is changed in the child alone, before its first audio_stats, so neither the
        // parent nor the next case sees it.
        if (legacy)
            setenv("TOLVANE_AUDIO_LEGACY", legacy, 1);
        else
            unsetenv("TOLVANE_AUDIO_LEGACY");
        const std::string text = dispatch(req("audio_stats"));
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before _exit, which runs no destructors. The child's copy of dir is therefore not
        // destroyed either, and the folder stays the parent's.
        std::ofstream(dir.file("reply")) << text;
        _exit(0);
    }
    int status = 0;
    // Waiting first means the reply is complete when it is read.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return dir.read("reply");
}

// The value "0" must act like an unset variable, so the mode depends on the value and not just on
// the variable being there.
TEST(SoundCommands, AudioStatsTapsAndBothOutputForms) {
    const struct {
        const char *legacy;
        const char *mode;
    } cases[] = {{"1", "legacy-push"}, {nullptr, "bridge-pull"}, {"0", "bridge-pull"}};
    for (const auto &c : cases) {
        const std::string text = stats_in_child(c.legacy);
        ASSERT_EQ(text.find('\n'), text.size() - 1) << text;
        const JsonValue r = parse(text);
        ASSERT_EQ(r["taps"].items.size(), 3u);
        EXPECT_EQ(r["taps"][0]["name"].text, "spu_out");
        EXPECT_EQ(r["taps"][1]["name"].text, "cd_in");
        EXPECT_EQ(r["taps"][2]["name"].text, "host");
        EXPECT_EQ(r["taps"][0].keys, (std::vector<std::string>{"name", "frames", "nonzero", "audible", "peak", "rate"}));
        // Key lists are compared in order, so moving a field in the reply fails here as much as
        // dropping one.
        EXPECT_EQ(r.keys, (std::vector<std::string>{"id", "ok", "taps", "pump_calls", "pump_skips", "underruns",
                                                    "queue_hiwater", "queue_lowater", "mutes", "unmutes",
                                                    "events_total", "out"}));
        const JsonValue &out = r["out"];
        EXPECT_EQ(out.keys, (std::vector<std::string>{"active", "mode", "host_rate", "fill_ms", "target_ms",
                                                      "underruns", "overflow_drops", "correction"}));
        EXPECT_EQ(out["mode"].text, c.mode) << (c.legacy ? c.legacy : "unset");
        // No device in a test: the queue form either way.
        EXPECT_EQ(out["target_ms"].text, "0.0");
        // These are compared as text, which also fixes the number of decimals: five here, one for
        // the milliseconds.
        EXPECT_EQ(out["correction"].text, "0.00000");
        EXPECT_EQ(out["fill_ms"].text, "0.0");
        EXPECT_EQ(out["active"].number, 0);
    }
}

}  // namespace
