// The headless runner's --game-config: game.toml read with the program's
// reader, and its [widescreen] values handed to the widescreen machinery
// and the GTE by the program's start-up hand-off (its setters, in its
// order); and --overlay-cache: the overlay loader started under the game's
// id and overlay configuration hash.
#pragma once

#include <cstdint>
#include <string>

#include "config/config_loader.h"
#include "tools/headless/headless_options.h"

// Reads the file; on failure fills error with the reader's message (which
// names the file and what is wrong).
bool headless_read_game_config(const std::string &path, TolvaneV4::GameConfig &out, std::string &error);

// Records the configuration as the one in use and hands the [widescreen]
// values over before the machine starts; the sprite
// anchor word and HUD sprite squash go into options for the moment
// widescreen engages.
void headless_apply_game_config(const TolvaneV4::GameConfig &config, HeadlessOptions &options);

// The game the overlay loader is started for: with a game.toml (config not
// null) its [game] id and overlay_codegen_config_hash; without one the boot
// serial of the disc (SYSTEM.CNF's BOOT name in "SLUS-90713" form), else
// "UNKNOWN", and hash 0.
struct HeadlessOverlayGame {
    std::string game_id;
    uint32_t config_hash = 0;
};
HeadlessOverlayGame headless_overlay_game(const TolvaneV4::GameConfig *config, const std::string &disc);

// overlay_loader_init(cache_dir, game id, hash) before the guest runs, as
// the start-up worker does (the worker is joined before the guest starts;
// here the call simply finishes first).
void headless_start_overlay_loader(const std::string &cache_dir, const HeadlessOverlayGame &game);
