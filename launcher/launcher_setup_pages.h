/* What the setup wizard's two pages and its frame entry share: the values
 * derived once per frame (platform kind, update offer, step numbers, the
 * game title and media noun), the coloured text helpers (each line's
 * colour noted for the probe as "tone:<colour>:<text>"), the disabled
 * button with its tooltip, and the three links. UI thread, inside the
 * wizard's popup. */
#ifndef PSX_LAUNCHER_LAUNCHER_SETUP_PAGES_H
#define PSX_LAUNCHER_LAUNCHER_SETUP_PAGES_H

#include <imgui.h>

#include <string_view>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"

/* Platform kinds of the setup texts. */
enum SetupPlatformKind { SetupKindGeneric = 0, SetupKindPlayStation = 1, SetupKindGba = 2, SetupKindSnes = 3 };

struct SetupFrame {
    int kind = SetupKindGeneric;
    bool update_offer = false;   /* toolchain ready, an update announced and not skipped */
    const char *step_disc = "1"; /* the disc section's number */
    const char *step_convert = "2";
    const char *title = "this game";
    const char *noun = "ROM";
    bool job_started = false;    /* a button started a job: the progress modal takes over this frame */
    bool finished = false;       /* the setup finished: the popup closes */
};

/* The kind of a platform label ("PLAYSTATION", "PSX" or "PS1" first, then
 * the Game Boy Advance and Super Nintendo names; anything else 0). */
int setup_platform_kind(const char *label);
SetupFrame setup_frame_derive(const LauncherModel *model);

/* Colour names for the probe's tone notes. */
struct SetupTone {
    const LauncherColor *color;
    const char *name;
};
inline SetupTone setup_tone(const LauncherTheme &th, const char *name) {
    const std::string_view n(name);
    if (n == "accent") return {&th.accent, "accent"};
    if (n == "ok") return {&th.ok, "ok"};
    if (n == "warn") return {&th.warn, "warn"};
    if (n == "text") return {&th.text, "text"};
    return {&th.text_dim, "text_dim"};
}
/* One line of text, or text wrapped at the content edge, in the tone. */
void setup_text(const SetupTone &tone, const char *text);
void setup_wrapped(const SetupTone &tone, const char *text);

/* A button, disabled unless enabled, with its tooltip while the pointer
 * rests on it disabled (null: none) or enabled (null: none); true when
 * pressed. */
bool setup_button(const char *label, ImVec2 size, bool enabled, const char *disabled_tip,
                  const char *enabled_tip = nullptr);

/* The links: the label opening the address through the UI library's
 * shell-open function, the address as tooltip; plain text for an empty
 * address. */
enum SetupLink { SetupLinkToolchainRepo = 0, SetupLinkToolchainReleases = 1, SetupLinkRedumper = 2 };
const char *setup_link_url(int which);
/* The repository's shown name. */
const char *setup_link_repo_name(void);
void setup_link(const char *label, int which);

/* The two pages. */
void setup_draw_toolchain_page(LauncherModel *model, const LauncherTheme &th, SetupFrame &frame);
void setup_draw_media_page(LauncherModel *model, const LauncherTheme &th, SetupFrame &frame);

#endif
