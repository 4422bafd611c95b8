/* The interpreter's single-instruction engine, inline: the instruction
 * loops (the mixed dispatch, the exported exec_one_fetched) take it without
 * a call per instruction. C++ only; included by the interpreter's own
 * sources.
 *
 * Per instruction, in this order: the load delay's entry side, the capture
 * of a kernel load's target, the execution map, the instruction cache, the
 * instruction's cycle (loads charge their own; the interlock on the
 * registers an instruction names is written into its own case, so no table
 * is read for it), the backdrop preload, the execution, r0 back to 0, the
 * arming of a kernel load. Decoding is a jump table on the primary opcode
 * and one on the SPECIAL function. Rare or heavy
 * instructions (COP0, COP2, system calls) and the widescreen and precise-
 * geometry hooks leave the inline path.
 *
 * A guest longjmp can cross this code (an interrupt delivered from a
 * charge, an RFE, a thread switch): plain C state only. */
#ifndef PSX_CORE_DIRTY_RAM_EXEC_H
#define PSX_CORE_DIRTY_RAM_EXEC_H

#include <cstdint>
#include <cstring>

#include "core/dirty_ram_interp.h"
#include "core/psx_cycles.h"
#include "core/psx_icache.h"
#include "core/psx_ram_geometry.h"
#include "core/psx_runtime.h"
#include "devices/pgxp.h"
#include "gpu/gpu_ws_sites.h"

#define INTERP_INLINE inline __attribute__((always_inline))
#define INTERP_LIKELY(x) __builtin_expect(!!(x), 1)
#define INTERP_UNLIKELY(x) __builtin_expect(!!(x), 0)

/* What the engine answers (exec_one_fetched folds the last two into 1):
 * sequential flow, a control transfer, or an instruction it did not
 * execute (g_unsupported_seen is set as well; the loops go by the answer,
 * so a refusal inside a nested run is not taken for the caller's). */
#define INTERP_NEXT 0
#define INTERP_TRANSFER 1
#define INTERP_REFUSED 2

/* ------------------------------------------------ out of the inline path */

/* Records an instruction the interpreter does not execute; answers
 * INTERP_REFUSED. */
int interp_unsupported(uint32_t pc, uint32_t insn, const char *reason);
/* The address-error exception (code 4 load or jump target, 5 store): the
 * vector BEV selects in cpu->pc; in a delay slot EPC is the branch and
 * Cause.BD is set. Answers 1. */
int interp_address_error(CPUState *cpu, uint32_t pc, uint32_t bad_address, uint32_t code, bool in_slot);
/* COP0 and COP2 instructions and SYSCALL, with the instruction's result. */
int interp_cop0(CPUState *cpu, uint32_t pc, uint32_t insn, bool in_slot);
int interp_cop2(CPUState *cpu, uint32_t pc, uint32_t insn);
int interp_syscall(CPUState *cpu, uint32_t pc, bool in_slot);

/* The widescreen hooks of an instruction kind (called only while sites are
 * armed): each answers the value the instruction writes. */
uint32_t interp_ws_addi(CPUState *cpu, uint32_t pc, uint32_t insn);
uint32_t interp_ws_slti(CPUState *cpu, uint32_t pc, uint32_t insn);
uint32_t interp_ws_sltiu(CPUState *cpu, uint32_t pc, uint32_t insn);
uint32_t interp_ws_ori(CPUState *cpu, uint32_t pc, uint32_t insn);
uint32_t interp_ws_lui(uint32_t pc, uint32_t insn);
uint32_t interp_ws_load(uint32_t pc, uint32_t op, uint32_t value);
uint32_t interp_ws_sh_value(uint32_t pc, uint32_t value);
uint32_t interp_ws_sub(CPUState *cpu, uint32_t pc, uint32_t insn, uint32_t plain);
uint32_t interp_ws_slt(CPUState *cpu, uint32_t pc, uint32_t insn, uint32_t plain);
/* REGIMM and BEQ..BGTZ: the branch condition after the cull hooks. */
int interp_ws_branch(CPUState *cpu, uint32_t pc, uint32_t insn, int taken);
/* Step 6: 1 when a backdrop value completed the instruction. */
int interp_ws_backdrop(CPUState *cpu, uint32_t pc, uint32_t insn);

/* ---------------------------------------------------------------- helpers */

/* What an instruction loop knows of steps 3 and 4 for the words it has run:
 * for every pc in [lo, lo + len) the execution map has its bit already (or the
 * word lies outside RAM, where nothing is marked) and the instruction
 * cache holds its tag, as they were when the fetch generation
 * (g_psx_fetch_gen) was gen. Map bits are only ever cleared, and tags only
 * ever written, together with an advance of that number; while it is
 * unchanged the two steps would do nothing for those words, and they are
 * left out. The words themselves are fetched from RAM as always: whatever
 * writes RAM, the word that runs is the word there. */
struct InterpProof {
    uint32_t lo, len;
    uint64_t gen;
};

INTERP_INLINE bool interp_proof_holds(const InterpProof *p, uint32_t pc) {
    return pc - p->lo < p->len && p->gen == g_psx_fetch_gen;
}

/* Whether steps 3 and 4 would do nothing for pc now (never, with the
 * proofs switched off). */
INTERP_INLINE bool interp_proof_word(uint32_t pc) {
    if ((pc & 3u) || g_psx_icache_active <= 0 || g_psx_icache_tv[(pc >> 2) & (PSX_ICACHE_WORDS - 1)] != pc ||
        !g_interp_proofs)
        return false;
    const uint32_t phys = pc & 0x1FFFFFFFu;
    if (phys < g_psx_ram_size) return (g_dirty_ram_exec_pc_bitmap[phys >> 7] >> ((phys >> 2) & 31u)) & 1u;
    return phys >= 0x00800000u; /* past the RAM window (not a mirror that a larger RAM would map) */
}

/* Proofs put aside when the loop went elsewhere, by the pc they start at
 * (a transfer target, a return address): taken up again when control comes
 * back there. */
#define INTERP_PROOF_CACHE 256u
inline InterpProof g_interp_proof_cache[INTERP_PROOF_CACHE];

INTERP_INLINE InterpProof &interp_proof_slot(uint32_t pc) {
    return g_interp_proof_cache[(pc >> 2) & (INTERP_PROOF_CACHE - 1u)];
}

INTERP_INLINE void interp_proof_put_aside(const InterpProof *p) {
    if (p->len) interp_proof_slot(p->lo) = *p;
}

/* Before the loop's instruction at pc when its proof does not hold: a
 * proof put aside for pc that still holds comes back; joined to the loop's
 * own when that ends at pc and holds as well (both hold for the same fetch
 * generation, so their words together do), so that a run whose lines were
 * filled one after another is one proof the next time round. */
INTERP_INLINE bool interp_proof_resume(InterpProof *p, uint32_t pc) {
    const InterpProof &kept = interp_proof_slot(pc);
    if (kept.lo != pc || !interp_proof_holds(&kept, pc) || !g_interp_proofs) return false;
    if (p->len && p->lo + p->len == pc && p->gen == kept.gen) {
        p->len += kept.len;
        return true;
    }
    interp_proof_put_aside(p);
    *p = kept;
    return true;
}

/* After the word at pc ran (the loop's own instruction, or a delay slot):
 * the proof grows by it when it ends there and still holds, else starts
 * again from it (the old one put aside). */
INTERP_INLINE void interp_proof_note(InterpProof *p, uint32_t pc) {
    const uint64_t gen = g_psx_fetch_gen;
    if (pc != p->lo + p->len || p->gen != gen) {
        interp_proof_put_aside(p);
        p->lo = pc;
        p->len = 0;
        p->gen = gen;
    }
    if (interp_proof_word(pc)) {
        p->len += 4u;
    } else {
        p->lo = pc + 4u;
        p->len = 0;
    }
}

INTERP_INLINE uint32_t interp_fetch(uint32_t pc) {
    if (INTERP_LIKELY((pc & 0x1F800000u) == 0)) { /* the RAM window: the low 23 bits, through the RAM mask */
        uint32_t w;
        std::memcpy(&w, g_psx_ram + (pc & g_psx_ram_mask & 0x007FFFFCu), 4); /* guest and host are little-endian */
        return w;
    }
    return fetch_word(pc & 0x1FFFFFFFu);
}

/* The instruction's own cycle (the first half of the cycle step):
 * absorbed while an outstanding load's latency lasts; else one cycle
 * straight onto the clock (with any open batch of translated code),
 * servicing the devices when the clock reaches the service point.
 * kLean: no replay and no conservative stepping (interp_lean_clear). */
template <bool kLean = false>
INTERP_INLINE void interp_own_cycle(CPUState *cpu) {
    uint8_t *slot = &cpu->load_countdown[cpu->absorb_reg];
    if (*slot) {
        --*slot;
    } else if (kLean || INTERP_LIKELY(!(g_ls_replay_active | g_event_step_conservative))) {
        if (psx_cycle_count < g_psx_cycle_fast_limit) { /* (never with no limit: 0) */
            ++psx_cycle_count;
        } else {
            uint32_t batch = g_psx_cyc_batch;
            if (batch) {
                g_psx_cyc_batch = 0;
                g_psx_cyc_batch_limit = 0;
            }
            const uint64_t now = psx_cycle_count + batch + 1u;
            psx_cycle_count = now;
            if (INTERP_UNLIKELY(now >= psx_next_service_cycle) && !psx_in_device_service)
                psx_devices_service_to_now();
        }
    } else if (!g_ls_replay_active) { /* conservative event stepping */
        uint32_t batch = g_psx_cyc_batch;
        g_psx_cyc_batch = 0;
        g_psx_cyc_batch_limit = 0;
        psx_advance_cycles_slow(batch + 1u);
    } else { /* a replay: counted only on the shadow runner's replayed clock */
        psx_cycle_replay_charge(1u);
    }
}

/* Role bits of interp_interlock: the registers an instruction names. */
#define INTERP_ROLE_RS 1u
#define INTERP_ROLE_RT 2u
#define INTERP_ROLE_RD 4u
#define INTERP_ROLE_R31 8u

/* The second half of the cycle step, taken by each instruction where its
 * registers are known: the interlock (an instruction that reads or writes a
 * register ends any load overlap on it, r0 excluded; an absent role clears
 * the "no register" entry 32, which nothing absorbs from), then the commit
 * of the previous instruction's load, as translated code's step does. */
template <uint32_t kRoles>
INTERP_INLINE void interp_interlock(CPUState *cpu, uint32_t insn) {
    uint8_t *const countdown = cpu->load_countdown;
    countdown[PSX_NO_REG] = 0;
    // The named entries are cleared as they stand and r0's entry, which
    // naming r0 leaves alone, is put back after them: fewer steps than a
    // choice per register.
    if (kRoles & (INTERP_ROLE_RS | INTERP_ROLE_RT | INTERP_ROLE_RD)) {
        const uint8_t r0_entry = countdown[0];
        if (kRoles & INTERP_ROLE_RS) countdown[(insn >> 21) & 31u] = 0;
        if (kRoles & INTERP_ROLE_RT) countdown[(insn >> 16) & 31u] = 0;
        if (kRoles & INTERP_ROLE_RD) countdown[(insn >> 11) & 31u] = 0;
        countdown[0] = r0_entry;
    }
    if (kRoles & INTERP_ROLE_R31) countdown[31] = 0;
    const uint32_t p = cpu->pending_load_reg;
    cpu->prev_load_reg = (uint8_t)p;
    if (p != PSX_NO_REG) { /* (with none pending only the unread entry 32 would change) */
        countdown[p] = (uint8_t)cpu->pending_load_latency;
        cpu->absorb_reg = (uint8_t)(cpu->absorb_reg | (p & 31u));
        cpu->pending_load_reg = (uint8_t)PSX_NO_REG;
    }
}

/* Whether a charge from the interpreter goes through psx_cyc_charge's
 * batch with its limit, inline: the interpreter's usual state (outside
 * translated code, no replay, conservative stepping, device service or
 * local accumulator). */
INTERP_INLINE bool interp_charge_inline_ok() {
    return !(g_ls_replay_active | g_event_step_conservative | psx_in_device_service) && !g_psx_cyc_local_acc &&
           g_psx_cyc_bb_defer <= 0;
}

/* The batch's limit as the next charge sees it: the open batch's, or the
 * one a batch opening now takes (it lands the commit exactly on the next
 * service point when that is within 64 cycles). */
INTERP_INLINE uint32_t interp_batch_limit() {
    const uint32_t limit = g_psx_cyc_batch_limit;
    if (limit) return limit;
    const uint64_t now = psx_cycle_count, next = psx_next_service_cycle;
    if (now >= next) return 1;
    const uint64_t room = next - now;
    return room < 64 ? (uint32_t)room : 64u;
}

/* A charge of n cycles from the interpreter: psx_cyc_charge, inline in the
 * interpreter's usual state. */
INTERP_INLINE void interp_charge(uint32_t n) {
    if (INTERP_LIKELY(interp_charge_inline_ok())) {
        const uint32_t batch = g_psx_cyc_batch, b = batch + n;
        if (INTERP_LIKELY(b >= batch)) {
            const uint32_t limit = interp_batch_limit();
            if (b < limit) {
                g_psx_cyc_batch_limit = limit;
                g_psx_cyc_batch = b;
                return;
            }
            g_psx_cyc_batch = 0;
            g_psx_cyc_batch_limit = 0;
            psx_cycle_count += b;
            if (psx_cycle_count >= psx_next_service_cycle) psx_devices_service_to_now();
            return;
        }
    }
    psx_cyc_charge(n);
}

/* The interpreter's own copies of the RAM word and halfword loads of
 * core/psx_runtime.h (the same behaviour: the slow path outside the RAM
 * window and under recording hooks, the load timing when the model is on),
 * kept whole on the inline path. */
INTERP_INLINE void interp_load_timing(CPUState *cpu, uint32_t rt, uint32_t regmask) {
    uint8_t *slot = &cpu->load_countdown[cpu->absorb_reg];
    uint32_t own = 0;
    if (*slot) {
        --*slot;
    } else {
        own = 1;
    }
    const uint32_t p = cpu->pending_load_reg;
    const uint32_t charge = p == rt ? 5u : 5u + ((p >> 4) & 2u); /* 7 when no load was pending */
    // The own cycle and the load's charge in one step when both stay inside
    // the batch (the two charges in turn would leave it the same); else
    // each at its place.
    uint32_t limit = 0, batch = 0;
    bool joined = false;
    if (INTERP_LIKELY(interp_charge_inline_ok())) {
        batch = g_psx_cyc_batch;
        limit = interp_batch_limit();
        joined = batch < limit && batch + own + charge < limit; /* (limit <= 64: no wrap) */
    }
    if (!joined && own) interp_charge(1);
    psx_cyc_clear_regs(cpu, regmask);
    if (p == rt) { /* back-to-back loads to one register */
        cpu->load_countdown[0] = (uint8_t)cpu->pending_load_latency;
        cpu->prev_load_reg = 0;
    } else {
        cpu->load_countdown[p] = (uint8_t)cpu->pending_load_latency;
        cpu->prev_load_reg = (uint8_t)p;
        cpu->absorb_reg = (uint8_t)(cpu->absorb_reg | (p & 31u));
    }
    cpu->load_countdown[cpu->absorb_reg] = 0;
    cpu->absorb_reg = 0;
    cpu->pending_load_reg = (uint8_t)PSX_NO_REG;
    cpu->pending_load_latency = 5;
    if (joined) {
        g_psx_cyc_batch_limit = limit;
        g_psx_cyc_batch = batch + own + charge;
    } else {
        interp_charge(charge);
    }
    cpu->pending_load_reg = (uint8_t)rt;
}

INTERP_INLINE uint32_t interp_load_word(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t regmask) {
    if (INTERP_UNLIKELY(psx_cyc_load_is_slow(addr))) return psx_cyc_load_word_slow(cpu, addr, rt, regmask);
    if (INTERP_LIKELY(psx_cyc_load_delay_on())) interp_load_timing(cpu, rt, regmask);
    uint32_t value;
    std::memcpy(&value, psx_cyc_ram_at(addr), sizeof value);
    return value;
}

INTERP_INLINE uint32_t interp_load_half(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t regmask) {
    if (INTERP_UNLIKELY(psx_cyc_load_is_slow(addr))) return psx_cyc_load_half_slow(cpu, addr, rt, regmask);
    if (INTERP_LIKELY(psx_cyc_load_delay_on())) interp_load_timing(cpu, rt, regmask);
    uint16_t value;
    std::memcpy(&value, psx_cyc_ram_at(addr), sizeof value);
    return value;
}

/* The byte load's common case (psx_cyc_load_byte_inline of
 * core/psx_runtime.h, the same conditions) with the interpreter's timing. */
INTERP_INLINE uint32_t interp_load_byte(CPUState *cpu, uint32_t addr, uint32_t rt, uint32_t regmask) {
    const PsxLoadQuick *q = &g_psx_load_quick;
    if (INTERP_UNLIKELY(!q || psx_cyc_load_is_slow(addr) || g_ls_replay_active || *q->dma_exec_depth ||
                        *q->ram_read_watch || *q->poll_proof != 0))
        return psx_cyc_load_byte(cpu, addr, rt, regmask);
    if (INTERP_LIKELY(psx_cyc_load_delay_on())) interp_load_timing(cpu, rt, regmask & ~1u); /* r0 excluded */
    return *psx_cyc_ram_at(addr);
}

/* Commits the pending load into its register now. */
INTERP_INLINE void interp_ld_commit(CPUState *cpu) {
    DirtyRamLdDelayState &ld = g_dirty_ram_ld_delay;
    if (!ld.armed) return;
    cpu->gpr[ld.rt] = ld.value;
    cpu->gpr[0] = 0;
    ld.rt = 0;
    ld.value = 0;
    ld.age = 0;
    ld.armed = 0;
}

/* Kernel code (the low 64 KiB of any segment) and the BIOS ROM see a loaded
 * value one instruction late. */
INTERP_INLINE bool interp_load_delay_site(uint32_t pc) {
    return (pc & 0x1FFF0000u) == 0 || (pc & 0x1FFFFFFFu) - 0x1FC00000u < 0x80000u;
}

INTERP_INLINE bool interp_is_control_transfer(uint32_t insn) {
    const uint32_t op = insn >> 26;
    return (op >= 1 && op <= 7) || (op == 0 && ((insn & 63u) == 8u || (insn & 63u) == 9u));
}

template <bool kSlot, bool kLean = false, bool kHookless = false>
INTERP_INLINE int interp_exec_body(CPUState *cpu, uint32_t pc, uint32_t insn, uint32_t *next,
                                   InterpProof *proven = nullptr);

/* Whether none of the gates that the engine's lean form
 * (interp_exec_body<false, true>) leaves out is on: a pending kernel load,
 * a replay, conservative event stepping. The last two are changed only by
 * out-of-line code (which moves g_psx_out_of_line_epoch), the first only
 * by a load at a delay site; while that holds, the lean form does what the
 * full one does. */
INTERP_INLINE bool interp_lean_clear() {
    return !(g_dirty_ram_ld_delay.armed | g_ls_replay_active | g_event_step_conservative);
}

/* Whether no widescreen site is armed and precise geometry is off: the
 * lean form may then leave their hooks out too (kHookless). Both are
 * changed only by out-of-line code. */
INTERP_INLINE bool interp_hooks_off() { return !(g_ws_interp_sites_armed | g_pgxp_active); }

/* The delay slot at pc, inline: DIRTY_RAM_SLOT_*. proven (when not null):
 * a proof that holds for pc. kLean, kHookless: the engine's lean form runs
 * it (its branch ran so). */
template <bool kLean = false, bool kHookless = false>
INTERP_INLINE int interp_delay_slot(CPUState *cpu, uint32_t pc, InterpProof *proven = nullptr) {
    const uint32_t insn = interp_fetch(pc);
    if (INTERP_UNLIKELY(interp_is_control_transfer(insn))) {
        interp_unsupported(pc, insn, "control-transfer in delay slot");
        return DIRTY_RAM_SLOT_REFUSED;
    }
    const int r = interp_exec_body<true, kLean, kHookless>(cpu, pc, insn, nullptr, proven);
    if (INTERP_UNLIKELY(r == INTERP_REFUSED)) return DIRTY_RAM_SLOT_REFUSED;
    ++g_dirty_ram_insns_run;
    return r == INTERP_NEXT ? DIRTY_RAM_SLOT_DONE : DIRTY_RAM_SLOT_EXCEPTION;
}

/* ------------------------------------------------------------- the engine */

/* One instruction. kSlot: it is the delay slot of the branch at pc - 4
 * (control transfers never reach here then; an address error reports the
 * branch; a software interrupt unmasked by MTC0 waits for the branch's
 * pump, which resumes at the branch target). proven (when not null): a
 * proof that holds for pc, so steps 3 and 4 are left out; the delay slot
 * takes it if it still holds for the slot after the branch ran, else the
 * slot is noted in it. kLean: proven is given, interp_lean_clear() holds
 * and pc lies in RAM above the kernel area (no delay site), so the gates
 * it rules out are not tested; kHookless (with kLean): interp_hooks_off()
 * holds, and the widescreen and precise-geometry hooks are left out too. */
template <bool kSlot, bool kLean, bool kHookless>
INTERP_INLINE int interp_exec_body(CPUState *cpu, uint32_t pc, uint32_t insn, uint32_t *next,
                                   InterpProof *proven) {
    // The fields are taken from the word where they are used, so that only
    // the word stays live across the common steps.
#define RS ((insn >> 21) & 31u)
#define RT ((insn >> 16) & 31u)
#define RD ((insn >> 11) & 31u)
#define IMM (insn & 0xFFFFu)
#define SIMM ((uint32_t)(int32_t)(int16_t)(insn & 0xFFFFu))
/* A listed widescreen site; or that, or any instruction an automatic hook
 * looks at. */
#define WS INTERP_UNLIKELY(!kHookless && g_ws_interp_sites_armed != 0 && psx_ws_site_listed(pc))
#define WS_OR_AUTO(hook)                                                                              \
    INTERP_UNLIKELY(!kHookless && g_ws_interp_sites_armed != 0 &&                                     \
                    ((g_ws_interp_auto & (hook)) || psx_ws_site_listed(pc)))
#define PGXP INTERP_UNLIKELY(!kHookless && g_pgxp_active != 0)
#define STEP(roles) interp_interlock<(roles)>(cpu, insn)
#define BACKDROP                                                                  \
    do {                                                                          \
        if (WS_OR_AUTO(WS_AUTO_BACKDROP) && interp_ws_backdrop(cpu, pc, insn)) return 0; \
    } while (0)
#define R_S INTERP_ROLE_RS
#define R_T INTERP_ROLE_RT
#define R_D INTERP_ROLE_RD
    uint32_t *const r = cpu->gpr;
    const uint32_t op = insn >> 26;
    if (!kSlot) *next = pc + 4;

    // 1. The load delay, entry side.
    DirtyRamLdDelayState &ld = g_dirty_ram_ld_delay;
    if (!kLean && INTERP_UNLIKELY(ld.armed)) {
        if (ld.age >= 1 || ((op == 0x22u || op == 0x26u) && RT == ld.rt)) {
            interp_ld_commit(cpu);
        } else {
            ld.age = 1;
        }
    }
    // 2. (A kernel load remembers its target's value: in the load cases,
    // before the load.)
    // 3. The execution map.
    // 4. The instruction cache.
    if (!kLean && !proven) {
        const uint32_t phys = pc & 0x1FFFFFFFu;
        if (INTERP_LIKELY(phys < g_psx_ram_size) && !(pc & 3u)) {
            uint32_t &word = g_dirty_ram_exec_pc_bitmap[phys >> 7];
            const uint32_t bit = 1u << ((phys >> 2) & 31u);
            if (INTERP_UNLIKELY(!(word & bit))) {
                word |= bit;
                g_dirty_ram_exec_page_bitmap[phys >> 17] |= 1u << ((phys >> 12) & 31u);
            }
        }
        if (!g_ls_replay_active || g_psx_icache_shadow_state == 2) { /* (2: the shadow runner's cache replay) */
            const int on = g_psx_icache_active;
            if (INTERP_UNLIKELY(on < 0)) {
                psx_icache_fetch(cpu, pc);
            } else if (on && g_psx_icache_tv[(pc >> 2) & (PSX_ICACHE_WORDS - 1)] != pc) {
                psx_icache_fetch_miss(cpu, pc);
            }
        }
    }
    // 5. The instruction's cycle (loads charge their own): its own cycle
    // here, the interlock on the registers it names and the commit of the
    // previous load where each instruction starts below (STEP), before
    // anything else it does.
    if (op - 0x20u > 6u) interp_own_cycle<kLean>(cpu);
    // 6. The backdrop preload (BACKDROP, in the instructions it applies to,
    // after their STEP).
    // 7. Execute.
    uint32_t addr = 0, value = 0, old_rt = 0;
    int taken = 0;
    uint32_t target = 0;
    int call = 0; /* 0 plain transfer, 1 JAL, 2 JALR with RD 31 */
    switch (op) {
    case 0x00: {
        const uint32_t a = r[RS], b = r[RT];
        uint32_t v;
        switch (insn & 63u) {
        case 0x00: STEP(R_T | R_D); v = b << ((insn >> 6) & 31u); goto shift;
        case 0x02: STEP(R_T | R_D); v = b >> ((insn >> 6) & 31u); goto shift;
        case 0x03: STEP(R_T | R_D); v = (uint32_t)((int32_t)b >> ((insn >> 6) & 31u)); goto shift;
        case 0x04: STEP(R_S | R_T | R_D); v = b << (a & 31u); goto shift;
        case 0x06: STEP(R_S | R_T | R_D); v = b >> (a & 31u); goto shift;
        case 0x07: STEP(R_S | R_T | R_D); v = (uint32_t)((int32_t)b >> (a & 31u)); goto shift;
        shift:
            r[RD] = v;
            r[0] = 0;
            if (PGXP) psx_pgxp_alu(cpu, insn, v, b, a);
            return 0;
        case 0x08: /* JR */
            STEP(R_S | R_D);
            target = a;
            if (INTERP_UNLIKELY(target & 3u)) return interp_address_error(cpu, pc, target, 4, false);
            goto delay_slot;
        case 0x09: /* JALR */
            STEP(R_S | R_D);
            target = a;
            if (INTERP_UNLIKELY(target & 3u)) return interp_address_error(cpu, pc, target, 4, false);
            if (RD) r[RD] = pc + 8;
            call = RD == 31 ? 2 : 3;
            goto delay_slot;
        case 0x0C: STEP(0); return interp_syscall(cpu, pc, kSlot);
        case 0x0D:
            STEP(0);
            interp_ld_commit(cpu);
            psx_break(cpu, insn >> 6, pc);
            return 1;
        case 0x0F: STEP(0); return 0; /* no operation */
        case 0x10:
        case 0x12:
            STEP(R_D);
            psx_muldiv_stall(cpu);
            v = (insn & 2u) ? cpu->lo : cpu->hi;
            r[RD] = v;
            r[0] = 0;
            if (PGXP) psx_pgxp_alu(cpu, insn, v, v, 0);
            return 0;
        case 0x11:
        case 0x13:
            STEP(R_S);
            if (insn & 2u) {
                cpu->lo = a;
            } else {
                cpu->hi = a;
            }
            if (PGXP) psx_pgxp_alu(cpu, insn, a, a, 0);
            return 0;
        case 0x18: {
            STEP(R_S | R_T);
            const int64_t p = (int64_t)(int32_t)a * (int64_t)(int32_t)b;
            cpu->lo = (uint32_t)p;
            cpu->hi = (uint32_t)((uint64_t)p >> 32);
            psx_muldiv_set(cpu, psx_mult_latency_s(a));
            if (PGXP) psx_pgxp_muldiv(cpu, insn, cpu->hi, cpu->lo);
            return 0;
        }
        case 0x19: {
            STEP(R_S | R_T);
            const uint64_t p = (uint64_t)a * (uint64_t)b;
            cpu->lo = (uint32_t)p;
            cpu->hi = (uint32_t)(p >> 32);
            psx_muldiv_set(cpu, psx_mult_latency_u(a));
            if (PGXP) psx_pgxp_muldiv(cpu, insn, cpu->hi, cpu->lo);
            return 0;
        }
        case 0x1A:
            STEP(R_S | R_T);
            if (b == 0) { /* the divider's answer: quotient by sign, remainder the dividend */
                cpu->lo = (int32_t)a < 0 ? 1u : 0xFFFFFFFFu;
                cpu->hi = a;
            } else if (a == 0x80000000u && b == 0xFFFFFFFFu) {
                cpu->lo = 0x80000000u;
                cpu->hi = 0;
            } else {
                cpu->lo = (uint32_t)((int32_t)a / (int32_t)b);
                cpu->hi = (uint32_t)((int32_t)a % (int32_t)b);
            }
            psx_muldiv_set(cpu, 37);
            if (PGXP) psx_pgxp_muldiv(cpu, insn, cpu->hi, cpu->lo);
            return 0;
        case 0x1B:
            STEP(R_S | R_T);
            if (b == 0) {
                cpu->lo = 0xFFFFFFFFu;
                cpu->hi = a;
            } else {
                cpu->lo = a / b;
                cpu->hi = a % b;
            }
            psx_muldiv_set(cpu, 37);
            if (PGXP) psx_pgxp_muldiv(cpu, insn, cpu->hi, cpu->lo);
            return 0;
        case 0x20: /* ADD: wraps, no overflow exception */
            STEP(R_S | R_T | R_D);
            v = a + b;
            goto arith;
        case 0x21:
            STEP(R_S | R_T | R_D);
            BACKDROP;
            v = a + b;
            goto arith;
        case 0x22: /* SUB: wraps, no overflow exception */
        case 0x23:
            STEP(R_S | R_T | R_D);
            v = a - b;
            if (WS && RS == 0) v = interp_ws_sub(cpu, pc, insn, v);
            goto arith;
        case 0x25:
            STEP(R_S | R_T | R_D);
            BACKDROP;
            v = a | b;
            goto arith;
        arith:
            r[RD] = v;
            r[0] = 0;
            if (PGXP) psx_pgxp_alu(cpu, insn, v, a, b);
            return 0;
        case 0x24: STEP(R_S | R_T | R_D); v = a & b; goto logic;
        case 0x26: STEP(R_S | R_T | R_D); v = a ^ b; goto logic;
        case 0x27: STEP(R_S | R_T | R_D); v = ~(a | b); goto logic;
        case 0x2A:
            STEP(R_S | R_T | R_D);
            v = (int32_t)a < (int32_t)b;
            if (WS) v = interp_ws_slt(cpu, pc, insn, v);
            goto logic;
        case 0x2B:
            STEP(R_S | R_T | R_D);
            v = a < b;
            if (WS) v = interp_ws_slt(cpu, pc, insn, v);
            goto logic;
        logic:
            r[RD] = v;
            r[0] = 0;
            return 0;
        default: STEP(0); return interp_unsupported(pc, insn, "SPECIAL funct");
        }
    }
    case 0x01: {
        const int32_t a = (int32_t)r[RS];
        switch (RT) {
        case 0x00: STEP(R_S); taken = a < 0; break;
        case 0x01: STEP(R_S); taken = a >= 0; break;
        case 0x10: STEP(R_S | INTERP_ROLE_R31); taken = a < 0; r[31] = pc + 8; break;  /* after RS was read */
        case 0x11: STEP(R_S | INTERP_ROLE_R31); taken = a >= 0; r[31] = pc + 8; break;
        default: STEP(R_S); return interp_unsupported(pc, insn, "REGIMM rt");
        }
        if (WS_OR_AUTO(WS_AUTO_CULL)) taken = interp_ws_branch(cpu, pc, insn, taken);
        target = taken ? pc + 4 + (SIMM << 2) : pc + 8;
        goto delay_slot;
    }
    case 0x02: STEP(0); target = ((pc + 4) & 0xF0000000u) | ((insn & 0x03FFFFFFu) << 2); goto delay_slot;
    case 0x03:
        STEP(INTERP_ROLE_R31);
        r[31] = pc + 8;
        target = ((pc + 4) & 0xF0000000u) | ((insn & 0x03FFFFFFu) << 2);
        call = 1;
        goto delay_slot;
    case 0x04: STEP(R_S | R_T); taken = r[RS] == r[RT]; goto branch;
    case 0x05: STEP(R_S | R_T); taken = r[RS] != r[RT]; goto branch;
    case 0x06: STEP(R_S); taken = (int32_t)r[RS] <= 0; goto branch;
    case 0x07: STEP(R_S); taken = (int32_t)r[RS] > 0; goto branch;
    branch:
        if (WS) taken = interp_ws_branch(cpu, pc, insn, taken);
        target = taken ? pc + 4 + (SIMM << 2) : pc + 8;
        goto delay_slot;
    case 0x08:
    case 0x09: {
        STEP(R_S | R_T);
        BACKDROP;
        const uint32_t a = r[RS];
        const uint32_t v = WS ? interp_ws_addi(cpu, pc, insn) : a + SIMM; /* ADDI wraps, no overflow exception */
        r[RT] = v;
        r[0] = 0;
        if (PGXP) psx_pgxp_alu(cpu, insn, v, a, SIMM);
        return 0;
    }
    case 0x0A:
        STEP(R_S | R_T);
        r[RT] = WS_OR_AUTO(WS_AUTO_CULL) ? interp_ws_slti(cpu, pc, insn) : (uint32_t)((int32_t)r[RS] < (int32_t)SIMM);
        r[0] = 0;
        return 0;
    case 0x0B:
        STEP(R_S | R_T);
        r[RT] = WS_OR_AUTO(WS_AUTO_CULL) ? interp_ws_sltiu(cpu, pc, insn) : (uint32_t)(r[RS] < SIMM);
        r[0] = 0;
        return 0;
    case 0x0C:
        STEP(R_S | R_T);
        r[RT] = r[RS] & IMM;
        r[0] = 0;
        return 0;
    case 0x0D: {
        STEP(R_S | R_T);
        const uint32_t a = r[RS];
        const uint32_t v = WS ? interp_ws_ori(cpu, pc, insn) : a | IMM;
        r[RT] = v;
        r[0] = 0;
        if (PGXP) psx_pgxp_alu(cpu, insn, v, a, IMM);
        return 0;
    }
    case 0x0E:
        STEP(R_S | R_T);
        r[RT] = r[RS] ^ IMM;
        r[0] = 0;
        return 0;
    case 0x0F: {
        STEP(R_T);
        const uint32_t v = WS ? interp_ws_lui(pc, insn) : IMM << 16;
        r[RT] = v;
        r[0] = 0;
        if (PGXP) psx_pgxp_alu(cpu, insn, v, 0, 0);
        return 0;
    }
    case 0x10: STEP(0); return interp_cop0(cpu, pc, insn, kSlot);
    case 0x12: STEP(0); return interp_cop2(cpu, pc, insn);

    case 0x20:
        addr = r[RS] + SIMM;
        value = (uint32_t)(int32_t)(int8_t)interp_load_byte(cpu, addr, RT, 1u << RS);
        goto load_done;
    case 0x24:
        addr = r[RS] + SIMM;
        value = interp_load_byte(cpu, addr, RT, 1u << RS) & 0xFFu;
        goto load_done;
    case 0x21:
    case 0x25:
        addr = r[RS] + SIMM;
        if (INTERP_UNLIKELY(addr & 1u)) goto load_fault;
        value = interp_load_half(cpu, addr, RT, 1u << RS);
        if (op == 0x21) value = (uint32_t)(int32_t)(int16_t)value;
        if (WS) value = interp_ws_load(pc, op, value);
        goto load_done;
    case 0x23:
        addr = r[RS] + SIMM;
        if (INTERP_UNLIKELY(addr & 3u)) goto load_fault;
        value = interp_load_word(cpu, addr, RT, 1u << RS);
        if (WS) value = interp_ws_load(pc, op, value);
        goto load_done;
    case 0x22: {
        addr = r[RS] + SIMM;
        const uint32_t w = interp_load_word(cpu, addr & ~3u, RT, 1u << RS), o = r[RT];
        switch (addr & 3u) {
        case 0: value = (w << 24) | (o & 0x00FFFFFFu); break;
        case 1: value = (w << 16) | (o & 0x0000FFFFu); break;
        case 2: value = (w << 8) | (o & 0x000000FFu); break;
        default: value = w; break;
        }
        goto load_done;
    }
    case 0x26: {
        addr = r[RS] + SIMM;
        const uint32_t w = interp_load_word(cpu, addr & ~3u, RT, 1u << RS), o = r[RT];
        switch (addr & 3u) {
        case 0: value = w; break;
        case 1: value = (w >> 8) | (o & 0xFF000000u); break;
        case 2: value = (w >> 16) | (o & 0xFFFF0000u); break;
        default: value = (w >> 24) | (o & 0xFFFFFF00u); break;
        }
        goto load_done;
    }
    load_fault:
        // The load is refused before it reaches the bus; its cycle is still spent.
        psx_cyc_step(cpu, 1u << RS);
        return interp_address_error(cpu, pc, addr, 4, kSlot);
    load_done:
        old_rt = r[RT];  // 2. what the target held (nothing since step 1 wrote it)
        r[RT] = value;
        r[0] = 0;
        if (PGXP) psx_pgxp_load(cpu, insn, addr, value);
        // 9. A kernel load that changed its target arms the delay slot. A
        // load to the register of a load still pending supersedes it either
        // way: the older value must never land after this one, so a load
        // that leaves its target unchanged drops it.
        if (!kLean && INTERP_UNLIKELY(interp_load_delay_site(pc)) && RT) {
            if (value != old_rt) {
                if (ld.armed && ld.rt != RT && ld.rt != 0) interp_ld_commit(cpu);
                ld.rt = RT;
                ld.value = value;
                ld.age = 0;
                ld.armed = 1;
                r[RT] = old_rt;
            } else if (ld.armed && ld.rt == RT) {
                ld.rt = 0;
                ld.value = 0;
                ld.age = 0;
                ld.armed = 0;
            }
        }
        return 0;

    case 0x28:
        STEP(R_S | R_T);
        addr = r[RS] + SIMM;
        value = r[RT];
        g_debug_last_store_pc = pc;
        cpu->write_byte(addr, value & 0xFFu);
        goto store_done;
    case 0x29:
        STEP(R_S | R_T);
        addr = r[RS] + SIMM;
        if (INTERP_UNLIKELY(addr & 1u)) return interp_address_error(cpu, pc, addr, 5, kSlot);
        value = WS ? interp_ws_sh_value(pc, r[RT]) : r[RT];
        g_debug_last_store_pc = pc;
        cpu->write_half(addr, value & 0xFFFFu);
        goto store_done;
    case 0x2B:
        STEP(R_S | R_T);
        addr = r[RS] + SIMM;
        if (INTERP_UNLIKELY(addr & 3u)) return interp_address_error(cpu, pc, addr, 5, kSlot);
        value = r[RT];
        g_debug_last_store_pc = pc;
        cpu->write_word(addr, value);
        goto store_done;
    case 0x2A: {
        STEP(R_S | R_T);
        addr = r[RS] + SIMM;
        value = r[RT];
        g_debug_last_store_pc = pc;
        const uint32_t m = cpu->read_word(addr & ~3u);
        uint32_t w;
        switch (addr & 3u) {
        case 0: w = (value >> 24) | (m & 0xFFFFFF00u); break;
        case 1: w = (value >> 16) | (m & 0xFFFF0000u); break;
        case 2: w = (value >> 8) | (m & 0xFF000000u); break;
        default: w = value; break;
        }
        cpu->write_word(addr & ~3u, w);
        goto store_done;
    }
    case 0x2E: {
        STEP(R_S | R_T);
        addr = r[RS] + SIMM;
        value = r[RT];
        g_debug_last_store_pc = pc;
        const uint32_t m = cpu->read_word(addr & ~3u);
        uint32_t w;
        switch (addr & 3u) {
        case 0: w = value; break;
        case 1: w = (value << 8) | (m & 0x000000FFu); break;
        case 2: w = (value << 16) | (m & 0x0000FFFFu); break;
        default: w = (value << 24) | (m & 0x00FFFFFFu); break;
        }
        cpu->write_word(addr & ~3u, w);
        goto store_done;
    }
    store_done:
        if (PGXP) psx_pgxp_store(cpu, insn, addr, value);
        return 0;

    case 0x32: /* LWC2 */
        STEP(0);
        addr = r[RS] + SIMM;
        psx_gte_stall(cpu);
        value = psx_cyc_lwc2_read(cpu, addr);
        gte_write_data(cpu, RT, value);
        if (PGXP) psx_pgxp_cop2(cpu, insn, value, addr);
        return 0;
    case 0x3A: /* SWC2 */
        STEP(0);
        addr = r[RS] + SIMM;
        psx_gte_stall(cpu);
        value = gte_read_data(cpu, RT);
        g_debug_last_store_pc = pc;
        cpu->write_word(addr, value);
        gte_precision_store_word(addr, RT);
        if (PGXP) psx_pgxp_cop2(cpu, insn, value, addr);
        return 0;
    default: STEP(0); return interp_unsupported(pc, insn, "primary opcode");
    }

delay_slot:
    if constexpr (kSlot) {
        return 0; /* never reached: a slot's control transfer is refused before it runs */
    } else {
        int slot;
        if (!kLean && !proven) {
            slot = interp_delay_slot(cpu, pc + 4);
        } else if (interp_proof_holds(proven, pc + 4)) {
            slot = interp_delay_slot<kLean, kHookless>(cpu, pc + 4, proven);
        } else {
            slot = interp_delay_slot(cpu, pc + 4);
            interp_proof_note(proven, pc + 4);
        }
        if (INTERP_UNLIKELY(slot != DIRTY_RAM_SLOT_DONE))  /* cpu->pc as the slot left it */
            return slot == DIRTY_RAM_SLOT_REFUSED ? INTERP_REFUSED : INTERP_TRANSFER;
        if (call == 0) {
            cpu->pc = target;
            return 1;
        }
        if (call == 3) { /* JALR linking another register: the callee runs in place */
            if (INTERP_UNLIKELY(g_callret_lo < g_callret_hi))
                dirty_ram_callret_end(dirty_ram_callret_begin(cpu, pc, target), cpu, 14);
            cpu->pc = target;
            return 1;
        }
        return dirty_ram_native_call(cpu, pc, target, call == 1, next);
    }
#undef RS
#undef RT
#undef RD
#undef IMM
#undef SIMM
#undef WS
#undef WS_OR_AUTO
#undef PGXP
#undef STEP
#undef BACKDROP
#undef R_S
#undef R_T
#undef R_D
}

#endif
