/* The binary interface of a BIOS backend module: a shared object built at
 * run time from a player's own BIOS dump (core/psx_bios_module.h loads it).
 *
 * A module exports exactly these four functions, by these names:
 *
 *   uint32_t psx_bios_module_abi(void)           PSX_BIOS_MODULE_ABI
 *   uint32_t psx_bios_module_codegen_hash(void)  PSX_BIOS_MODULE_CODEGEN_HASH
 *   int psx_bios_module_init(const PsxOverlayCallbacks *overlay,
 *                            const PsxBiosModuleCallbacks *host)
 *                                                0 refuses the tables
 *   const PsxBiosBackend *psx_bios_module_backend(void)
 *
 * The host calls init once, before anything else runs, with the overlay
 * loader's table and the table below; both live for the whole run, so a
 * module may keep their addresses. Its translated units bind to the runtime
 * functions of core/psx_runtime.h, which the program exports.
 *
 * C11 and C++, shared with code built elsewhere: the layout is pinned. */
#ifndef PSX_CORE_PSX_BIOS_MODULE_ABI_H
#define PSX_CORE_PSX_BIOS_MODULE_ABI_H

#include <stddef.h>
#include <stdint.h>

#include "core/psx_tables.h"

#ifdef __cplusplus
extern "C" {
#define PSX_BIOS_MODULE_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define PSX_BIOS_MODULE_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* The module interface's version. */
#define PSX_BIOS_MODULE_ABI 1u
/* The translated-code contract a module was generated for (the code
 * generator's hash); a module made for another contract is refused. */
#define PSX_BIOS_MODULE_CODEGEN_HASH 0xBAA243B3u

typedef struct PsxOverlayCallbacks PsxOverlayCallbacks;

/* The entry points and globals the dispatcher and translated code use,
 * for a module's own dispatcher. 176 bytes, little-endian, 8-byte
 * pointers. */
typedef struct PsxBiosModuleCallbacks {
    uint32_t size; /* 176 */
    uint32_t reserved;
    void (*arith_overflow)(CPUState *cpu);
    void (*brk)(CPUState *cpu, uint32_t code, uint32_t pc);
    void (*unaligned_access)(CPUState *cpu, uint32_t addr, uint32_t pc);
    void (*rfe_escape_check)(CPUState *cpu);
    int (*dirty_ram_dispatch)(CPUState *cpu, uint32_t target, uint32_t return_pc);
    int (*dirty_ram_is_dirty)(uint32_t physical);
    int (*dirty_ram_text_native_ok)(uint32_t physical);
    int (*kernel_bless_dispatchable)(uint32_t key);
    int (*game_address_in_text)(uint32_t addr);
    int (*game_started)(void);
    void (*fntrace_record)(CPUState *cpu, uint32_t target);
    void (*trace_dispatch)(uint32_t key);
    void (*log_probe)(uint32_t address, CPUState *cpu);
    void (*segment_miss_record_kind)(uint32_t pc, uint32_t home, uint32_t ra, uint32_t sp, uint32_t frame,
                                     int kind);
    int (**bios_hle_hook)(CPUState *cpu, uint32_t phys_target);
    int *dispatch_depth;
    uint64_t *dispatch_static_hits;
    uint32_t *debug_current_func_addr;
    uint64_t *bail_flattened;
    uint32_t *ram_mask;
    uint64_t *frame_count;
} PsxBiosModuleCallbacks;

PSX_BIOS_MODULE_ASSERT(offsetof(PsxBiosModuleCallbacks, size) == 0, "size");
PSX_BIOS_MODULE_ASSERT(offsetof(PsxBiosModuleCallbacks, reserved) == 4, "reserved");
PSX_BIOS_MODULE_ASSERT(offsetof(PsxBiosModuleCallbacks, arith_overflow) == 8, "arith_overflow");
PSX_BIOS_MODULE_ASSERT(offsetof(PsxBiosModuleCallbacks, brk) == 16, "brk");
PSX_BIOS_MODULE_ASSERT(offsetof(PsxBiosModuleCallbacks, unaligned_access) == 24, "unaligned_access");
PSX_BIOS_MODULE_ASSERT(offsetof(PsxBiosModuleCallbacks, rfe_escape_check) == 32, "rfe_escape_check");
PSX_BIOS_MODULE_ASSERT(offsetof(PsxBiosModuleCallbacks, dirty_ram_dispatch) == 40, "dirty_ram_dispatch");
PSX_BIOS_MODULE_ASSERT(offsetof(PsxBiosModuleCallbacks, dirty_ram_is_dirty) == 48, "dirty_ram_is_dirty");
PSX_BIOS_MODULE_ASSERT(offsetof(PsxBiosModuleCallbacks, dirty_ram_text_native_ok) == 56, "dirty_ram_text_native_ok");
PSX_BIOS_MODULE_ASSERT(offsetof(PsxBiosModuleCallbacks, kernel_bless_dispatchable) == 64, "kernel_bless_dispatchable");
PSX_BIOS_MODULE_ASSERT(offsetof(PsxBiosModuleCallbacks, game_address_in_text) == 72, "game_address_in_text");
PSX_BIOS_MODULE_ASSERT(offsetof(PsxBiosModuleCallbacks, game_started) == 80, "game_started");
PSX_BIOS_MODULE_ASSERT(offsetof(PsxBiosModuleCallbacks, fntrace_record) == 88, "fntrace_record");
PSX_BIOS_MODULE_ASSERT(offsetof(PsxBiosModuleCallbacks, trace_dispatch) == 96, "trace_dispatch");
PSX_BIOS_MODULE_ASSERT(offsetof(PsxBiosModuleCallbacks, log_probe) == 104, "log_probe");
PSX_BIOS_MODULE_ASSERT(offsetof(PsxBiosModuleCallbacks, segment_miss_record_kind) == 112, "segment_miss_record_kind");
PSX_BIOS_MODULE_ASSERT(offsetof(PsxBiosModuleCallbacks, bios_hle_hook) == 120, "bios_hle_hook");
PSX_BIOS_MODULE_ASSERT(offsetof(PsxBiosModuleCallbacks, dispatch_depth) == 128, "dispatch_depth");
PSX_BIOS_MODULE_ASSERT(offsetof(PsxBiosModuleCallbacks, dispatch_static_hits) == 136, "dispatch_static_hits");
PSX_BIOS_MODULE_ASSERT(offsetof(PsxBiosModuleCallbacks, debug_current_func_addr) == 144, "debug_current_func_addr");
PSX_BIOS_MODULE_ASSERT(offsetof(PsxBiosModuleCallbacks, bail_flattened) == 152, "bail_flattened");
PSX_BIOS_MODULE_ASSERT(offsetof(PsxBiosModuleCallbacks, ram_mask) == 160, "ram_mask");
PSX_BIOS_MODULE_ASSERT(offsetof(PsxBiosModuleCallbacks, frame_count) == 168, "frame_count");
PSX_BIOS_MODULE_ASSERT(sizeof(PsxBiosModuleCallbacks) == 176, "PsxBiosModuleCallbacks size");

/* The exports' shapes. */
typedef uint32_t (*PsxBiosModuleAbiFn)(void);
typedef uint32_t (*PsxBiosModuleCodegenHashFn)(void);
typedef int (*PsxBiosModuleInitFn)(const PsxOverlayCallbacks *overlay, const PsxBiosModuleCallbacks *host);
typedef const PsxBiosBackend *(*PsxBiosModuleBackendFn)(void);

#ifdef __cplusplus
}
#endif

#endif
