/* The background overlay compiler: the compile backend (gcc or tcc), the
 * compile command run through "/bin/sh" as a child in its own process
 * group, one run at a time, its output read by a watch thread for the
 * result line "PSX_SHARD_RESULT ok=%u failed=%u skipped=%u", the loader's
 * rescan after every run, an exponential back-off between failed runs and
 * a broken setup reported once; and the code provider through which the
 * auto-capture tick and the host frame reach it.
 *
 * Main thread, except the configuration calls, which the start-up worker
 * makes before the guest starts. The process environment is never changed:
 * each run hands its child the program's environment plus the variables
 * recorded by autocompile_configure. All C linkage. */
#ifndef PSX_OVERLAYS_AUTOCOMPILE_H
#define PSX_OVERLAYS_AUTOCOMPILE_H

#include <stddef.h>
#include <stdint.h>

#include "host/host_frame_neighbours.h" /* CodeProvider, code_provider_active */

#ifdef __cplusplus
extern "C" {
#endif

/* ---- compile backend ------------------------------------------------------------ */

enum {
    OVERLAY_BACKEND_AUTO = 0,        /* requested only */
    OVERLAY_BACKEND_GCC = 1,
    OVERLAY_BACKEND_TCC = 3,
    OVERLAY_BACKEND_AUTO_NO_GCC = 4, /* requested only: resolves to tcc */
};

/* The configured name (null, "", "auto", "gcc", "tcc", "auto-no-gcc"),
 * overridden by a non-empty PSX_OVERLAY_BACKEND naming one of them;
 * returns and stores 1 (gcc) or 3 (tcc). */
int overlay_backend_resolve(const char *configured, int gcc_toolchain);
/* "gcc", "tcc", "auto-no-gcc", or "auto" for any other value. */
const char *overlay_backend_name(int backend);
/* The last resolved backend; 0 before the first resolution. */
int overlay_backend_active(void);

/* 1 when "gcc", "cc" or "clang" can be opened in a folder of PATH (empty
 * elements and those of 480 characters or more skipped); answered once. */
int autocompile_toolchain_available(void);

/* ---- the compiler ---------------------------------------------------------------- */

/* The cache folder and capture path handed to compile runs (null gives
 * empty, each cut to 511 characters); before autocompile_configure. */
void autocompile_set_cache_paths(const char *cache_dir, const char *capture_path);
/* The command (at most 8,191 characters, else refused with a line on
 * standard error and autocompile left unconfigured) and the folder the
 * child changes into (empty: the process's own); reports the command's
 * interpreter. */
void autocompile_configure(const char *command, const char *working_dir);
int autocompile_configured(void);
int autocompile_busy(void);
/* Starts one run; 1 when started, 0 when none is configured, one is in
 * progress or uncollected, the back-off's retry time has not come, or the
 * start failed. */
int autocompile_request(void);
/* Collects a finished run (once per host frame): result, rescan, back-off. */
void autocompile_poll_main(void);
/* Stops a running child (SIGTERM to its group, SIGKILL after about 3 s)
 * and joins the watch thread. */
void autocompile_shutdown(void);
/* The first degraded reason, or null when none. */
const char *autocompile_degraded_reason(void);
/* The status object (JSON, no spaces), cut to the buffer's size. */
void autocompile_status_json(char *out, size_t size);

/* 1 when text is a valid result line; the three values go to the outputs
 * (any may be null). */
int autocompile_parse_result_line(const char *text, size_t length, uint32_t *ok, uint32_t *failed,
                                  uint32_t *skipped);

/* ---- code provider --------------------------------------------------------------- */

/* Resolves the backend (the result is not used further) and makes the
 * autocompile provider the active one (it already is from the start). */
void code_provider_init(const char *configured_backend, int gcc_toolchain);
/* The autocompile provider: "gcc", autocompile_configured, _request,
 * _busy, _poll_main. */
extern const CodeProvider g_autocompile_provider;

/* ---- test seams ------------------------------------------------------------------ */

/* The monotonic millisecond clock: 1 with the time, 0 when it cannot be
 * read; null restores the real one. */
void autocompile_set_clock_for_tests(int (*ms)(uint64_t *now));
/* Back to a fresh process (a running child stopped first): unconfigured,
 * no paths, counters, back-off and degraded reason cleared, the toolchain
 * answer forgotten, the real clock. */
void autocompile_reset_for_tests(void);
/* Forgets the cached answer of autocompile_toolchain_available. */
void autocompile_toolchain_forget_for_tests(void);
/* Clears the degraded reason. */
void autocompile_degraded_clear_for_tests(void);

/* Internal: records the degraded reason unless one is recorded. */
void autocompile_degraded_record(const char *reason);

#ifdef __cplusplus
}
#endif

#endif
