// The run loop, system calls and guest threads (thread control blocks, the
// deterministic ChangeThread; the host-fiber one is in psx_fiber.cpp), the
// traps that end the run, unknown dispatch targets and call-bail records.
//
// Guest longjmps land here (the run loop) and cross the other entry points:
// no objects with destructors, plain C state only.
#include "core/traps.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/data_shards.h"
#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_fiber.h"
#include "core/psx_neighbours.h"
#include "core/psx_precise_slice.h"
#include "core/psx_runtime.h"
#include "host/crash_report.h"

extern "C" {

// How code elsewhere tells the run loop what to do next: it fills in this record and then jumps.
// The loop reads code at the top of each pass and clears it before dispatching. new_tcb is only
// recorded; the loop takes the thread to run from the current-TCB word in guest RAM, so that word
// has to be written before a switch is requested.
PsxSchedEscape g_sched_escape = {0, 0, 0};
// The TCB that last switched away. When the new thread's dispatch ends normally, the loop resumes
// this one and clears it. It is a single slot, not a stack: a further switch overwrites it.
uint32_t g_sched_return_tcb = 0;
int g_in_scheduler_run = 0;
// Says why cpu->pc was set to 0: here 1 for a ChangeThread to the running thread under fibers, 3
// for the critical-section calls and 4 for an unknown dispatch target.
int g_pc0_reason = 0;

// Both rings are indexed by sequence number & (size - 1), so PSX_THREAD_RING_SIZE has to be a
// power of two. The sequence counters keep growing; the newest record sits at counter - 1.
PsxThreadCtxRecord g_thread_ctx_ring[PSX_THREAD_RING_SIZE];
uint64_t g_thread_ctx_seq = 0;
PsxSchedEscapeRecord g_sched_escape_ring[PSX_THREAD_RING_SIZE];
uint64_t g_sched_escape_seq = 0;

// While nonzero, the address at which psx_unknown_dispatch resumes when the exception sentinel is
// reached outside an exception.
uint32_t g_async_rfe_resume_pc = 0;
uint64_t g_sentinel_reach_traps = 0;
uint32_t g_sentinel_reach_async = 0;
uint64_t g_async_rfe_fire_count = 0;

// Details of the first call bail only, held until psx_bail_ledger_reset clears the latch.
uint32_t g_bail_first_site_ra = 0, g_bail_first_wild_pc = 0, g_bail_first_site_sp = 0, g_bail_first_guest_sp = 0;
uint32_t g_bail_first_frame = 0, g_bail_first_in_exc = 0;
int g_bail_first_latched = 0;

// A latch of its own for psx_ra_tripwire; psx_bail_ledger_reset does not clear it.
int g_ra_tw_latched = 0;
uint32_t g_ra_tw_site = 0, g_ra_tw_pc = 0, g_ra_tw_prev_ra = 0, g_ra_tw_frame = 0, g_ra_tw_in_exc = 0, g_ra_tw_sp = 0;

}  // extern "C"

namespace {

// BIOS variables in guest RAM.
constexpr uint32_t kPcbPointer = 0x108;  // -> block whose first word is the current TCB
// Guest addresses of two words, the table's base and its size in bytes. They are read again at
// each check, so a table the guest moves or resizes is picked up.
constexpr uint32_t kTcbBase = 0x110;
constexpr uint32_t kTcbSize = 0x114;
constexpr uint32_t kExceptionVectorRam = 0x80000080u;
constexpr uint32_t kExceptionVectorRom = 0xBFC00180u;
constexpr uint32_t kSrBEV = 1u << 22;

// ------------------------------------------------------------ run loop

jmp_buf g_scheduler_jmpbuf;
// Set just before the jump in psx_scheduler_resume_at; it stays set until
// psx_scheduler_top_level_resume_clear.
int g_sched_top_level_resume = 0;
int g_return_to_lobby_req = 0;

int s_hle_scheduler = -1;          // cached mode (-1 = not decided)
int s_hle_scheduler_default = 1;   // main's default from the game configuration

inline uint32_t rd(CPUState *cpu, uint32_t addr) { return cpu->read_word(addr); }
inline void wr(CPUState *cpu, uint32_t addr, uint32_t v) { cpu->write_word(addr, v); }

// Does what exception entry does to the three mode/interrupt-enable pairs in SR bits 0-5: shifts
// them up one pair and clears the lowest. 0x401 becomes 0x404, so interrupts are off and the old
// enable bit waits in bit 2.
inline uint32_t sr_push(uint32_t sr) { return (sr & ~0x3Fu) | ((sr & 0xFu) << 2); }
// The RFE counterpart: pairs move down one and bits 4-5 stay as they are. 0x404 becomes 0x401
// again.
inline uint32_t sr_pop(uint32_t sr) { return (sr & ~0xFu) | ((sr >> 2) & 0xFu); }

// Formats into a static buffer and ends the run; text beyond 1023 characters is cut off.
PSX_NORETURN __attribute__((format(printf, 1, 2))) void trap_crashf(const char *fmt, ...) {
    static char message[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(message, sizeof message, fmt, ap);
    va_end(ap);
    trap_crash(message);
}

// Kind 0 is a save and 1 a restore. The restore calls it after loading the registers, so sp, ra
// and sr are then those of the incoming thread.
void ctx_ring(CPUState *cpu, uint32_t kind, uint32_t tcb, uint32_t resume_pc) {
    PsxThreadCtxRecord &r = g_thread_ctx_ring[g_thread_ctx_seq & (PSX_THREAD_RING_SIZE - 1)];
    r.seq = g_thread_ctx_seq++;
    r.frame = (uint32_t)s_frame_count;
    r.kind = kind;
    r.tcb = tcb;
    r.resume_pc = resume_pc;
    r.sp = cpu->gpr[29];
    r.ra = cpu->gpr[31];
    r.sr = cpu->cop0[PSX_COP0_SR];
    r.epc = cpu->cop0[PSX_COP0_EPC];
}

// The current TCB is read from guest RAM at this moment. Both switch paths have already stored the
// new thread there, so current_tcb names the thread being entered, not the one being left.
void escape_ring(CPUState *cpu) {
    PsxSchedEscapeRecord &r = g_sched_escape_ring[g_sched_escape_seq & (PSX_THREAD_RING_SIZE - 1)];
    r.seq = g_sched_escape_seq++;
    r.frame = (uint32_t)s_frame_count;
    r.kind = 1;
    r.current_tcb = psx_sched_current_tcb(cpu);
    r.return_tcb = g_sched_return_tcb;
    r.zero = 0;
    r.pc = cpu->pc;
    r.ra = cpu->gpr[31];
    r.sp = cpu->gpr[29];
}

CPUState *s_run_cpu = nullptr;  // the record the run loop serves

// Every jump to the run loop goes through here, while the frames it abandons
// are still alive: the local accumulator, which one of them may own, is let
// go now rather than written through after the jump.
PSX_NORETURN void jump_to_run_loop() {
    psx_cycles_drop_open_charges();
    longjmp(g_scheduler_jmpbuf, 1);
}

// The deterministic ChangeThread: the run loop restores the new thread.
int change_thread_deterministic(CPUState *cpu, uint32_t cur, uint32_t next) {
    // A TCB can lie properly in the table and still be a free slot. Then nothing is switched and
    // the current thread is reloaded from its own TCB.
    if (rd(cpu, next) != PSX_TCB_IN_USE) {
        debug_server_log_thread_event(7, cpu, cur, next, 0);
        return psx_change_thread_fallback(cpu, cur);
    }
    // A nonzero answer ends the call here, before either TCB or the current-thread word is
    // touched.
    if (overlay_loader_shadow_native_thread_switch_bail()) return 1;
    if (!g_in_scheduler_run) return psx_change_thread_fallback(cpu, cur);  // no run loop to switch in
    // A thread whose TCB is no longer marked in use has nothing to come back to, so its registers
    // are not stored; the switch goes ahead all the same.
    if (rd(cpu, cur) == PSX_TCB_IN_USE) {
        psx_save_context_to_tcb(cpu, cur, cpu->gpr[31]);  // resumes after its ChangeThread call
    } else {
        debug_server_log_thread_event(6, cpu, cur, next, 0);
    }
    // Has to precede the escape: after the jump the run loop looks up this word to find which
    // context to restore.
    psx_sched_set_current_tcb(cpu, next);
    debug_server_log_thread_event(8, cpu, cur, next, cpu->gpr[31]);
    // Lets the run loop go back to the outgoing thread should the new one's dispatch simply
    // return.
    g_sched_return_tcb = cur;
    if (parity_trace_is_armed()) parity_trace_record(3, next, cpu->gpr[31], cpu->gpr[29], next, traps_parity_rw, cpu);
    psx_scheduler_escape_to_thread(next);
    return 1;  // not reached: the run loop is running
}

// --------------------------------------------------------------- traps

int s_fail_fast = -1;
int s_unaligned_hits = 0;

// The misaligned-target report (16 KiB, filled as far as it goes).
char s_report[16 << 10];
size_t s_report_len = 0;

__attribute__((format(printf, 1, 2))) void report_add(const char *fmt, ...) {
    // The room check keeps the subtraction and the write inside the buffer; s_report_len never
    // counts the terminating zero.
    size_t room = sizeof s_report - s_report_len;
    if (room < 160) return;  // nearly full: the rest is left out
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(s_report + s_report_len, room, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    // vsnprintf returns the length it wanted, not what it wrote. With room 200 and a wanted length
    // of 250 the offset grows by 199, which leaves it on the terminator, where the next piece
    // starts.
    s_report_len += (size_t)n < room ? (size_t)n : room - 1;
}

// Looks for places that hold the bad address, as a hint to where it was loaded from. Only
// word-aligned positions are compared, and the list stops at 16 hits.
void report_ram_scan(uint32_t value) {
    report_add("\n  RAM scan for 0x%08X:\n", value);
    const uint8_t *ram = memory_get_ram_ptr();
    const uint32_t bytes = memory_get_ram_bytes();
    int found = 0;
    // A null RAM pointer skips the loop, and the report then says the value was not found.
    for (uint32_t off = 0; ram && off + 4 <= bytes && found < 16; off += 4) {
        uint32_t w;
        std::memcpy(&w, ram + off, 4);
        if (w != value) continue;
        report_add("    RAM[0x%08X] = 0x%08X\n", 0x80000000u | off, w);
        ++found;
    }
    if (!found) report_add("    (not found in live PSX RAM)\n");
}

// Gathers everything into s_report first, then sends the same text to stderr and to the crash
// file. The RAM is searched for the address as given and for its aligned form, since either may be
// what is stored.
PSX_NORETURN void misaligned_target(CPUState *cpu, uint32_t addr, uint32_t key) {
    s_report_len = 0;
    s_report[0] = 0;
    const uint32_t *g = cpu->gpr;
    report_add("DISPATCH FATAL: misaligned target 0x%08X\n  aligned form: 0x%08X\n  physical:     0x%08X\n"
               "  cpu->pc:      0x%08X\n  $ra:          0x%08X\n  $t9:          0x%08X\n  $v0:          0x%08X\n"
               "  $a0:          0x%08X\n  $a1:          0x%08X\n  $a2:          0x%08X\n  $a3:          0x%08X\n"
               "  COP0_EPC:     0x%08X\n  COP0_SR:      0x%08X\n  COP0_Cause:   0x%08X\n",
               addr, addr & ~3u, key, cpu->pc, g[31], g[25], g[2], g[4], g[5], g[6], g[7], cpu->cop0[PSX_COP0_EPC],
               cpu->cop0[PSX_COP0_SR], cpu->cop0[PSX_COP0_CAUSE]);
    const uint64_t total = crash_trace_dispatch_seq_get();
    const int n = total < 32 ? (int)total : 32;
    report_add("\n  dispatch_tail (last %d of %llu):\n", n, (unsigned long long)total);
    // Prints oldest first. With 100 dispatches so far, n is 32 and i = 0 reads ring entry 68, i =
    // 31 entry 99; the mask wraps the index at 65536 entries.
    for (int i = 0; i < n; ++i)
        report_add("    [%3d] 0x%08X\n", i, crash_trace_dispatch_ring_get((unsigned)((total - (uint64_t)n + (uint64_t)i) & 0xFFFFu)));
    report_ram_scan(addr);
    report_ram_scan(addr & ~3u);
    std::fputs(s_report, stderr);
    std::fflush(stderr);
    trap_crash(s_report);
}

// Widens a 16-bit immediate as the CPU does: 0xFFFC becomes 0xFFFFFFFC, 0x00A0 stays 0xA0.
inline uint32_t sext16(uint32_t w) { return (uint32_t)(int32_t)(int16_t)(w & 0xFFFFu); }

// Small jump stubs at a target without code: a J, a JR, an ADDIU/JR pair
// (with an ADDIU in its delay slot), a LUI pair with a JR or a jump table.
// True with pc set when the stub was followed.
bool follow_stub(CPUState *cpu, uint32_t addr) {
    const uint32_t w0 = rd(cpu, addr), w1 = rd(cpu, addr + 4), w2 = rd(cpu, addr + 8);
    const uint32_t op0 = w0 >> 26;
    if (op0 == 2) {  // J
        // The instruction holds 26 bits of word address; the top four bits come from the stub's
        // own address. 0x08004000 found at 0x80050000 leads to 0x80010000.
        cpu->pc = (addr & 0xF0000000u) | ((w0 << 2) & 0x0FFFFFFCu);
        return true;
    }
    if (op0 == 0 && (w0 & 0x3Fu) == 8) {  // JR rs
        cpu->pc = cpu->gpr[(w0 >> 21) & 31u];
        return true;
    }
    const uint32_t rt = (w0 >> 16) & 31u;
    // The mask removes only the rs field, so every other bit has to match a plain JR. 0x03E00008
    // is accepted for register 31 and for no other.
    auto is_jr = [](uint32_t w, uint32_t reg) { return (w & 0xFC1FFFFFu) == 8u && ((w >> 21) & 31u) == reg; };
    if (op0 == 9 && ((w0 >> 21) & 31u) == 0 && is_jr(w1, rt)) {  // ADDIU rt, zero, imm / JR rt
        // This is the usual shape of a BIOS call stub. For 0x240A00A0, JR t2, 0x2409003F the
        // result is t1 = 0x3F and pc = 0xA0. The delay slot is applied here because execution goes
        // on at the new pc, while the called table needs the function number.
        if ((w2 >> 26) == 9 && ((w2 >> 21) & 31u) == 0) {
            uint32_t rx = (w2 >> 16) & 31u;
            // Register 0 has to keep reading as zero, so an ADDIU aimed at it is dropped.
            if (rx) cpu->gpr[rx] = sext16(w2);  // the delay slot
        }
        cpu->pc = sext16(w0);
        return true;
    }
    if (op0 == 0xF) {  // LUI rt, hi
        const uint32_t op1 = w1 >> 26;
        // The second instruction must both read and write the LUI's register; otherwise the two
        // halves do not form one address and the stub is refused.
        const bool same_regs = ((w1 >> 21) & 31u) == rt && ((w1 >> 16) & 31u) == rt;
        uint32_t value;
        if (op1 == 9 && same_regs) {
            // ADDIU's low half is signed, so it can borrow from the upper one: LUI 0x8005 with
            // ADDIU 0x9000 gives 0x80049000.
            value = (w0 << 16) + sext16(w1);
        } else if (op1 == 0xD && same_regs) {
            // ORI does not sign-extend: the same halves give 0x80059000.
            value = (w0 << 16) | (w1 & 0xFFFFu);
        } else {
            return false;
        }
        if (is_jr(w2, rt)) {
            cpu->pc = value;
            return true;
        }
        // A jump table: SLL rd, rX, 2 / ADD(U) rt, rt, rd / LW rt, off(rt) / JR rt.
        const uint32_t w3 = rd(cpu, addr + 12), w4 = rd(cpu, addr + 16);
        // A NOP may fill the load delay slot between the LW and the JR; a zero word is skipped and
        // the next one is tried as the JR.
        uint32_t w5 = rd(cpu, addr + 20);
        if (w5 == 0) w5 = rd(cpu, addr + 24);
        const uint32_t sll_rd = (w2 >> 11) & 31u, sll_src = (w2 >> 16) & 31u;
        // The masks demand a shift of exactly 2, and ADD or ADDU, which differ only in bit 0. The
        // register checks make sure that the scaled index is added to the table address, and that
        // the loaded word is the one jumped to.
        if ((w2 & 0xFC0007FFu) == 0x80u && (w3 & 0xFC0007FEu) == 0x20u && ((w3 >> 21) & 31u) == rt &&
            ((w3 >> 11) & 31u) == rt && ((w3 >> 16) & 31u) == sll_rd && (w4 >> 16) == (0x8C00u | (rt << 5) | rt) &&
            is_jr(w5, rt)) {
            // Reads the entry with the live index register: table 0x80010000, index 3 and offset 0
            // fetch the target from 0x8001000C.
            cpu->pc = rd(cpu, value + 4u * cpu->gpr[sll_src] + sext16(w4));
            return true;
        }
    }
    return false;
}

// ------------------------------------------------------ call-bail ledger

struct BailRecord {
    // site_ra and wild_pc together are the key. The two stack pointers and the frame describe the
    // first sighting; repeats only raise count.
    uint32_t site_ra, wild_pc, site_sp, guest_sp;
    uint64_t count;
    uint32_t frame;
    uint8_t used;
};
// Must stay a power of two, because slot numbers are wrapped with kBailSlots - 1.
constexpr uint32_t kBailSlots = 1024;
BailRecord s_bails[kBailSlots];
// Counts filled slots; a key that found no room in its probe range is not included.
uint32_t s_bail_unique = 0;

}  // namespace

extern "C" {

// ------------------------------------------------------------ run loop

int psx_is_dispatchable(uint32_t pc) { return pc != 0 && pc != PSX_EXC_SENTINEL_EPC; }

// The environment variable beats the configured default. Only its first character counts: a
// leading 0 means off, anything else on, and an empty value is treated as unset. The answer is
// cached until the default is set again.
int psx_hle_scheduler_enabled(void) {
    if (s_hle_scheduler < 0) {
        const char *v = std::getenv("PSX_HLE_SCHEDULER");
        s_hle_scheduler = (v && *v) ? (v[0] != '0') : (s_hle_scheduler_default != 0);
    }
    return s_hle_scheduler;
}

// The default decides the next query (main sets it before the run starts).
void psx_hle_scheduler_set_default(int on) {
    s_hle_scheduler_default = on ? 1 : 0;
    s_hle_scheduler = -1;
}

// Follows two links: the word at 0x108 points to a block whose first word is the TCB. The mask
// strips the segment bits, so 0x8000E000 is read at 0x0000E000. Returns 0 while the pointer is
// still 0.
uint32_t psx_sched_current_tcb(CPUState *cpu) {
    uint32_t pcb = rd(cpu, kPcbPointer);
    return pcb ? rd(cpu, pcb & 0x1FFFFFFFu) : 0;
}

// Does nothing while the guest has no process block yet.
void psx_sched_set_current_tcb(CPUState *cpu, uint32_t tcb) {
    uint32_t pcb = rd(cpu, kPcbPointer);
    if (pcb) wr(cpu, pcb & 0x1FFFFFFFu, tcb);
}

// An address counts only if it lies in the table and on an entry boundary. The unsigned
// subtraction covers both ends: with base 0x8000E000, 0x8000DFFC gives offset 0xFFFFFFFC and fails
// the size test. The address must use the same segment bits as the base.
int psx_sched_tcb_valid(CPUState *cpu, uint32_t tcb) {
    uint32_t base = rd(cpu, kTcbBase), size = rd(cpu, kTcbSize);
    if (!base || !size) return 0;
    uint32_t off = tcb - base;
    return off < size && off % PSX_TCB_BYTES == 0;
}

void psx_save_context_to_tcb(CPUState *cpu, uint32_t tcb, uint32_t resume_pc) {
    // Checked before anything is written: the sentinel marks an exception return and is no place
    // where a thread could go on.
    if (resume_pc == PSX_EXC_SENTINEL_EPC)
        trap_crashf("fatal: exception sentinel 0x%08X persisted in TCB 0x%08X resume PC (%s)", resume_pc, tcb,
                    "save_context_to_tcb");
    // Register 26 (k0) is left out because the restore uses it for the resume address. Register 0
    // needs no saving.
    for (uint32_t r = 1; r < 32; ++r)
        if (r != 26) wr(cpu, tcb + PSX_TCB_OFF_REGS + 4 * r, cpu->gpr[r]);
    wr(cpu, tcb + PSX_TCB_OFF_EPC, resume_pc);
    wr(cpu, tcb + PSX_TCB_OFF_HI, cpu->hi);
    wr(cpu, tcb + PSX_TCB_OFF_LO, cpu->lo);
    // SR is stored in its pushed form, as if an exception had saved it, so that the pop on restore
    // brings back the thread's own interrupt state.
    wr(cpu, tcb + PSX_TCB_OFF_SR, sr_push(cpu->cop0[PSX_COP0_SR]));
    wr(cpu, tcb + PSX_TCB_OFF_CAUSE, cpu->cop0[PSX_COP0_CAUSE]);
    ctx_ring(cpu, 0, tcb, resume_pc);
    debug_server_log_thread_event(1, cpu, tcb, resume_pc, 0);
}

void psx_sched_save_context(CPUState *cpu, uint32_t tcb, uint32_t resume_pc) {
    psx_save_context_to_tcb(cpu, tcb, resume_pc);
}

// Loads the context but leaves cpu->pc alone; the caller has to assign the returned address. The
// same address is left in k0.
uint32_t psx_restore_context_from_tcb(CPUState *cpu, uint32_t tcb) {
    const uint32_t resume = rd(cpu, tcb + PSX_TCB_OFF_EPC);
    if (resume == PSX_EXC_SENTINEL_EPC)
        trap_crashf("fatal: exception sentinel 0x%08X persisted in TCB 0x%08X resume PC (%s)", resume, tcb,
                    "restore_context_from_tcb");
    for (uint32_t r = 1; r < 32; ++r)
        if (r != 26) cpu->gpr[r] = rd(cpu, tcb + PSX_TCB_OFF_REGS + 4 * r);
    cpu->hi = rd(cpu, tcb + PSX_TCB_OFF_HI);
    cpu->lo = rd(cpu, tcb + PSX_TCB_OFF_LO);
    cpu->cop0[PSX_COP0_SR] = sr_pop(rd(cpu, tcb + PSX_TCB_OFF_SR));
    cpu->cop0[PSX_COP0_CAUSE] = rd(cpu, tcb + PSX_TCB_OFF_CAUSE);
    // Has to follow the Cause load, which brings back the interrupt-pending bit as it was when the
    // thread was saved.
    psx_irq_refresh_cause_ip2();
    cpu->gpr[26] = resume;
    ctx_ring(cpu, 1, tcb, resume);
    debug_server_log_thread_event(2, cpu, tcb, resume, 0);
    return resume;
}

// Does not switch: it reloads the current thread from its own TCB, or with no TCB acts like an RFE
// by popping SR and continuing at EPC. Inside an exception it leaves through the exception's
// longjmp with reason 2; otherwise it returns 1.
int psx_change_thread_fallback(CPUState *cpu, uint32_t cur) {
    if (cur) {
        for (uint32_t r = 1; r < 32; ++r) cpu->gpr[r] = rd(cpu, cur + PSX_TCB_OFF_REGS + 4 * r);
        cpu->hi = rd(cpu, cur + PSX_TCB_OFF_HI);
        cpu->lo = rd(cpu, cur + PSX_TCB_OFF_LO);
        cpu->cop0[PSX_COP0_SR] = sr_pop(rd(cpu, cur + PSX_TCB_OFF_SR));
        cpu->pc = rd(cpu, cur + PSX_TCB_OFF_EPC);
        if (psx_get_in_exception()) {
            g_exc_escape_reason = 2;
            psx_exception_longjmp();
        }
    } else {
        cpu->cop0[PSX_COP0_SR] = sr_pop(cpu->cop0[PSX_COP0_SR]);
        cpu->pc = cpu->cop0[PSX_COP0_EPC];
    }
    return 1;
}

int psx_syscall(CPUState *cpu) {
    // A reference, so the cases below change COP0 directly.
    uint32_t &sr = cpu->cop0[PSX_COP0_SR];
    const uint32_t code = cpu->gpr[4];
    switch (code) {
    case 1:  // EnterCriticalSection: v0 = whether interrupts were enabled
        // The old enable bit has to be read before the next line clears it.
        cpu->gpr[2] = sr & 1u;
        sr &= ~1u;
        cpu->pc = 0;
        g_pc0_reason = 3;
        return 0;
    case 2:  // ExitCriticalSection
        // Sets bit 0, the global interrupt enable, and bit 10, the mask bit of the hardware
        // interrupt line; with only one of them set no device interrupt would get through.
        sr |= 0x401u;
        cpu->pc = 0;
        g_pc0_reason = 3;
        return 0;
    case 3: {  // ChangeThread to the TCB in a1
        const uint32_t cur = psx_sched_current_tcb(cpu), next = cpu->gpr[5];
        const int in_exc = psx_get_in_exception();
        debug_server_log_thread_event(3, cpu, cur, next, cpu->gpr[31]);
        debug_server_log_thread_event(in_exc ? 24 : 20, cpu, cur, next, cpu->gpr[31]);
        // Comes before the validity checks and the scheduler choice: in a handler neither kind of
        // switch is attempted.
        if (in_exc) return psx_change_thread_fallback(cpu, cur);
        const int deterministic = psx_hle_scheduler_enabled();
        if (!deterministic) ds_note_thread_switch();
        if (!psx_sched_tcb_valid(cpu, cur) || !psx_sched_tcb_valid(cpu, next)) {
            debug_server_log_thread_event(4, cpu, cur, next, 0);
            return psx_change_thread_fallback(cpu, cur);
        }
        // Switching to oneself saves and restores nothing.
        if (next == cur) {
            debug_server_log_thread_event(5, cpu, cur, next, 0);
            if (!deterministic) {
                cpu->pc = 0;
                g_pc0_reason = 1;
            }
            return 0;
        }
        if (deterministic) return change_thread_deterministic(cpu, cur, next);
        return psx_fiber_change_thread(cpu, cur, next);
    }
    default:  // a Syscall exception (ExcCode 8) into the BIOS handler
        // A zero first word means that no handler has been installed in RAM, and dispatching there
        // would run empty memory.
        if (rd(cpu, kExceptionVectorRam) == 0) trap_crashf("SYSCALL %u with no handler @ PC=0x%08X", code, cpu->pc);
        cpu->cop0[PSX_COP0_EPC] = cpu->pc;
        // Clears the exception code field, bits 2-6, and writes 8 into it: 8 << 2 is 0x20. The
        // other Cause bits are kept.
        cpu->cop0[PSX_COP0_CAUSE] = (cpu->cop0[PSX_COP0_CAUSE] & 0xFFFFFF83u) | 0x20u;
        sr = sr_push(sr);
        // The vector can be chosen after the push, which alters only bits 0-5 and leaves BEV, bit
        // 22, as it was.
        psx_dispatch(cpu, (sr & kSrBEV) ? kExceptionVectorRom : kExceptionVectorRam);
        return 1;
    }
}

// Each pass picks a context, dispatches it and decides what follows once the dispatch returns.
// Switches, savestate resumes and lobby requests may also arrive by longjmp, so this frame must be
// alive whenever one happens; g_in_scheduler_run guards that.
int psx_scheduler_run(CPUState *cpu) {
    s_run_cpu = cpu;
    g_in_scheduler_run = 1;
    g_sched_escape.code = PSX_SCHED_ESC_NONE;
    if (setjmp(g_scheduler_jmpbuf) != 0) {
        // Everything the jump abandoned on the stack.
        overlay_loader_shadow_scheduler_escape_fixup();
        // The abandoned frames will never run their own decrements, so the depth counters and
        // flags they held are put back to the idle state by hand.
        g_psx_dispatch_depth = 0;
        g_psx_call_bail = 0;
        psx_in_device_service = 0;
        g_call_unit_depth = 0;
        psx_cycles_drop_open_charges();  // the jump let the accumulator go already
        // The interpreter runs, pumps and precise slices the jump left: none
        // is open now.
        g_exec_phase = 0;
        g_precise_mode = 0;
        g_dirty_interp_active = 0;
        g_dirty_safe_resume_pc = 0;
        g_cosim_dirty_pump_site = 0;
        dirty_ram_ld_delay_discard();
    }
    for (;;) {
        // Whoever leads back here, by jump or by continue, has set a new code first; on the first
        // pass it is NONE, which goes on to the current thread.
        const uint32_t code = g_sched_escape.code;
        if (code == PSX_SCHED_ESC_END || code == PSX_SCHED_ESC_LOBBY) {
            g_in_scheduler_run = 0;
            return 0;
        }
        if (code == PSX_SCHED_ESC_FATAL) {
            g_in_scheduler_run = 0;
            trap_crash("scheduler: structured FATAL escape");
        }
        // A savestate resume runs on the registers already in cpu; loading a TCB here would
        // overwrite them.
        if (code == PSX_SCHED_ESC_RESUME && g_sched_escape.resume_pc) {
            cpu->pc = g_sched_escape.resume_pc;
            psx_irq_arm_compiled_resume_pc(cpu->pc);
        } else {
            // Without a valid TCB, as before the BIOS has set up its table, cpu->pc is used as it
            // stands.
            const uint32_t tcb = psx_sched_current_tcb(cpu);
            if (psx_sched_tcb_valid(cpu, tcb)) {
                const uint32_t resume = rd(cpu, tcb + PSX_TCB_OFF_EPC);
                // Catches 0 and the exception sentinel before the restore changes any register.
                if (!psx_is_dispatchable(resume))
                    trap_crashf("scheduler: TCB 0x%08X has non-dispatchable resume PC 0x%08X", tcb, resume);
                cpu->pc = psx_restore_context_from_tcb(cpu, tcb);
            }
        }
        g_sched_escape.code = PSX_SCHED_ESC_NONE;

        psx_dispatch(cpu, cpu->pc);

        // The dispatch ended: the thread that switched to this one resumes.
        const uint32_t ret = g_sched_return_tcb;
        // A thread that returned without switching back hands control to the one that started it.
        // The test against the current TCB keeps a thread that is already current from being
        // restored a second time.
        if (psx_sched_tcb_valid(cpu, ret) && ret != psx_sched_current_tcb(cpu)) {
            g_sched_return_tcb = 0;
            psx_sched_set_current_tcb(cpu, ret);
            g_sched_escape.code = PSX_SCHED_ESC_SWITCH;
            g_sched_escape.new_tcb = ret;
            escape_ring(cpu);
            continue;
        }
        // Serves requests made on another fiber, which could only set the flag.
        if (g_return_to_lobby_req) {
            g_sched_escape.code = PSX_SCHED_ESC_LOBBY;
            continue;
        }
        uint32_t pc = 0;
        if (psx_netplay_rb_recover_null_pc(cpu, &pc) && pc) {
            g_sched_escape.code = PSX_SCHED_ESC_RESUME;
            g_sched_escape.resume_pc = pc;
            continue;
        }
        g_sched_escape.code = PSX_SCHED_ESC_END;
        g_in_scheduler_run = 0;
        return 0;
    }
}

void psx_scheduler_resume_at(uint32_t pc) {
    if (!psx_is_dispatchable(pc)) trap_crashf("savestate restore: non-dispatchable resume PC 0x%08X", pc);
    // The run loop's buffer lives on the host thread's own stack.
    PsxFiber *fiber = psx_fiber_current();
    // Jumping to a frame on another stack, or to one that has returned, is undefined, so both
    // cases end the run with a message instead.
    if (!g_in_scheduler_run || (fiber && !psx_fiber_is_main(fiber)))
        trap_crashf("savestate restore: resume PC 0x%08X outside the run loop", pc);
    g_sched_escape.code = PSX_SCHED_ESC_RESUME;
    g_sched_escape.new_tcb = 0;
    g_sched_escape.resume_pc = pc;
    g_sched_top_level_resume = 1;
    psx_irq_arm_compiled_resume_pc(pc);
    jump_to_run_loop();  // the restored clock stands; nothing is open
}

// A ChangeThread comes in the middle of a block, whose cycles are still in
// the batch: they go onto the clock before the jump abandons the block.
int psx_scheduler_escape_to_thread(uint32_t new_tcb) {
    // The only way this function returns: there is no loop to jump to, and the caller has to cope.
    if (!g_in_scheduler_run) return 0;
    psx_cyc_batch_flush();  // may service devices: before the escape is set
    g_sched_escape.code = PSX_SCHED_ESC_SWITCH;
    g_sched_escape.new_tcb = new_tcb;
    g_sched_escape.resume_pc = 0;
    if (s_run_cpu) escape_ring(s_run_cpu);
    jump_to_run_loop();
}

int psx_scheduler_top_level_resume_active(void) { return g_sched_top_level_resume; }
void psx_scheduler_top_level_resume_clear(void) { g_sched_top_level_resume = 0; }

// Inside the run loop the request leaves at once, unless a guest thread
// runs on a fiber of its own (the loop's buffer is on the host stack): then
// the loop leaves when the main thread's dispatch ends.
void psx_request_return_to_lobby(void) {
    // Set before the test, so a request that cannot jump now is still found by the run loop.
    g_return_to_lobby_req = 1;
    PsxFiber *fiber = psx_fiber_current();
    if (!g_in_scheduler_run || (fiber && !psx_fiber_is_main(fiber))) return;
    g_sched_escape.code = PSX_SCHED_ESC_LOBBY;
    jump_to_run_loop();  // the run ends
}

int psx_return_to_lobby_requested(void) { return g_return_to_lobby_req; }
void psx_clear_return_to_lobby(void) { g_return_to_lobby_req = 0; }

// --------------------------------------------------------------- traps

void trap_crash(const char *message) {
    // The file is written first because the halt does not come back. Each crash replaces the
    // previous file's contents.
    std::FILE *f = std::fopen("psx_crash.txt", "w");
    if (f) {
        std::fputs(message ? message : "", f);
        std::fputc('\n', f);
        std::fclose(f);
    }
    psx_fatal_halt(message);
}

void psx_break(CPUState *, uint32_t code, uint32_t pc) { trap_crashf("BREAK @ PC=0x%08X, code=0x%05X", pc, code); }

void psx_arith_overflow(CPUState *cpu) { trap_crashf("OVERFLOW @ PC=0x%08X", cpu->pc); }

void psx_unaligned_access(CPUState *cpu, uint32_t addr, uint32_t pc) {
    char report[1024];
    const uint32_t *g = cpu->gpr;
    int n = std::snprintf(report, sizeof report,
                          "ADEL: addr=0x%08X PC=0x%08X ra=0x%08X v0=0x%08X a0=0x%08X t9=0x%08X (hit #%d)\n"
                          "  Callback table at 0x800DFEE0:",
                          addr, pc, g[31], g[2], g[4], g[25], ++s_unaligned_hits);
    // snprintf returns the wanted length, so n can pass the buffer's end. Testing it before each
    // append keeps the remaining size from wrapping to a huge number.
    for (uint32_t i = 0; i < 11 && n > 0 && (size_t)n < sizeof report; ++i)
        n += std::snprintf(report + n, sizeof report - (size_t)n, " [%u]=0x%08X", i, rd(cpu, 0x800DFEE0u + 4 * i));
    if (n > 0 && (size_t)n < sizeof report)
        std::snprintf(report + n, sizeof report - (size_t)n, "\n  Mask=0x%08X s0=0x%08X s1=0x%08X s2=0x%08X",
                      rd(cpu, 0x800DFF0Cu), g[16], g[17], g[18]);
    trap_crash(report);
}

int psx_fail_fast_unknown_dispatch(void) {
    // On unless the variable starts with 0; the first answer is kept for the rest of the run.
    if (s_fail_fast < 0) {
        const char *v = std::getenv("PSX_FAIL_FAST_UNKNOWN_DISPATCH");
        s_fail_fast = (v && v[0] == '0') ? 0 : 1;
    }
    return s_fail_fast;
}

void psx_unknown_dispatch(CPUState *cpu, uint32_t addr, uint32_t key) {
    // The order of the tests matters: the special addresses go first, misaligned ones are reported
    // before follow_stub reads words there, and only what no stub explains is recorded as unknown.
    if (addr == 0) {
        cpu->pc = 0;
        g_pc0_reason = 4;
        return;
    }
    if (addr == PSX_EXC_SENTINEL_EPC) {
        if (psx_get_in_exception()) {
            // pc is cleared first, since the longjmp does not return here.
            cpu->pc = 0;
            psx_exception_longjmp();
        }
        // Outside an exception the sentinel is counted, and execution continues at the
        // asynchronous resume address if there is one. If not, the address goes through the
        // remaining tests like any other.
        ++g_sentinel_reach_traps;
        g_sentinel_reach_async = g_async_rfe_resume_pc;
        if (g_async_rfe_resume_pc) {
            ++g_async_rfe_fire_count;
            cpu->pc = g_async_rfe_resume_pc;
            return;
        }
    }
    if (key == 0xE10u) {
        cpu->pc = 0;
        return;
    }
    if (addr & 3u) misaligned_target(cpu, addr, key);
    if (follow_stub(cpu, addr)) return;

    // Recorded before the fail-fast test, so both the fatal path and the one that survives leave
    // an entry.
    psx_unknown_dispatch_record(addr, key, cpu->gpr[31], cpu->gpr[4], cpu->gpr[5]);
    if (psx_fail_fast_unknown_dispatch()) {
        psx_crash_trace_dump("fail_fast_unknown_dispatch");
        trap_crashf("FAIL-FAST unknown dispatch: addr=0x%08X phys=0x%08X ra=0x%08X a0=0x%08X a1=0x%08X "
                    "\xE2\x80\x94 see psx_last_run_report.json\n(recompiler discovery gap: if addr is BIOS ROM, "
                    "seed it \xE2\x80\x94 recompiler/seeds/ \xE2\x80\x94 and regen; "
                    "PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 to survive-and-log instead)\n",
                    addr, key, cpu->gpr[31], cpu->gpr[4], cpu->gpr[5]);
    }
    cpu->pc = 0;
    g_pc0_reason = 4;
}

// ------------------------------------------------------ call-bail ledger

void psx_bail_record(uint32_t site_ra, uint32_t site_sp, uint32_t wild_pc, uint32_t guest_sp) {
    const uint32_t frame = (uint32_t)s_frame_count;
    if (!g_bail_first_latched) {
        g_bail_first_latched = 1;
        g_bail_first_site_ra = site_ra;
        g_bail_first_wild_pc = wild_pc;
        g_bail_first_site_sp = site_sp;
        g_bail_first_guest_sp = guest_sp;
        g_bail_first_frame = frame;
        g_bail_first_in_exc = psx_get_in_exception() ? 1u : 0u;
    }
    // Mixes both key parts into a slot number from 0 to 1023; up to 16 slots are then tried from
    // there, wrapping at the end of the table.
    const uint32_t home = ((site_ra * 0x9E3779B1u) ^ (wild_pc * 0x9E37u)) & (kBailSlots - 1);
    for (uint32_t i = 0; i < 16; ++i) {
        BailRecord &r = s_bails[(home + i) & (kBailSlots - 1)];
        if (r.used && r.site_ra == site_ra && r.wild_pc == wild_pc) {
            ++r.count;
            return;
        }
        // An empty slot proves that the key is not stored further along, since entries are never
        // removed one by one.
        if (!r.used) {
            r.used = 1;
            r.site_ra = site_ra;
            r.wild_pc = wild_pc;
            r.site_sp = site_sp;
            r.guest_sp = guest_sp;
            r.count = 1;
            r.frame = frame;
            ++s_bail_unique;
            return;
        }
    }
    ++s_bails[home].count;  // every probed slot holds another key
}

// Reports the entry with the highest count; on a tie the lower slot wins. An empty ledger gives
// zeros, and null output pointers are skipped.
void psx_bail_ledger_top(uint32_t *site_ra, uint32_t *wild_pc, uint32_t *site_sp, uint32_t *guest_sp, uint64_t *count,
                         uint32_t *unique) {
    const BailRecord *top = nullptr;
    for (uint32_t i = 0; i < kBailSlots; ++i)
        if (s_bails[i].used && (!top || s_bails[i].count > top->count)) top = &s_bails[i];
    if (site_ra) *site_ra = top ? top->site_ra : 0;
    if (wild_pc) *wild_pc = top ? top->wild_pc : 0;
    if (site_sp) *site_sp = top ? top->site_sp : 0;
    if (guest_sp) *guest_sp = top ? top->guest_sp : 0;
    if (count) *count = top ? top->count : 0;
    if (unique) *unique = s_bail_unique;
}

void psx_bail_ledger_reset(void) {
    std::memset(s_bails, 0, sizeof s_bails);
    s_bail_unique = 0;
    g_bail_first_latched = 0;
    g_bail_first_site_ra = g_bail_first_wild_pc = g_bail_first_site_sp = g_bail_first_guest_sp = 0;
    g_bail_first_frame = g_bail_first_in_exc = 0;
}

// Catches the moment $ra turns into 1. A value that was already 1 before does not count, and only
// the first hit is kept.
void psx_ra_tripwire(CPUState *cpu, uint32_t prev_ra, uint32_t pc, uint32_t site) {
    if (g_ra_tw_latched || cpu->gpr[31] != 1u || prev_ra == 1u) return;
    g_ra_tw_latched = 1;
    g_ra_tw_site = site;
    g_ra_tw_pc = pc;
    g_ra_tw_prev_ra = prev_ra;
    g_ra_tw_frame = (uint32_t)s_frame_count;
    g_ra_tw_in_exc = psx_get_in_exception() ? 1u : 0u;
    g_ra_tw_sp = cpu->gpr[29];
}

// The memory reader that change_thread_deterministic hands to the parity trace.
uint32_t traps_parity_rw(CPUState *cpu, uint32_t addr) { return cpu->read_word(addr); }

}  // extern "C"
