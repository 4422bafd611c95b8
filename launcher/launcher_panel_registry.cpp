// The panel registry: the table of every panel the pages compose, its
// three outside lookups, the profile-list lookup the pages use, the
// availability tests that live with it and the dashboard's layout flags.
#include "launcher/launcher_panel_registry.h"

#include <cstring>

#include "launcher/launcher_ops_profiles.h"
#include "launcher/launcher_panels.h"

// Answers which panels exist and which of them a page may show. A page's lookup first requires the
// id in the profile's own list, then finds its row in the table, then runs that row's availability
// test, and yields null if one of these steps fails. The three variables here are layout state
// shared with the dashboard and the panels.
bool g_game_fill_h = false;
bool g_save_fill_h = false;
float g_dashboard_avail_h = 0.0f;

namespace {

// The closing row with the null id is what stops the search, so new rows go above it.
constexpr LauncherPanel kPanelRegistry[] = {
    {"game", 0, 0, nullptr, panel_game_draw},
    {"controller", 0, 1, nullptr, panel_controller_draw},
    {"identity", 0, 1, avail_identity, panel_identity_draw},
    {"save", 0, 2, avail_save, panel_save_draw},
    {"tpak", 0, 1, avail_tpak, panel_tpak_draw},
    {"video", 1, 0, nullptr, panel_video_draw},
    {"audio", 1, 1, nullptr, panel_audio_draw},
    {"input", 1, 1, avail_input, panel_input_draw},
    {"system", 1, 1, avail_system, panel_system_draw},
    {"solar", 1, 1, avail_solar, panel_solar_draw},
    {"hotkeys", 1, 2, nullptr, panel_hotkeys_draw},
    {"controller_config", 2, 2, nullptr, panel_controller_config_draw},
    {nullptr, 0, 0, nullptr, nullptr},
};

}  // namespace

extern "C" {

const LauncherPanel *launcher_panels_all(void) { return kPanelRegistry; }

const LauncherPanel *launcher_panel_find(const char *id) {
    if (!id) return nullptr;
    for (const LauncherPanel *p = kPanelRegistry; p->id; ++p)
        if (std::strcmp(p->id, id) == 0) return p;
    return nullptr;
}

int launcher_panel_available(const LauncherPanel *panel, const LauncherModel *model) {
    if (!panel) return 0;
    // A row without a test is available even when the model is null.
    if (!panel->available) return 1;
    return panel->available(model) ? 1 : 0;
}

}  // extern "C"

const LauncherPanel *find_composed(const char *const *list, const char *id, const LauncherModel *model) {
    if (!list || !id) return nullptr;
    // The list must end with a null pointer, as no length is passed.
    const char *const *at = list;
    while (*at && std::strcmp(*at, id) != 0) ++at;
    if (!*at) return nullptr;
    const LauncherPanel *row = launcher_panel_find(id);
    // An id that is listed but not in the table gives a null row, which counts as unavailable.
    return launcher_panel_available(row, model) ? row : nullptr;
}

int avail_identity(const LauncherModel *m) { return m && m->identity_flag ? 1 : 0; }

int avail_save(const LauncherModel *m) {
    if (!m || !m->profile) return 0;
    // Kind 2 needs no save path, kind 1 is shown only once a path is set, and other kinds have no
    // save panel.
    if (m->profile->save_kind == 2) return 1;
    if (m->profile->save_kind == 1) return m->save_path[0] ? 1 : 0;
    return 0;
}

int avail_tpak(const LauncherModel *m) {
    const int ports = launcher_model_pak_ports(m);
    for (int port = 0; port < ports; ++port) {
        const int kind = launcher_model_tpak_enabled(m, port) ? 1 : 0;
        // The same body test by which panel_tpak_draw picks its cards, so the panel is offered
        // only when it has one to draw.
        if (kPakKinds[kind].body) return 1;
    }
    return 0;
}

int avail_solar(const LauncherModel *m) { return m && m->offers_solar ? 1 : 0; }
