/* The launcher's job thread: one long task at a time (preparing
 * or regenerating the disc's sources, rebuilding the game, installing the
 * toolchain, the two video optimisations, preparing a BIOS) run by the
 * host's callbacks on a detached thread, its starters, and the per-frame
 * poll that turns a finished job into launcher state.
 *
 * g_prep_job is the one record the job thread and the UI share; its
 * progress fields, done and success are read and written under
 * g_prep_lock. A job keeps its own copy of its inputs and of the callbacks
 * it calls, so it may outlive the launcher window. Everything else here
 * runs on the UI thread. */
#ifndef PSX_LAUNCHER_LAUNCHER_JOBS_H
#define PSX_LAUNCHER_LAUNCHER_JOBS_H

#include <stddef.h>

#include "launcher/launcher_model.h"

#ifdef __cplusplus
#include <mutex>
extern "C" {
#endif

enum {
    LAUNCHER_JOB_PREPARE_DISC = 0,
    LAUNCHER_JOB_REBUILD = 1,
    LAUNCHER_JOB_TOOLCHAIN = 2,
    LAUNCHER_JOB_PGO = 3,
    LAUNCHER_JOB_FMV_TIMING = 4,
    LAUNCHER_JOB_BIOS_PREPARE = 5
};

/* The callbacks a job calls, copied from the model when it starts. */
typedef struct LauncherJobSlots {
    VorlinLauncherCJobFn generate, rebuild, pgo_optimize, fmv_timing;
    int (*disc_convert)(const char *in, char *out, size_t out_size, char *msg, size_t msg_size);
    int (*ensure_toolchain)(int mode, const char *zip, char *msg, size_t msg_size, VorlinLauncherCProgressFn progress,
                            void *user);
    int (*bios_prepare)(const char *bios, char *msg, size_t msg_size, VorlinLauncherCBiosPrepareProgress progress,
                        void *user);
} LauncherJobSlots;

typedef struct LauncherPrepJob {
    LauncherModel *model;   /* the owner; cleared by the poll when it takes the result */
    char input_path[512];   /* the image, or the BIOS of a BIOS preparation */
    char result_path[512];  /* the image or executable made; "ok" after a toolchain or BIOS job */
    char message[256];      /* the callback's failure or information text */
    char progress_text[256];
    char zip_path[512];     /* the toolchain archive the player chose */
    float fraction;         /* the latest progress fraction; -1 none */
    int kind;               /* LAUNCHER_JOB_* */
    int mode;               /* toolchain: 0 from the archive, 1 install, 2 update */
    int success;
    int done;
    int progress_dirty;
    LauncherJobSlots slots;
} LauncherPrepJob;

extern LauncherPrepJob g_prep_job;

/* The starters: each refuses silently without a model, while a job runs,
 * or without the kind's callback, and otherwise marks the model busy and
 * starts the thread ("Failed to start prepare thread." when it cannot). */
void launcher_model_start_prepare_disc(LauncherModel *model, const char *path);
void launcher_model_start_rebuild(LauncherModel *model);
void launcher_model_start_ensure_toolchain(LauncherModel *model);
void launcher_model_begin_bios_prepare(LauncherModel *model);

/* "Optimize FMV Playback?" and "Apply FMV Timing Opt?": raise, drop, or
 * accept (which starts the job). */
void launcher_model_request_pgo_optimize(LauncherModel *model);
void launcher_model_pgo_confirm_cancel(LauncherModel *model);
void launcher_model_pgo_confirm_accept(LauncherModel *model);
void launcher_model_request_fmv_timing_optimize(LauncherModel *model);
void launcher_model_fmv_timing_confirm_cancel(LauncherModel *model);
void launcher_model_fmv_timing_confirm_accept(LauncherModel *model);

/* Whether the setup may leave its toolchain step, and the player's "Skip
 * for now" of an offered toolchain update. */
int launcher_model_can_advance_toolchain(const LauncherModel *model);
void launcher_model_skip_toolchain_update(LauncherModel *model);

/* Each frame while the model is busy: the job's progress into the model,
 * and a finished job's outcome. */
void launcher_model_poll_prepare_disc(LauncherModel *model);

/* The progress callback every job callback gets, with the job as user. */
void prep_progress_cb(void *job, const char *text, float fraction);

/* The thread body over a job record. */
void prep_thread_main(LauncherPrepJob *job);

/* Test seam: the next job thread fails to start, once. */
void launcher_jobs_fail_next_thread_start(void);

#ifdef __cplusplus
}
extern std::mutex g_prep_lock;
#endif

#endif
