/* The Controller view and the Assist Tools view: the view's sections, the
 * binding editors with their Map All sequences, the assist shortcut table
 * in both its forms, and the text of the launcher's gamepad binding
 * codes. Gamepad binding code: 0 or less unbound, 1..99 button code - 1,
 * 100..999 axis (code - 100) / 2 (odd: positive), 1000 and up a chord of
 * the set bits of code - 1000. UI thread, inside a frame. */
#ifndef PSX_LAUNCHER_LAUNCHER_CONTROLLER_PAGES_H
#define PSX_LAUNCHER_LAUNCHER_CONTROLLER_PAGES_H

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"

/* The pad actions of the PlayStation grid, column by column (8 rows, 3
 * columns): the d-pad and left stick; the face buttons and right stick;
 * the shoulders, Start, Select and the stick buttons. */
extern const int kPsxGamepadBindOrder[LAUNCHER_MAX_BUTTONS];

/* The step of the other profiles' "Auto Map All" sequence (-1 idle) and
 * its player (-1 none); the frame loop suspends gamepad navigation while
 * a step is set. */
extern int s_automap_player;

/* SDL's short name of a gamepad button ("back" as "select", the stick
 * buttons as "l3"/"r3", the shoulders as "l1"/"r1"; "button" without one). */
const char *settings_pad_button_label(int button);

/* The Controller view of the selected player. */
void draw_controller_config_view(LauncherModel *model, const LauncherTheme &theme);
/* Its bindings section: the PlayStation keyboard or gamepad grid, or the
 * other profiles' table. */
void draw_binding_editor(LauncherModel *model, const LauncherTheme &theme);

/* Whether the assist shortcut table shows its gamepad column. */
bool assist_pad_column_available(const LauncherModel *model);
/* The muted hint on the PlayStation profile while an action holds a
 * single button or axis. */
void draw_assist_pad_chord_hint(const LauncherModel *model, const LauncherTheme &theme);
/* The assist shortcut table: the Assist Tools view's form, or the
 * Controller view's compact copy. */
void draw_assist_binds_table(LauncherModel *model, const LauncherTheme &theme, bool controller_copy);

#endif
