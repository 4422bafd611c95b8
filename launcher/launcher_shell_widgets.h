/* The launcher shell's small widgets and text helpers, shared by the
 * shell's own pages and by the settings, controller, mods and netplay
 * pages: section headings, row labels, the state mark, the
 * call-to-action button, left-elided paths, fitted pictures, the emoji
 * display text turned back into plain text, a mod option's text field
 * and the assist shortcuts' pad labels. Labels pass through
 * launcher_i18n_text. UI thread, inside a frame, with the running loop's
 * theme (g_th) or the one handed in. */
#ifndef PSX_LAUNCHER_LAUNCHER_SHELL_WIDGETS_H
#define PSX_LAUNCHER_LAUNCHER_SHELL_WIDGETS_H

#include <imgui.h>

#include <cstddef>

#include "launcher/launcher_shell.h"

/* A section heading in accent_text: a 3-pixel bar, then the text one
 * byte at a time with 2.2 pixels of tracking (plain ASCII headings). */
void eyebrow_tracked(const char *text);
/* A row's label in text_dim, the row going on after space[2] pixels. */
void row_label(const char *text, const LauncherTheme &theme);
/* As row_label, the cursor then moved so that a control of width w ends
 * at the right edge (never closer than space[2] to the label). */
void row_label_right(const char *text, const LauncherTheme &theme, float w);
/* A link reading label, its address as tooltip, opened on a click through
 * the UI library's shell-open function (when the platform has one). */
void shell_text_link(const char *label, const char *url);
/* A tick in ok or a cross in warn, one text line square. */
void state_mark(bool on, const LauncherTheme &theme);
/* The launcher's call-to-action button (glow, gradient body, border,
 * focus ring, the play triangle on primary buttons); true when pressed
 * this frame while enabled. Uses g_th (nothing is drawn without one). */
bool neon_cta(const char *id, const char *label, ImVec2 size, bool enabled, bool primary);
/* text shortened from the left with "…" to fit width pixels of the
 * current font into out (cap bytes, always terminated). */
void elide_left(const char *text, float width, char *out, size_t cap);
/* The texture scaled into box_w x box_h keeping its aspect; an empty box
 * when it is not loaded. */
void image_fit(const LauncherTexture &texture, float box_w, float box_h);

constexpr size_t kEmojiRestoreBytes = 1024;
/* The display text with every emoji sprite glyph back as its sequence
 * (out holds kEmojiRestoreBytes bytes). */
void emoji_restore(const char *display, char *out);

constexpr size_t kModTextBytes = 128;
/* One text option row of a mod: its label and a field at x = 260; true
 * once, when the field loses focus after an edit, with the new text in
 * out (kModTextBytes bytes) for the caller to hand to the provider. */
bool draw_mod_text_option(const VorlinLauncherCModOption &option, char *out);

constexpr size_t kAssistPadLabelBytes = 112;
/* The pad binding code's text; "select + " before a single input on the
 * PlayStation profile (the assist shortcuts are held with select). */
void assist_pad_label(const LauncherModel *model, int code, char *out);

/* The colour of the theme as the UI library's. */
inline ImVec4 theme_vec(const LauncherColor &c) { return ImVec4(c.r, c.g, c.b, c.a); }
inline ImU32 theme_u32(const LauncherColor &c, float alpha_scale = 1.0f) {
    return ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, c.a * alpha_scale));
}

#endif
