/* A test shard that keeps the callback table overlay_init hands it and
 * reads it the way this compiler lays the table out: every slot's offset,
 * every slot's value by field name (then the five precise-geometry hooks
 * of slot 43), and two translated functions that reach the runtime through
 * slots 3 and 16. Linked against nothing of the program. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "core/psx_overlay_abi.h"

static const PsxOverlayCallbacks *s_table;

uint32_t overlay_abi(void) { return PSX_OVERLAY_ABI_VERSION; }

void overlay_init(const PsxOverlayCallbacks *table) { s_table = table; }

#define SHARD_FIELDS(X)                                                                                       \
    X(dispatch_call, 0) X(check_interrupts, 1) X(check_interrupts_at, 2) X(advance_cycles, 3)                 \
    X(gte_execute, 4) X(syscall, 5) X(unknown_dispatch, 6) X(reserved, 7) X(restore_state_escape, 8)          \
    X(call_bail, 9) X(bail_first, 10) X(bail_resolved, 11) X(ws_backdrop_x, 12) X(ws_x_margin, 13)            \
    X(ws_sprite_tag, 14) X(ws_backdrop_value, 15) X(native_bad_entry, 16) X(load_word_slow, 17)               \
    X(load_half_slow, 18) X(load_byte, 19) X(lwc2_read, 20) X(icache_fetch, 21) X(muldiv_set, 22)             \
    X(muldiv_stall, 23) X(mult_latency_s, 24) X(mult_latency_u, 25) X(gte_stall, 26) X(gte_read, 27)          \
    X(slice_block, 28) X(gte_read_data, 29) X(gte_read_ctrl, 30) X(gte_write_data, 31)                        \
    X(gte_write_ctrl, 32) X(rfe_mark_escape, 33) X(ws_player_x_bound, 34) X(gte_precision_store_word, 35)     \
    X(ws_depth_bound, 36) X(ws_plane_nx, 37) X(ws_xclip_bound, 38) X(ws_cull_keep_result, 39)                 \
    X(ws_aspect_cone_result, 40) X(ws_angle_widen, 41) X(game_text_native_ok, 42) X(pgxp, 43)                 \
    X(ws_screen_x_bound, 44) X(mod_function_entry, 45) X(last_store_pc, 46)

/* out[n]: the offset of the field named for slot n. */
void shard_slot_offsets(size_t *out) {
#define SHARD_OFFSET(field, n) out[n] = offsetof(PsxOverlayCallbacks, field);
    SHARD_FIELDS(SHARD_OFFSET)
#undef SHARD_OFFSET
}

/* out[0..46]: the kept table's slots by field name; out[47..51]: the hooks
 * of slot 43 by name (null without the second table). 0 before overlay_init. */
int shard_read_table(void **out) {
    if (!s_table) return 0;
#define SHARD_READ(field, n) memcpy(&out[n], &s_table->field, sizeof(void *));
    SHARD_FIELDS(SHARD_READ)
#undef SHARD_READ
    memset(&out[47], 0, 5 * sizeof(void *));
    if (s_table->pgxp) {
        memcpy(&out[47], &s_table->pgxp->load, sizeof(void *));
        memcpy(&out[48], &s_table->pgxp->store, sizeof(void *));
        memcpy(&out[49], &s_table->pgxp->alu, sizeof(void *));
        memcpy(&out[50], &s_table->pgxp->muldiv, sizeof(void *));
        memcpy(&out[51], &s_table->pgxp->cop2, sizeof(void *));
    }
    return 1;
}

/* A function whose block charges 120 cycles. */
void func_80010000(struct CPUState *cpu) {
    (void)cpu;
    s_table->advance_cycles(120u);
}

/* A function that cannot serve the entry it was called for. */
void func_80010100(struct CPUState *cpu) { s_table->native_bad_entry(cpu, (int32_t)0x80010000u, 0x80010100u); }
