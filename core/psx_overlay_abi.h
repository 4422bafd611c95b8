/* What code compiled while the program runs (overlay shards and BIOS
 * backend modules) and the runtime agree on: the ABI constants and the one
 * table of entry points through which that code reaches the runtime, being
 * linked against nothing in the program. The order of the slots is the
 * interface: every slot's offset is pinned below. The table lives for the
 * whole run; code that received it may keep its address.
 *
 * C (gcc and tcc) and C++; CPUState is defined in core/psx_runtime.h. */
#ifndef PSX_CORE_PSX_OVERLAY_ABI_H
#define PSX_CORE_PSX_OVERLAY_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What a shard's overlay_abi() must answer, and the code generator's
 * version and hash in the cache folder's name. */
#define PSX_OVERLAY_ABI_VERSION 25u
#define PSX_OVERLAY_CODEGEN_VERSION 13
#define PSX_OVERLAY_CODEGEN_HASH 0xBAA243B3u
#define PSX_OVERLAY_CALLBACK_SLOTS 47

struct CPUState;

/* The precise-geometry hooks, each with the instruction word and its
 * operand values. */
typedef struct PsxPgxpHooks {
    void (*load)(struct CPUState *cpu, uint32_t insn, uint32_t address, uint32_t value);
    void (*store)(struct CPUState *cpu, uint32_t insn, uint32_t address, uint32_t value);
    void (*alu)(struct CPUState *cpu, uint32_t insn, uint32_t result, uint32_t a, uint32_t b);
    void (*muldiv)(struct CPUState *cpu, uint32_t insn, uint32_t hi, uint32_t lo);
    void (*cop2)(struct CPUState *cpu, uint32_t insn, uint32_t value, uint32_t address);
} PsxPgxpHooks;

typedef struct PsxOverlayCallbacks {
    /* 0: a guest call leaving the code, back when execution returns to ret. */
    void (*dispatch_call)(struct CPUState *cpu, uint32_t target, uint32_t ret);
    /* 1, 2: the interrupt check at a block end, without and with the resume address. */
    void (*check_interrupts)(struct CPUState *cpu);
    void (*check_interrupts_at)(struct CPUState *cpu, uint32_t resume_pc);
    /* 3: cycles charged to the master clock. */
    void (*advance_cycles)(uint32_t n);
    void (*gte_execute)(struct CPUState *cpu, uint32_t command);                   /* 4 */
    /* 5: SYSCALL; non-zero: leave the function. */
    int (*syscall)(struct CPUState *cpu);
    void (*unknown_dispatch)(struct CPUState *cpu, uint32_t target, uint32_t key); /* 6 */
    void *reserved;                                                              /* 7: null */
    void (*restore_state_escape)(void);                                          /* 8 */
    /* 9: non-zero while an abandoned host call unwinds: return at once. */
    int *call_bail;
    uint64_t *bail_first;                                                        /* 10 */
    uint64_t *bail_resolved;                                                     /* 11 */
    int (*ws_backdrop_x)(int v);                                                 /* 12 */
    int (*ws_x_margin)(void);                                                    /* 13 */
    void (*ws_sprite_tag)(struct CPUState *cpu);                                 /* 14 */
    int (*ws_backdrop_value)(int v, int upper, int magnitude);                   /* 15 */
    /* 16: the code cannot serve the entry it was called for. */
    void (*native_bad_entry)(struct CPUState *cpu, int32_t owner, uint32_t pc);
    uint32_t (*load_word_slow)(struct CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t regmask); /* 17 */
    uint32_t (*load_half_slow)(struct CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t regmask); /* 18 */
    uint32_t (*load_byte)(struct CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t regmask);      /* 19 */
    uint32_t (*lwc2_read)(struct CPUState *cpu, uint32_t addr);                  /* 20 */
    void (*icache_fetch)(struct CPUState *cpu, uint32_t pc);                     /* 21 */
    void (*muldiv_set)(struct CPUState *cpu, uint32_t latency);                  /* 22 */
    void (*muldiv_stall)(struct CPUState *cpu);                                  /* 23 */
    uint32_t (*mult_latency_s)(uint32_t x);                                      /* 24 */
    uint32_t (*mult_latency_u)(uint32_t x);                                      /* 25 */
    void (*gte_stall)(struct CPUState *cpu);                                     /* 26 */
    void (*gte_read)(struct CPUState *cpu, uint32_t rt);                         /* 27 */
    int (*slice_block)(struct CPUState *cpu, uint32_t block_pc, uint32_t block_cycles, int force); /* 28 */
    uint32_t (*gte_read_data)(struct CPUState *cpu, uint32_t reg);               /* 29 */
    uint32_t (*gte_read_ctrl)(const struct CPUState *cpu, uint32_t reg);         /* 30 */
    void (*gte_write_data)(struct CPUState *cpu, uint32_t reg, uint32_t value);  /* 31 */
    void (*gte_write_ctrl)(struct CPUState *cpu, uint32_t reg, uint32_t value);  /* 32 */
    uint32_t (*rfe_mark_escape)(void);                                           /* 33 */
    int (*ws_player_x_bound)(int v);                                             /* 34 */
    void (*gte_precision_store_word)(uint32_t address, uint32_t reg);            /* 35 */
    int (*ws_depth_bound)(int v);                                                /* 36 */
    int (*ws_plane_nx)(int v);                                                   /* 37 */
    int (*ws_xclip_bound)(int v);                                                /* 38 */
    int (*ws_cull_keep_result)(int vanilla, int result);                         /* 39 */
    int (*ws_aspect_cone_result)(uint32_t pc, int vanilla, uint32_t object, int x, int z, int y); /* 40 */
    int (*ws_angle_widen)(int vanilla);                                          /* 41 */
    int (*game_text_native_ok)(uint32_t addr);                                   /* 42 */
    const PsxPgxpHooks *pgxp;                                                    /* 43 */
    int (*ws_screen_x_bound)(int v);                                             /* 44 */
    /* 45: the mod runtime's function-entry hooks; non-zero: return at once. */
    int (*mod_function_entry)(struct CPUState *cpu, uint32_t target);
    /* 46: the guest pc of the last store, written before each store. */
    uint32_t *last_store_pc;
} PsxOverlayCallbacks;

#ifdef __cplusplus
#define PSX_OVERLAY_ABI_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define PSX_OVERLAY_ABI_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
#define PSX_OVERLAY_SLOT(field, n) \
    PSX_OVERLAY_ABI_ASSERT(offsetof(PsxOverlayCallbacks, field) == (n) * sizeof(void *), #field " is slot " #n)
PSX_OVERLAY_SLOT(dispatch_call, 0);
PSX_OVERLAY_SLOT(check_interrupts, 1);
PSX_OVERLAY_SLOT(check_interrupts_at, 2);
PSX_OVERLAY_SLOT(advance_cycles, 3);
PSX_OVERLAY_SLOT(gte_execute, 4);
PSX_OVERLAY_SLOT(syscall, 5);
PSX_OVERLAY_SLOT(unknown_dispatch, 6);
PSX_OVERLAY_SLOT(reserved, 7);
PSX_OVERLAY_SLOT(restore_state_escape, 8);
PSX_OVERLAY_SLOT(call_bail, 9);
PSX_OVERLAY_SLOT(bail_first, 10);
PSX_OVERLAY_SLOT(bail_resolved, 11);
PSX_OVERLAY_SLOT(ws_backdrop_x, 12);
PSX_OVERLAY_SLOT(ws_x_margin, 13);
PSX_OVERLAY_SLOT(ws_sprite_tag, 14);
PSX_OVERLAY_SLOT(ws_backdrop_value, 15);
PSX_OVERLAY_SLOT(native_bad_entry, 16);
PSX_OVERLAY_SLOT(load_word_slow, 17);
PSX_OVERLAY_SLOT(load_half_slow, 18);
PSX_OVERLAY_SLOT(load_byte, 19);
PSX_OVERLAY_SLOT(lwc2_read, 20);
PSX_OVERLAY_SLOT(icache_fetch, 21);
PSX_OVERLAY_SLOT(muldiv_set, 22);
PSX_OVERLAY_SLOT(muldiv_stall, 23);
PSX_OVERLAY_SLOT(mult_latency_s, 24);
PSX_OVERLAY_SLOT(mult_latency_u, 25);
PSX_OVERLAY_SLOT(gte_stall, 26);
PSX_OVERLAY_SLOT(gte_read, 27);
PSX_OVERLAY_SLOT(slice_block, 28);
PSX_OVERLAY_SLOT(gte_read_data, 29);
PSX_OVERLAY_SLOT(gte_read_ctrl, 30);
PSX_OVERLAY_SLOT(gte_write_data, 31);
PSX_OVERLAY_SLOT(gte_write_ctrl, 32);
PSX_OVERLAY_SLOT(rfe_mark_escape, 33);
PSX_OVERLAY_SLOT(ws_player_x_bound, 34);
PSX_OVERLAY_SLOT(gte_precision_store_word, 35);
PSX_OVERLAY_SLOT(ws_depth_bound, 36);
PSX_OVERLAY_SLOT(ws_plane_nx, 37);
PSX_OVERLAY_SLOT(ws_xclip_bound, 38);
PSX_OVERLAY_SLOT(ws_cull_keep_result, 39);
PSX_OVERLAY_SLOT(ws_aspect_cone_result, 40);
PSX_OVERLAY_SLOT(ws_angle_widen, 41);
PSX_OVERLAY_SLOT(game_text_native_ok, 42);
PSX_OVERLAY_SLOT(pgxp, 43);
PSX_OVERLAY_SLOT(ws_screen_x_bound, 44);
PSX_OVERLAY_SLOT(mod_function_entry, 45);
PSX_OVERLAY_SLOT(last_store_pc, 46);
PSX_OVERLAY_ABI_ASSERT(sizeof(PsxOverlayCallbacks) == PSX_OVERLAY_CALLBACK_SLOTS * sizeof(void *),
                       "47 pointer-sized slots");
#undef PSX_OVERLAY_SLOT

#ifdef __cplusplus
}
#endif

#endif
