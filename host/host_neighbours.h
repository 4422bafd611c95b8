/* What the start-up uses of the launcher and code-generation host, of the
 * mod runtime and text translation and of the OpenGL renderer (each module
 * implements its part, a stand-in until the module exists). C linkage but
 * for the mod runtime's namespace; main thread only. */
#ifndef PSX_HOST_HOST_NEIGHBOURS_H
#define PSX_HOST_HOST_NEIGHBOURS_H

#ifdef __cplusplus
extern "C" {
#endif

/* The code-generation host's look at the arguments, first thing in the
 * start-up: with "--setup-selfcheck" among them it prints its self-check
 * report and ends the process; otherwise it returns without effect. */
void psx_game_codegen_forward_if_built(int argc, char **argv);

/* A boot-timing mark: with PSX_LAUNCHER_BOOT_TIMING (else LNG_BOOT_TIMING)
 * set and not starting with "0", one line with the milliseconds since the
 * previous mark and since the first; otherwise nothing. */
void launcher_boot_timing_mark(const char *label);

/* Live text translation: the language (PSX_LANG, when set and non-empty,
 * wins; an empty code keeps the current one, initially "en") and the
 * tables of folder's "translations" folder. */
void text_xlate_init(const char *folder, const char *language);

/* The OpenGL renderer's native-wide fast path: when on, primitives wholly
 * inside the 4:3 centre are not drawn a second time into the wide target. */
void gl_renderer_set_wide_fast(int on);

#ifdef __cplusplus
}

namespace TolvaneV4 {
/* Whether the launcher's mod pages hide the hidden features. */
void mod_runtime_set_hide_hidden_features(bool hide);
}
#endif

#endif
