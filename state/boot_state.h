/* Machine snapshots ("BXSP"): the whole emulated console at one guest
 * instant, written to files (sections of 256 bytes and more compressed with
 * zlib) or to memory buffers (raw: every section as it is), checked and
 * applied back. Log prefix "boot_state: ".
 *
 * Layout, little-endian, no padding: a header of nine u32 (magic "BXSP",
 * version 7, or 8 with the mod pools in use, BIOS checksum, entry pc,
 * codegen hash, ABI tag, codegen version, section count, memory-layout
 * cookie), then the sections, each a u32 id, u32 flags (0 stored, 1 a u32
 * uncompressed length and a zlib stream), u64 stored length and the
 * payload. Sections in order: 1 CPU, 2 RAM, 3 scratchpad, [17 mod pools],
 * 4 interrupts, 5 root counters, 6 clock, 7 GPU, 8 VRAM, 9 SPU, 10 sound
 * RAM, 11 CD-ROM, 12 DMA, 13 serial port, 15 MDEC, 16 i-cache tags,
 * 14 dirty-RAM page bitmap.
 *
 * The module does not choose the instant: callers stop the guest where it
 * can resume, hand in a CPUState whose pc is the resume pc, and after a load
 * run psx_cycles_resync_after_restore and interrupts_resync_after_restore
 * before resuming at the restored pc. A load checks the whole snapshot
 * before it changes anything; when a device then refuses its section the
 * machine is put back from a raw snapshot taken just before, so a failed
 * load never leaves a partly loaded machine. Every refusal prints one
 * "boot_state: reject — ..." line to standard error.
 *
 * Files are written whole (core/file_write.h): a failed save leaves the
 * file that was there. Main thread only. All functions answer 1 on success
 * and 0 on failure unless said otherwise. C linkage. */
#ifndef PSX_STATE_BOOT_STATE_H
#define PSX_STATE_BOOT_STATE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;

#define BOOT_STATE_MAGIC 0x50535842u
#define BOOT_STATE_VERSION 7u
#define BOOT_STATE_VERSION_MOD_MEMORY 8u
#define BOOT_STATE_CODEGEN_HASH 0xBAA243B3u
#define BOOT_STATE_ABI_TAG 25
#define BOOT_STATE_CODEGEN_VERSION 13u
#define BOOT_STATE_SECTIONS 16u
#define BOOT_STATE_SECTIONS_MOD_MEMORY 17u
/* XORed into the layout cookie while guest RAM is 8 MiB. */
#define BOOT_STATE_RAM_8MB_COOKIE 0x384D4252u
#define BOOT_STATE_HEADER_BYTES 36u
#define BOOT_STATE_SECTION_HEADER_BYTES 16u
/* The largest file or buffer, stored section and inflated section. */
#define BOOT_STATE_MAX_BYTES (64u * 1024u * 1024u)
#define BOOT_STATE_MAX_SECTIONS 256u
/* Payloads from this length on are compressed in files. */
#define BOOT_STATE_COMPRESS_MIN 256u

/* The header's nine words, in file order. */
typedef struct BootStateHeader {
    uint32_t magic;
    uint32_t version;
    uint32_t bios_checksum;
    uint32_t entry_pc;
    uint32_t codegen_hash;
    uint32_t abi_tag;
    uint32_t codegen_version;
    uint32_t section_count;
    uint32_t layout_cookie;
} BootStateHeader;

/* The cookie a snapshot made now carries. */
uint32_t boot_state_layout_cookie(void);

/* A compressed snapshot file at path (replacing what was there only once
 * it is whole and on the disk). */
int boot_state_save(CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc, const char *path);
/* A compressed snapshot in a new heap buffer the caller frees; on failure
 * *out_data is null and *out_length 0. */
int boot_state_save_buffer(CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc, uint8_t **out_data,
                           size_t *out_length);
/* The same with every section stored as it is (in-memory snapshots). */
int boot_state_save_buffer_raw(CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc, uint8_t **out_data,
                               size_t *out_length);

/* Checks the header only: 1 when it would be accepted; else 0 with the
 * reasons, comma-separated, in reason (cut to reason_size; may be null). */
int boot_state_check_buffer(const uint8_t *data, size_t length, uint32_t bios_checksum, uint32_t entry_pc,
                            char *reason, size_t reason_size);
/* Appends one reason to a comma-separated reason text. */
void boot_state_append_reason(char *text, size_t size, const char *reason);
/* The nine header words; 0 for null data or a length outside 36 bytes to
 * 64 MiB. */
int boot_state_parse_header(const uint8_t *data, size_t length, BootStateHeader *out);

/* Checks every section, then applies the snapshot to the machine and cpu;
 * the data stays the caller's. */
int boot_state_load_buffer(const uint8_t *data, size_t length, uint32_t bios_checksum, uint32_t entry_pc,
                           CPUState *cpu);
/* The same from a regular file, opened without blocking; the lines of a
 * refusal name the file. */
int boot_state_load(const char *path, uint32_t bios_checksum, uint32_t entry_pc, CPUState *cpu);
/* The pc a snapshot would restore, read from its first section when that is
 * the CPU's, stored as it is and whole; 0 (and *pc 0) for anything else. */
int boot_state_peek_resume_pc(const uint8_t *data, size_t length, uint32_t *pc);

/* The game-start capture: set arms it (at most 511 characters of the path
 * are kept; a null or empty path disarms); trigger, called when the game
 * starts, writes a compressed snapshot there with the armed checksum and
 * entry pc and disarms, whatever the outcome. */
void boot_state_set_capture(const char *path, uint32_t bios_checksum, uint32_t entry_pc);
void boot_state_trigger_capture(CPUState *cpu);
/* 1 while a capture is armed. */
int boot_state_capture_armed(void);

/* The VRAM mirror that raw snapshots keep while dirty-row tracking is on:
 * the rows the last VRAM section copied (512 for a whole copy), whether it
 * copied only the dirty rows, and the reset (mirror invalid, 512, 0). */
uint32_t boot_state_last_vram_dirty_rows(void);
int boot_state_last_vram_incremental(void);
void boot_state_vram_mirror_reset(void);

#ifdef __cplusplus
}
#endif

#endif
