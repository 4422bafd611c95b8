/* The start-up decision of BIOS high-level emulation: from the settings,
 * the environment and the active image's anchors, whether the kernel-call
 * emulation and the boot-shell skip are on, and the lines start-up prints
 * about them. */
#ifndef PSX_CORE_BIOS_HLE_PLAN_H
#define PSX_CORE_BIOS_HLE_PLAN_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PsxBiosHlePlanInputs {
    int bios_hle;    /* the setting "bios_hle", overridden by PSX_BIOS_HLE */
    int keep_intro;  /* "bios_hle_keep_intro", overridden by PSX_BIOS_HLE_KEEP_INTRO */
    int fast_boot;   /* "fast_boot" */
    int has_deliver; /* the image record has deliver_event_ret */
    int has_shell;   /* the image record has shell_entry_phys */
    int entry_known; /* the game's boot entry is configured */
} PsxBiosHlePlanInputs;

typedef struct PsxBiosHlePlan {
    int call_hle_on;
    int call_hle_unavailable;  /* asked for, but the image has no DeliverEvent anchor */
    int boot_skip_on;
    int boot_skip_unavailable; /* wanted, but the image has no shell entry anchor */
} PsxBiosHlePlan;

/* The pure decision: the call emulation where asked for and the image has
 * the anchor; the skip wanted with the emulation (unless the intro is kept)
 * or for a fast boot, and then only with a known game entry. */
PsxBiosHlePlan psx_bios_hle_plan(const PsxBiosHlePlanInputs *inputs);

/* The plan's unavailability lines for the image name (null or empty: "?"),
 * each with its line end; nothing when there are none. Answers the length
 * (snprintf's rule). */
int psx_bios_hle_plan_unavailable_text(const PsxBiosHlePlan *plan, const char *image_name, char *out, size_t size);

/* The backend line of the configuration in force:
 * "tolvane: bios_backend=%s  bios_boot=%s  image=%s\n". */
int psx_bios_hle_backend_line(const char *image_name, char *out, size_t size);

/* Start-up's sequence: the unavailability lines on standard output, the
 * configuration, then the backend line. Answers the plan. */
PsxBiosHlePlan psx_bios_hle_start(const PsxBiosHlePlanInputs *inputs, const char *image_name);

/* A feature switch from the environment: when the variable is set, on when
 * its value is non-empty and does not start with "0"; the setting when it
 * is unset. */
int psx_bios_hle_env_switch(const char *variable, int setting);

#ifdef __cplusplus
}
#endif

#endif
