// The GTE's widescreen X scaling: the scale from the display aspect, the
// truncation, RTPS and RTPT against the plain reference model on random
// register files (X scaled 3/4 on widened frames, unscaled otherwise), the
// dome sites and the dome expansion, the far-depth rule with its
// statistics, the dome probe, and the replay sandbox.
#include <random>
#include <string>

#include "tests/gte/gte_reference_model.h"
#include "ws_cull_fixture.h"

namespace {

using namespace ws_cull_test;

constexpr uint32_t kRtps = 0x0008'0001, kRtpt = 0x0008'0030;

// The screen X the hook leaves for an IR1 * n of x on this frame.
int64_t project(int64_t x, uint32_t sz3 = 1000, uint32_t caller_ra = 0, int sandbox = 0) {
    return gte_ws_project_x(x, sz3, caller_ra, sandbox);
}

class GteSquash : public WsCullTest {};

TEST_F(GteSquash, DisplayAspectGivesTheScaleInLowestTerms) {
    squash_16_9(true);
    gte_set_display_aspect(16, 9);  // (4 * 9) : (3 * 16) = 36 : 48 = 3 : 4
    EXPECT_EQ(project(4000), 3000);
    EXPECT_EQ(project(4), 3);
    struct Case {
        int num, den;
    };
    for (const Case c : {Case{4, 3}, Case{0, 9}, Case{16, 0}, Case{-16, 9}, Case{8, 6}}) {
        gte_set_display_aspect(c.num, c.den);
        EXPECT_EQ(project(4000), 4000) << c.num << ":" << c.den;
    }
    gte_set_display_aspect(21, 9);  // 36 : 63 = 4 : 7
    EXPECT_EQ(project(7000), 4000);
}

TEST_F(GteSquash, ScalingTruncatesTowardZero) {
    squash_16_9(true);
    EXPECT_EQ(project(-1000), -750);
    EXPECT_EQ(project(-1001), -750);  // -750.75
    EXPECT_EQ(project(1001), 750);
    EXPECT_EQ(project(-3), -2);
    // The largest IR1 * n (0x7FFF * 0x1FFFF) scales without overflowing.
    const int64_t big = int64_t(0x7FFF) * 0x1FFFF;
    EXPECT_EQ(project(big), big * 3 / 4);
}

// ---- RTPS and RTPT against the reference model ---------------------------------------

// Register files: plausible scenes (a rotation near identity, a camera in
// front, vertices around the origin, a positive H) mixed with noise, so
// that both saturated and unsaturated projections occur.
class Files {
public:
    explicit Files(uint64_t seed) : rng_(seed) {}
    void fill(uint32_t d[32], uint32_t c[32]) {
        for (int i = 0; i < 32; ++i) {
            d[i] = noise();
            c[i] = noise();
        }
        if (rng_() % 4 != 0) {
            // Vertices within +-0x400, a rotation of small terms with 1.0 on
            // the diagonal, TRZ 0x100..0x4100, H 0x80..0x47F.
            for (int i = 0; i < 6; ++i) d[i] = half(0x800) | half(0x800) << 16;
            c[0] = 0x1000 | half(0x400) << 16;
            c[1] = half(0x400) | half(0x400) << 16;
            c[2] = 0x1000 | half(0x400) << 16;
            c[3] = half(0x400) | half(0x400) << 16;
            c[4] = 0x1000;
            c[5] = uint32_t(int32_t(rng_() % 0x800) - 0x400);
            c[6] = uint32_t(int32_t(rng_() % 0x800) - 0x400);
            c[7] = 0x100 + uint32_t(rng_() % 0x4000);
            c[24] = uint32_t(rng_() % 321) << 16 | uint32_t(rng_() & 0xFFFF);
            c[25] = uint32_t(rng_() % 241) << 16;
            c[26] = 0x80 + uint32_t(rng_() % 0x400);
        }
    }

private:
    uint32_t half(uint32_t span) { return uint32_t(int32_t(rng_() % span) - int32_t(span / 2)) & 0xFFFF; }
    uint32_t noise() {
        switch (rng_() % 4) {
        case 0: return uint32_t(rng_());
        case 1: return half(0x2000) | half(0x2000) << 16;
        case 2: return uint32_t(rng_() % 0x10000);
        default: return half(0x200) | half(0x200) << 16;
        }
    }
    std::mt19937_64 rng_;
};

// Runs RTPS and RTPT on 10,000 register files and compares all 64 words
// with the reference model scaled num/den.
void expect_like_reference(int64_t num, int64_t den, const char *what) {
    gte_ref::set_screen_x_scale(num, den);
    Files files(0x5C0A1E + uint64_t(num) * 131 + uint64_t(den));
    static CPUState cpu;
    int mismatches = 0;
    for (int n = 0; n < 10000 && mismatches < 5; ++n) {
        for (uint32_t command : {kRtps, kRtpt, kRtps & ~(1u << 19), kRtpt | (1u << 10)}) {
            uint32_t d[32], c[32];
            files.fill(d, c);
            std::memset(&cpu, 0, sizeof cpu);
            for (uint32_t r = 0; r < 32; ++r) {
                gte_write_data(&cpu, r, d[r]);
                gte_write_ctrl(&cpu, r, c[r]);
            }
            uint32_t want_d[32], want_c[32];
            std::memcpy(want_d, cpu.gte_data, sizeof want_d);
            std::memcpy(want_c, cpu.gte_ctrl, sizeof want_c);
            ASSERT_TRUE(gte_ref::execute(want_d, want_c, command));
            gte_execute(&cpu, command);
            for (int r = 0; r < 32; ++r) {
                if (cpu.gte_data[r] != want_d[r] || cpu.gte_ctrl[r] != want_c[r]) {
                    ADD_FAILURE() << what << ": file " << n << " command " << std::hex << command << " register "
                                  << std::dec << r << " data " << std::hex << cpu.gte_data[r] << " want "
                                  << want_d[r] << " ctrl " << cpu.gte_ctrl[r] << " want " << want_c[r];
                    ++mismatches;
                    break;
                }
            }
        }
    }
    gte_ref::set_screen_x_scale(1, 1);
}

TEST_F(GteSquash, WidenedFramesProjectLikeTheReferenceWithXScaledThreeQuarters) {
    squash_16_9(true);
    ASSERT_EQ(gpu_ws_present_native_43(), 0);
    expect_like_reference(3, 4, "widened 16:9");
}

TEST_F(GteSquash, NativeFramesModeZeroAndDomeSitesProjectUnscaled) {
    squash_16_9(false);  // no gameplay signal: presented at native 4:3
    ASSERT_EQ(gpu_ws_present_native_43(), 1);
    expect_like_reference(1, 1, "native 4:3 frame");

    // Mode 0 as the projection refresh sets it: the GTE at 4:3.
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, 0);
    gte_set_display_aspect(4, 3);
    expect_like_reference(1, 1, "mode 0");

    // Nothing sets the caller address, so (0 - 8) & 0x1FFFFFFF is the only
    // site a projection can come from.
    squash_16_9(true);
    const uint32_t sites[2] = {0x80012340u, 0x9FFFFFF8u};
    gte_ws_configure_dome_sites(sites, 2);
    expect_like_reference(1, 1, "dome site 0x1FFFFFF8");
    gte_ws_configure_dome_sites(sites, 1);
    expect_like_reference(3, 4, "another dome site");
}

// ---- dome sites, dome expansion, far depth ------------------------------------------

TEST_F(GteSquash, DomeSitesKeepTheFirst32AsPhysicalAddresses) {
    squash_16_9(true);
    uint32_t sites[40];
    for (uint32_t i = 0; i < 40; ++i) sites[i] = 0x80020000u + 0x100u * i;  // KSEG0
    gte_ws_configure_dome_sites(sites, 40);
    // A projection issued by the code that returns to site + 8.
    for (uint32_t i = 0; i < 40; ++i) {
        const uint32_t phys_ra = (sites[i] & 0x1FFFFFFFu) + 8;
        EXPECT_EQ(project(4000, 1000, phys_ra), i < 32 ? 4000 : 3000) << "site " << i;
        EXPECT_EQ(project(4000, 1000, 0xA0000000u | phys_ra), i < 32 ? 4000 : 3000) << "KSEG1, site " << i;
    }
    gte_ws_configure_dome_sites(sites, -1);
    EXPECT_EQ(project(4000, 1000, (sites[0] & 0x1FFFFFFFu) + 8), 3000);
}

TEST_F(GteSquash, DomeExpansionRatio) {
    // At 4:3 nothing narrows; the dome widens far projections by its ratio.
    gpu_ws_configure(16, 9, 0, 0, 1);
    gpu_ws_set_full_2d(1);
    gte_set_display_aspect(4, 3);
    gte_ws_set_dome_expand(1, 16, 9);  // 48 : 36
    EXPECT_EQ(project(3600, 900), 4800);
    EXPECT_EQ(project(3600, 899), 3600);  // near: unchanged
    gte_ws_set_dome_expand(1, 4, 3);  // 4 * 3 is not below 3 * 4: 1:1
    EXPECT_EQ(project(3600, 5000), 3600);
    gte_ws_set_dome_expand(1, 16, 0x20000000);  // den out of range
    EXPECT_EQ(project(3600, 5000), 3600);
    gte_ws_set_dome_expand(0, 16, 9);  // off
    EXPECT_EQ(project(3600, 5000), 3600);
    // A frame presented at 4:3 is never expanded.
    gte_ws_set_dome_expand(1, 16, 9);
    gpu_ws_set_full_2d(0);
    EXPECT_EQ(project(3600, 5000), 3600);
}

TEST_F(GteSquash, FarDepthModeAndItsStatistics) {
    squash_16_9(true);
    EXPECT_EQ(gte_ws_set_suppress(7), 1);
    gte_ws_set_far_threshold(1000);
    EXPECT_EQ(gte_ws_get_far_threshold(), 1000);
    EXPECT_EQ(project(4000, 999), 3000);   // near: narrowed
    EXPECT_EQ(project(4000, 1000), 4000);  // far, dome off: as it is
    EXPECT_EQ(project(4000, 4000), 4000);
    uint32_t mn = 1, mx = 1, n = 1, far = 1;
    gte_ws_get_sz_stats(&mn, &mx, &n, &far);
    EXPECT_EQ(mn, 999u);
    EXPECT_EQ(mx, 4000u);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(far, 2u);
    // The read restarted them.
    gte_ws_get_sz_stats(&mn, &mx, &n, &far);
    EXPECT_EQ(mn, 0u);
    EXPECT_EQ(mx, 0u);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(far, 0u);

    // With the dome on, a far projection goes on to the dome step and is
    // widened; it passes both statistics steps.
    gte_ws_set_dome_expand(1, 16, 9);
    EXPECT_EQ(project(3600, 2000), 4800);
    gte_ws_get_sz_stats(&mn, &mx, &n, &far);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(far, 2u);
    EXPECT_EQ(mn, 2000u);

    // Outside far-depth mode no statistics are kept.
    EXPECT_EQ(gte_ws_set_suppress(0), 0);
    gte_ws_set_dome_expand(0, 1, 1);
    EXPECT_EQ(project(4000, 5000), 3000);
    gte_ws_get_sz_stats(&mn, &mx, &n, &far);
    EXPECT_EQ(n, 0u);
}

TEST_F(GteSquash, DomeProbeFilesProjectionsPerCaller) {
    squash_16_9(true);
    gte_dome_probe(1, 2000);
    project(100, 1999, 0x80010008u);  // below the threshold
    project(100, 2500, 0x80010008u);
    project(100, 3000, 0x80010008u);
    project(100, 2000, 0x80020010u);
    int32_t callers[4] = {}, counts[4] = {}, max_sz[4] = {};
    ASSERT_EQ(gte_dome_probe_dump(callers, counts, max_sz, 4), 2);
    EXPECT_EQ(uint32_t(callers[0]), 0x80010008u);
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(max_sz[0], 3000);
    EXPECT_EQ(uint32_t(callers[1]), 0x80020010u);
    EXPECT_EQ(counts[1], 1);
    EXPECT_EQ(gte_dome_probe_dump(callers, counts, max_sz, 1), 1);
    EXPECT_EQ(gte_dome_probe_dump(callers, counts, max_sz, 0), 0);
    // 48 records: the 49th caller is not filed.
    gte_dome_probe(1, 0);  // cleared, threshold kept
    for (uint32_t i = 0; i < 49; ++i) project(100, 2500, 0x80030000u + 8 * i);
    int32_t many[64];
    EXPECT_EQ(gte_dome_probe_dump(many, nullptr, nullptr, 64), 48);
    gte_dome_probe(0, 0);
    project(100, 2500, 0x80040000u);
    EXPECT_EQ(gte_dome_probe_dump(many, nullptr, nullptr, 64), 48);
}

TEST_F(GteSquash, SandboxKeepsTheScalingButRecordsNothing) {
    squash_16_9(true);
    gte_ws_set_suppress(1);
    gte_dome_probe(1, 1);
    gte_ws_set_far_threshold(1);
    gte_ws_set_dome_expand(1, 16, 9);

    static CPUState cpu;
    auto rtpt = [&]() {
        std::memset(&cpu, 0, sizeof cpu);
        gte_write_ctrl(&cpu, 0, 0x1000);
        gte_write_ctrl(&cpu, 2, 0x1000);
        gte_write_ctrl(&cpu, 4, 0x1000);
        gte_write_ctrl(&cpu, 7, 0x800);
        gte_write_ctrl(&cpu, 24, 160u << 16);
        gte_write_ctrl(&cpu, 26, 0x200);
        gte_write_data(&cpu, 0, 0x00400100);
        gte_write_data(&cpu, 2, 0x0040FF00);
        gte_write_data(&cpu, 4, 0x00000080);
        gte_execute(&cpu, kRtpt);
        return std::string(reinterpret_cast<const char *>(cpu.gte_data), sizeof cpu.gte_data);
    };
    const std::string outside = rtpt();
    uint32_t n = 0;
    gte_ws_get_sz_stats(nullptr, nullptr, &n, nullptr);
    EXPECT_EQ(n, 6u);  // three vertices, two statistics steps each
    int32_t callers[48], counts[48];
    ASSERT_EQ(gte_dome_probe_dump(callers, counts, nullptr, 48), 1);
    EXPECT_EQ(counts[0], 3);

    ASSERT_EQ(gte_replay_side_effects_begin(), 1);
    const std::string inside = rtpt();
    gte_replay_side_effects_end();
    EXPECT_EQ(inside, outside);
    uint32_t mn = 1, mx = 1, far = 1;
    gte_ws_get_sz_stats(&mn, &mx, &n, &far);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(far, 0u);
    EXPECT_EQ(mx, 0u);
    ASSERT_EQ(gte_dome_probe_dump(callers, counts, nullptr, 48), 1);
    EXPECT_EQ(counts[0], 3);
}

}  // namespace
