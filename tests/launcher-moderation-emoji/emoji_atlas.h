// The colour-emoji atlas of the display-text tests: the shared globals
// emptied, and a flag sheet written by the test (260 x 260, cells of
// 10 x 10) holding the JP and FR cells in one opaque colour each.
#pragma once

#include <string>

#include "launcher/launcher_shell.h"
#include "launcher/vorlin_emoji_flags.h"
#include "tests/launcher-moderation-emoji/emoji_text.h"
#include "tests/launcher-moderation-emoji/flag_sheets.h"

namespace emoji_test {

constexpr Rgba kJapanColour{220, 40, 200, 255};
constexpr Rgba kFranceColour{20, 60, 230, 255};

inline void atlas_reset() {
    g_emoji_sprites.clear();
    g_emoji_lookup.clear();
    g_emoji_px = 0;
    g_emoji_sprite_bytes = 0;
    g_emoji_atlas_dirty = false;
}

// The sheet written to path and loaded; false when either failed.
inline bool load_test_sheet(const std::string &path) {
    Sheet sheet(260, 260);
    sheet.fill_cell('J', 'P', [](int, int) { return kJapanColour; });
    sheet.fill_cell('F', 'R', [](int, int) { return kFranceColour; });
    return sheet.write(path) && vorlin_emoji_flags_load(path.c_str()) == 1;
}

inline std::string flag(char first, char second) { return u8({ri(first), ri(second)}); }

// The UTF-8 bytes of sprite n's glyph.
inline std::string glyph(uint32_t n) { return u8({0xF0000u + n}); }

}  // namespace emoji_test
