// The theme chosen by key: the PlayStation palette's values exactly, the
// default palette for anything else, and the metrics every palette shares.
#include <gtest/gtest.h>

#include <cstring>

#include "launcher/launcher_theme.h"

namespace {

// Checks the themes that launcher_theme_from_key() returns against literal values. The helper
// compares the four channels of one colour exactly, without tolerance, and adds the colour's name
// to a failure. The tests use it to pin the whole PlayStation palette and the start of the default
// one, then compare complete themes for the fallback and the spacing, sizes and stroke across
// palettes.
void expect_color(const LauncherColor &c, float r, float g, float b, float a, const char *what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, b);
    EXPECT_EQ(c.a, a);
}

TEST(LauncherTheme, PlayStationKeysGiveItsPalette) {
    // Three spellings of the key, one of them in two letter cases, must all reach the same
    // palette.
    for (const char *key : {"PSX", "psx", "ps1", "Ps"}) {
        SCOPED_TRACE(key);
        const LauncherTheme t = launcher_theme_from_key(key);
        expect_color(t.bg, 0.039f, 0.047f, 0.078f, 1, "bg");
        expect_color(t.bg_panel, 0.063f, 0.078f, 0.122f, 1, "bg_panel");
        expect_color(t.bg_frame, 0.071f, 0.094f, 0.149f, 1, "bg_frame");
        expect_color(t.bg_frame_hover, 0.110f, 0.153f, 0.251f, 1, "bg_frame_hover");
        expect_color(t.bg_raised, 0.086f, 0.114f, 0.180f, 1, "bg_raised");
        expect_color(t.bg_raised_hover, 0.129f, 0.176f, 0.271f, 1, "bg_raised_hover");
        expect_color(t.border, 0.157f, 0.196f, 0.282f, 1, "border");
        expect_color(t.accent, 0.180f, 0.490f, 1.000f, 1, "accent");
        expect_color(t.accent_pressed, 0.102f, 0.353f, 0.839f, 1, "accent_pressed");
        expect_color(t.on_accent, 1, 1, 1, 1, "on_accent");
        expect_color(t.accent_text, 0.180f, 0.490f, 1.000f, 1, "accent_text");
        expect_color(t.text, 0.910f, 0.925f, 0.961f, 1, "text");
        expect_color(t.text_dim, 0.494f, 0.541f, 0.639f, 1, "text_dim");
        expect_color(t.ok, 0.275f, 0.890f, 0.608f, 1, "ok");
        expect_color(t.warn, 0.961f, 0.698f, 0.235f, 1, "warn");
        expect_color(t.info, 0.220f, 0.882f, 0.902f, 1, "info");
        // The one colour here that is not opaque: black at 0.18 alpha.
        expect_color(t.shadow, 0, 0, 0, 0.18f, "shadow");
        EXPECT_EQ(t.style_flag, 0);
    }
}

TEST(LauncherTheme, OtherKeysGiveTheDefaultPalette) {
    // A null key is valid input and serves as the reference for the fallback.
    const LauncherTheme d = launcher_theme_from_key(nullptr);
    expect_color(d.bg, 0.039f, 0.051f, 0.086f, 1, "default ramp start");
    EXPECT_EQ(d.style_flag, 1);
    // "P" and "s" are each a part of "ps", so a partial match on the key would show here.
    for (const char *key : {"", "xyz", "P", "s"}) {
        SCOPED_TRACE(key);
        const LauncherTheme t = launcher_theme_from_key(key);
        // Compares the whole structure at once, so fields that these tests do not name are covered
        // too.
        EXPECT_EQ(std::memcmp(&t, &d, sizeof t), 0);
    }
    // Shows that "psx" does not itself end up in the fallback, which the comparisons above could
    // not tell.
    EXPECT_NE(launcher_theme_from_key("psx").accent.r, d.accent.r);
}

TEST(LauncherTheme, EveryPaletteSharesTheMetrics) {
    // The null key and "zzz" bring in the default palette, and "GBC" an upper-case spelling.
    const char *keys[] = {nullptr, "psx", "gba", "GBC", "gb", "genesis", "n64", "nds", "nes", "zzz"};
    for (const char *key : keys) {
        SCOPED_TRACE(key ? key : "(null)");
        const LauncherTheme t = launcher_theme_from_key(key);
        const float space[4] = {4, 8, 16, 24}, sizes[4] = {6, 14, 44, 18};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(t.space[i], space[i]);
            EXPECT_EQ(t.sizes[i], sizes[i]);
        }
        EXPECT_EQ(t.sizes2[0], 34.0f);
        EXPECT_EQ(t.sizes2[1], 13.0f);
        EXPECT_EQ(t.stroke, 2.5f);
    }
    // The style flag: 1 in the default, GE and NES palettes only.
    EXPECT_EQ(launcher_theme_from_key("genesis").style_flag, 1);
    EXPECT_EQ(launcher_theme_from_key("NES").style_flag, 1);
    EXPECT_EQ(launcher_theme_from_key("n64").style_flag, 0);
    // The consoles' palettes differ from each other.
    EXPECT_NE(launcher_theme_from_key("gba").accent.r, launcher_theme_from_key("gbc").accent.r);
    // "gb" is the beginning of "gbc", so matching by prefix could give both the same accent.
    EXPECT_NE(launcher_theme_from_key("gb").accent.r, launcher_theme_from_key("gbc").accent.r);
}

}  // namespace
