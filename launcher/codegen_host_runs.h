/* The code-generation host's runs of the code generator and the setup
 * choices they carry: the BIOS and disc choices kept in memory and as the
 * one-line sidecars bios.cfg and disc.cfg, the disc roster of the game
 * configuration, the runner that starts one generator command and reads
 * its progress lines, and Generate, Rebuild and FMV optimisation.
 *
 * Operations answer 1 for success and 0 for failure with one line in the
 * caller's error buffer; the persist slots always answer 0. They run on
 * the launcher's job thread (the persist slots on the UI thread while no
 * job runs), one at a time. */
#ifndef PSX_LAUNCHER_CODEGEN_HOST_RUNS_H
#define PSX_LAUNCHER_CODEGEN_HOST_RUNS_H

#include <stddef.h>

#include "launcher/codegen_host_install.h"
#include "launcher/launcher_records.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CODEGEN_WIZARD_BIOS_BYTES = 1100,
    CODEGEN_WIZARD_DISCS = 8,
    CODEGEN_WIZARD_DISC_BYTES = 1024,
    CODEGEN_DISC_SET_TEXT_BYTES = 8239,
    CODEGEN_ROSTER_LINE_BYTES = 1600,
    CODEGEN_RUN_LINE_BYTES = 16384,
    CODEGEN_RUN_LAST_BYTES = 480,
    CODEGEN_RUN_MESSAGE_BYTES = 240,
    CODEGEN_RUN_FIELD_BYTES = 64,
    CODEGEN_RETAIL_BIOS_SIZE = 524288,
};

/* --- setup choices (codegen_host_setup_choices.cpp) --- */

extern char g_wizard_bios[CODEGEN_WIZARD_BIOS_BYTES]; /* absolute; empty: none */
extern int g_wizard_bios_explicit;                    /* a choice (perhaps "none") was persisted */
extern char g_wizard_discs[CODEGEN_WIZARD_DISCS][CODEGEN_WIZARD_DISC_BYTES];
extern int g_wizard_disc_count; /* one more than the last non-empty entry */

/* Empties the choices (the host does when it is applied). */
void codegen_host_choices_reset(void);

/* 1 when the file's first line is non-empty after trailing spaces, tabs,
 * CR and LF are removed (and fits). */
int read_line_file(const char *path, char *out, size_t size);
/* The text and a newline through the shared writer; a null or empty text
 * removes the file; nothing for an empty path. 1 when done. */
int write_line_file(const char *path, const char *text);
/* write_line_file for the file called name in the folder of path. */
int write_sidecar_near_exe(const char *path, const char *name, const char *text);
/* 1 and the real absolute path (out holds CODEGEN_WIZARD_BIOS_BYTES) of
 * the first regular file among: the path; for a relative one, the project
 * root joined with it, then the built program's folder joined with it. */
int absolutize_existing_file(char *out, const char *path);

/* The persist slots. A BIOS (not null) becomes the explicit choice: its
 * real path when it names a file, else none (its bios.cfg files removed).
 * A disc that names a file is written as its real path, any other as
 * given. Both go everywhere: the project root, the working folder, beside
 * the built program and in the build folder. */
int host_persist_setup(void *user, const char *disc, const char *bios);
/* The BIOS as above, then the first eight of the set in g_wizard_discs and
 * as disc.cfg, one line a disc (nothing when every entry is empty). */
int host_persist_setup_discs(void *user, const char *const *discs, int count, const char *bios);
/* The choices beside the program a relaunch starts, in the working folder
 * and in the project root. */
void persist_relaunch_sidecars(const char *exe, const char *disc);

/* --- disc roster (codegen_host_disc_roster.cpp) --- */

extern char g_disc_paths[CODEGEN_WIZARD_DISCS][CODEGEN_WIZARD_DISC_BYTES];
extern int g_num_discs; /* 0 unless the game configuration names two or more */
extern VorlinLauncherCDisc g_disc_roster[CODEGEN_WIZARD_DISCS];

/* The "discs" array of the game configuration's "[game]" table. */
void load_game_toml_disc_roster(void);

/* --- runner (codegen_host_runner.cpp) --- */

/* The string value of "key":"..." (compact: the colon and the quote
 * right after the key), a backslash taking the next character literally
 * (one at the very end stays); at most 63 characters. out is unchanged
 * when the text is absent. */
void json_get_string(const char *line, const char *key, char out[CODEGEN_RUN_FIELD_BYTES]);
/* The same into a buffer of any size. */
void json_get_string_sized(const char *line, const char *key, char *out, size_t size);
/* "pct": then optional blanks and a number; -1 without. */
float json_get_pct(const char *line);

/* Starts argv (element 0 looked up on the host PATH without a slash) with
 * the host environment, both output streams into one pipe, reads its
 * progress lines, and answers 1 for exit status 0; else 0 and the message
 * (label names the command in it). */
int run_cli_posix(const char *const *argv, CodegenProgressFn progress, void *user, char *err, size_t err_size,
                  const char *label);

/* --- Generate, Rebuild and FMV optimisation --- */

int host_prepare_generate(const char *disc, char *out, size_t out_size, char *err, size_t err_size,
                          CodegenProgressFn progress, void *user);
int host_rebuild_game_ex(const char *disc, int optimise, char *out, size_t out_size, char *err, size_t err_size,
                         CodegenProgressFn progress, void *user);
int host_rebuild_game(const char *disc, char *out, size_t out_size, char *err, size_t err_size,
                      CodegenProgressFn progress, void *user);
int host_pgo_optimize(const char *disc, char *out, size_t out_size, char *err, size_t err_size,
                      CodegenProgressFn progress, void *user);

/* The retail dump search of Generate: 1 and the path of the first
 * SCPH-1001 image (524,288 bytes, CRC-32 0x37157331) under the project
 * root or the built program's folder (six levels, six sub-folders). */
int codegen_find_retail_bios(char *out, size_t size);

#ifdef __cplusplus
}
#endif

#endif
