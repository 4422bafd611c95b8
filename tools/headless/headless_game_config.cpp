// game.toml's [widescreen] values into the widescreen machinery and the GTE,
// through the program's own start-up hand-off; the overlay loader's start.
#include "tools/headless/headless_game_config.h"

#include <exception>

#include "cdrom/disc_identity.h"
#include "host/startup_game_config.h"
#include "host/startup_globals.h"
#include "overlays/overlay_loader.h"

bool headless_read_game_config(const std::string &path, TolvaneV4::GameConfig &out, std::string &error) {
    try {
        out = TolvaneV4::load_game_config(path);
        return true;
    } catch (const std::exception &e) {
        error = e.what();
        return false;
    }
}

void headless_apply_game_config(const TolvaneV4::GameConfig &config, HeadlessOptions &options) {
    // The configuration in use, as the game program's start-up records it
    // (the debug server's FMV report names it).
    g_active_config_path = options.game_config;
    startup_apply_widescreen_config(config);
    options.ws_anchor = g_ws_anchor_addr;
    options.ws_hud_sprt = g_ws_hud_sprt;
}

HeadlessOverlayGame headless_overlay_game(const TolvaneV4::GameConfig *config, const std::string &disc) {
    HeadlessOverlayGame game;
    if (config) {
        game.game_id = config->id;
        game.config_hash = TolvaneV4::overlay_codegen_config_hash(*config);
        return game;
    }
    if (!disc.empty())
        game.game_id = TolvaneV4::identify_disc(disc, "", 0, false, false, nullptr).boot_serial;
    if (game.game_id.empty()) game.game_id = "UNKNOWN";
    return game;
}

void headless_start_overlay_loader(const std::string &cache_dir, const HeadlessOverlayGame &game) {
    overlay_loader_init(cache_dir.c_str(), game.game_id.c_str(), game.config_hash);
}
