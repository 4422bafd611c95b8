// The launcher's configuration record (see launcher_config.h).
#include "host/launcher_config.h"

#include <cstring>

#include "cdrom/disc_choice.h"
#include "cdrom/disc_prepare.h"
#include "cdrom/launcher_callbacks.h"
#include "devices/memcard.h"
#include "host/host_neighbours.h"
#include "host/psx_window_icon.h"
#include "host/startup_strings.h"
#include "host/startup_video.h"

namespace {

// Builds the record that describes the game and the host to the launcher window.
// launcher_config_fill zeroes it, lays down the psx profile through launcher_profile_apply and
// then overrides single fields from the start-up values, so the profile has to come before those
// overrides. Texts and lists that must be built go into LauncherConfigTexts, and the record keeps
// bare pointers into that storage, into the start-up values and into globals. ae_memcard_inspect
// works the other way round: the launcher calls it back with a card path.
const char *const kPsxRendererLabels[] = {"Software", "OpenGL (Recommended)", "Vulkan"};
// The order is shared with kPadShortcuts in the settings exchange, which reads and writes
// shortcut_pads by the same index; reordering one list alone would bind pads to the wrong action.
const char *const kPsxHostShortcutLabels[] = {"Rewind", "Save states", "Fast-forward", "Fast-forward toggle"};

// The capability switches a console profile turns on.
enum ProfileSwitch : unsigned {
    kControllers = 1u << 0,
    kAnalog = 1u << 1,
    kWindowSizes = 1u << 2,
    kRenderer = 1u << 3,
    kInternalResolution = 1u << 4,
    kScreenLayout = 1u << 5,
    kDisplayToggle = 1u << 6,
    kDisplayChoice = 1u << 7,
    kSpuQuality = 1u << 8,
    kDeadzone = 1u << 9,
    kRewind = 1u << 10,
    kVsync = 1u << 11,
    kFmvFilter = 1u << 12,
    kScanlines = 1u << 13,
    kViewMode = 1u << 14,
    kAudioPack = 1u << 15,
    kIntegerScale = 1u << 16,
    kMouse = 1u << 17,
    kHdPack = 1u << 18,
    kRomPatch = 1u << 19,
    kShader = 1u << 20,
    kFrameBlend = 1u << 21,
    kRunAhead = 1u << 22,
    kMotion = 1u << 23,
    kVirtualStylus = 1u << 24,
    kLightGun = 1u << 25,
};

constexpr unsigned kCartridge = kControllers | kWindowSizes | kShader | kRewind | kVsync | kRomPatch | kFrameBlend |
                                kRunAhead | kIntegerScale;

struct ConsoleProfile {
    // Five slots hold at most four aliases, since the matching loop stops at the null that fills
    // the rest.
    const char *aliases[5];  // null-terminated
    const char *title;
    const char *key;  // null: none
    const char *noun;
    unsigned switches;
};

// Rows are tried from the top, so an alias repeated further down would not be reached. The first
// alias also serves as the row's identity where the DS shortcuts are chosen.
const ConsoleProfile kProfiles[] = {
    {{"psx", "ps1", "playstation"}, "PLAYSTATION", "psx", "Disc",
     kControllers | kAnalog | kWindowSizes | kRenderer | kInternalResolution | kScreenLayout | kDisplayToggle |
         kDisplayChoice | kSpuQuality | kDeadzone | kRewind | kVsync | kFmvFilter | kScanlines},
    {{"snes", "sfc", "supernintendo"}, "SUPER NINTENDO", nullptr, "ROM", kCartridge | kAudioPack | kViewMode | kMouse},
    {{"gba", "gameboyadvance"}, "GAME BOY ADVANCE", "gba", "ROM", kCartridge | kMotion},
    {{"n64", "nintendo64"}, "NINTENDO 64", "n64", "ROM", kCartridge | kAnalog | kDeadzone | kHdPack | kRenderer},
    {{"nes", "famicom", "nintendoentertainmentsystem"}, "NINTENDO ENTERTAINMENT SYSTEM", "nes", "ROM",
     kCartridge | kHdPack | kLightGun},
    {{"genesis", "megadrive", "md", "segagenesis"}, "SEGA GENESIS", "genesis", "ROM", kCartridge},
    {{"gbc", "gameboycolor", "cgb"}, "GAME BOY COLOR", "gbc", "ROM", kCartridge},
    {{"gb", "gameboy", "dmg"}, "GAME BOY", "gb", "ROM", kCartridge},
    {{"nds", "nintendods", "ds"}, "NINTENDO DS", "nds", "ROM", kCartridge | kVirtualStylus | kMouse},
    {{"smsgg", "sms", "gg"}, "MASTER SYSTEM", nullptr, "ROM", kCartridge | kLightGun},
    {{"vb", "virtualboy"}, "VIRTUAL BOY", nullptr, "ROM", kCartridge},
};

// The DS profile's own shortcut rows and their key (SDL scancodes) and pad
// defaults.
const char *const kNdsShortcutLabels[] = {"Swap screens", "Toggle layout", "Close lid", "Microphone"};
// Four of the eight slots are given; the others are zero. The array keeps its full length because
// the record takes a pointer to the whole array.
const int kNdsShortcutKeys[8] = {43, 44, 45, 46};
const int kNdsShortcutPads[8] = {1010, 1020, 0, 0};

// Writes 0 as well as 1 to these fields, so switches left by an earlier profile do not survive. A
// new ProfileSwitch bit has no effect until it gets a line here.
void apply_switches(VorlinLauncherCConfig &c, unsigned s) {
    c.has_controllers = (s & kControllers) != 0;
    c.offers_analog = (s & kAnalog) != 0;
    c.offers_window_sizes = (s & kWindowSizes) != 0;
    c.offers_renderer = (s & kRenderer) != 0;
    c.offers_internal_resolution = (s & kInternalResolution) != 0;
    c.offers_screen_layout = (s & kScreenLayout) != 0;
    c.screen_layout_flag_b = (s & kScreenLayout) != 0;
    c.offers_display_toggle = (s & kDisplayToggle) != 0;
    c.offers_display_choice = (s & kDisplayChoice) != 0;
    c.offers_spu_quality = (s & kSpuQuality) != 0;
    c.offers_deadzone = (s & kDeadzone) != 0;
    c.offers_rewind = (s & kRewind) != 0;
    c.offers_vsync = (s & kVsync) != 0;
    c.offers_fmv_filter = (s & kFmvFilter) != 0;
    c.offers_scanlines = (s & kScanlines) != 0;
    c.offers_view_mode = (s & kViewMode) != 0;
    c.offers_audio_pack = (s & kAudioPack) != 0;
    c.offers_integer_scale = (s & kIntegerScale) != 0;
    c.offers_mouse = (s & kMouse) != 0;
    c.offers_hd_pack = (s & kHdPack) != 0;
    c.offers_rom_patch = (s & kRomPatch) != 0;
    c.offers_shader = (s & kShader) != 0;
    c.offers_frame_blend = (s & kFrameBlend) != 0;
    c.offers_run_ahead = (s & kRunAhead) != 0;
    c.offers_motion = (s & kMotion) != 0;
    c.offers_virtual_stylus = (s & kVirtualStylus) != 0;
    c.offers_light_gun = (s & kLightGun) != 0;
}

bool starts_with(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

int lps_streq_ci(const char *a, const char *b) {
    if (!a || !b) return 0;
    for (;; ++a, ++b) {
        unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
        // Folding by hand keeps the result independent of the C locale.
        if (x >= 'A' && x <= 'Z') x = (unsigned char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = (unsigned char)(y - 'A' + 'a');
        if (x != y) return 0;
        // x equals y at this point, so a zero byte means that both texts ended together. A shorter
        // text has already failed above, its terminator differing from the other's next byte.
        if (!x) return 1;
    }
}

void launcher_profile_apply(VorlinLauncherCConfig *config, const char *profile) {
    if (!config) return;
    for (const ConsoleProfile &p : kProfiles) {
        for (const char *const *alias = p.aliases; *alias; ++alias) {
            // A null profile matches no alias and ends in the unmatched case below.
            if (!lps_streq_ci(profile, *alias)) continue;
            config->platform_name = p.title;
            config->theme_key = p.key;
            config->media_noun = p.noun;
            apply_switches(*config, p.switches);
            // The DS row alone brings its own shortcut rows and defaults. For the other profiles
            // these four fields keep what the caller had in them.
            if (std::strcmp(p.aliases[0], "nds") == 0) {
                config->host_shortcut_labels = kNdsShortcutLabels;
                config->host_shortcut_count = 4;
                config->shortcut_key_defaults = &kNdsShortcutKeys;
                config->shortcut_pad_defaults = &kNdsShortcutPads;
            }
            return;
        }
    }
    // Without a match the capability switches are not touched, so they stay as the caller left
    // them, all zero in a freshly cleared record.
    config->platform_name = "";
    config->theme_key = "";
    config->media_noun = "ROM";
}

std::string launcher_region_label(const std::string &serial) {
    if (serial.size() <= 2) return {};
    // Upper case first, so that a serial such as "slus-00001" still meets the SLUS prefix and
    // gives "(USA)".
    const std::string s = uppercase_ascii(serial);
    if (starts_with(s, "SCUS") || starts_with(s, "SLUS") || starts_with(s, "LSP")) return "(USA)";
    if (starts_with(s, "SCES") || starts_with(s, "SLES")) return "(Europe)";
    if (starts_with(s, "SCPS") || starts_with(s, "SLPS") || starts_with(s, "SLPM")) return "(Japan)";
    return {};
}

std::string launcher_window_title(const StartupValues &values) {
    return (values.game_name.empty() ? std::string("PSX") : values.game_name) + " - Launcher";
}

void launcher_config_fill(VorlinLauncherCConfig &c, LauncherConfigTexts &texts, const StartupValues &v,
                          bool bios_choice, const char *argv0) {
    // Fields that are set only under a condition further down, such as the language and disc lists
    // or the converter, rely on this to read as null and zero.
    std::memset(&c, 0, sizeof c);
    texts.title = v.game_name;
    // A region from the start-up values wins; the boot serial is consulted only when there is
    // none.
    texts.region = !v.region.empty() ? v.region : launcher_region_label(v.game_id);
    // The pointer stays valid only while texts.title is neither changed nor moved, so texts has to
    // stay put while the record is in use. An empty text is passed as null.
    c.title = texts.title.empty() ? nullptr : texts.title.c_str();
    c.region_text = texts.region.empty() ? nullptr : texts.region.c_str();
    c.player_count = v.players;
    launcher_profile_apply(&c, "psx");
    c.config_ini_path = g_vui_config_ini_path.empty() ? nullptr : g_vui_config_ini_path.c_str();
    c.keybinds_path = g_vui_keybinds_path.empty() ? nullptr : g_vui_keybinds_path.c_str();
    // Has to follow the profile, which switched the analog offer on; a locked pad mode takes it
    // away again.
    c.offers_analog = v.lock_mode ? 0 : 1;
    c.default_pad_type = v.pad_mode;
    c.controller_panel_flag = v.lock_device ? 1 : 0;
    c.bios_step = bios_choice ? 1 : 0;
    texts.languages.clear();
    // These pointers lead into the labels held by v, not into texts, so v.languages must also stay
    // unchanged while the record is in use.
    for (const auto &language : v.languages) texts.languages.push_back(language.label.c_str());
    if (!texts.languages.empty()) {
        c.languages = texts.languages.data();
        c.language_count = int(texts.languages.size());
    }
    c.disc_verify = ae_disc_verify;
    c.memcard_inspect = ae_memcard_inspect;
    c.renderer_labels = kPsxRendererLabels;
    // Vulkan is last in the label table, so a count of 2 hides it without shifting the other
    // indices, which double as renderer numbers.
    c.renderer_count = v.offer_vulkan ? 3 : 2;
    c.bios_verify = ae_bios_verify;
    // Conversion is offered only when a script root is found; otherwise the callback and its texts
    // stay null.
    if (!prepare_disc_script_root(argv0).empty()) {
        c.disc_convert = ae_prepare_disc;
        c.regen_label = "Convert 2448-byte dump\u2026";
        c.regen_hint = "If you have a 2448-byte/sector Quib ISO dump, convert it to a MODE2/2352 .bin/.cue under "
                       "quib/ (same as tools/prepare_disc.py).";
    }
    c.mod_provider = mod_runtime_launcher_provider();
    c.offers_assist_binds = 1;
    c.host_shortcut_labels = kPsxHostShortcutLabels;
    c.host_shortcut_count = 4;
    texts.disc_paths.clear();
    texts.discs.clear();
    // A single disc leaves the list null and the count zero.
    if (v.discs.size() > 1) {
        // The path list is completed before a c_str pointer is taken from it: growing the vector
        // may move its strings and leave earlier pointers dangling. Merging the two loops would
        // bring that about.
        for (const auto &disc : v.discs) texts.disc_paths.push_back(normalize_disc_path_for_launch(disc).string());
        for (size_t i = 0; i < texts.disc_paths.size(); ++i)
            texts.discs.push_back(VorlinLauncherCDisc{int(i) + 1, nullptr, texts.disc_paths[i].c_str()});
        c.discs = texts.discs.data();
        c.disc_count = int(texts.discs.size());
    }
    c.icon_path = psx_window_icon_path(argv0);
    // Called before the g_ir tables and count are read, so that the record takes their values as
    // they stand after it.
    startup_ir_launcher_list();
    c.resolution_labels = g_ir_labels;
    c.resolution_values = g_ir_values;
    c.resolution_count = g_ir_count;
    c.resolution_note = kIrNote;
}

extern "C" int ae_memcard_inspect(const char *path, VorlinLauncherCMemcard *out) {
    if (!path || !*path || !out) return 0;
    MemcardSummary summary;
    memcard_summary_path(path, &summary);
    // The record is cleared whole, so fields not filled below read as zero.
    std::memset(out, 0, sizeof *out);
    out->formatted = summary.valid ? 1 : 0;
    out->blocks_used = summary.used_entries;
    out->block_count = int(MEMCARD_DIR_ENTRIES);
    for (unsigned i = 0; i < MEMCARD_DIR_ENTRIES; ++i) out->in_use[i] = summary.in_use[i];
    return 1;
}
