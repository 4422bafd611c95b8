/* Savestate slots: twelve slots (0..11) per BIOS kind and disc, each a
 * machine snapshot file ("BXSP") with a 128 x 96 thumbnail beside it.
 * Requests only post; savestate_poll, at the interrupt check's safe
 * points, carries them out where the guest can be resumed, and a
 * successful load resumes the guest through the scheduler (it does not
 * return into the poll). The folder layout under the root, the one-time
 * migration of an older flat layout into per-BIOS folders, the slot
 * queries of the save-state menu and the debug server's status text live
 * here too. Main thread only. All C linkage.
 *
 * Files: <dir>/state_<ENTRY PC>[_discN]_slotNN.pst and .thumb, where dir is
 * root/<bios token>; written whole under a temporary name and renamed. */
#ifndef PSX_STATE_SAVESTATE_H
#define PSX_STATE_SAVESTATE_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;

#define SAVESTATE_SLOTS 12
#define SAVESTATE_THUMB_W 128
#define SAVESTATE_THUMB_H 96
#define SAVESTATE_THUMB_MAGIC 0x48545350u /* "PSTH" */
#define SAVESTATE_THUMB_BYTES (12u + 4u * SAVESTATE_THUMB_W * SAVESTATE_THUMB_H) /* 49,164 */
#define SAVESTATE_SLOT_FILE_MAX (16u << 20)
#define SAVESTATE_BLOB_MAX (64u << 20)

/* ---- configuration ---------------------------------------------------------------------- */

/* Disc above 0: file names carry "_disc<disc>"; otherwise none. */
void savestate_set_disc_scope(int disc);
/* Slots under root/bios_token (an empty token: the root; an empty root:
 * the working directory), with the checksum and entry pc every snapshot
 * carries. word_sum, the OpenBIOS image's word sum (0 none), taken as a
 * u32, sorts the flat layout's files at the first configuration of a root.
 * A root or slot folder too long for the slot files' names leaves
 * savestates off, with a line. */
void savestate_configure(const char *root, uint32_t bios_checksum, uint32_t entry_pc, const char *bios_token,
                         int word_sum);
const char *savestate_dir(void);
const char *savestate_root_dir(void);
const char *savestate_bios_token(void);
uint32_t savestate_openbios_wordsum(void);
void savestate_get_integrity(uint32_t *bios_checksum, uint32_t *entry_pc);

/* ---- slot files (0 before configuration or for a slot outside 0..11) ------------------- */

int savestate_slot_path(int slot, char *buf, size_t size);
/* The slot file is a regular file longer than 0 bytes. */
int savestate_slot_exists(int slot);
/* Its modification time (seconds) when it exists; else 0 stored. */
int savestate_slot_mtime(int slot, time_t *out);
/* The slot's thumbnail from the current display. */
int savestate_capture_thumb(int slot);
/* 128 x 96 pixels of the display as it is now (the CPU copy of VRAM made
 * current first), opaque, pixel (c, r) from (c * W / 128, r * H / 96) of
 * a W x H display (320 x 240 for sizes of 0); every pixel disabled_argb
 * while the display is off. */
void savestate_sample_thumb(uint32_t *pixels, uint32_t disabled_argb);
/* 12,288 ARGB pixels of a thumbnail file with the exact header and size;
 * width 128 and height 96 only. */
int savestate_read_thumb(int slot, uint32_t *pixels, int width, int height);
/* The whole slot file (1 byte to 16 MiB) in a heap buffer the caller
 * frees; both pointers cleared first. */
int savestate_read_slot(int slot, void **data, size_t *size);
/* Whether the slot would load: the snapshot checks' answer, their reason
 * in the buffer ("not_configured", "missing" before them). */
int savestate_slot_compatible(int slot, char *reason, size_t size);
/* A prepared snapshot as the slot file; the lines of a failure on stderr. */
int savestate_write_slot(int slot, const void *data, size_t size);

/* ---- requests and the poll -------------------------------------------------------------- */

int savestate_request_save(int slot);
int savestate_request_load(int slot);
/* The same without the netplay refusal, and a load from a snapshot in
 * memory (copied; reports slot 0): the synced path of a session. */
int savestate_request_save_protocol(int slot);
int savestate_request_load_protocol(int slot);
int savestate_request_load_blob_protocol(const void *data, size_t size);
int savestate_pending(void);
/* Whether a snapshot may resume at pc: non-zero, a multiple of 4,
 * dispatchable and none of the reset-time and exception vectors
 * (0x80000000, 0x80000080, 0xBFC00180). Loads refuse any other pc. */
int savestate_resume_pc_usable(uint32_t pc);
/* The first usable resume pc of a snapshot taken now, 0 for none, from:
 * the recorded safe resume pc when the interrupt resume context has a
 * site, the hint, the CPU state's pc, the compiled resume pc, the last
 * interrupt check's pc, the rollback sticky pc and the CPU state's r31. */
uint32_t savestate_choose_resume_pc(const CPUState *cpu, uint32_t hint);
/* Carries out a pending save, then a pending load; pc is the interrupt
 * check's resume hint. */
void savestate_poll(CPUState *cpu, uint32_t pc);

/* ---- status ----------------------------------------------------------------------------- */

/* "generation":N,"pending":N,"last_ok":N,"last_op":"save|load","last_slot":N */
void savestate_status_json(char *buf, size_t size);
int savestate_take_load_completed(void);
int savestate_take_load_failed(void);
int savestate_take_save_failed(void);
uint32_t savestate_last_save_pc(void);

/* Test seam: the monotonic clock of the save deferral in milliseconds
 * (null: CLOCK_MONOTONIC). */
void savestate_set_clock_for_tests(double (*now_ms)(void));
/* Forgets everything (unconfigured, nothing pending), for tests. */
void savestate_reset_for_tests(void);

#ifdef __cplusplus
}
#endif

#endif
