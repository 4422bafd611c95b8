// The aspect cone and the angle widening: the cone's geometry worked by
// hand, every result case counted in the global and the site counters (the
// vanilla answer while M is 0, the keeps inside the widened cone, the
// guard and its queue check, the hysteresis band, the object table's
// expiry and reuse, reconfiguration), the site lookup over the CPU's
// registers, and the widened angles with their statistics.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/memory.h"
#include "tests/ws-frame/ws_fixture.h"

namespace {

// Guest memory of the tests: the forward vector, the objects (type byte
// first) and a queue count.
constexpr uint32_t kForward = 0x80100000u;
// Objects sit 0x100 bytes apart from here, and the first byte of each is the type that selects its
// queue.
constexpr uint32_t kObject = 0x80100100u;
constexpr uint32_t kQueueCount = 0x80100400u;
constexpr uint32_t kSite = 0x80030010u;
constexpr uint32_t kSlt = 0x012A102Au;  // slt v0, t1, t2
// 724 / 1024 = 0.707. The cone accepts thresholds strictly between 0 and 1024, so both ends mean
// no cone.
constexpr int kThreshold = 724;         // cos 45 degrees in Q10: a half-width of about the depth

// The mask drops the segment bits and keeps the offset into 2 MB of RAM: 0x80100400 becomes
// 0x100400.
void put16(uint32_t addr, uint16_t v) { std::memcpy(memory_get_ram_ptr() + (addr & 0x1FFFFFu), &v, 2); }
void put8(uint32_t addr, uint8_t v) { memory_get_ram_ptr()[addr & 0x1FFFFFu] = v; }

// One site's settings, in the units of the tests below. A queue has room while its count is below
// capacity - reserve, here 8 - 2 = 6, and the hysteresis of 10 pixels extends M = 66 to 76.
struct Cone {
    uint32_t threshold = kThreshold;
    uint32_t queue_guard = 0;
    int hysteresis = 10, reserve = 2;
    uint32_t capacity = 8;
};

// Runs one configured site through whole sequences of calls. The object table and the counters
// carry over from call to call within a test, so the order of the calls matters; configure()
// empties both and leaves the frame's margin as it is.
class AspectCone : public ws_test::WsTest {
protected:
    void SetUp() override {
        WsTest::SetUp();
        // Tests start 1000 frames apart, far more than the 120 frames an object entry lives, so an
        // entry left by one test has expired in the next.
        static uint64_t s_test = 0;
        s_frame_count = 200000 + 1000 * ++s_test;
        // Three signed halfwords in the order x, z, y, the same order in which the cone functions
        // take an object's position.
        put16(kForward, 0);
        put16(kForward + 2, 4096);  // looking along +z
        put16(kForward + 4, 0);
        put16(kQueueCount, 0);
        // Covers every object address the tests use, up to kObject + 0x4000. Tests whose answer
        // depends on the queue count write that count themselves.
        for (uint32_t a = kObject; a < kObject + 0x10000u; a += 0x100u) put8(a, 3);  // type 3: queue 1
        configure(Cone{});
    }
    void TearDown() override {
        // Zero sites removes the configuration, so that the suites that follow start without a
        // cone site; AngleSites checks that the interpreter is disarmed when no site is left.
        gpu_ws_set_aspect_cone(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0,
                               nullptr, nullptr, nullptr);
        WsTest::TearDown();
    }
    // Registers 8 to 11 (t0 to t3) hold object, x, z and y. A queue's mask has one bit for each
    // object type: 0x8 is bit 3, so type 3 uses queue 1, and type 2 (0x4) uses queue 2. Queues 0
    // and 2 have count address 0, which means no count is kept for them.
    static void configure(const Cone &c) {
        const uint32_t addr[1] = {kSite}, expected[1] = {kSlt}, thresholds[1] = {c.threshold};
        const uint8_t obj[1] = {8}, x[1] = {9}, z[1] = {10}, y[1] = {11};
        const uint32_t guards[1] = {c.queue_guard};
        const uint32_t counts[3] = {0, kQueueCount, 0}, caps[3] = {16, c.capacity, 16}, masks[3] = {0x1, 0x8, 0x4};
        gpu_ws_set_aspect_cone(addr, expected, thresholds, obj, x, z, y, guards, 1, kForward, 0, c.hysteresis,
                               c.reserve, counts, caps, masks);
    }
    // 16:9 squash with every frame widened and a guard of 13: M = 66,
    // M - G = 53. At depth 100 the cone's half-width is about 133 inside
    // M - G, 141 inside M and 147 inside M + 10.
    static void widened() {
        gpu_ws_set_cull_guard_pixels(13);
        gpu_ws_set_full_2d(1);
        gpu_ws_configure(16, 9, 0, 0, 1);
        // 16:9 at 240 rows is 426 columns, (426 - 320) / 2 = 53 a side, and the guard adds 13. A
        // failed ASSERT leaves only this helper; the test body goes on.
        ASSERT_EQ(psx_ws_x_margin(), 66);
    }
    static void plain() { gpu_ws_configure(4, 3, 0, 0, 0); }
    // Answers have the sense of the game's slt: 1 rejects the object, 0 keeps it. vanilla is what
    // the game itself decided. The parameters put object before z and y so that most calls need
    // only x.
    static int result(int vanilla, int x, uint32_t object = kObject, int z = 100, int y = 0) {
        return psx_ws_aspect_cone_result(kSite, vanilla, object, x, z, y);
    }
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    static WsAspectConeSiteDebug site() {
        WsAspectConeSiteDebug d{};
        EXPECT_EQ(gpu_ws_get_aspect_cone_site_debug(kSite, &d), 1);
        return d;
    }
    static GpuWsDebugInfo debug() {
        GpuWsDebugInfo d{};
        gpu_ws_get_debug(&d);
        return d;
    }
    // The site's counters and the global ones agree, and are these.
    static void expect_counts(uint64_t calls, uint64_t identity, uint64_t vanilla, uint64_t visible, uint64_t guard,
                              uint64_t hysteresis, uint64_t outside, uint64_t queue) {
        // Counts run from the last configure(), not from the last check. Each call ends in exactly
        // one of the seven outcomes, so in every expectation the other numbers add up to calls.
        const WsAspectConeSiteDebug s = site();
        const auto g = debug().aspect_cone;
        const uint64_t want[8] = {calls, identity, vanilla, visible, guard, hysteresis, outside, queue};
        const uint64_t got_site[8] = {s.calls,      s.identity_43,     s.vanilla_keep,   s.visible_keep,
                                      s.guard_keep, s.hysteresis_keep, s.outside_reject, s.queue_reject};
        const uint64_t got_global[8] = {g.calls,      g.identity_43,     g.vanilla_keep,   g.visible_keep,
                                        g.guard_keep, g.hysteresis_keep, g.outside_reject, g.queue_reject};
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(got_site[i], want[i]) << "site counter " << i;
            EXPECT_EQ(got_global[i], want[i]) << "global counter " << i;
        }
    }
};

// ---- the cone's geometry ---------------------------------------------------------------

struct ContainsCase {
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char *name;
    // z comes before y, and f0, f1, f2 follow the same x, z, y order. t is the threshold in Q10
    // and m the margin in pixels, which scales the half-width by (160 + m) / 160.
    int x, z, y, f0, f1, f2, t, m;
    int want;
};

// Forward (0, 4096, 0) and threshold 724: c = 0.70703, tan = 1.00023.
const ContainsCase kContains[] = {
    {"outside_the_plain_cone", 120, 100, 0, 0, 4096, 0, 724, 0, 0},  // |l| 120 > 100.02
    {"inside_once_widened", 120, 100, 0, 0, 4096, 0, 724, 53, 1},    // 120 <= 213 / 160 x 100.02 = 133.2
    {"behind_the_camera", 120, -100, 0, 0, 4096, 0, 724, 53, 0},
    {"above_the_camera", 0, 100, 150, 0, 4096, 0, 724, 53, 0},       // |v| 150 > 100.02
    {"below_within_the_cone", 0, 100, -90, 0, 4096, 0, 724, 53, 1},  // only the width is widened
    {"threshold_0", 10, 100, 0, 0, 4096, 0, 0, 53, 0},
    {"threshold_1024", 10, 100, 0, 0, 4096, 0, 1024, 53, 0},
    {"negative_margin", 10, 100, 0, 0, 4096, 0, 724, -1, 0},
    {"no_horizontal_forward", 10, 100, 0, 0, 0, 4096, 724, 53, 0},
    {"forward_along_x", 100, -120, 0, 4096, 0, 0, 724, 53, 1},       // depth 100, lateral 120
    {"tilted_down", 0, 100, -100, 0, 2896, -2896, 724, 0, 1},        // the object straight ahead
};

class Contains : public ::testing::TestWithParam<ContainsCase> {};

TEST_P(Contains, FollowsTheConeGeometry) {
    const ContainsCase &c = GetParam();
    // Here 1 means inside, the reverse of the result functions, where 1 means rejected.
    EXPECT_EQ(psx_ws_aspect_cone_contains(c.x, c.z, c.y, c.f0, c.f1, c.f2, c.t, c.m), c.want);
}

INSTANTIATE_TEST_SUITE_P(Table, Contains, ::testing::ValuesIn(kContains),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- results ------------------------------------------------------------------------------

TEST_F(AspectCone, AtFourByThreeTheGameDecidesAndWidenedFramesAreForgotten) {
    plain();
    // With M = 0 both answers pass through unchanged and count as identity_43, whatever the
    // position.
    EXPECT_EQ(result(1, 120), 1);
    EXPECT_EQ(result(0, 150), 0);
    expect_counts(2, 2, 0, 0, 0, 0, 0, 0);
    // Visible in a widened frame, the object stays kept in the band...
    widened();
    EXPECT_EQ(result(1, 120), 0);
    // 145 lies between 141 (M) and 147 (M + 10), so it is kept only because the call before marked
    // the object visible.
    EXPECT_EQ(result(1, 145), 0);
    // ... until a 4:3 frame in between forgets it.
    plain();
    EXPECT_EQ(result(1, 145), 1);
    widened();
    // The same question as in the first widened frame, now rejected as outside: the 4:3 call
    // removed the visible mark that the band depends on.
    EXPECT_EQ(result(1, 145), 1);
    expect_counts(6, 3, 0, 1, 0, 1, 1, 0);
}

TEST_F(AspectCone, WhatTheGameKeepsIsKeptAndMarkedVisible) {
    widened();
    // x 5000 is far outside any cone here, but the game's own keep is never overruled, and it
    // marks the object visible for the next call.
    EXPECT_EQ(result(0, 5000), 0);
    EXPECT_EQ(result(1, 145), 0) << "visible, in the band";
    expect_counts(2, 0, 1, 0, 0, 1, 0, 0);
}

TEST_F(AspectCone, InsideTheWidenedConeTheObjectIsKept) {
    widened();
    EXPECT_EQ(result(1, 120), 0);
    // The object was visible a call ago, so this also shows that the band ends: 150 is beyond 147.
    EXPECT_EQ(result(1, 150), 1) << "outside the band as well";
    EXPECT_EQ(result(1, 120, kObject, -100), 1) << "behind";
    EXPECT_EQ(result(1, 0, kObject, 100, 150), 1) << "above";
    expect_counts(4, 0, 0, 1, 0, 0, 3, 0);
}

TEST_F(AspectCone, InTheGuardTheQueueDecidesAtQueueGuardedSites) {
    widened();
    // 138 lies between 133 (M - G) and 141 (M), which is the guard. This call is missing from the
    // counts below because configure() clears them.
    EXPECT_EQ(result(1, 138), 0) << "no queue guard";
    Cone guarded;
    guarded.queue_guard = 1;
    configure(guarded);
    put16(kQueueCount, 5);
    EXPECT_EQ(result(1, 138), 0) << "room in its queue";
    put16(kQueueCount, 6);  // capacity 8 - reserve 2
    EXPECT_EQ(result(1, 138), 1);
    // Without an object there is no type to find a queue by, and a guarded site then rejects; this
    // counts as queue_reject.
    EXPECT_EQ(result(1, 138, 0), 1) << "no object";
    put8(kObject + 0x100, 2);  // queue 2 has no count
    EXPECT_EQ(result(1, 138, kObject + 0x100), 0);
    // The masks have 32 bits, so type 40 matches none of them. An object with no queue is kept,
    // unlike a missing object.
    put8(kObject + 0x200, 40);  // no type a queue could have
    EXPECT_EQ(result(1, 138, kObject + 0x200), 0);
    EXPECT_EQ(result(1, 120, 0), 0) << "inside M - G no queue is asked";
    expect_counts(6, 0, 0, 1, 3, 0, 0, 2);
    EXPECT_EQ(debug().aspect_cone.queue_highwater[1], 6u);
    EXPECT_EQ(debug().aspect_cone.queue_highwater[0], 0u) << "no count address";
    // A reserve as large as the capacity leaves no room.
    guarded.reserve = 8;
    configure(guarded);
    put16(kQueueCount, 0);
    // The limit is 8 - 8 = 0, so even an empty queue counts as full.
    EXPECT_EQ(result(1, 138), 1);
}

TEST_F(AspectCone, AVisibleObjectStaysKeptInTheHysteresisBand) {
    widened();
    EXPECT_EQ(result(1, 120), 0);
    EXPECT_EQ(result(1, 145), 0) << "drifted into the band";
    EXPECT_EQ(result(1, 150), 1) << "out of it";
    // The rejection at 150 cleared the visible mark, so the position that was kept two calls
    // earlier is now outside.
    EXPECT_EQ(result(1, 145), 1) << "no longer visible";
    // A keep in the guard marks the object visible again, just as one inside M - G does, and so
    // the next call finds it in the band.
    EXPECT_EQ(result(1, 138), 0) << "inside M again";
    EXPECT_EQ(result(1, 145), 0);
    expect_counts(6, 0, 0, 1, 1, 2, 2, 0);
    // At a queue-guarded site the band needs room in the queue too.
    Cone guarded;
    guarded.queue_guard = 1;
    configure(guarded);
    EXPECT_EQ(result(1, 120), 0);
    put16(kQueueCount, 7);
    // The object is visible, but 7 is not below 6. The refusal is counted under queue_reject, not
    // outside_reject.
    EXPECT_EQ(result(1, 145), 1);
    expect_counts(2, 0, 0, 1, 0, 0, 0, 1);
}

// Follows the table through its probe run: a new object takes a free or expired entry, and when
// all eight are fresh it takes the one unused for longest. Even a rejected object occupies an
// entry.
TEST_F(AspectCone, ObjectEntriesExpireAfter120FramesAndTheOldestIsReused) {
    widened();
    // Objects 0x800 bytes apart share their first probed slot.
    const uint32_t a = kObject, b = kObject + 0x800u;
    EXPECT_EQ(result(1, 120, a), 0);
    // Within the 120 frames, so a is still remembered, and the call two lines down renews its age
    // from this frame.
    next_frame(100);
    EXPECT_EQ(result(1, 150, b), 1) << "takes the next slot";
    EXPECT_EQ(result(1, 145, a), 0) << "a is still visible";
    // One frame more than an entry lives, counted from a's renewal and not from its first use.
    next_frame(121);
    EXPECT_EQ(result(1, 150, b), 1) << "b's own entry";
    EXPECT_EQ(result(1, 150, b + 0x800u), 1) << "reclaims a's expired entry";
    EXPECT_EQ(result(1, 145, a), 1) << "a starts afresh";
    // Eight fresh entries in the probe run: the least recently used goes.
    configure(Cone{});
    // A frame between the objects gives each entry its own age, so which one is oldest is certain.
    // Only eight frames pass, so none expires.
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(result(1, 120, a + 0x800u * i), 0);
        next_frame();
    }
    EXPECT_EQ(result(1, 145, a + 0x800u), 0) << "its entry refreshed";
    EXPECT_EQ(result(1, 150, a + 0x800u * 8), 1) << "takes a's entry, the oldest";
    // The next oldest entry survived, so exactly a's was taken. a is asked last because its own
    // call needs an entry and would push out another.
    EXPECT_EQ(result(1, 145, a + 0x800u * 2), 0);
    EXPECT_EQ(result(1, 145, a), 1);
}

TEST_F(AspectCone, ReconfigurationClearsCountersAndObjects) {
    widened();
    EXPECT_EQ(result(1, 120), 0);
    put16(kQueueCount, 4);
    // The high-water mark follows the count even though this site has no queue guard and the
    // object is well inside. Only the call samples it: after configure() the count is still 4, yet
    // the mark reads 0.
    EXPECT_EQ(result(1, 120), 0);
    EXPECT_EQ(debug().aspect_cone.queue_highwater[1], 4u);
    configure(Cone{});
    expect_counts(0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(debug().aspect_cone.queue_highwater[1], 0u);
    put16(kQueueCount, 0);
    EXPECT_EQ(result(1, 145), 1) << "not visible any more";
}

TEST_F(AspectCone, ThresholdsOutsideTheRangeRejectWhatTheGameRejects) {
    widened();
    for (uint32_t t : {0u, 1024u}) {
        Cone c;
        c.threshold = t;
        configure(c);
        // x 1 at depth 100 is almost straight ahead, so nothing but the threshold can cause the
        // rejection.
        EXPECT_EQ(result(1, 1), 1) << t;
        EXPECT_EQ(result(0, 1), 0) << t;
    }
}

TEST_F(AspectCone, SitesAreFoundByAddressAndWordAndReadTheirRegisters) {
    widened();
    uint32_t gpr[32] = {};
    gpr[8] = kObject;
    gpr[9] = 0xFFFF0078u;  // x 120: the low half, signed
    gpr[10] = 100;
    // Only the low half is read. The whole word would put the object 65536 above the camera and
    // outside the cone.
    gpr[11] = 0x10000u;    // y 0
    int out = -1;
    EXPECT_EQ(psx_ws_aspect_cone_site(gpr, kSite | 0xA0000000u, kSlt, 1, &out), 1) << "any segment";
    EXPECT_EQ(out, 0);
    gpr[9] = 0xFFFFFF88u;  // x -120
    // A word of 0 from the caller skips the comparison. The reverse does not hold: a site whose
    // expected word is 0 does not match a real instruction word.
    EXPECT_EQ(psx_ws_aspect_cone_site(gpr, kSite, 0, 1, &out), 1) << "word 0: any word";
    EXPECT_EQ(out, 0);
    // Without a place for the answer the call only reports that the site exists, and nothing is
    // counted.
    EXPECT_EQ(psx_ws_aspect_cone_site(gpr, kSite, kSlt, 1, nullptr), 1);
    out = -1;
    EXPECT_EQ(psx_ws_aspect_cone_site(gpr, kSite, kSlt + 1, 1, &out), 0) << "another word";
    EXPECT_EQ(psx_ws_aspect_cone_site(gpr, kSite + 4, kSlt, 1, &out), 0);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(psx_ws_aspect_cone_result(kSite + 4, 1, kObject, 120, 100, 0), 1) << "no site: vanilla";
    EXPECT_EQ(psx_ws_aspect_cone_result(kSite + 4, 0, kObject, 120, 100, 0), 0);
    WsAspectConeSiteDebug d{};
    EXPECT_EQ(gpu_ws_get_aspect_cone_site_debug(kSite + 4, &d), 0);
    EXPECT_EQ(gpu_ws_get_aspect_cone_site_debug(kSite, nullptr), 0);
    EXPECT_EQ(site().address, (kSite & 0x1FFFFFFFu) | 0x80000000u);
    // Just the first two lookups count; the call without an output, the failed lookups and the
    // unknown site leave the counters alone.
    expect_counts(2, 0, 0, 2, 0, 0, 0, 0);
}

TEST_F(AspectCone, TwoSitesAtOneAddressAnswerEachWithItsOwnCone) {
    widened();
    // An overlay's site shares the address: only the word tells them apart.
    // The first has no cone (the game decides), the second the usual one.
    const uint32_t addr[2] = {kSite, kSite}, expected[2] = {kSlt + 1, kSlt}, thresholds[2] = {0, kThreshold};
    const uint8_t obj[2] = {8, 8}, x[2] = {9, 9}, z[2] = {10, 10}, y[2] = {11, 11};
    const uint32_t counts[3] = {0, kQueueCount, 0}, caps[3] = {16, 8, 16}, masks[3] = {0x1, 0x8, 0x4};
    // With no guard array the queue guard is on, but x 120 is inside M - G, where no queue is
    // asked.
    gpu_ws_set_aspect_cone(addr, expected, thresholds, obj, x, z, y, nullptr, 2, kForward, 0, 10, 2, counts, caps,
                           masks);
    uint32_t gpr[32] = {};
    gpr[8] = kObject;
    gpr[9] = 120;
    gpr[10] = 100;
    int out = -1;
    EXPECT_EQ(psx_ws_aspect_cone_site(gpr, kSite, kSlt + 1, 1, &out), 1);
    EXPECT_EQ(out, 1) << "no cone: what the game decided";
    EXPECT_EQ(psx_ws_aspect_cone_site(gpr, kSite, kSlt, 1, &out), 1);
    EXPECT_EQ(out, 0) << "the second site's cone, not the first's";
}

TEST_F(AspectCone, NullArraysGiveTheDefaults) {
    widened();
    const uint32_t addr[1] = {kSite};
    // No threshold (0: no cone), register 0 (always 0), queue guard on.
    gpu_ws_set_aspect_cone(addr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, kForward, 0, 0, 0,
                           nullptr, nullptr, nullptr);
    uint32_t gpr[32] = {};
    int out = -1;
    EXPECT_EQ(psx_ws_aspect_cone_site(gpr, kSite, 0, 1, &out), 1);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(psx_ws_aspect_cone_site(gpr, kSite, kSlt, 1, &out), 0) << "expected word 0";
    // 300 sites keep the first 256.
    uint32_t many[300];
    for (uint32_t i = 0; i < 300; ++i) many[i] = 0x80040000u + 4 * i;
    gpu_ws_set_aspect_cone(many, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 300, kForward, 0, 0, 0,
                           nullptr, nullptr, nullptr);
    // Index 255 is the 256th and last site kept; index 256 is the first one dropped.
    EXPECT_EQ(psx_ws_aspect_cone_site(gpr, many[255], 0, 1, nullptr), 1);
    EXPECT_EQ(psx_ws_aspect_cone_site(gpr, many[256], 0, 1, nullptr), 0);
}

// ---- angles -------------------------------------------------------------------------------

struct AngleCase {
    // Q12: 4096 is a full turn, so 512 is 45 degrees and 1024 a quarter turn.
    uint32_t angle;
    int margin, want;
};

// The tangent is scaled by (160 + margin) / 160 and turned back into an angle: 53.09 / 360 x 4096
// = 604. With a positive margin the result stops at 1023, just short of the quarter turn where the
// tangent has no value; a margin of 0 or less returns the angle as given.
const AngleCase kAngles[] = {
    {512, 53, 604},   // tan 45 x 213 / 160 = 1.33125: 53.09 degrees
    {2000, 53, 1023}, // a quarter turn or more
    {1024, 53, 1023},
    {0, 53, 0},
    {300, 0, 300},
    {300, -5, 300},
    {1, 53, 1},       // 0.088 x 1.33 degrees rounds to 1
    {1023, 1, 1023},  // near a quarter turn: clamped
};

class AngleWidening : public ::testing::TestWithParam<AngleCase> {};

TEST_P(AngleWidening, WidensTheHalfAngle) {
    const AngleCase &c = GetParam();
    EXPECT_EQ(psx_ws_widen_angle_q12(c.angle, c.margin), c.want) << c.angle << ", " << c.margin;
}

INSTANTIATE_TEST_SUITE_P(Table, AngleWidening, ::testing::ValuesIn(kAngles));

class AngleSites : public ws_test::WsTest {
protected:
    static constexpr uint32_t kAngleSite = 0x80030020u;
    static constexpr uint32_t kAddiu512 = 0x24020200u;  // addiu v0, zero, 512
    void SetUp() override {
        WsTest::SetUp();
        // One addiu and one addi, each loading an immediate from register zero. The angle is that
        // immediate, 512 and 100.
        const uint32_t addr[2] = {kAngleSite, kAngleSite + 8}, expected[2] = {kAddiu512, 0x20030064u};
        gpu_ws_set_angle_sites(addr, expected, 2);
    }
    void TearDown() override {
        gpu_ws_set_angle_sites(nullptr, nullptr, 0);
        WsTest::TearDown();
    }
    // The angle statistics: calls, identity_43, max_vanilla, max_widened.
    static void expect_stats(uint64_t calls, uint64_t identity, int max_vanilla, int max_widened) {
        GpuWsDebugInfo d{};
        gpu_ws_get_debug(&d);
        EXPECT_EQ(d.terrain_angle.calls, calls);
        EXPECT_EQ(d.terrain_angle.identity_43, identity);
        EXPECT_EQ(d.terrain_angle.max_vanilla, max_vanilla);
        EXPECT_EQ(d.terrain_angle.max_widened, max_widened);
    }
};

TEST_F(AngleSites, AtFourByThreeTheImmediateIsKeptAndCounted) {
    int out = -1;
    EXPECT_EQ(psx_ws_angle_site(kAngleSite | 0xA0000000u, kAddiu512, &out), 1);
    EXPECT_EQ(out, 512);
    // The direct call has no site, yet it shares the statistics: it is the second of the two calls
    // counted below.
    EXPECT_EQ(psx_ws_angle_widen(700), 700);
    EXPECT_EQ(psx_ws_angle_site(kAngleSite, kAddiu512 + 1, &out), 0) << "another word";
    EXPECT_EQ(psx_ws_angle_site(kAngleSite + 4, kAddiu512, &out), 0);
    EXPECT_EQ(psx_ws_angle_site(kAngleSite, kAddiu512, nullptr), 1) << "no value asked, none counted";
    // The maxima stay 0 although 512 and 700 were asked, since only widened calls raise them.
    expect_stats(2, 2, 0, 0);
}

TEST_F(AngleSites, WidenedCallsRaiseTheMaxima) {
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, 1);  // M = 53
    int out = -1;
    EXPECT_EQ(psx_ws_angle_site(kAngleSite + 8, 0x20030064u, &out), 1);  // addi v1, zero, 100
    // About 132, from 100 x 1.33 at so small an angle.
    EXPECT_EQ(out, psx_ws_widen_angle_q12(100, 53));
    EXPECT_EQ(psx_ws_angle_site(kAngleSite, kAddiu512, &out), 1);
    EXPECT_EQ(out, 604);
    EXPECT_EQ(psx_ws_angle_widen(300), psx_ws_widen_angle_q12(300, 53));
    // The two maxima hold the largest values so far, so the smaller angles before and after 512
    // leave no trace in them.
    expect_stats(3, 0, 512, 604);
    // New sites start the statistics afresh.
    const uint32_t addr[1] = {kAngleSite};
    gpu_ws_set_angle_sites(addr, &kAddiu512, 1);
    expect_stats(0, 0, 0, 0);
    EXPECT_EQ(psx_ws_angle_site(kAngleSite + 8, 0x20030064u, &out), 0);
}

TEST_F(AngleSites, ConfiguredSitesArmTheInterpreter) {
    // SetUp has already configured two sites; they must go before the flag can be seen at 0.
    gpu_ws_set_angle_sites(nullptr, nullptr, 0);
    EXPECT_EQ(g_ws_interp_sites_armed, 0);
    const uint32_t addr[1] = {kAngleSite};
    gpu_ws_set_angle_sites(addr, &kAddiu512, 1);
    EXPECT_EQ(g_ws_interp_sites_armed, 1);
    EXPECT_TRUE(psx_ws_site_maybe(kAngleSite));
    EXPECT_FALSE(psx_ws_site_maybe(kAngleSite + 4));
    // The angle site goes first, so that the flag can only come from the cone site. Both kinds
    // share this flag and the address check.
    gpu_ws_set_angle_sites(nullptr, nullptr, 0);
    const uint32_t cone[1] = {kSite};
    gpu_ws_set_aspect_cone(cone, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0, 0, 0, 0,
                           nullptr, nullptr, nullptr);
    EXPECT_EQ(g_ws_interp_sites_armed, 1);
    EXPECT_TRUE(psx_ws_site_maybe(kSite));
    // TearDown removes only the angle sites, so this test must take away its cone site itself.
    gpu_ws_set_aspect_cone(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0,
                           nullptr, nullptr, nullptr);
    EXPECT_EQ(g_ws_interp_sites_armed, 0);
}

}  // namespace
