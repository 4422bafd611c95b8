// The console profiles and their choice by platform name. Only the
// PlayStation row is reached by this program; the others serve the
// launcher library's other hosts.
#include "launcher/launcher_model.h"

#include <cstring>

namespace {

// The PlayStation pad's 24 actions; the number is the index into the
// settings' key_binds and pad_binds.
constexpr LauncherPadButton kPsxPadButtons[] = {
    {"Up", 0},           {"Down", 1},          {"Left", 2},          {"Right", 3},         {"Triangle", 4},
    {"Circle", 5},       {"Cross", 6},         {"Square", 7},        {"L1", 8},            {"L2", 9},
    {"R1", 10},          {"R2", 11},           {"L3", 12},           {"R3", 13},           {"Start", 14},
    {"Select", 15},      {"L-Stick Up", 16},   {"L-Stick Down", 17}, {"L-Stick Left", 18}, {"L-Stick Right", 19},
    {"R-Stick Up", 20},  {"R-Stick Down", 21}, {"R-Stick Left", 22}, {"R-Stick Right", 23},
};
constexpr const char *kPsxDiscPatterns[] = {"*.cue", "*.bin", "*.car", "*.chd"};

// Panel lists end with nullptr and carry no count, so the terminator must stay last. The file
// pattern lists are the opposite: no terminator, and their length is stored beside them in the
// profile.
constexpr const char *kPanelsDashboardPsx[] = {"game", "controller", "save", nullptr};
constexpr const char *kPanelsSettingsPsx[] = {"video", "audio", "input", "system", "hotkeys", nullptr};
constexpr const char *kPanelsControllerCommon[] = {"controller_config", nullptr};
constexpr const char *kPanelsDashboardCart[] = {"game", "controller", "save", nullptr};
// The cartridge set with "tpak" added; the Nintendo 64 row uses it.
constexpr const char *kPanelsDashboardPak[] = {"game", "controller", "tpak", "save", nullptr};
constexpr const char *kPanelsDashboardIdentity[] = {"game", "identity", "controller", "save", nullptr};
constexpr const char *kPanelsSettingsCart[] = {"video", "audio", "input", "hotkeys", nullptr};
// The cartridge settings with "solar" added before the hotkeys; the Game Boy Advance row uses it.
constexpr const char *kPanelsSettingsSolar[] = {"video", "audio", "input", "solar", "hotkeys", nullptr};

// Twelve-button pads of the cartridge consoles (action = index).
constexpr LauncherPadButton kTwelveButtons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},      {"B", 5},
    {"X", 6},  {"Y", 7},    {"L", 8},    {"R", 9},     {"Start", 10}, {"Select", 11},
};
// Action numbers belong to one table only: Start is 6 here, 8 in the ten-button table and 10 in
// the twelve-button one. Numbers taken from one pad's table do not carry over to another's.
constexpr LauncherPadButton kEightButtons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4}, {"B", 5}, {"Start", 6}, {"Select", 7},
};
constexpr LauncherPadButton kTenButtons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},
    {"B", 5},  {"L", 6},    {"R", 7},    {"Start", 8}, {"Select", 9},
};
// Eighteen actions, 0 to 17, with the C buttons and the four stick directions as actions of their
// own.
constexpr LauncherPadButton kN64Buttons[] = {
    {"Up", 0},       {"Down", 1},        {"Left", 2},       {"Right", 3},       {"A", 4},          {"B", 5},
    {"Z", 6},        {"L", 7},           {"R", 8},          {"Start", 9},       {"C-Up", 10},      {"C-Down", 11},
    {"C-Left", 12},  {"C-Right", 13},    {"Stick Up", 14},  {"Stick Down", 15}, {"Stick Left", 16}, {"Stick Right", 17},
};
// The first value of each entry is the mode's id, which the card's mode row compares with the
// stored pad type and writes on a click; the text is the button's label.
constexpr LauncherPadMode kGenesisPadModes[] = {{3, 8, "3-button"}, {6, 12, "6-button"}};
// The same ids as in kGenesisPadModes, as a plain list; the two must be changed together.
constexpr int kGenesisPadTypes[] = {3, 6};

constexpr const char *kCartPatterns[] = {"*.sfc", "*.smc", "*.zip"};
constexpr const char *kN64Patterns[] = {"*.z64", "*.n64", "*.v64"};
constexpr const char *kGenesisPatterns[] = {"*.md", "*.gen", "*.bin"};
constexpr const char *kGbaPatterns[] = {"*.gba"};
constexpr const char *kNesPatterns[] = {"*.nes", "*.fds"};
constexpr const char *kGbcPatterns[] = {"*.gbc", "*.gb"};
constexpr const char *kGbPatterns[] = {"*.gb"};
constexpr const char *kNdsPatterns[] = {"*.nds"};
constexpr const char *kSmsPatterns[] = {"*.sms", "*.gg"};
constexpr const char *kVbPatterns[] = {"*.vb"};

// Works on real arrays only. A pointer does not match the parameter, so passing one fails to
// compile instead of giving a wrong count.
template <typename T, size_t N>
constexpr int count_of(const T (&)[N]) {
    return int(N);
}

// A cartridge row: name, key, noun, pad, patterns, panels.
constexpr LauncherSystemProfile cartridge(const char *id, const char *platform, const LauncherPadButton *buttons,
                                          int button_count, const char *const *patterns, int pattern_count,
                                          const char *picker, const char *const *dashboard,
                                          const char *const *settings) {
    // Value initialisation leaves every field not set below at zero or null. That matters
    // elsewhere: a null pad_image_analog makes the player card use the generic picture, and no
    // pad_modes makes its mode row fall back to Analog and D-Pad.
    LauncherSystemProfile p{};
    p.id = id;
    p.platform_name = platform;
    // The id doubles as the theme key, so a cartridge console's theme is looked up by the same
    // short name.
    p.theme_key = id;
    p.media_noun = "ROM";
    p.pad_buttons = buttons;
    p.pad_button_count = button_count;
    p.pad_image = "pad.tga";
    p.dashboard_panels = dashboard;
    p.settings_panels = settings;
    p.controller_panels = kPanelsControllerCommon;
    p.file_patterns = patterns;
    p.file_pattern_count = pattern_count;
    p.picker_label = picker;
    // All rows built here share this save kind; the PlayStation row, which does not use this
    // helper, sets 2.
    p.save_kind = 1;
    return p;
}

// One accepted platform name. The player limit belongs to the name and not to the profile, so it
// is repeated for each alias.
struct ProfileName {
    const char *name;
    const LauncherSystemProfile *profile;
    int player_limit;
};

// Several names may lead to one profile, as the four for the NES do. Names are compared whole, so
// "NINTENDO" does not catch "NINTENDO 64" and the order of rows has no effect. Only the profiles'
// addresses are stored, so the table may stand before their definitions.
const ProfileName kProfileNames[] = {
    {"PLAYSTATION", &kSystemProfilePsx, 8},
    {"SUPER NINTENDO", &kSystemProfileSnes, 2},
    {"NINTENDO 64", &kSystemProfileN64, 4},
    {"SEGA GENESIS", &kSystemProfileGenesis, 4},
    {"GENESIS", &kSystemProfileGenesis, 4},
    {"GAME BOY ADVANCE", &kSystemProfileGba, 1},
    {"NINTENDO ENTERTAINMENT SYSTEM", &kSystemProfileNes, 4},
    {"NINTENDO", &kSystemProfileNes, 4},
    {"FAMICOM", &kSystemProfileNes, 4},
    {"FAMICOM DISK SYSTEM", &kSystemProfileNes, 4},
    {"GAME BOY COLOR", &kSystemProfileGbc, 1},
    {"GAME BOY", &kSystemProfileGb, 1},
    {"NINTENDO DS", &kSystemProfileNds, 1},
    {"MASTER SYSTEM", &kSystemProfile_smsgg, 2},
    {"VIRTUAL BOY", &kSystemProfile_vb, 2},
};

// Compares two non-null strings, ignoring case for the letters a to z only. Other bytes must be
// equal, and the result does not depend on the locale.
bool same_ci(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
        if (x != y) return false;
    }
    // The loop stops at the end of the shorter string, so equality needs both to have ended: "GAME
    // BOY" against "GAME BOY COLOR" stops at a terminator and a space and gives false.
    return *a == *b;
}

}  // namespace

extern "C" {

// Built field by field because it differs from the cartridge rows in most respects: disc media,
// three pad pictures, its own panels, memory cards and a hotkey mask.
const LauncherSystemProfile kSystemProfilePsx = [] {
    LauncherSystemProfile p{};
    p.id = "psx";
    p.platform_name = "PLAYSTATION";
    p.theme_key = "psx";
    p.media_noun = "Disc";
    p.pad_buttons = kPsxPadButtons;
    p.pad_button_count = count_of(kPsxPadButtons);
    p.pad_image = "pad.tga";
    // Having an analog picture is what makes the player card choose between the analog and digital
    // pictures instead of showing the generic one.
    p.pad_image_analog = "pad_analog.tga";
    p.pad_image_digital = "pad_digital.tga";
    p.is_disc = 1;
    p.dashboard_panels = kPanelsDashboardPsx;
    p.settings_panels = kPanelsSettingsPsx;
    p.controller_panels = kPanelsControllerCommon;
    p.file_patterns = kPsxDiscPatterns;
    p.file_pattern_count = count_of(kPsxDiscPatterns);
    p.picker_label = "PlayStation disc images (*.cue, *.bin, *.car, *.chd)";
    p.brand_image = "brand_psx.tga";
    p.save_kind = 2;
    p.memcard_slot_count = 2;
    // Bit i stands for hotkey i; the set bits are 0, 4, 7, 8, 9, 14, 15 and 17. A hotkey is added
    // by setting its bit.
    p.hotkey_mask = 0x2C391;  // fullscreen, fast-forward, volume, FPS, rewind, save states, fast-forward toggle
    return p;
}();

const LauncherSystemProfile kSystemProfileSnes =
    cartridge("snes", "SUPER NINTENDO", kTwelveButtons, count_of(kTwelveButtons), kCartPatterns,
              count_of(kCartPatterns), "Super Nintendo ROMs (*.sfc, *.smc, *.zip)", kPanelsDashboardCart,
              kPanelsSettingsCart);
const LauncherSystemProfile kSystemProfileN64 = [] {
    LauncherSystemProfile p = cartridge("n64", "NINTENDO 64", kN64Buttons, count_of(kN64Buttons), kN64Patterns,
                                        count_of(kN64Patterns), "Nintendo 64 ROMs (*.z64, *.n64, *.v64)",
                                        kPanelsDashboardPak, kPanelsSettingsCart);
    return p;
}();
// The cartridge row plus its pad modes. With these set, the player card shows "3-button" and
// "6-button" in place of Analog and D-Pad.
const LauncherSystemProfile kSystemProfileGenesis = [] {
    LauncherSystemProfile p = cartridge("genesis", "SEGA GENESIS", kTwelveButtons, count_of(kTwelveButtons),
                                        kGenesisPatterns, count_of(kGenesisPatterns),
                                        "Genesis ROMs (*.md, *.gen, *.bin)", kPanelsDashboardCart,
                                        kPanelsSettingsCart);
    p.pad_modes = kGenesisPadModes;
    p.pad_mode_count = count_of(kGenesisPadModes);
    p.pad_types = kGenesisPadTypes;
    p.pad_type_count = count_of(kGenesisPadTypes);
    return p;
}();
// The only row with the ten-button pad and the settings list that has the solar panel.
const LauncherSystemProfile kSystemProfileGba =
    cartridge("gba", "GAME BOY ADVANCE", kTenButtons, count_of(kTenButtons), kGbaPatterns, count_of(kGbaPatterns),
              "Game Boy Advance ROMs (*.gba)", kPanelsDashboardCart, kPanelsSettingsSolar);
const LauncherSystemProfile kSystemProfileNes = [] {
    LauncherSystemProfile p = cartridge("nes", "NINTENDO ENTERTAINMENT SYSTEM", kEightButtons,
                                        count_of(kEightButtons), kNesPatterns, count_of(kNesPatterns),
                                        "NES ROMs (*.nes, *.fds)", kPanelsDashboardCart, kPanelsSettingsCart);
    return p;
}();
// Also accepts *.gb, while the plain Game Boy row below does not take *.gbc.
const LauncherSystemProfile kSystemProfileGbc =
    cartridge("gbc", "GAME BOY COLOR", kEightButtons, count_of(kEightButtons), kGbcPatterns, count_of(kGbcPatterns),
              "Game Boy Color ROMs (*.gbc, *.gb)", kPanelsDashboardCart, kPanelsSettingsCart);
const LauncherSystemProfile kSystemProfileGb =
    cartridge("gb", "GAME BOY", kEightButtons, count_of(kEightButtons), kGbPatterns, count_of(kGbPatterns),
              "Game Boy ROMs (*.gb)", kPanelsDashboardCart, kPanelsSettingsCart);
// The only row whose dashboard list has the "identity" panel, placed between the game and the
// controller.
const LauncherSystemProfile kSystemProfileNds =
    cartridge("nds", "NINTENDO DS", kTwelveButtons, count_of(kTwelveButtons), kNdsPatterns, count_of(kNdsPatterns),
              "Nintendo DS ROMs (*.nds)", kPanelsDashboardIdentity, kPanelsSettingsCart);
const LauncherSystemProfile kSystemProfile_smsgg = [] {
    LauncherSystemProfile p = cartridge("smsgg", "MASTER SYSTEM", kEightButtons, count_of(kEightButtons),
                                        kSmsPatterns, count_of(kSmsPatterns),
                                        "Master System and Game Gear ROMs (*.sms, *.gg)", kPanelsDashboardCart,
                                        kPanelsSettingsCart);
    // No other profile here sets this field; in the rest it stays 0.
    p.seat_option = 1;
    return p;
}();
const LauncherSystemProfile kSystemProfile_vb =
    cartridge("vb", "VIRTUAL BOY", kTwelveButtons, count_of(kTwelveButtons), kVbPatterns, count_of(kVbPatterns),
              "Virtual Boy ROMs (*.vb)", kPanelsDashboardCart, kPanelsSettingsCart);

// Picks the profile by platform name first, then by the features the host offers, and otherwise
// keeps the Super Nintendo with two players. The result is never null and points to a constant
// object, so the caller does not own it.
const LauncherSystemProfile *launcher_model_choose_profile(const VorlinLauncherCConfig *config, int *player_limit) {
    const LauncherSystemProfile *chosen = &kSystemProfileSnes;
    int limit = 2;
    if (config) {
        bool named = false;
        if (config->platform_name) {
            for (const ProfileName &row : kProfileNames) {
                // The first row that matches ends the search, so "PlayStation" in any case gives
                // the PlayStation profile with a limit of 8.
                if (same_ci(config->platform_name, row.name)) {
                    chosen = row.profile;
                    limit = row.player_limit;
                    named = true;
                    break;
                }
            }
        }
        // Used when the name is absent or unknown: any one of these options is enough to choose
        // the PlayStation. An unknown name with has_controllers set gives that profile and 8
        // players; with none of them set it stays at the Super Nintendo and 2. A recognised name
        // is never overridden.
        if (!named && (config->has_controllers || config->offers_window_sizes || config->offers_renderer ||
                       config->bios_step || config->offers_internal_resolution)) {
            chosen = &kSystemProfilePsx;
            limit = 8;
        }
    }
    // The limit is optional output; a caller that needs only the profile may pass null.
    if (player_limit) *player_limit = limit;
    return chosen;
}

}  // extern "C"
