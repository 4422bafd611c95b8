// The overlay's standard items: display, graphics, audio and system
// settings chosen by flag, in a fixed order, with the extra items of the
// host appended unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "launcher/vorlin_runtime_ui_state.h"

namespace {

// Turns a flag mask into a newly allocated item array for the overlay.
// vorlin_runtime_ui_build_standard walks kStandard in table order, copies each row whose flag is
// set, then appends the host's extra items. Scale rows take their upper bound from the
// configuration, and the view mode row gets label and value arrays built for that call. On success
// the caller owns the items and the two view arrays, which are null unless that row was chosen; on
// failure the outputs stay null and zero.
const char *const kFullscreen[] = {"Windowed", "Borderless", "Exclusive"};
const char *const kTextureFilter[] = {"Nearest", "Linear"};
const char *const kFmvFilter[] = {"Nearest", "Bilinear", "Sharp", "Bicubic"};

// The last scale kinds and ViewMode exist only in this table: the builder turns them into plain
// ranges and a choice, so the overlay never sees them.
enum class Kind { Toggle, Range, Choice, ViewMode, Action, WindowScale, ResolutionScale };

struct Standard {
    // A single bit, different in each row. The array is sized by counting mask bits, so two rows
    // sharing a bit would write past its end.
    uint64_t flag;
    const char *id, *section, *label;
    Kind kind;
    // The 0 given as max in the scale rows is replaced by scale_max while building.
    int32_t min, max, step;
    const char *const *labels;
    // Must equal the length of labels, since it becomes choice_count, the bound for later reads of
    // that array.
    size_t label_count;
    const char *description;
};

// In the order the overlay lists them: the FMV filter follows texture
// filtering although its flag is the highest.
const Standard kStandard[] = {
    {0x1, "display.fullscreen", "Display", "Fullscreen", Kind::Choice, 0, 2, 1, kFullscreen, 3,
     "Choose windowed or fullscreen output."},
    {0x2, "display.window_scale", "Display", "Window scale", Kind::WindowScale, 1, 0, 1, nullptr, 0,
     "Resize the window in native-size steps."},
    {0x4, "display.view_mode", "Display", "View mode", Kind::ViewMode, 0, 2, 1, nullptr, 0,
     "Native, fixed widescreen, or live window aspect."},
    {0x8, "display.widescreen_hud", "Display", "Edge HUD", Kind::Toggle, 0, 1, 1, nullptr, 0,
     "Anchor status groups to widescreen edges."},
    {0x10, "graphics.integer_scale", "Graphics", "Integer scaling", Kind::Toggle, 0, 1, 1, nullptr, 0,
     "Snap output to whole native-pixel multiples."},
    {0x20, "graphics.linear_filter", "Graphics", "Linear filter", Kind::Toggle, 0, 1, 1, nullptr, 0,
     "Smooth the final game image."},
    {0x40, "graphics.texture_filter", "Graphics", "Texture filtering", Kind::Choice, 0, 1, 1, kTextureFilter, 2,
     "Choose nearest or linear sampling."},
    {0x10000, "graphics.fmv_filter", "Graphics", "FMV filtering", Kind::Choice, 0, 3, 1, kFmvFilter, 4,
     "Choose how full-motion video is scaled up."},
    {0x80, "graphics.resolution_scale", "Graphics", "Resolution scale", Kind::ResolutionScale, 1, 0, 1, nullptr,
     0, "Set the internal rendering resolution."},
    {0x100, "graphics.color_correction", "Graphics", "Color correction", Kind::Toggle, 0, 1, 1, nullptr, 0,
     "Use display-aware handheld color correction."},
    {0x200, "graphics.lcd_ghosting", "Graphics", "LCD ghosting", Kind::Toggle, 0, 1, 1, nullptr, 0,
     "Simulate the original LCD response."},
    {0x400, "audio.enabled", "Audio", "Audio", Kind::Toggle, 0, 1, 1, nullptr, 0, "Enable or mute game audio output."},
    {0x800, "audio.volume", "Audio", "Volume", Kind::Range, 0, 100, 5, nullptr, 0, "Set the in-game mixer volume."},
    {0x1000, "system.resume", "System", "Resume game", Kind::Action, 0, 0, 1, nullptr, 0,
     "Close settings and return to the game."},
    {0x2000, "system.save_state", "System", "Save state", Kind::Action, 0, 0, 1, nullptr, 0,
     "Save the current state."},
    {0x4000, "system.load_state", "System", "Load state", Kind::Action, 0, 0, 1, nullptr, 0,
     "Load the current state slot."},
    {0x8000, "system.reset", "System", "Reset game", Kind::Action, 0, 0, 1, nullptr, 0,
     "Reset the emulated machine."},
};

// v & (v - 1) clears the lowest set bit, so the loop runs once per set bit: 0x41 becomes 0x40,
// then 0, giving 2.
size_t set_bits(uint64_t v) {
    size_t n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
}

// The result is at least 1, so a scale range starting at 1 is never empty.
int scale_max(int v) { return v > 0 ? v : 8; }

}  // namespace

extern "C" int vorlin_runtime_ui_build_standard(const VorlinRuntimeUiStandardConfig *config, VorlinRuntimeUiItem **out,
                                                size_t *count, const char ***view_labels, int32_t **view_values) {
    *out = nullptr;
    *count = 0;
    *view_labels = nullptr;
    *view_values = nullptr;
    // Without a table the count is ignored, so the copy loop below never reads through null.
    const size_t extra = config->extra_items ? config->extra_item_count : 0;
    // An upper bound: mask bits without a row are counted too. Mask 0x20001 without extras
    // reserves 2 places and fills 1.
    const size_t room = set_bits(config->item_flags) + extra;
    if (room == 0) return 0;
    // Zeroed memory matters: rows that are not choices leave their choice fields untouched, and
    // these must read as null and 0.
    auto *items = static_cast<VorlinRuntimeUiItem *>(std::calloc(room, sizeof(VorlinRuntimeUiItem)));
    if (!items) return 0;
    const char **labels = nullptr;
    int32_t *values = nullptr;
    size_t n = 0;
    for (const Standard &s : kStandard) {
        if (!(config->item_flags & s.flag)) continue;
        VorlinRuntimeUiItem &item = items[n++];
        item.id = s.id;
        item.section = s.section;
        item.label = s.label;
        item.description = s.description;
        item.min = s.min;
        item.max = s.max;
        item.step = s.step;
        switch (s.kind) {
        case Kind::Toggle: item.kind = VORLIN_RUNTIME_UI_TOGGLE; break;
        case Kind::Range: item.kind = VORLIN_RUNTIME_UI_RANGE; break;
        case Kind::WindowScale:
            item.kind = VORLIN_RUNTIME_UI_RANGE;
            item.max = scale_max(config->window_scale_max);
            break;
        case Kind::ResolutionScale:
            item.kind = VORLIN_RUNTIME_UI_RANGE;
            item.max = scale_max(config->resolution_scale_max);
            break;
        case Kind::Action: item.kind = VORLIN_RUNTIME_UI_ACTION; break;
        case Kind::Choice:
            item.kind = VORLIN_RUNTIME_UI_CHOICE;
            item.choice_labels = s.labels;
            item.choice_count = s.label_count;
            break;
        case Kind::ViewMode: {
            // Three places cover Native plus both optional modes. Only one row has this kind, so
            // these arrays are allocated at most once per call.
            labels = static_cast<const char **>(std::calloc(3, sizeof(const char *)));
            values = static_cast<int32_t *>(std::calloc(3, sizeof(int32_t)));
            // Either allocation may have failed alone; freeing a null pointer does nothing, so one
            // path covers both cases.
            if (!labels || !values) {
                std::free(items);
                std::free(labels);
                std::free(values);
                return 0;
            }
            size_t m = 0;
            labels[m] = config->native_label ? config->native_label : "Native";
            values[m++] = 0;
            if (config->view_mode_flags & VORLIN_RUNTIME_UI_VIEW_FIXED) {
                labels[m] = config->fixed_label ? config->fixed_label : "16:9 fixed";
                values[m++] = 1;
            }
            // Values stay fixed whichever modes are offered: with only this flag the labels are
            // Native and Adaptive, the values 0 and 2, the count 2. Without the value list,
            // Adaptive would be taken for 1.
            if (config->view_mode_flags & VORLIN_RUNTIME_UI_VIEW_ADAPTIVE) {
                labels[m] = config->adaptive_label ? config->adaptive_label : "Adaptive";
                values[m++] = 2;
            }
            item.kind = VORLIN_RUNTIME_UI_CHOICE;
            item.choice_labels = labels;
            item.choice_values = values;
            item.choice_count = m;
            break;
        }
        }
    }
    // Copies the structs only; the strings and choice arrays they point to remain the host's and
    // must outlive the items.
    for (size_t i = 0; i < extra; ++i) items[n++] = config->extra_items[i];
    // Reached when the mask holds only bits without a row, such as 0x20000. No view arrays can
    // exist here, as creating them takes an item.
    if (n == 0) {
        std::free(items);
        return 0;
    }
    *out = items;
    *count = n;
    *view_labels = labels;
    *view_values = values;
    return 1;
}
