// The page switch, the restore-defaults confirmation, the audio rows and
// the system rows (fullscreen, VSync, language, rewind, skipping FMVs,
// turbo loads, skipping the launcher) of the settings pages (see
// launcher_ops.h).
#include "launcher/launcher_ops.h"

#include <cstdio>
#include <cstring>

#include "launcher/launcher_files.h"

namespace {

// Applies what the pages and settings rows do to one shared LauncherModel and supplies the text
// the rows show. Cycle, toggle and set functions write a field of m->settings, and the label
// functions read the same field back, so both sides must agree on how an out-of-range value is
// treated. Restoring defaults and skipping the launcher take two steps: a request raises a flag in
// the model, then a confirm or cancel call clears it. Every function that takes a model accepts
// null.
constexpr const char *kViewNames[8] = {"Dashboard", "Settings",     "Controller", "Netplay",
                                       "Mods",      "Assist Tools", "Credits",    "Lobby"};
// Pages 8 and 9 can be opened but have no entry in kViewNames, so their name reads "?".
constexpr unsigned kLastPage = 9;
constexpr unsigned kNetplayPage = 3;
constexpr const char *kNames[3] = {"Off", "Borderless", "Exclusive"};
// Table order is cycling order: 48000 is followed by 32040, then 32000 again.
constexpr int kFrequencies[4] = {32000, 44100, 48000, 32040};  // 32040: the console's own rate
constexpr int kRewindDepths[4] = {50, 100, 150, 200};
constexpr int kRewindIntervals[6] = {1, 4, 8, 12, 15, 30};  // frames between snapshots

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
int flip(int v) { return v ? 0 : 1; }

// N is deduced from the array, so a table can grow without a change here. The result is -1 when v
// is not listed.
template <size_t N>
int index_of(int v, const int (&set)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (set[i] == v) return int(i);
    return -1;
}

// The next entry of the set after v (the last wraps to the first), or
// other when v is not in it.
template <size_t N>
int next_in(int v, const int (&set)[N], int other) {
    const int i = index_of(v, set);
    // With the depths, 200 sits at index 3, and (3 + 1) % 4 = 0 gives 50.
    return i < 0 ? other : set[(size_t(i) + 1) % N];
}

// The pages that belong to netplay: Netplay, Lobby and the two mode pages.
bool netplay_page(unsigned page) { return page == 3 || page == 7 || page == 8 || page == 9; }

}  // namespace

extern "C" {

// ---- pages and defaults --------------------------------------------------------------------------

void launcher_model_set_view(LauncherModel *m, unsigned page) {
    if (!m || page > kLastPage) return;
    // The callback runs only on a change of state, so moving from Netplay to Lobby does not repeat
    // it. Only page 0 switches netplay off; Settings or Mods leave it active.
    if (netplay_page(page) && m->netplay && !m->netplay_active) {
        m->netplay_active = 1;
        if (m->netplay_activated) m->netplay_activated(1);
    } else if (page == 0 && m->netplay_active) {
        m->netplay_active = 0;
        if (m->netplay_activated) m->netplay_activated(0);
    }
    // This needs the old page, so it must come before the view is overwritten. Going from Netplay
    // to Lobby clears the listing too.
    if (m->view == int(kNetplayPage) && page != kNetplayPage) m->np_listing = 0;
    m->view = int(page);
}

void launcher_model_open_config(LauncherModel *m, int player) {
    if (!m) return;
    // Keeps selected_player a valid player index whatever the caller passes.
    m->selected_player = clamp_int(player, 0, LAUNCHER_MAX_PLAYERS - 1);
    launcher_model_set_view(m, 2);
}

const char *launcher_view_name(unsigned page) { return page < 8 ? kViewNames[page] : "?"; }

int launcher_model_can_restore_defaults(const LauncherModel *m) { return m && m->has_factory ? 1 : 0; }

void launcher_model_request_restore_defaults(LauncherModel *m) {
    // Only raises the question; the settings stay as they are until
    // launcher_model_restore_defaults runs.
    if (m && m->has_factory) m->restore_confirm = 1;
}

void launcher_model_restore_defaults(LauncherModel *m) {
    if (!m || !m->has_factory) return;
    VorlinLauncherCSettings &s = m->settings;
    // Reads sizeof s bytes from the factory record, so both records must keep the same layout.
    std::memcpy(&s, &m->factory, sizeof s);  // the whole record, bindings included
    // Runs after the copy because the factory record may hold values the rows do not list: an
    // interval of 10 becomes 15. The fallbacks match those of the labels below.
    if (index_of(s.rewind_depth, kRewindDepths) < 0) s.rewind_depth = 50;
    if (index_of(s.rewind_interval, kRewindIntervals) < 0) s.rewind_interval = 15;
    s.RunAhead = clamp_int(s.RunAhead, 0, 4);
    m->restore_confirm = 0;
}

void launcher_model_cancel_restore_defaults(LauncherModel *m) {
    if (m) m->restore_confirm = 0;
}

// ---- audio ---------------------------------------------------------------------------------------

void launcher_model_cycle_freq(LauncherModel *m) {
    if (m) m->settings.AudioFreq = next_in(m->settings.AudioFreq, kFrequencies, 32000);
}

const char *launcher_model_freq_label(const LauncherModel *m) {
    // The text lives in one static buffer, so the next call overwrites it. The longest int takes
    // 11 characters, which with " Hz" and the terminator makes 15 of the 16 bytes.
    static char s_text[16];
    if (!m) return "";
    std::snprintf(s_text, sizeof s_text, "%d Hz", m->settings.AudioFreq);
    return s_text;
}

void launcher_model_volume_delta(LauncherModel *m, int delta) {
    if (!m) return;
    // The sum is held to 0..100: 95 with a delta of 10 gives 100, and 5 with -10 gives 0.
    const long v = long(m->settings.Volume) + delta;
    m->settings.Volume = v < 0 ? 0 : v > 100 ? 100 : int(v);
}

void launcher_model_set_audio_device(LauncherModel *m, const char *name) {
    if (m) launcher_files_copy_text(m->settings.audio_device, sizeof m->settings.audio_device, name);
}

const char *launcher_model_audio_device_label(const LauncherModel *m) {
    if (!m) return "";
    // A set name is returned as a pointer into the model, not as a copy, so it changes with the
    // setting.
    return m->settings.audio_device[0] ? m->settings.audio_device : "(system default)";
}

void launcher_model_toggle_spu_hq(LauncherModel *m) {
    if (m) m->settings.spu_hq = flip(m->settings.spu_hq);
}

void launcher_model_toggle_skip_fmv(LauncherModel *m) {
    if (m) m->settings.skip_fmv = flip(m->settings.skip_fmv);
}

void launcher_model_toggle_turbo_loads(LauncherModel *m) {
    if (m) m->settings.turbo_loads = flip(m->settings.turbo_loads);
}

// ---- system rows ---------------------------------------------------------------------------------

void launcher_model_cycle_fullscreen(LauncherModel *m) {
    // Clamping first brings a stray value into the cycle: 7 counts as 2 and moves on to 0.
    if (m) m->settings.Fullscreen = (clamp_int(m->settings.Fullscreen, 0, 2) + 1) % 3;
}

const char *launcher_model_fullscreen_label(const LauncherModel *m) {
    if (!m) return "";
    return kNames[clamp_int(m->settings.Fullscreen, 0, 2)];
}

void launcher_model_set_fullscreen(LauncherModel *m, int mode) {
    if (m) m->settings.Fullscreen = clamp_int(mode, 0, 2);
}

void launcher_model_toggle_fullscreen(LauncherModel *m) {
    // Both Borderless and Exclusive go to Off, and Off goes to Borderless, so toggling twice from
    // Exclusive does not return to it.
    if (m) m->settings.Fullscreen = m->settings.Fullscreen == 0 ? 1 : 0;
}

void launcher_model_cycle_language(LauncherModel *m) {
    if (!m || !m->languages || m->language_count <= 0) return;
    const long next = long(m->settings.language) + 1;
    // With 5 languages, index 4 wraps to 0. The count was checked above, so the remainder never
    // divides by zero.
    m->settings.language = int(next % m->language_count);
}

const char *launcher_model_language_label(const LauncherModel *m) {
    if (!m || !m->languages || m->language_count <= 0) return "";
    const char *name = m->languages[clamp_int(m->settings.language, 0, m->language_count - 1)];
    return name ? name : "";
}

void launcher_model_request_skip_toggle(LauncherModel *m) {
    if (!m) return;
    // Switching the skip off takes effect at once; only switching it on asks first.
    if (m->settings.SkipLauncher) m->settings.SkipLauncher = 0;
    else m->skip_confirm = 1;
}

void launcher_model_skip_confirm(LauncherModel *m) {
    if (!m) return;
    m->settings.SkipLauncher = 1;
    m->skip_confirm = 0;
}

void launcher_model_skip_cancel(LauncherModel *m) {
    if (m) m->skip_confirm = 0;
}

void launcher_model_toggle_rewind_enabled(LauncherModel *m) {
    if (m && m->offers_rewind) m->settings.rewind_enabled = flip(m->settings.rewind_enabled);
}

void launcher_model_cycle_rewind_depth(LauncherModel *m) {
    // An unlisted depth moves to 100 because its label shows 50, and 100 is the entry after 50.
    if (m && m->offers_rewind) m->settings.rewind_depth = next_in(m->settings.rewind_depth, kRewindDepths, 100);
}

const char *launcher_model_rewind_depth_label(const LauncherModel *m) {
    static char s_text[16];
    const int depth = m && index_of(m->settings.rewind_depth, kRewindDepths) >= 0 ? m->settings.rewind_depth : 50;
    std::snprintf(s_text, sizeof s_text, "%d", depth);
    return s_text;
}

void launcher_model_cycle_rewind_interval(LauncherModel *m) {
    if (!m || !m->offers_rewind) return;
    // The same pairing as for the depth: an unlisted interval is shown as 15, so the next one is
    // 30.
    m->settings.rewind_interval = next_in(m->settings.rewind_interval, kRewindIntervals, 30);
}

const char *launcher_model_rewind_interval_label(const LauncherModel *m) {
    static char s_text[16];
    const bool listed = m && index_of(m->settings.rewind_interval, kRewindIntervals) >= 0;
    const int frames = listed ? m->settings.rewind_interval : 15;
    std::snprintf(s_text, sizeof s_text, "%d", frames);
    return s_text;
}

void launcher_model_cycle_vsync(LauncherModel *m) {
    if (!m || !m->offers_vsync) return;
    int &v = m->settings.VSync;
    // Steps 1, 2, 3 and back to 1: 3 % 3 + 1 = 1. Other values are labelled "On" like 1, so they
    // also move to 2, "Off".
    v = v >= 1 && v <= 3 ? v % 3 + 1 : 2;
}

const char *launcher_model_vsync_label(const LauncherModel *m) {
    switch (m ? m->settings.VSync : 1) {
    case 2: return "Off";
    case 3: return "Adaptive";
    default: return "On";
    }
}

void launcher_model_toggle_vsync(LauncherModel *m) {
    // Adaptive counts as on here and goes to Off; the way back leads to On, not to Adaptive.
    if (m && m->offers_vsync) m->settings.VSync = m->settings.VSync == 2 ? 1 : 2;
}

}  // extern "C"
