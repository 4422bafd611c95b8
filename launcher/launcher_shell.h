/* The launcher shell's shared state and its flat interface between the
 * frame loop, the font build, the widgets and the pages: the theme of the
 * running loop, the pictures, the host gamepads seen this frame, the
 * navigation and close flags, and the colour-emoji atlas that the pages
 * fill and the font build turns into glyphs. UI thread only. */
#ifndef PSX_LAUNCHER_LAUNCHER_SHELL_H
#define PSX_LAUNCHER_LAUNCHER_SHELL_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_theme.h"

union SDL_Event;

/* ---- the running loop's state ---------------------------------------------------------- */

extern const LauncherTheme *g_th; /* null outside a run */
extern LauncherTexture g_boxart, g_pad, g_pad_analog, g_pad_digital, g_brand, g_wordmark, g_memcard, g_tpak;
extern LauncherTexture g_verdict_ok, g_verdict_warn, g_verdict_bad, g_verdict_none;
extern LauncherTexture g_cart[5];
extern LauncherPadInfo g_pads[8];
extern int g_pad_count;
/* A gamepad button was pressed since the run began: gamepad navigation of
 * the UI may be enabled. */
extern bool s_pad_nav_armed;
/* The step of a running "Map All" sequence, -1 when idle. */
extern int s_automap_i;
/* The window was asked to close (window close, quit request, smoke limit). */
extern bool g_close_requested;

/* ---- the colour-emoji atlas ------------------------------------------------------------ */

/* One emoji sequence drawn as a glyph at a private-use code point
 * (U+F0000 + its index; at most 1,024 sprites). */
struct EmojiSprite {
    std::string text;                 /* the sequence's UTF-8 bytes */
    uint32_t code_point = 0;
    std::vector<unsigned char> pixels; /* RGBA rows, top to bottom */
    int width = 0, height = 0;
    bool ready = false;               /* pixels valid */
    int glyph_rect = -1;              /* the atlas rectangle of its glyph, -1 for none */
};

extern std::vector<EmojiSprite> g_emoji_sprites;
/* Sequence text to sprite index, also for sequences whose render failed. */
extern std::unordered_map<std::string, int> g_emoji_lookup;
extern int g_emoji_px;                  /* pixel size the sprites were rendered at; 0 before */
extern uint64_t g_emoji_sprite_bytes;   /* sprite bytes rendered since g_emoji_px changed */
extern bool g_emoji_atlas_dirty;        /* a sprite waits for the atlas to be rebuilt */

/* Sprites render while this many bytes or fewer have been rendered. */
constexpr uint64_t kEmojiSpriteBudget = 0x7FFFFF;

/* ---- shell operations ------------------------------------------------------------------ */

/* The font atlas (main face and merged faces), the emoji glyphs and the
 * style from the theme; the four paths are absolute (empty: absent). */
void apply_scale(const LauncherTheme *theme, float ui_scale, const char *main_font, const char *jp_font,
                 const char *symbol_font, const char *emoji_font);
/* Number of font builds since the process started. */
int launcher_shell_font_builds(void);

/* The absolute file name of an asset: absolute texts as they are (with
 * slashes for backslashes), else the executable's folder plus the text. */
std::string asset(const char *relative);
/* "Dear ImGui". */
const char *launcher_backend_name(void);

/* The model's mods status line from the provider's last error. */
void mod_note_error(LauncherModel *model);

/* The page frame, once per frame inside the UI frame. */
void draw_ui(LauncherModel *model, const LauncherTheme *theme, int width);
/* One SDL event through the binding captures to the UI (mouse coordinates
 * already in logical units). */
void launcher_shell_route_event(LauncherPlatform *platform, LauncherModel *model, const SDL_Event *event);
/* The binding captures' d-pad poll, once per frame after the pads. */
void launcher_shell_dpad_poll(LauncherModel *model);

#endif
