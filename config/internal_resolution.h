// The internal-resolution presets and the text form that settings.toml,
// game.toml and PSX_INTERNAL_RESOLUTION share.
#ifndef PSX_CONFIG_INTERNAL_RESOLUTION_H
#define PSX_CONFIG_INTERNAL_RESOLUTION_H

#include <array>
#include <cstdint>

// What configuration files hold (key), what the player is shown (label),
// and the stored setting (1 native, -1 the display's own, else output
// lines). In the launcher's order: native, 720p, 1080p, 1440p, 4k, 5k, 8k,
// display.
struct PsxIrPreset {
    const char *key;
    const char *label;
    int32_t lines;
};
extern const std::array<PsxIrPreset, 8> k_psx_ir_presets;

// A preset key (letters compared without case) or a plain count of 2..8640
// lines (digits only). Null, empty and anything else give false; out_lines is
// written only on success.
bool psx_ir_parse(const char *text, int32_t *out_lines);

#endif
