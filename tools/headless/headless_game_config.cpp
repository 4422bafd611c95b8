// game.toml's [widescreen] values into the widescreen machinery and the GTE,
// through the program's own start-up hand-off.
#include "tools/headless/headless_game_config.h"

#include <exception>

#include "host/startup_game_config.h"
#include "host/startup_globals.h"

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
    startup_apply_widescreen_config(config);
    options.ws_anchor = g_ws_anchor_addr;
    options.ws_hud_sprt = g_ws_hud_sprt;
}
