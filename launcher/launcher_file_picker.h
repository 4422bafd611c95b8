/* The desktop's own file dialogs: zenity or kdialog started with an
 * argument vector and a cleaned environment, the chosen path read from
 * their output, the file-type check after an open dialog, and the picker
 * self-test. The trying forms answer 1 (a path chosen, in out), 0 (the
 * player cancelled or the file was refused) or -1 (no native dialog could
 * be run: open the built-in browser). UI thread; each call blocks while
 * the dialog is open. */
#ifndef PSX_LAUNCHER_LAUNCHER_FILE_PICKER_H
#define PSX_LAUNCHER_LAUNCHER_FILE_PICKER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when zenity or kdialog is an executable file in one of PATH's folders. */
int launcher_native_file_picker_available(void);

/* title null or empty: "Select file"; patterns like "*.cue" (count of
 * them; none: every file); label names the filter (may be null). */
int launcher_try_pick_file(const char *title, const char *const *patterns, int count, const char *label, char *out,
                           size_t out_size);
int launcher_try_pick_folder(const char *title, char *out, size_t out_size);
int launcher_try_pick_save_file(const char *title, const char *const *patterns, int count, const char *label,
                                char *out, size_t out_size);

/* As the trying forms; 1 when a path was chosen, else 0. */
int launcher_pick_file(const char *title, const char *const *patterns, int count, const char *label, char *out,
                       size_t out_size);
int launcher_pick_folder(const char *title, char *out, size_t out_size);
int launcher_pick_save_file(const char *title, const char *const *patterns, int count, const char *label, char *out,
                            size_t out_size);
/* "Select game file", no patterns. */
int launcher_pick_rom(char *out, size_t out_size);

/* With VORLIN_UI_PICKER_SELFTEST set, non-empty and neither "0" nor
 * "false": prints the three self-test lines on standard output and answers
 * 1; otherwise 0 and nothing printed. */
int launcher_file_picker_selftest(void);

/* The warning box shown when the chosen file does not match the filter
 * (SDL's message box by default); tests replace it. */
extern void (*g_launcher_picker_warning)(const char *title, const char *text);

#ifdef __cplusplus
}
#endif

#endif
