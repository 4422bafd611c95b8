/* The players' pieces of the pages: the choices of a player's input-source
 * combo, the dashboard's player cards, the accessory-pak kind chooser with
 * the Transfer Pak's body, and the hotkeys the HOTKEYS panel lists. Every
 * click writes through a launcher_model_ operation in its frame. UI
 * thread, inside a frame. */
#ifndef PSX_LAUNCHER_LAUNCHER_PLAYERS_H
#define PSX_LAUNCHER_LAUNCHER_PLAYERS_H

#include <cstdint>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"

/* What the host's pak inspector writes into a port's result for a Game
 * Boy cartridge (texts terminated; colour 1-4 red, blue, yellow, green,
 * anything else none). The inspector's non-zero answer makes it valid. */
struct LauncherPakCart {
    char name[96];
    char title[32];
    char id[16];
    int32_t colour;
};
static_assert(sizeof(LauncherPakCart) <= sizeof(((LauncherModel *)nullptr)->pak[0].result),
              "a port's result holds the cartridge record");

/* The choices of player's (0-based) input-source combo, drawn inside the
 * open combo: None, the keyboard entries, then the gamepads. */
void draw_source_selectables(LauncherModel *model, int player);

/* One player's card of width pixels: title, pad picture, pad-mode row,
 * source combo, Configure and the status, and the pak chooser. */
void draw_player_panel(LauncherModel *model, const LauncherTheme &theme, int player, float width);

/* The card grid of the player and pak cards: columns for n cards over
 * width pixels with the gap between them, and each card's width. */
int player_grid_columns(float width, float gap, int cards, float *card_width);

/* The pak kind combo of port, width pixels wide. */
void pak_kind_picker(LauncherModel *model, int port, float width);
/* The Transfer Pak's body: pictures, the cartridge's lines and buttons,
 * the battery save's row. */
void pak_body_transfer(LauncherModel *model, const LauncherTheme *theme, int port);

/* The hotkeys (bit i: hotkey i, 0-17) the HOTKEYS panel lists. */
uint32_t hotkeys_visible_mask(const LauncherModel *model);

#endif
