// The internal-scale decision as a table, on limits and budgets no local
// driver has: the full-VRAM scale with its reasons, the high-resolution
// window and the line each case prints; the environment's texts for the
// limit and the budget.
#include <gtest/gtest.h>

#include <string>

#include "renderers/gl_renderer.h"

namespace {

using glr::GlScaleDecision;
using glr::scale_decide;

// Checks scale_decide by handing it plain numbers and strings, so these tests create no GL
// context. A table pairs sets of inputs with the whole decision expected from them, down to the
// text of the message. Two smaller tests then hold the request at 1 and vary one string, which
// pins how the budget and the texture limit are read before they enter the decision. The tests
// share no mutable state, so the order of their rows does not matter.
constexpr const char *kNoBudget = "0";

struct Case {
    const char *name;
    // A limit of 0 stands for an unknown texture size and gives no reason to clamp: the 33x row
    // stops at 32x for the ceiling alone.
    int request, limit;
    // A null pointer is an unset variable. For the budget that means the default of 2048 MiB,
    // while "0" lifts it. For hires, null and "yes" engage the window where it gains something,
    // "0" forbids it and "1" forces it.
    const char *max_dim, *budget, *hires;
    // reasons and clamp are bit sets: 1 texture limit, 2 memory budget, 4 ceiling. With hiw 1, hr
    // drops to 1 and out takes the window scale; with hiw 0, both equal full.
    int full, reasons, window, hiw, hr, out, clamp;
    const char *line;  // exact; "" for none
};

// VRAM is 1024 texels wide, so a limit of 16384 gives 16384 / 1024 = 16x and 3072 gives 3x. A
// limit of 1000 is too small even for 1x, yet the scale stays at 1.
const Case kCases[] = {
    {"nothing known, 0 gives 1", 0, 0, nullptr, kNoBudget, nullptr, 1, 0, 0, 0, 1, 1, 0, ""},
    {"nothing known, 1 stays", 1, 0, nullptr, kNoBudget, nullptr, 1, 0, 0, 0, 1, 1, 0, ""},
    {"nothing known, 33 meets the ceiling", 33, 0, nullptr, kNoBudget, nullptr, 32, 4, 32, 0, 32, 32, 4,
     "tolvane: GL internal scale 33x clamped to 32x (ceiling ; GPU max texture 0, budget 0 MiB)\n"},
    {"16384 and the default budget, 16 fits", 16, 16384, nullptr, nullptr, nullptr, 16, 0, 16, 0, 16, 16, 0,
     ""},
    {"16384, 32 engages the window", 32, 16384, nullptr, nullptr, nullptr, 16, 3, 32, 1, 1, 32, 0,
     "tolvane: GL internal scale 32x: the full-VRAM surface stops at 16x here (GPU max texture 16384, budget "
     "2048 MiB); keeping VRAM at 1x and the displayed area at 32x (high-resolution window)\n"},
    {"16384, 32 without the window", 32, 16384, nullptr, nullptr, "0", 16, 3, 32, 0, 16, 16, 3,
     "tolvane: GL internal scale 32x clamped to 16x (texture limit memory budget ; GPU max texture 16384, "
     "budget 2048 MiB)\n"},
    {"16384, 20 engages the window", 20, 16384, nullptr, nullptr, nullptr, 16, 1, 20, 1, 1, 20, 0,
     "tolvane: GL internal scale 20x: the full-VRAM surface stops at 16x here (GPU max texture 16384, budget "
     "2048 MiB); keeping VRAM at 1x and the displayed area at 20x (high-resolution window)\n"},
    {"window scale equal to the full scale stays off", 8, 16384, nullptr, nullptr, nullptr, 8, 0, 8, 0, 8, 8,
     0, ""},
    {"anything but 0 or 1 allows", 8, 16384, nullptr, nullptr, "yes", 8, 0, 8, 0, 8, 8, 0, ""},
    {"forced when equal", 8, 16384, nullptr, nullptr, "1", 8, 0, 8, 1, 1, 8, 0,
     "tolvane: GL internal scale 8x: the full-VRAM surface stops at 8x here (GPU max texture 16384, budget "
     "2048 MiB); keeping VRAM at 1x and the displayed area at 8x (high-resolution window)\n"},
    {"the window below the request", 40, 16384, nullptr, nullptr, nullptr, 16, 7, 32, 1, 1, 32, 0,
     "tolvane: GL internal scale 40x: the full-VRAM surface stops at 16x here (GPU max texture 16384, budget "
     "2048 MiB); keeping VRAM at 1x and the displayed area at 32x (high-resolution window)\n"},
    {"a small budget limits the window", 32, 16384, nullptr, "500", nullptr, 11, 3, 20, 1, 1, 20, 1,
     "tolvane: GL internal scale 32x: the full-VRAM surface stops at 11x here (GPU max texture 16384, budget "
     "500 MiB); keeping VRAM at 1x and the displayed area at 20x (high-resolution window)\n"},
    {"PSX_GL_MAX_DIM lowers", 4, 16384, "2048", nullptr, nullptr, 2, 1, 4, 1, 1, 4, 0,
     "tolvane: GL internal scale 4x: the full-VRAM surface stops at 2x here (GPU max texture 2048, budget "
     "2048 MiB); keeping VRAM at 1x and the displayed area at 4x (high-resolution window)\n"},
    {"PSX_GL_MAX_DIM cannot raise", 20, 16384, "65536", nullptr, "0", 16, 1, 20, 0, 16, 16, 1,
     "tolvane: GL internal scale 20x clamped to 16x (texture limit ; GPU max texture 16384, budget 2048 "
     "MiB)\n"},
    {"PSX_GL_MAX_DIM sets an unknown limit", 4, 0, "3072", kNoBudget, "0", 3, 1, 4, 0, 3, 3, 1,
     "tolvane: GL internal scale 4x clamped to 3x (texture limit ; GPU max texture 3072, budget 0 MiB)\n"},
    {"nothing fits", 4, 1000, nullptr, nullptr, nullptr, 1, 1, 0, 0, 1, 1, 1,
     "tolvane: GL internal scale 4x clamped to 1x (texture limit ; GPU max texture 1000, budget 2048 MiB)\n"},
};

TEST(GlScaleDecision, TheTable) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const GlScaleDecision d = scale_decide(c.request, c.limit, c.max_dim, c.budget, c.hires);
        EXPECT_EQ(d.full_scale, c.full);
        EXPECT_EQ(d.reasons, c.reasons);
        EXPECT_EQ(d.window_scale, c.window);
        EXPECT_EQ(d.hiw, c.hiw);
        EXPECT_EQ(d.hr_scale, c.hr);
        EXPECT_EQ(d.out_scale, c.out);
        EXPECT_EQ(d.clamp_reason, c.clamp);
        EXPECT_EQ(d.line, c.line);
    }
}

TEST(GlScaleDecision, TheBudgetIsDigitsOnly) {
    struct Row {
        const char *text;
        // 64 bits wide because the value is shifted to bytes below: 99999999 << 20 is about
        // 1.05e14.
        uint64_t mib;
    };
    // Text with any other character falls back to the default and is not read up to that
    // character: "12a" gives 2048, not 12. A leading zero does not mean octal, so "0100" is 100.
    const Row rows[] = {
        {nullptr, 2048}, {"", 2048},  {"12a", 2048}, {" 12", 2048}, {"-5", 2048},
        {"0", 0},        {"512", 512}, {"0100", 100}, {"99999999", 99999999},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text ? r.text : "(unset)");
        EXPECT_EQ(scale_decide(1, 0, nullptr, r.text, nullptr).budget, r.mib << 20);
    }
}

TEST(GlScaleDecision, TheLimitCanOnlyBeLowered) {
    struct Row {
        int detected;
        const char *text;
        int limit;
    };
    // The text counts when it is a positive number below the detected limit, or when the detected
    // limit is 0. Otherwise the detected value stands, as with "20000" against 16384.
    const Row rows[] = {{16384, nullptr, 16384}, {16384, "2048", 2048}, {16384, "20000", 16384},
                        {16384, "0", 16384},     {16384, "-1", 16384},  {0, "4096", 4096},
                        {0, nullptr, 0},         {8192, "x", 8192}};
    for (const Row &r : rows) {
        // The null check is required here, since appending a null pointer to a std::string is
        // undefined.
        SCOPED_TRACE(std::to_string(r.detected) + " " + (r.text ? r.text : "(unset)"));
        EXPECT_EQ(scale_decide(1, r.detected, r.text, nullptr, nullptr).max_dim, r.limit);
    }
}

}  // namespace
