/* Layouts of the tables that translated units carry: BIOS dispatch tables,
 * image records, kernel bodies and patch ranges, and the game's dispatch
 * rows, index and code ranges. Shared by C11 translated units and the C++
 * runtime, so plain C only. */
#ifndef PSX_TABLES_H
#define PSX_TABLES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;
typedef void (*PsxTranslatedFn)(CPUState *cpu);

/* One row of a BIOS image's dispatch table, keyed by physical address. */
typedef struct PsxDispatchEntry {
    uint32_t key;
    PsxTranslatedFn fn;
} PsxDispatchEntry;

/* Identity and layout of one BIOS image. */
typedef struct PsxBiosImage {
    uint32_t kbless_ram_lo;
    uint32_t kbless_ram_hi;
    uint32_t kbless_rom_off;
    uint32_t shell_entry_phys;
    uint32_t deliver_event_ret;
    uint32_t size;
    uint32_t crc32;
    uint32_t image_wordsum;
    const char *sha256;
    const char *image_id;
    int bundled;
} PsxBiosImage;

/* [body_lo, body_hi) is the function body that holds the key addr. */
typedef struct PsxKernelBody {
    uint32_t addr;
    uint32_t body_lo;
    uint32_t body_hi;
} PsxKernelBody;

/* RAM-kernel byte range that translated code guards instead of comparing. */
typedef struct PsxKernelPatchRange {
    uint32_t lo;
    uint32_t hi;
} PsxKernelPatchRange;

typedef struct PsxBiosBackend {
    const PsxBiosImage *image;
    void (*dispatch)(CPUState *cpu, uint32_t target);
    void (*dispatch_call)(CPUState *cpu, uint32_t target, uint32_t return_pc);
    const PsxKernelBody *kernel_bodies;
    uint32_t kernel_body_count;
    const PsxKernelPatchRange *patch_ranges;
    uint32_t patch_range_count;
} PsxBiosBackend;

/* Guest code a translated game function was made from. */
typedef struct PsxGameCodeRange {
    uint32_t start;
    uint32_t length;
} PsxGameCodeRange;

/* One translated entry (function entry or resume point) of the game. */
typedef struct PsxGameDispatchEntry {
    uint32_t guest_addr;
    uint32_t resume_pc;
    uint32_t first_range;
    uint32_t range_count;
    PsxTranslatedFn fn;
} PsxGameDispatchEntry;

/* The per-image parameters of a BIOS image's dispatcher (generated with the
 * image's dispatch table; the runtime's one dispatcher loop is fed with
 * them). Ranges are physical and half-open. */
typedef struct PsxDispatcherParams {
    const PsxDispatchEntry *table; /* sorted by key, no duplicates */
    uint32_t table_count;
    uint32_t kernel_key_lo;        /* RAM-kernel keys [lo, hi) */
    uint32_t kernel_key_hi;
    uint32_t kernel_rom_lo;        /* the ROM the kernel is copied from [lo, hi) */
    uint32_t kernel_rom_hi;
    uint32_t shell_lo;             /* the shell window in RAM [lo, hi) */
    uint32_t shell_hi;
    uint32_t shell_rom;            /* ROM address of the shell window's start */
    uint32_t extra_addr;           /* an exact address with its own entry (0 = none) */
    PsxTranslatedFn extra_fn;
} PsxDispatcherParams;

/* Provided by the generated units (or the empty unit when none exist). */
extern const PsxBiosBackend *const psx_bios_builtin_registry[];
extern const uint32_t psx_bios_builtin_registry_count;

extern const PsxGameDispatchEntry k_psx_game_dispatch[];
extern const uint32_t k_psx_game_dispatch_count;
extern const uint16_t k_psx_game_dispatch_index[];
extern const uint32_t k_psx_game_dispatch_index_count;
extern const PsxGameCodeRange k_psx_game_code_ranges[];
extern const uint32_t k_psx_game_code_range_count;

/* The game's text window (physical, inclusive) and the guest word address
 * of index slot 0; this game's unit carries 0x180000-0x18AFFF and
 * 0x80180834 (8,065 slots up to 0x80188634). */
extern const uint32_t k_psx_game_text_lo;
extern const uint32_t k_psx_game_text_hi;
extern const uint32_t k_psx_game_index_base;

#ifdef __cplusplus
}
#endif

#endif
