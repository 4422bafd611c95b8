/* The page frame's parts: the footer with PLAY, the Mods, credits and
 * sign-in pages, the modal dialogs, the netplay bars with the lobby's
 * input delay rule, the mod provider's two load-failure slots, and the
 * one clock the shell's waits read. UI thread. */
#ifndef PSX_LAUNCHER_LAUNCHER_SHELL_FRAME_H
#define PSX_LAUNCHER_LAUNCHER_SHELL_FRAME_H

#include <cstddef>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"

/* The bar under the page body: the page's left control, then QUIT GAME
 * or NETPLAY and PLAY (or the netplay pages' bars). */
void draw_footer(LauncherModel *model, const LauncherTheme &theme);
/* The footer's bars of the Netplay (3) and Lobby (7) pages. */
void draw_footer_netplay(LauncherModel *model, const LauncherTheme &theme, float row_top, float width);
void draw_footer_lobby(LauncherModel *model, const LauncherTheme &theme, float row_top, float width);

void draw_mods_page(LauncherModel *model, const LauncherTheme &theme);
void draw_credits_page(LauncherModel *model, const LauncherTheme &theme);
void draw_signin_page(LauncherModel *model, const LauncherTheme &theme);
/* Every modal of the frame in its order (after the setup wizard's). */
void draw_frame_modals(LauncherModel *model, const LauncherTheme &theme);

/* The lobby PLAY's input delay in frames from the highest latency of the
 * other members, and the prediction window for a delay. */
int np_lobby_input_delay(int max_latency_ms, bool rollback);
int np_lobby_prediction_window(int delay);

/* Slots 28 and 29 of the mod provider table when a provider fills them:
 * the packages that failed to load and one failure's package text and
 * message. */
using ModLoadFailureCountFn = int (*)(void *user);
using ModLoadFailureGetFn = int (*)(void *user, int index, char *package, size_t package_size, char *message,
                                    size_t message_size);

/* Seconds on the shell's clock (monotonic); a test may put its own. */
double launcher_shell_clock(void);
void launcher_shell_set_clock(double (*clock)(void));

#endif
