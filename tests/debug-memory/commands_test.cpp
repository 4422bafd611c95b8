// The general commands through the dispatch in process: the input override
// and its route over the getters, the route's errors, the retired run
// control, savestate and turbo requests, the game options, the phase
// views (window clamp, top-N placement, one start slot's sixteen entries),
// guest memory through the side-effect-free reader with its refusal of
// device registers, the registers, ping and the marked quit.
#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "memory_world.h"

namespace {

using namespace memory_world;

// The commands act on global state, so it is reset on both sides of each test. The CPU pointer is
// withdrawn afterwards because a test may register a record on its own stack, which is gone once
// the test returns.
class GeneralCommands : public ::testing::Test {
protected:
    void SetUp() override { reset_all(); }
    void TearDown() override {
        reset_all();
        debug_server_set_cpu(nullptr);
    }
    static std::string error_of(const std::string &line) { return ask(line)["error"].text; }
};

// The words the getter answers over frames calls.
std::vector<int32_t> frames_of(int frames) {
    // Each call of the getter uses up one frame of a running route or press, so the vector shows
    // the input frame by frame; -1 means that nothing is overridden.
    std::vector<int32_t> out;
    for (int i = 0; i < frames; ++i) out.push_back(debug_server_get_input_override());
    return out;
}

TEST_F(GeneralCommands, InputOverrideAndRouteOverTheGetters) {
    // The lines are sent in order before the first getter call; words then holds one expected
    // answer for each call after that.
    struct Case {
        const char *name;
        std::vector<std::string> lines;
        std::vector<int32_t> words;
    };
    // Bare numbers are decimal and quoted ones hex: 65519 is 0xFFEF, 65534 is 0xFFFE, and a quoted
    // 1000 equals a bare 4096. An active route is answered ahead of the override, which is kept
    // meanwhile and shows once the route has ended.
    const Case cases[] = {
        {"route of two steps",
         {"{\"cmd\":\"input_route_append\",\"frames\":3,\"buttons\":65519}",
          "{\"cmd\":\"input_route_append\",\"frames\":2,\"buttons\":65534}", "{\"cmd\":\"input_route_start\"}"},
         {0xFFEF, 0xFFEF, 0xFFEF, 0xFFFE, 0xFFFE, -1, -1}},
        {"press holds two frames by default", {"{\"cmd\":\"press\",\"buttons\":65519}"}, {0xFFEF, 0xFFEF, -1, -1}},
        {"press for three frames", {"{\"cmd\":\"press\",\"buttons\":1,\"frames\":3}"}, {1, 1, 1, -1}},
        {"set_input holds", {"{\"cmd\":\"set_input\",\"buttons\":\"FFEF\"}"}, {0xFFEF, 0xFFEF, 0xFFEF, 0xFFEF, 0xFFEF}},
        {"clear_input ends set_input",
         {"{\"cmd\":\"set_input\",\"buttons\":\"FFEF\"}", "{\"cmd\":\"clear_input\"}"},
         {-1, -1}},
        {"a started route wins over set_input",
         {"{\"cmd\":\"set_input\",\"buttons\":\"1234\"}", "{\"cmd\":\"input_route_append\",\"frames\":1,\"buttons\":7}",
          "{\"cmd\":\"input_route_start\"}"},
         {7, -1}},
        {"set_input after a route's start waits for its end",
         {"{\"cmd\":\"input_route_append\",\"frames\":2,\"buttons\":7}", "{\"cmd\":\"input_route_start\"}",
          "{\"cmd\":\"set_input\",\"buttons\":\"1234\"}"},
         {7, 7, 0x1234, 0x1234}},
        {"a stopped route leaves the override",
         {"{\"cmd\":\"input_route_append\",\"frames\":5,\"buttons\":7}", "{\"cmd\":\"input_route_start\"}",
          "{\"cmd\":\"input_route_stop\"}"},
         {-1}},
        {"a quoted hex word", {"{\"cmd\":\"set_input\",\"buttons\":\"1000\"}"}, {0x1000}},
        {"a bare decimal word keeps its value", {"{\"cmd\":\"set_input\",\"buttons\":4096}"}, {4096}},
    };
    for (const Case &c : cases) {
        // Overrides and route steps stay until they are cleared, so without this reset a case
        // would begin with the leftovers of the one before.
        reset_all();
        for (const std::string &line : c.lines) EXPECT_TRUE(ask(line)["ok"].boolean) << c.name << ": " << line;
        // The number of expected words also sets how many frames are played, so a case ending in
        // -1 proves that the input has run out.
        EXPECT_EQ(frames_of(int(c.words.size())), c.words) << c.name;
    }
}

TEST_F(GeneralCommands, AxesAndRouteStatusReplies) {
    uint8_t axes[4] = {};
    EXPECT_EQ(debug_server_get_axis_override(axes), 0);
    // 300 is held to 255, and the axes that were not named rest at the centre, 128.
    ASSERT_TRUE(ask("{\"cmd\":\"set_input\",\"buttons\":\"FFFF\",\"lx\":300}")["ok"].boolean);
    ASSERT_EQ(debug_server_get_axis_override(axes), 1);
    EXPECT_EQ(std::vector<int>(axes, axes + 4), (std::vector<int>{255, 128, 128, 128}));
    // A new request replaces all four axes: lx goes back to 128 because this press names just ry.
    ASSERT_TRUE(ask("{\"cmd\":\"press\",\"buttons\":1,\"ry\":7}")["ok"].boolean);
    ASSERT_EQ(debug_server_get_axis_override(axes), 1);
    EXPECT_EQ(std::vector<int>(axes, axes + 4), (std::vector<int>{128, 128, 128, 7}));
    // With no axis named the axis override is dropped altogether, so the getter answers 0.
    ASSERT_TRUE(ask("{\"cmd\":\"press\",\"buttons\":1}")["ok"].boolean);
    EXPECT_EQ(debug_server_get_axis_override(axes), 0);

    // The route's replies carry their own line feed: one empty line follows.
    const std::string appended = dispatch("{\"cmd\":\"input_route_append\",\"id\":4,\"frames\":2,\"buttons\":3}");
    EXPECT_EQ(appended, "{\"id\":4,\"ok\":true,\"steps\":1}\n\n");
    // The frame counter is set by hand so that the start frame in the reply is a known number.
    s_frame_count = 77;
    const JsonValue started = ask("{\"cmd\":\"input_route_start\"}");
    EXPECT_EQ(started["steps"].number, 1);
    EXPECT_EQ(started["start_frame"].number, 77);
    // One of the step's two frames is used here, so the status shows the route still active in
    // step 0 with one frame remaining.
    debug_server_get_input_override();
    const std::string status = dispatch("{\"cmd\":\"input_route_status\",\"id\":5}");
    EXPECT_EQ(status, "{\"id\":5,\"ok\":true,\"active\":true,\"steps\":1,\"index\":0,\"remaining\":1}\n\n");
    const std::string pace = dispatch("{\"cmd\":\"pace_state\"}");
    ASSERT_GE(pace.size(), 2u);
    EXPECT_EQ(pace.substr(pace.size() - 2), "\n\n");
    // Both line feeds are taken off before parsing, leaving just the object.
    const JsonValue p = parse(pace.substr(0, pace.size() - 2));
    EXPECT_EQ(p["sio_model"].text, "cycle_paced");
    EXPECT_EQ(p["sio_quantum_cycles"].number, 64);
    EXPECT_EQ(p["bus_owner"].text, "none");
    EXPECT_TRUE(p.has("timing_active"));
    EXPECT_TRUE(p.has("cross_device_pad_during_card"));
}

TEST_F(GeneralCommands, RouteErrorsAnswerTheirTexts) {
    EXPECT_EQ(error_of("{\"cmd\":\"input_route_start\"}"), "input route is empty");
    // A pad word has 16 bits, so 65536 is the first value above the range and -1 the first below
    // it.
    EXPECT_EQ(error_of("{\"cmd\":\"input_route_append\",\"frames\":1,\"buttons\":65536}"),
              "buttons must be a 16-bit pad word");
    EXPECT_EQ(error_of("{\"cmd\":\"input_route_append\",\"frames\":1,\"buttons\":-1}"),
              "buttons must be a 16-bit pad word");
    EXPECT_EQ(error_of("{\"cmd\":\"input_route_append\",\"frames\":0,\"buttons\":1}"), "frames must be positive");
    // The route is filled by calling the function directly; it returns a null pointer on success
    // and the error text otherwise.
    for (uint32_t i = 0; i < DEBUG_INPUT_ROUTE_STEPS; ++i) ASSERT_EQ(input_route_append(1, 1), nullptr) << i;
    EXPECT_EQ(error_of("{\"cmd\":\"input_route_append\",\"frames\":1,\"buttons\":1}"), "input route is full");
    // Clearing makes room again, which the next step needs: a started route must refuse new steps
    // because it is active and not because it is full.
    ASSERT_TRUE(ask("{\"cmd\":\"input_route_clear\"}")["ok"].boolean);
    ASSERT_TRUE(ask("{\"cmd\":\"input_route_append\",\"frames\":1,\"buttons\":1}")["ok"].boolean);
    ASSERT_TRUE(ask("{\"cmd\":\"input_route_start\"}")["ok"].boolean);
    EXPECT_EQ(error_of("{\"cmd\":\"input_route_append\",\"frames\":1,\"buttons\":1}"), "input route is active");
    EXPECT_EQ(error_of("{\"cmd\":\"press\"}"), "missing buttons");
    EXPECT_EQ(error_of("{\"cmd\":\"set_input\"}"), "missing buttons");
}

TEST_F(GeneralCommands, RetiredSavestateTurboAndOptions) {
    // Each text must match to the letter, since a client may show it as it is. The op is
    // case-sensitive, so Save is refused, and no CPU is registered in this test, so the registers
    // answer an error.
    const struct {
        const char *line, *error;
    } refusals[] = {
        {"{\"cmd\":\"pause\"}", "pause is removed; query a ring buffer (fn_entry_tail, wtrace_dump, gpu_frame_dump, "
                                "etc.) instead of synthesizing a snapshot"},
        {"{\"cmd\":\"continue\"}", "continue is removed (pause is removed; nothing to resume)"},
        {"{\"cmd\":\"step\"}", "step is removed; query a ring buffer over the window of interest instead of advancing "
                               "N frames synchronously"},
        {"{\"cmd\":\"run_to_frame\"}", "run_to_frame is removed; use frame_range / read_frame_ram against the live "
                                       "frame ring buffer instead"},
        {"{\"cmd\":\"savestate\",\"slot\":1,\"op\":\"Save\"}", "op must be save|load"},
        {"{\"cmd\":\"savestate\",\"op\":\"save\"}", "missing slot"},
        {"{\"cmd\":\"savestate\",\"slot\":1}", "missing op"},
        {"{\"cmd\":\"savestate\",\"slot\":1,\"op\":\"save\"}",
         "savestate request refused (LLE run cannot load states; check slot / configuration / netplay host)"},
        {"{\"cmd\":\"turbo\"}", "missing enabled"},
        {"{\"cmd\":\"read_ram\"}", "missing addr"},
        {"{\"cmd\":\"write_ram\",\"val\":\"1\"}", "missing addr"},
        {"{\"cmd\":\"write_ram\",\"addr\":\"80010000\"}", "missing val"},
        {"{\"cmd\":\"mem_words\"}", "missing addr"},
        {"{\"cmd\":\"get_registers\"}", "no cpu"},
    };
    for (const auto &r : refusals) {
        const JsonValue v = ask(r.line);
        EXPECT_FALSE(v["ok"].boolean) << r.line;
        EXPECT_EQ(v["error"].text, r.error) << r.line;
    }
    // on is accepted in place of enabled; when both are sent, enabled decides, so 0 beats 1 in the
    // second request.
    EXPECT_EQ(ask("{\"cmd\":\"turbo\",\"on\":1}")["enabled"].number, 1);
    EXPECT_EQ(debug_server_turbo_enabled(), 1);
    EXPECT_EQ(ask("{\"cmd\":\"turbo\",\"enabled\":0,\"on\":1}")["enabled"].number, 0);
    EXPECT_EQ(ask("{\"cmd\":\"turbo_state\"}")["enabled"].number, 0);
    EXPECT_TRUE(ask("{\"cmd\":\"game_options\"}")["ok"].boolean);
    const JsonValue status = ask("{\"cmd\":\"savestate_status\"}");
    EXPECT_TRUE(status["ok"].boolean);
}

TEST_F(GeneralCommands, PhaseProfileAndHotTable) {
    const JsonValue empty = ask("{\"cmd\":\"phase_profile\",\"window\":100}");
    // The window is held between 1 and 62 seconds. With no samples the share is 0 and not the
    // result of a division by zero.
    EXPECT_EQ(empty["window_s"].number, 62);
    EXPECT_EQ(empty["samples"].number, 0);
    EXPECT_EQ(empty["interp_share"].number, 0);
    EXPECT_EQ(ask("{\"cmd\":\"phase_profile\",\"window\":0}")["window_s"].number, 1);

    // Samples of the last complete second: 3 interpreter, 1 GPU, 2 other.
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // The sampler takes milliseconds; whole seconds less one, times 1000, land at the start of the
    // second before the current one, so that second is complete.
    const uint64_t last = (uint64_t(t.tv_sec) - 1) * 1000u;
    for (int i = 0; i < 3; ++i) phase_sampler_record(last, 1, 0, 0, 0);
    // The second argument is the phase and the third marks exception context, so this sample
    // counts under both gpu_samples and exc_samples.
    phase_sampler_record(last, 4, 1, 0, 0);
    phase_sampler_record(last, 0, 0, 0, 0);
    phase_sampler_record(last, 0, 0, 0, 0);
    const JsonValue p = ask("{\"cmd\":\"phase_profile\",\"window\":2}");
    if (p["samples"].number != 6) GTEST_SKIP() << "the second turned over while sampling";
    EXPECT_EQ(p["interp_samples"].number, 3);
    EXPECT_EQ(p["gpu_samples"].number, 1);
    EXPECT_EQ(p["other_samples"].number, 2);
    EXPECT_EQ(p["exc_samples"].number, 1);
    // Three interpreter samples out of six give a share of exactly one half.
    EXPECT_DOUBLE_EQ(p["interp_share"].number, 0.5);

    // An unknown set name is no error: the reply falls back to native and says so.
    EXPECT_EQ(ask("{\"cmd\":\"phase_hot\",\"set\":\"x\"}")["set"].text, "native");
    EXPECT_EQ(ask("{\"cmd\":\"phase_hot\",\"set\":\"static\"}")["set"].text, "static");
}

TEST_F(GeneralCommands, PhaseHotKeepsTheTopAndOneSlotsSixteen) {
    // Seventeen addresses whose probing starts at one slot.
    const uint32_t start = phase_sampler_hot_index(0x80010000u);
    std::vector<uint32_t> same;
    for (uint32_t a = 0x80010000u; same.size() < 17; a += 4)
        if (phase_sampler_hot_index(a) == start) same.push_back(a);
    // Address i is recorded i + 1 times, one address after another. The first sixteen take the
    // entries with 1 to 16 samples; the seventeenth finds none free and its 17 samples are
    // dropped.
    for (size_t i = 0; i < same.size(); ++i)
        for (size_t n = 0; n <= i; ++n) phase_sampler_record(1000, 2, 0, same[i], 0);
    const JsonValue all = ask("{\"cmd\":\"phase_hot\",\"top\":64}");
    EXPECT_EQ(all["hash_drops"].number, 17);  // the seventeenth's samples
    ASSERT_EQ(all["top"].items.size(), 16u);
    EXPECT_EQ(all["top"].items[0]["samples"].number, 16);
    EXPECT_EQ(all["top"].items[15]["samples"].number, 1);

    // A smaller top must keep the largest counts, 16, 15 and 14, in falling order, although the
    // addresses were entered with the smallest first.
    const JsonValue top3 = ask("{\"cmd\":\"phase_hot\",\"top\":3}");
    ASSERT_EQ(top3["top"].items.size(), 3u);
    char want[16];
    std::snprintf(want, sizeof want, "0x%08X", same[15]);
    EXPECT_EQ(top3["top"].items[0]["addr"].text, want);
    EXPECT_EQ(top3["top"].items[2]["samples"].number, 14);
}

TEST_F(GeneralCommands, MemoryReadsWithoutSideEffectsAndWritesThroughTheHost) {
    // Memory is little-endian, so the low byte 0x11 lies at the address itself and the reads below
    // list 11 22 33 44.
    put_word(0x80010000u, 0x44332211u);
    // A length of 0 is raised to 1 and not refused.
    const JsonValue one = ask("{\"cmd\":\"read_ram\",\"addr\":\"0x80010000\",\"len\":0}");
    EXPECT_EQ(one["len"].number, 1);
    EXPECT_EQ(one["hex"].text, "11");
    // A0010000 is the uncached view of the same physical RAM, so it shows the same four bytes.
    EXPECT_EQ(ask("{\"cmd\":\"dump_ram\",\"addr\":\"A0010000\",\"len\":4}")["hex"].text, "11223344");
    // RAM repeats every 2 MiB: 0x00210001 less 0x200000 is 0x00010001, the second byte of the
    // word.
    EXPECT_EQ(ask("{\"cmd\":\"read_ram\",\"addr\":\"00210001\",\"len\":2}")["hex"].text, "2233");  // a mirror

    // One byte is written, so of 1FF the low eight bits remain; the three bytes above keep their
    // values, as the word 0x443322FF below shows.
    ASSERT_TRUE(ask("{\"cmd\":\"write_ram\",\"addr\":\"80010000\",\"val\":\"1FF\"}")["ok"].boolean);
    EXPECT_EQ(ask("{\"cmd\":\"read_ram\",\"addr\":\"80010000\"}")["hex"].text, "ff");

    // The count is held to 256 words, and without one the reply has 16.
    const JsonValue words = ask("{\"cmd\":\"mem_words\",\"addr\":\"0x80010000\",\"count\":1000}");
    ASSERT_EQ(words["words"].items.size(), 256u);
    EXPECT_EQ(words["words"].items[0].text, "0x443322FF");
    EXPECT_EQ(ask("{\"cmd\":\"mem_words\",\"addr\":\"0x80010000\"}")["words"].items.size(), 16u);

    const std::string refusal =
        "not RAM, scratchpad or BIOS ROM (device registers change when read; use the device commands)";
    // The last request starts inside the 1 KiB scratchpad but would run past its end at
    // 0x1F800400; such a read is refused whole and not shortened.
    for (const char *line : {"{\"cmd\":\"read_ram\",\"addr\":\"0x1F801801\"}",
                             "{\"cmd\":\"mem_words\",\"addr\":\"0x1F801070\"}",
                             "{\"cmd\":\"read_ram\",\"addr\":\"0x1F8003FE\",\"len\":4}"})
        EXPECT_EQ(error_of(line), refusal) << line;
    EXPECT_TRUE(ask("{\"cmd\":\"read_ram\",\"addr\":\"0x1F800000\",\"len\":4}")["ok"].boolean);
}

TEST_F(GeneralCommands, RegistersPingAndQuit) {
    CPUState cpu{};
    // Each register gets its own value, so a mixed-up order would show: register 31 holds 31 *
    // 0x11 = 0x20F.
    for (int i = 0; i < 32; ++i) cpu.gpr[i] = uint32_t(i) * 0x11u;
    cpu.pc = 0x80012340u;
    // Register 12 of coprocessor 0 is the status register, reported as cop0_sr.
    cpu.cop0[12] = 0x401u;
    debug_server_set_cpu(&cpu);
    s_frame_count = 9;
    const JsonValue r = ask("{\"cmd\":\"get_registers\",\"id\":2}");
    EXPECT_EQ(r["id"].number, 2);
    ASSERT_EQ(r["gpr"].items.size(), 32u);
    EXPECT_EQ(r["gpr"].items[31].text, "0x0000020F");
    EXPECT_EQ(r["pc"].text, "0x80012340");
    EXPECT_EQ(r["cop0_sr"].text, "0x00000401");
    EXPECT_EQ(r["frame"].number, 9);

    // The bare word is accepted without a JSON object around it.
    const JsonValue ping = ask("ping");
    EXPECT_EQ(ping["frame"].number, 9);
    EXPECT_TRUE(ping.has("dispatch_miss_total"));
    EXPECT_TRUE(ping.has("segment_miss_total"));

    // quit only marks: the poll ends the run once the reply is out.
    EXPECT_EQ(dispatch("{\"cmd\":\"quit\",\"id\":6}"), "{\"id\":6,\"ok\":true}\n");
    EXPECT_EQ(debug_server_quit_requested(), 1);
}

}  // namespace
