/* What the execution core uses of the other subsystems' modules: the device
 * entry points that the clock steps (serial port, DMA, CD-ROM) and the
 * device registers the bus fans out to, the overlay loader's store notes,
 * the mod runtime's dispatch hooks, the render pass's store routing, the
 * netplay and self-check queries, and the debug server's recording hooks
 * and shared globals. Each module implements its part (a stand-in until the
 * module exists). All C linkage. */
#ifndef PSX_CORE_PSX_NEIGHBOURS_H
#define PSX_CORE_PSX_NEIGHBOURS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;

/* Devices stepped by the clock. A *_cycles_to_* query answers the cycles
 * until the device's next event (0xFFFFFFFF when none); the mask selects
 * the interrupt lines that count (0xFFFFFFFF = all). */
uint32_t sio_cycles_to_irq(uint32_t irq_mask);
void sio_advance(uint32_t cycles);
uint32_t cdrom_cycles_to_irq(uint32_t irq_mask);
void cdrom_advance(uint32_t cycles);
uint32_t dma_cycles_to_internal_event(void);
uint32_t dma_cycles_to_deliverable_irq(uint32_t irq_mask);
void dma_advance(uint32_t cycles);
/* Cycles until a DMA completion could raise interrupt 3 (0xFFFFFFFF unless
 * the mask has bit 3); 1 while a CD-ROM transfer to RAM is active. */
uint32_t dma_cycles_to_irq(uint32_t irq_mask);
int dma_cdrom_transfer_active(void);

/* Serial port: the trace sequence (one step per routed byte) and whether a
 * memory-card exchange is in progress; vertical blank waits for card
 * traffic that keeps progressing. */
uint32_t sio_get_seq(void);
int sio_card_protocol_active(void);

/* SPU: SPUCNT without side effects (bit 6 enables the sample events). */
uint32_t spu_ctrl_read(void);

/* GPU: the vertical-blank tick (runs the host frame), the deferred present
 * of netplay runs and its reset. */
void gpu_vblank_tick(void);
void gpu_vblank_flush_present(void);
void gpu_vblank_clear_deferred_present(void);

/* Device registers behind the bus's I/O window (physical addresses). Reads
 * return the register zero-extended; the bus narrows them to the access. */
uint32_t sio_read(uint32_t address);
void sio_write(uint32_t address, uint32_t value, int width); /* width 1, 2 or 4 */
void sio_tick(uint32_t cycles);                              /* before every I_STAT read, with 0 */
void sio_card_handoff_on_imask(uint32_t old_mask, uint32_t new_mask);
uint32_t dma_read(uint32_t address);                         /* word-aligned */
void dma_write(uint32_t address, uint32_t value);
void dma_write_masked(uint32_t address, uint32_t lane_value, uint32_t lane_mask);
uint32_t cdrom_read(uint32_t address);                       /* 8-bit register */
void cdrom_write(uint32_t address, uint32_t value);          /* the low byte */
uint32_t gpu_read_gpuread(void);
uint32_t gpu_read_gpustat(void);
void gpu_set_gp0_source(uint32_t address);                   /* the next GP0 word's guest address */
void gpu_write_gp0(uint32_t word);
void gpu_write_gp1(uint32_t word);
uint32_t mdec_read(uint32_t address);
void mdec_write(uint32_t address, uint32_t value);
uint32_t spu_read(uint32_t address);                         /* 16-bit register */
void spu_write(uint32_t address, uint32_t value);

/* The DMA controller's context while it moves data: the depth is above 0
 * during a transfer, the channel -1 when none. */
extern int32_t g_dma_exec_depth;
extern int32_t g_dma_cur_ch;
extern uint32_t g_dma_cur_madr;
extern uint32_t g_dma_cur_bcr;
extern uint32_t g_dma_initiator_pc;

/* CD-ROM: the drive switches to the game's read speed (once, at game start);
 * non-zero while a load is in progress (a read stream runs, or delivered a
 * sector within the last 30 frames; 0 while XA audio streams). */
void cdrom_notify_game_started(void);
int cdrom_load_in_progress(void);

/* Runtime-compiled overlays: the running shard's pending-cycle flush (null
 * when none runs), and the loader's notes of stores into watched pages. */
extern void (*g_overlay_flush_pending_cycles)(void);
void overlay_loader_note_code_write(void);
void overlay_loader_active_write_check(uint32_t physical, uint32_t width);
void overlay_loader_resync_validation_after_restore(void);
/* The overlay shadow runner's repairs around guest long jumps: before an
 * exception escape (with the jump buffer's generation) and after every jump
 * to the run loop; and its thread-switch bail (1: the switch is given up). */
void overlay_loader_shadow_escape_fixup(uint64_t epoch);
void overlay_loader_shadow_scheduler_escape_fixup(void);
int overlay_loader_shadow_native_thread_switch_bail(void);
/* Nesting depth of native call units (non-zero while overlay code runs a
 * call); the run loop resets it after every long jump to it. */
extern int g_call_unit_depth;
/* The native shards for guest targets, as the mixed dispatch asks for them:
 * a dispatch (1: a shard ran the target, the next pc in cpu->pc), a call
 * made from interpreted code (1: it ran; the caller checks the calling
 * convention), whether a physical address is an exact shard entry, the
 * first-pass fingerprint log (PSX_OVERLAY_FP_LOG) with its register
 * snapshots, and the CRC of the last resident-shard check at an address
 * (clears *flag). While the loader is inactive (g_overlay_loader_active 0,
 * kept by the loader at every change) a dispatch runs and counts nothing. */
int overlay_loader_dispatch(CPUState *cpu, uint32_t target);
extern int g_overlay_loader_active;
int overlay_loader_call_native(CPUState *cpu, uint32_t target);
int overlay_loader_is_candidate(uint32_t physical);
int overlay_fp_enabled(void);
typedef struct OverlayRegsSnapshot {
    uint32_t gpr[32];
    uint32_t hi, lo;
} OverlayRegsSnapshot;
void overlay_regs_snap(OverlayRegsSnapshot *snapshot, const CPUState *cpu);
void overlay_fp_log(uint32_t target, const OverlayRegsSnapshot *before, const CPUState *cpu, int handled);
uint32_t psx_overlay_resident_crc_at(uint32_t physical, uint8_t *flag);
/* What BIOS backend modules need of the overlay side: the platform layer's
 * dynamic loading (overlays/overlay_posix.h) and platform word, the overlay
 * callback table handed to every module (overlays/overlay_callbacks.h), and
 * whether the overlay compiler's toolchain is present (a module build then
 * counts as having a compiler). */
void *psx_overlay_posix_library_open(const char *path, char *error_buffer, size_t size);
void *psx_overlay_posix_library_symbol(void *handle, const char *name);
void psx_overlay_posix_library_close(void *handle);
const char *overlay_loader_arch_abi(void);
typedef struct PsxOverlayCallbacks PsxOverlayCallbacks;
const PsxOverlayCallbacks *overlay_loader_callbacks(void);
int autocompile_toolchain_available(void);

/* Mod runtime and text translation: their looks at every dispatch. Each
 * module publishes whether its look has anything to do, kept true at every
 * change of its state, so that a dispatch reads a word instead of making a
 * call that would do nothing: a committed mod plan waiting for its trigger,
 * a loaded translation table. */
void mod_runtime_on_dispatch(uint32_t target);
void text_xlate_on_dispatch(CPUState *cpu, uint32_t target);
extern int g_mod_runtime_plan_pending;
extern int g_text_xlate_active;
/* Non-zero (the nesting depth) while a mod function-entry hook runs. */
int psx_mod_function_entry_active(void);
/* Function-entry hooks: how many are active, and running those of a target
 * (non-zero when a filter hook made the guest function return at once,
 * cpu->pc = ra). */
extern uint32_t g_psx_mod_function_entry_hooks;
int psx_mod_function_entry(CPUState *cpu, uint32_t target);

/* The render pass (start-up and host frame): a store made while a pass runs
 * is performed into the target's buffers, forwarded to its MMIO function,
 * or dropped; the result is -1 (performed) or the class it was dropped
 * under (0 SPU, 1 CD-ROM, 2 root counters, 3 other DMA registers, 4 other
 * GPU writes, 5 anything else). */
typedef struct RenderPassStoreTarget {
    uint8_t *ram;
    uint32_t ram_size;
    uint8_t *scratchpad;
    uint32_t scratchpad_size;
    uint32_t isolated; /* the store goes to the isolated cache: nothing happens */
    void (*mmio_write)(uint32_t address, uint32_t value, uint32_t width);
} RenderPassStoreTarget;
int render_pass_store_to(const RenderPassStoreTarget *target, uint32_t address, uint32_t value, uint32_t width);

/* Machine state and netplay (this build has no netplay library). */
int psx_netplay_active(void);
int psx_netplay_is_resimulating(void);
int psx_selfcheck_enabled(void);
/* Writes a snapshot to the capture path when one is set (game start). */
void boot_state_trigger_capture(CPUState *cpu);
/* The safe-point polls of the interrupt check, each with the CPU and the
 * pc at which execution resumes: a pending savestate save or load, the
 * netplay snapshot point, the determinism self-check, rewind. A load
 * resumes through psx_scheduler_resume_at and does not return. */
void savestate_poll(CPUState *cpu, uint32_t pc);
void psx_netplay_poll_snap(CPUState *cpu, uint32_t pc);
void psx_selfcheck_poll(CPUState *cpu, uint32_t pc);
void psx_rewind_poll(CPUState *cpu, uint32_t pc);
/* Netplay rollback's recovery of a run that ended with pc 0: non-zero with
 * a pc to resume at; 0 in this build. */
int psx_netplay_rb_recover_null_pc(CPUState *cpu, uint32_t *pc);

/* Debug server and diagnostics: hooks that only record, and the globals
 * kept with the debug server's data. */
void event_ring_record(int kind, int detail);
void event_ring_record_aux(int kind, int detail, uint32_t aux);
void device_trace_note(int irq, int source);
void debug_server_trace_dispatch(uint32_t key);
void debug_server_trace_mmio_write(void);
uint32_t debug_server_trace_mmio_read(uint32_t address, uint32_t value, int width); /* hands value back */
void debug_server_trace_ram_read_watch(uint32_t physical, uint32_t value, const uint8_t *ram);
extern int g_ram_read_watch_active;
void debug_server_set_cpu(CPUState *cpu);
typedef uint32_t (*ParityReadFn)(CPUState *cpu, uint32_t address);
int parity_trace_is_armed(void);
extern int g_parity_trace_armed; /* parity_trace_is_armed()'s answer, kept at every arm and disarm */
void parity_trace_record(int kind, uint32_t target, uint32_t ra, uint32_t sp, uint32_t target2, ParityReadFn reader,
                         CPUState *cpu);
/* The bus's RAM store path calls these two for every store it makes; the
 * inline store path of translated code (core/psx_runtime.h) makes plain RAM
 * stores without them, so a module that gives them an effect sets
 * PSX_STORE_OBSERVED_DEBUG in g_psx_store_quick.observers while it has one. */
void parity_trace_note_write(uint32_t physical, uint32_t width, uint32_t writer_pc);
void card_data_writes_check(uint32_t physical, uint32_t value, uint32_t width);
/* Guest-thread events (kinds listed with the scheduler) and exception
 * restore events; empty hooks in this build. */
void debug_server_log_thread_event(int kind, CPUState *cpu, uint32_t a, uint32_t b, uint32_t c);
void debug_server_log_restore_event(int kind, uint32_t pc, int status);
/* Runs a pending debug command (returns at once while the server is not
 * started). */
void debug_server_poll(void);
/* Holds the guest while the debugger has paused it (empty in this build). */
void debug_server_wait_if_paused(void);
/* The instruction-log freeze point: the address, the dispatches to it seen
 * and the dispatch number at which g_insn_log_frozen is set. */
extern uint32_t g_insn_freeze_addr;
extern uint32_t g_insn_freeze_count;
extern uint32_t g_insn_freeze_nth;
/* Appends to the unknown-dispatch ring that the run report reads. */
void psx_unknown_dispatch_record(uint32_t addr, uint32_t key, uint32_t ra, uint32_t a0, uint32_t a1);
/* The dispatch trace ring: targets recorded so far, and the target recorded
 * under a sequence number (index & 0xFFFF). */
uint64_t crash_trace_dispatch_seq_get(void);
uint32_t crash_trace_dispatch_ring_get(unsigned index);
extern uint64_t s_frame_count;
extern CPUState *debug_cpu_ptr;

#ifdef __cplusplus
}
#endif

#endif
