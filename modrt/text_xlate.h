// Live text translation: TOML tables of translated text turned into
// full-width Shift-JIS and placed where the game reads its Japanese text,
// at every guest function dispatch and in uploaded VRAM.
//
// The tables are the ".toml" files of "<base folder>/translations"; start-up
// loads them once (text_xlate_init) and again when the language in force
// changes (text_xlate_set_language). Each dispatch redirects argument
// registers that point at a tabled record to a translated copy below the
// stack, patches fixed labels, messages and separators in place every 512th
// call, and gathers untranslated records while capture is on
// (PSX_XLATE_CAPTURE). text_xlate_debug_json answers the module's report.
#pragma once

#include <stdint.h>

#include "core/psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

// Non-zero exactly while capture is on or a table is armed: the dispatch
// reads this word and calls text_xlate_on_dispatch only then.
extern int g_text_xlate_active;

// Language (PSX_LANG over the argument) and table folder (base_dir joined
// with "translations"), the capture switch, then the first load.
void text_xlate_init(const char *base_dir, const char *language);
// Reloads when the language in force (PSX_LANG over the argument; null is
// "") differs from the current one.
void text_xlate_set_language(const char *language);

// The look at every dispatch of pc: may rewrite a0-a3 and guest RAM.
void text_xlate_on_dispatch(CPUState *cpu, uint32_t pc);
// The end of a CPU-to-VRAM transfer of the rectangle (x, y, w, h).
void text_xlate_vram_upload(int x, int y, int w, int h);

// The report for command ("reload", "stats", "vpatch", "glyph", "todo",
// anything else: every capture; null: "stats") as JSON text in out, NUL-
// terminated and never longer than capacity - 1. Answers the characters
// written, 0 when out is null or capacity below 1 (or when not even the
// answer without its list entries fits).
int text_xlate_debug_json(const char *command, char *out, int capacity);

// How many times the module's table lock has been taken since start.
uint64_t text_xlate_lock_count(void);

#ifdef __cplusplus
}
#endif
