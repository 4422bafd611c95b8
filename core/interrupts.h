/* Interrupt controller and exception delivery: I_STAT/I_MASK (core/memory.h
 * holds the registers) and the COP0 Cause bit IP2 they drive, the
 * vertical-blank and SPU-sample scheduling, and the delivery of interrupts
 * at block ends (translated code reaches the checks through
 * core/psx_runtime.h).
 *
 * Translated code calls psx_check_interrupts_at at every basic-block end.
 * When an interrupt is deliverable the exception is entered right there:
 * COP0 is updated as the R3000A does and the guest's handler (translated
 * BIOS code) runs nested inside the call, through the dispatcher, under a
 * setjmp buffer that the handler's RFE leaves by longjmp. The same check is
 * the safe point of the savestate, rewind, self-check and debug polls, and
 * the place where a guest thread switch found after a handler is carried
 * out. Frames a jump crosses hold plain C state only. */
#ifndef PSX_CORE_INTERRUPTS_H
#define PSX_CORE_INTERRUPTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;

/* Interrupt lines (I_STAT/I_MASK bits). */
#define PSX_IRQ_VBLANK 0
#define PSX_IRQ_CDROM 2
#define PSX_IRQ_DMA 3
#define PSX_IRQ_SIO 7
#define PSX_IRQ_SPU 9
#define PSX_IRQ_LINES_MASK 0x7FFu

/* The sentinel EPC of a delivery without a resumable pc: a NOP is written
 * there and the handler's return to it ends the exception. */
#define PSX_EXC_SENTINEL_EPC 0x80000048u

/* ------------------------------------------------ the interrupt controller */

/* I_STAT |= 1 << bit and Cause.IP2 refreshed; source names the raiser for
 * the device trace. */
void psx_irq_raise(int bit, int source);
/* Cause bit 10 (IP2) anew from I_STAT AND I_MASK; called after every
 * I_STAT or I_MASK write (nothing before a Cause is registered). */
void psx_irq_refresh_cause_ip2(void);
void psx_irq_set_cause_ptr(uint32_t *cause);

/* Start-up and after a snapshot restore. */
void interrupts_init(void);
void interrupts_resync_after_restore(void);

/* --------------------------------------------------- scheduled events */

/* Stepped by the device service: the cycles since the last vertical blank
 * grow by n, then the due events run (serial-port progress is noted; unless
 * a handler runs, every due vertical blank is raised: I_STAT bit 0, the GPU
 * tick with the host frame, the mid-frame audio pump). */
void interrupts_advance_cycles(uint32_t cycles);
void interrupts_service_scheduled_events(void);
/* Cycles until the device service raises the next vertical blank: vblank
 * period - cycles since the last one; once that is past, 0 (the next
 * service raises it), the cycles left of a card-traffic hold, or 0xFFFFFFFF
 * inside a handler (the handler's end brings the service point in). The
 * clock places its service points by it. */
uint32_t interrupts_cycles_to_vblank(void);
/* Non-zero while a due vertical blank waits for card traffic. Kept by this
 * module, defined with the clock (core/psx_cycles.cpp), which reads it: a
 * register access can end the card exchange, so the charge after every
 * access services, and the idle skipper counts the blank as due. */
extern int g_vblank_held_for_card;
uint32_t interrupts_get_cycles_since_vblank(void);
void interrupts_set_cycles_since_vblank(uint32_t cycles);
/* Vertical blanks raised since start-up (the frame count of a run without a
 * display). */
uint64_t interrupts_vblank_raise_count(void);
/* Cycles until the next interrupt I_MASK lets through (vertical blank, root
 * counters, CD-ROM, DMA, serial port); 0xFFFFFFFF when none. */
uint32_t cycles_to_next_event(void);

/* The host's audio pump, called at every SPU sample event (every 768
 * cycles while PSX_SPU_SAMPLE_EVENTS is on and SPUCNT bit 6 is set) and
 * after every vertical blank; null disables both. */
void psx_set_midframe_audio_pump(void (*pump)(void));
uint32_t psx_spu_sample_event_cycles_to_next(void);
void psx_spu_sample_event_service(void);
/* Sample events run (pump calls) and 768-cycle boundaries seen on the
 * committed clock. */
uint64_t psx_spu_sample_event_count(void);
uint64_t psx_spu_sample_boundary_count(void);

/* ----------------------------------------------------- interrupt checks */

/* The safe point without a resume address (the dispatcher's end of a run). */
void psx_check_interrupts(CPUState *cpu);
/* The safe point at a game function entry (skipped when a check already ran
 * at this cycle for the same pc, compared physically). */
void psx_check_interrupts_dispatch_entry(CPUState *cpu, uint32_t pc);
int psx_interrupts_checked_at_current_cycle(uint32_t pc);
/* Whether a check would take the delivery path now. */
int psx_interrupt_delivery_needed(CPUState *cpu);

/* ---------------------------------------------------- leaving a handler */

/* Before dispatching: a pending RFE leaves the running handler by longjmp
 * (when the running fiber owns it and pc is not the sentinel). */
void psx_rfe_escape_check(CPUState *cpu);
/* Leaves the running handler (the BIOS's return-from-exception call, a
 * sentinel reach); nothing outside a handler. */
void psx_exception_longjmp(void);
/* A fiber that owns the handler performs a jump asked for on another
 * fiber; nothing when none is pending for it. */
void psx_exception_take_pending_jump(void);

/* Non-zero while the guest runs inside an exception handler. */
int psx_get_in_exception(void);

/* ---------------------------------------------------- latches, queries */

void psx_irq_arm_compiled_resume_pc(uint32_t pc);
void psx_irq_clear_resume_latches(void);
uint64_t psx_exception_setjmp_epoch(void);
uint32_t psx_last_irq_check_pc(void);
uint32_t psx_compiled_irq_resume_pc(void);
uint64_t psx_last_irq_check_cycle(void); /* UINT64_MAX when none */
uint64_t psx_interrupt_total_checks(void);
uint32_t psx_interrupt_fast_maintenance(void);
uint32_t psx_irq_resume_context_snapshot_site(void);
uint32_t psx_irq_resume_context_snapshot_pc(void);
int psx_irq_resume_context_snapshot_safe_at(uint32_t pc);
int psx_irq_resume_context_snapshot_safe(void);
/* Nesting depth of running handlers. */
int psx_exception_nest_depth(void);

/* Freeze diagnostics: total checks, checks since the last vertical blank,
 * in-exception flag, cooldown cycles left, entries, re-entry blocks. */
void psx_get_freeze_diag(uint64_t *total_checks, uint64_t *dispatch_count, int *in_exception,
                         uint64_t *cooldown_left, uint64_t *entries, uint64_t *reentry_blocks);
/* Delivery decisions: deferred, delivered, nothing pending, IEc clear,
 * cooldown, nested blocks. */
void psx_interrupt_delivery_diag(uint64_t *need_defer, uint64_t *need_irq, uint64_t *skip_none, uint64_t *skip_sr,
                                 uint64_t *skip_cooldown, uint64_t *skip_nested);
/* Check paths: entries, fast path SR, fast path none, total checks,
 * evaluations, deliveries. */
void psx_interrupt_check_path_diag(uint64_t *entry, uint64_t *fast_sr, uint64_t *fast_none, uint64_t *total,
                                   uint64_t *eval, uint64_t *delivered);

/* Diagnostic counters. */
extern uint64_t g_irq_deliver_count;
extern uint64_t g_vblank_deliver_count;
extern uint64_t g_cdrom_deliver_count;
extern uint64_t g_vblank_raise_count;
extern uint64_t g_nestgate_depth;
extern uint64_t g_nestgate_rfepend;
extern uint64_t g_nestgate_escreason;
extern uint64_t g_nestgate_iec;

/* Why the running handler ends: 0 none, 1 RFE, 2 the BIOS's
 * return-from-exception call, 3 entered with the sentinel EPC. */
extern uint32_t g_exc_escape_reason;
extern uint32_t g_rfe_escape_pending;
extern uint32_t g_exception_real_epc;
extern uint32_t g_pending_exception_longjmp;
/* Generation of the exception jump buffer (raised at every delivery). */
extern uint64_t g_exc_setjmp_epoch;

/* One delivery (index = seq & 0xFFF; zeroed when written). */
typedef struct PsxIrqCtxRecord {
    uint64_t seq;
    uint64_t cycle;
    uint32_t frame;
    uint32_t i_stat;
    uint32_t i_mask;
    uint32_t sr;
    uint32_t word_79d44;       /* the guest word at 0x80079D44 */
    uint32_t cdrom_dma_active;
    uint32_t vblank_pending;   /* bit 0 of I_STAT AND I_MASK */
    uint32_t dma_exec_depth;
    uint32_t candidate_pc;     /* the resume pc offered */
    uint32_t epc;              /* the EPC given */
    uint32_t exit_pc;
    uint32_t exit_reason;
    uint32_t same_thread;
    uint32_t restored;         /* registers written back */
    uint32_t v0_exit, v0_entry;
    uint32_t v1_exit, v1_entry;
    uint32_t ra_exit, ra_entry;
    uint32_t restore_jumps;    /* restore-state escapes that restarted the handler */
    uint32_t sp_entry;
    uint32_t pump_site;        /* g_cosim_dirty_pump_site */
} PsxIrqCtxRecord;
#define PSX_IRQCTX_RING_SIZE 4096u
extern PsxIrqCtxRecord g_irqctx_ring[PSX_IRQCTX_RING_SIZE];
extern uint64_t g_irqctx_seq;

/* The newest vertical-blank record among the last 4,096, on standard error. */
void interrupts_log_last_vblank_irqctx(const char *label);
/* FNV-1a 64 continued from h over the vblank phase, the serial-progress
 * cycle and the in-exception flag; a dump of the same (not called in this
 * build). */
uint64_t interrupts_cosim_hash(uint64_t h);
int interrupts_cosim_dump(char *buffer, int size);

/* Snapshot section 4, little-endian: u32 I_STAT, u32 I_MASK, u32 cycles
 * since the last vertical blank. read also accepts the older 8-byte form
 * (no vblank phase: it becomes 0) and refuses every other length, any
 * register with bits above the eleven lines and a vblank phase beyond what
 * the hold of a due blank allows (twelve PAL periods, 8,128,512 cycles),
 * leaving the state as it was; 1 success, 0 refused. */
#define INTERRUPTS_SNAPSHOT_BYTES 12u
#define INTERRUPTS_SNAPSHOT_BYTES_OLD 8u
uint32_t interrupts_snapshot_bytes(void);
int interrupts_snapshot_write(uint8_t *out, uint32_t size);
int interrupts_snapshot_read(const uint8_t *data, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
