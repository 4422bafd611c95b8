// Inside the game-option persistence: the armed options and what the saved
// values file gave, shared by its reading (game_options.cpp) and its writing
// and report (game_options_save.cpp), which alone reads guest RAM.
#pragma once

#include <cstdint>

#include "config/game_options.h"

struct GameOptionsState {
    char path[1024];  // the saved values file
    int32_t count;    // armed options; 0 disarmed
    uint32_t addr[GAME_OPTIONS_MAX];
    uint8_t size[GAME_OPTIONS_MAX];  // 1 or 2
    char name[GAME_OPTIONS_MAX][32];
    int32_t vmin[GAME_OPTIONS_MAX];
    int32_t vmax[GAME_OPTIONS_MAX];
    uint32_t loaded[GAME_OPTIONS_MAX];
    uint8_t loaded_valid[GAME_OPTIONS_MAX];
    int32_t have_file;   // the file was read and gave at least one value
    int32_t dbg_fopen;   // the file could be opened
    int32_t dbg_matched; // lines accepted
    int32_t dbg_rejected;  // lines refused for their range
    int32_t dbg_ver_bad;   // the file's format version was refused (it is then kept at exit)
};

extern GameOptionsState g_game_options;
