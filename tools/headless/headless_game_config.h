// The headless runner's --game-config: game.toml read with the program's
// reader, and its [widescreen] values handed to the widescreen machinery
// and the GTE by the program's start-up hand-off (its setters, in its
// order).
#pragma once

#include <string>

#include "config/config_loader.h"
#include "tools/headless/headless_options.h"

// Reads the file; on failure fills error with the reader's message (which
// names the file and what is wrong).
bool headless_read_game_config(const std::string &path, TolvaneV4::GameConfig &out, std::string &error);

// Hands the [widescreen] values over before the machine starts; the sprite
// anchor word and HUD sprite squash go into options for the moment
// widescreen engages.
void headless_apply_game_config(const TolvaneV4::GameConfig &config, HeadlessOptions &options);
