// Frame blending's configuration: the target and source rules with their
// lines, the blend modes named, the flip-aware line only while blending is
// on, the diagnostic variable read again at each configuration, and who
// owns the present cadence.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/gl-hires/hires_world.h"

namespace {

using namespace gl_hires_test;

// The fixture opens no context of its own; a test that needs one calls open_at. HiresWorld's
// TearDown puts the source back to 0 and unsets PSX_GL_INTERP_DIAG, so neither carries over into
// the next test.
class GlBlendConfig : public HiresWorld {};

TEST_F(GlBlendConfig, TargetAndSourceRules) {
    struct Case {
        int mode;
        // A target of 0.0 takes the host rate, so 144 Hz gives 144; a source faster than that
        // raises it, so 200 guest frames/s give 200. A disabled row expects a stored target of 0.
        double host, target, source;
        int enabled;
        double want_target;
        const char *line;
    } cases[] = {
        {0, 144.0, 0.0, 59.94, 1, 144.0,
         "tolvane: GL temporal frame blending enabled: 144.0 presents/s from 59.940 guest frames/s on the render "
         "thread (linear blend; no motion vectors)\n"},
        {0, 144.0, 0.0, 200.0, 1, 200.0,
         "tolvane: GL temporal frame blending enabled: 200.0 presents/s from 200.000 guest frames/s on the render "
         "thread (linear blend; no motion vectors)\n"},
        {0, 144.0, 0.0, 0.5, 0, 0.0, "tolvane: GL temporal frame blending disabled (host 144.0 Hz)\n"},
        {1, 144.0, 120.0, 60.0, 1, 120.0,
         "tolvane: GL temporal frame blending enabled: 120.0 presents/s from 60.000 guest frames/s on the render "
         "thread (change-adaptive blend; no motion vectors)\n"},
        {2, 144.0, 0.0, 60.0, 1, 144.0,
         "tolvane: GL temporal frame blending enabled: 144.0 presents/s from 60.000 guest frames/s on the render "
         "thread (hold, in-between frames from render passes; no motion vectors)\n"},
        {0, 60.0, 2000.0, 60.0, 0, 0.0, "tolvane: GL temporal frame blending disabled (host 60.0 Hz)\n"},
    };
    for (const Case &c : cases) {
        const std::string out =
            output_of([&] { gl_renderer_set_interpolation(1, c.mode, c.host, c.target, c.source); });
        EXPECT_EQ(out, c.line) << c.source;
        // The starting values match no row, so a diagnostic call that leaves an output unwritten
        // fails the checks below.
        uint32_t enabled = 9;
        double host = 0.0, target = -1.0;
        gl_renderer_interpolation_diag(&enabled, nullptr, nullptr, &host, &target, nullptr);
        EXPECT_EQ(enabled, uint32_t(c.enabled)) << c.source;
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(target, c.want_target) << c.source;
        // The one mode argument ends up in two variables: 1 sets the blend mode, 2 sets hold and
        // leaves the blend mode at 0, and 0 clears both.
        EXPECT_EQ(s_interp_blend_mode, c.mode == 1 ? 1 : 0);
        EXPECT_EQ(s_interp_hold, c.mode == 2 ? 1 : 0);
    }
    // The setter of the blend alone changes no rate.
    gl_renderer_set_interpolation_blend(1);
    EXPECT_EQ(s_interp_blend_mode, 1);
    // A value outside the known modes falls back to 0. The 1 set just before makes that visible,
    // since an ignored call would leave 1 behind.
    gl_renderer_set_interpolation_blend(7);
    EXPECT_EQ(s_interp_blend_mode, 0);
    EXPECT_EQ(s_interp_hold, 0);
}

TEST_F(GlBlendConfig, TheFlipAwareLineOnlyWhileBlendingIsOn) {
    const std::string flips = "tolvane: GL temporal blending follows guest frame flips (flip-aware source)\n";
    output_of([] { gl_renderer_set_interpolation(0, 0, 144.0, 0.0, 60.0); });
    EXPECT_EQ(output_of([] { gl_renderer_set_interpolation_source(1); }), "");
    output_of([] { gl_renderer_set_interpolation(1, 0, 144.0, 0.0, 60.0); });
    // The same call with the same argument printed nothing while blending was off, so the line
    // depends on blending and not on a change of source.
    EXPECT_EQ(output_of([] { gl_renderer_set_interpolation_source(1); }), flips);
    EXPECT_EQ(output_of([] { gl_renderer_set_interpolation_source(0); }), "");
    int source = -1;
    gl_renderer_interpolation_source_diag(&source, nullptr, nullptr, nullptr);
    EXPECT_EQ(source, 0);
}

TEST_F(GlBlendConfig, TheReportVariableIsReadAtEachConfiguration) {
    // The value's first character decides: "0x" counts as off like "0", while "yes" counts as on.
    // Off rows on both sides of the on rows show that an earlier result isn't kept.
    struct Case {
        const char *value;
        int on;
    } cases[] = {{nullptr, 0}, {"", 0}, {"0", 0}, {"1", 1}, {"yes", 1}, {"0x", 0}};
    for (const Case &c : cases) {
        if (c.value)
            setenv("PSX_GL_INTERP_DIAG", c.value, 1);
        else
            unsetenv("PSX_GL_INTERP_DIAG");
        output_of([] { gl_renderer_set_interpolation(1, 0, 120.0, 0.0, 60.0); });
        EXPECT_EQ(s_interp_diag, c.on) << (c.value ? c.value : "(unset)");
    }
}

TEST_F(GlBlendConfig, ChangesResetTheBlendingAndSameSettingsKeepIt) {
    open_at(1, 320, 240);
    output_of([] { gl_renderer_set_interpolation(1, 0, 120.0, 0.0, 60.0); });
    // Set by hand to stand for a full pair of captured frames, so no present is needed.
    s_interp_valid = 2;
    output_of([] { gl_renderer_set_interpolation(1, 1, 120.0, 0.0, 60.0); });
    EXPECT_EQ(s_interp_valid, 2) << "a mode change alone keeps the pair";
    // The mode also goes back from 1 to 0 here, but the step above showed that a mode change keeps
    // the pair, so the reset comes from the target moving from 120 to 144.
    output_of([] { gl_renderer_set_interpolation(1, 0, 144.0, 0.0, 60.0); });
    EXPECT_EQ(s_interp_valid, 0) << "a new target resets it";
    s_interp_valid = 2;
    gl_renderer_set_interpolation_suspended(0);
    EXPECT_EQ(s_interp_valid, 2) << "an unchanged flag keeps it";
    gl_renderer_set_interpolation_suspended(1);
    EXPECT_EQ(s_interp_valid, 0);
    EXPECT_EQ(s_interp_source_path, -1);
}

TEST_F(GlBlendConfig, CadenceOwnedWithAContextBlendingOnAndNotSuspended) {
    output_of([] { gl_renderer_set_interpolation(1, 0, 120.0, 0.0, 60.0); });
    EXPECT_EQ(gl_renderer_interpolation_owns_cadence(), 0) << "no context";
    // Blending was configured before the context existed and isn't configured again, so the
    // setting has to survive the context's creation.
    open_at(1, 320, 240);
    EXPECT_EQ(gl_renderer_interpolation_owns_cadence(), 1);
    gl_renderer_set_interpolation_suspended(1);
    EXPECT_EQ(gl_renderer_interpolation_owns_cadence(), 0);
    // Suspension is lifted first, so that the final 0 can only come from blending being off.
    gl_renderer_set_interpolation_suspended(0);
    output_of([] { gl_renderer_set_interpolation(0, 0, 120.0, 0.0, 60.0); });
    EXPECT_EQ(gl_renderer_interpolation_owns_cadence(), 0);
}

}  // namespace
