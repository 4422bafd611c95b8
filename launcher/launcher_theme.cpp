// The launcher's palettes and their choice by theme key.
#include "launcher/launcher_theme.h"

#include <cctype>

namespace {

// Components run from 0 to 1; a colour is opaque unless an alpha is given.
constexpr LauncherColor rgb(float r, float g, float b, float a = 1.0f) { return LauncherColor{r, g, b, a}; }

// Every palette: a dark ramp of seven backgrounds and the border, an
// accent with its pressed shade, and the texts and states.
struct Palette {
    LauncherColor ramp[7]; // bg, bg_panel, bg_frame, bg_frame_hover, bg_raised, bg_raised_hover, border
    LauncherColor accent, accent_pressed, accent_text;
    LauncherColor text, text_dim;
    LauncherColor ok, warn, info;
    int style_flag;
};

// Written out in full rather than through ramped. Its text and state colours are the same numbers
// that ramped uses.
constexpr Palette kPsx = {
    {rgb(0.039f, 0.047f, 0.078f), rgb(0.063f, 0.078f, 0.122f), rgb(0.071f, 0.094f, 0.149f),
     rgb(0.110f, 0.153f, 0.251f), rgb(0.086f, 0.114f, 0.180f), rgb(0.129f, 0.176f, 0.271f),
     rgb(0.157f, 0.196f, 0.282f)},
    rgb(0.180f, 0.490f, 1.000f), rgb(0.102f, 0.353f, 0.839f), rgb(0.180f, 0.490f, 1.000f),
    rgb(0.910f, 0.925f, 0.961f), rgb(0.494f, 0.541f, 0.639f),
    rgb(0.275f, 0.890f, 0.608f), rgb(0.961f, 0.698f, 0.235f), rgb(0.220f, 0.882f, 0.902f),
    0};

// A ramp from a base colour in the steps of the PlayStation ramp.
constexpr Palette ramped(float r, float g, float b, LauncherColor accent, LauncherColor pressed, int style) {
    // Fixed steps are added to the base with no clamping, so a base has to stay dark: red above
    // 0.882 would pass 1 at the border. From kDefault's base 0.039, 0.051, 0.086 the first step
    // gives 0.063, 0.078, 0.122, which is the panel colour of kPsx. The blue steps are the
    // largest, so the lighter shades lean towards blue.
    return Palette{{rgb(r, g, b), rgb(r + 0.024f, g + 0.027f, b + 0.036f), rgb(r + 0.032f, g + 0.043f, b + 0.063f),
                    rgb(r + 0.071f, g + 0.102f, b + 0.165f), rgb(r + 0.047f, g + 0.063f, b + 0.094f),
                    rgb(r + 0.090f, g + 0.125f, b + 0.185f), rgb(r + 0.118f, g + 0.145f, b + 0.196f)},
                   accent, pressed, accent,
                   rgb(0.910f, 0.925f, 0.961f), rgb(0.494f, 0.541f, 0.639f),
                   rgb(0.275f, 0.890f, 0.608f), rgb(0.961f, 0.698f, 0.235f), rgb(0.220f, 0.882f, 0.902f),
                   style};
}

// Arguments are the base colour, the accent, its pressed shade and the style flag, which is handed
// on unchanged in the theme.
constexpr Palette kDefault = ramped(0.039f, 0.051f, 0.086f, rgb(0.392f, 0.455f, 0.961f), rgb(0.290f, 0.345f, 0.820f), 1);
constexpr Palette kGba = ramped(0.055f, 0.043f, 0.086f, rgb(0.541f, 0.361f, 0.961f), rgb(0.424f, 0.259f, 0.820f), 0);
constexpr Palette kGbc = ramped(0.043f, 0.063f, 0.063f, rgb(0.220f, 0.780f, 0.620f), rgb(0.149f, 0.620f, 0.486f), 0);
constexpr Palette kGb = ramped(0.047f, 0.063f, 0.039f, rgb(0.545f, 0.741f, 0.259f), rgb(0.431f, 0.596f, 0.184f), 0);
constexpr Palette kGenesis = ramped(0.047f, 0.047f, 0.055f, rgb(0.000f, 0.502f, 1.000f), rgb(0.000f, 0.384f, 0.800f), 1);
constexpr Palette kN64 = ramped(0.051f, 0.043f, 0.043f, rgb(0.000f, 0.627f, 0.329f), rgb(0.000f, 0.490f, 0.255f), 0);
constexpr Palette kNds = ramped(0.043f, 0.051f, 0.063f, rgb(0.561f, 0.596f, 0.655f), rgb(0.443f, 0.478f, 0.533f), 0);
constexpr Palette kNes = ramped(0.063f, 0.039f, 0.039f, rgb(0.863f, 0.176f, 0.196f), rgb(0.706f, 0.125f, 0.149f), 1);

// Letter case is ignored in the key alone, so the prefix has to be given in capitals: "gba"
// matches "GBA". A key shorter than the prefix fails at its end and is not read further.
bool starts_with(const char *key, const char *prefix) {
    for (; *prefix; ++key, ++prefix)
        if (!*key || std::toupper(static_cast<unsigned char>(*key)) != *prefix) return false;
    return true;
}

const Palette &palette_for(const char *key) {
    // A missing key gets the default palette, as does one that matches no prefix, such as "SNES".
    if (!key) return kDefault;
    if (starts_with(key, "PS")) return kPsx;
    if (starts_with(key, "GBA")) return kGba;
    if (starts_with(key, "GBC")) return kGbc;
    // Has to follow the GBA and GBC tests, because "GB" is a prefix of both and would catch their
    // keys first.
    if (starts_with(key, "GB")) return kGb;
    if (starts_with(key, "GE")) return kGenesis;
    if (starts_with(key, "N64")) return kN64;
    if (starts_with(key, "NDS")) return kNds;
    if (starts_with(key, "NES")) return kNes;
    return kDefault;
}

}  // namespace

extern "C" LauncherTheme launcher_theme_from_key(const char *key) {
    const Palette &p = palette_for(key);
    // Zeroed first, so a theme field that is not assigned below is 0 and not left undefined.
    LauncherTheme t = {};
    t.bg = p.ramp[0];
    t.bg_panel = p.ramp[1];
    t.bg_frame = p.ramp[2];
    t.bg_frame_hover = p.ramp[3];
    t.bg_raised = p.ramp[4];
    t.bg_raised_hover = p.ramp[5];
    t.border = p.ramp[6];
    t.accent = p.accent;
    t.accent_pressed = p.accent_pressed;
    // White on the accent and the faint black shadow are shared by all palettes; the other colours
    // come from the chosen one.
    t.on_accent = rgb(1.0f, 1.0f, 1.0f);
    t.accent_text = p.accent_text;
    t.text = p.text;
    t.text_dim = p.text_dim;
    t.ok = p.ok;
    t.warn = p.warn;
    t.info = p.info;
    t.shadow = rgb(0.0f, 0.0f, 0.0f, 0.18f);
    // Metrics in pixels, the same for every key. space[2], 16, is the gap after a row label, and
    // sizes[0], 6, is the corner radius of the call-to-action button.
    const float space[4] = {4.0f, 8.0f, 16.0f, 24.0f};
    const float sizes[4] = {6.0f, 14.0f, 44.0f, 18.0f};
    for (int i = 0; i < 4; ++i) {
        t.space[i] = space[i];
        t.sizes[i] = sizes[i];
    }
    t.sizes2[0] = 34.0f;
    t.sizes2[1] = 13.0f;
    // Line width of the focus ring around the call-to-action button.
    t.stroke = 2.5f;
    t.style_flag = p.style_flag;
    return t;
}
