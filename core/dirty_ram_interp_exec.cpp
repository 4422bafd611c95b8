// The R3000A interpreter: the exported single-instruction entry points and
// the parts of the engine that leave its inline path (unsupported words, address errors, COP0, COP2, system
// calls, the widescreen site hooks). The engine itself is core/dirty_ram_exec.h.
//
// A guest longjmp can cross these frames: plain C style only.
#include <cstdint>

#include "core/dirty_ram_exec.h"
#include "core/dirty_ram_interp.h"
#include "core/interp_ws_sites.h"
#include "core/interrupts.h"
#include "core/memory.h"

namespace {

constexpr uint32_t kSrIEc = 1u;
constexpr uint32_t kSrBEV = 1u << 22;
constexpr uint32_t kSoftIrqBits = 0x300u;
constexpr uint32_t kCop0BadVaddr = 8;
constexpr uint32_t kCauseBD = 0x80000000u;
constexpr uint32_t kVectorRom = 0xBFC00180u;
constexpr uint32_t kVectorRam = 0x80000080u;

inline int32_t simm16(uint32_t insn) { return (int32_t)(int16_t)(insn & 0xFFFFu); }

// An SR or Cause write that unmasks a software interrupt while IEc is set
// takes it at once, resuming after the MTC0.
int take_software_interrupt(CPUState *cpu, uint32_t pc) {
    interp_ld_commit(cpu);  // a pending load completes before the exception
    const uint32_t resume = pc + 4;
    const uint32_t saved = g_dirty_safe_resume_pc;
    cpu->pc = resume;
    g_dirty_safe_resume_pc = resume;
    psx_check_interrupts(cpu);
    g_dirty_safe_resume_pc = saved;
    return cpu->pc != resume ? INTERP_TRANSFER : INTERP_NEXT;
}

}  // namespace

// ------------------------------------------------------- off the inline path

int interp_unsupported(uint32_t pc, uint32_t insn, const char *reason) {
    g_unsupported_seen = 1;
    g_interp_unsupported_reason = reason;
    g_interp_unsupported_insn = insn;
    g_interp_unsupported_pc = pc;
    ++g_dirty_ram_aborts;
    return INTERP_REFUSED;
}

int interp_address_error(CPUState *cpu, uint32_t pc, uint32_t bad_address, uint32_t code, bool in_slot) {
    interp_ld_commit(cpu);  // a pending load completes before the exception
    uint32_t *c0 = cpu->cop0;
    const uint32_t sr = c0[PSX_COP0_SR];
    c0[kCop0BadVaddr] = bad_address;
    // In a delay slot the exception belongs to the branch: EPC is the branch
    // and Cause.BD tells the handler so.
    c0[PSX_COP0_EPC] = in_slot ? pc - 4 : pc;
    c0[PSX_COP0_SR] = (sr & ~0x3Fu) | ((sr << 2) & 0x3Cu);
    c0[PSX_COP0_CAUSE] = (c0[PSX_COP0_CAUSE] & 0x7FFFFF83u) | (code << 2) | (in_slot ? kCauseBD : 0u);
    cpu->pc = (sr & kSrBEV) ? kVectorRom : kVectorRam;
    return INTERP_TRANSFER;
}

int interp_cop0(CPUState *cpu, uint32_t pc, uint32_t insn, bool in_slot) {
    ++g_psx_out_of_line_epoch;  // (it ends a lean stretch: the loop looks at an MTC0 after it)
    uint32_t *const r = cpu->gpr;
    uint32_t *const c0 = cpu->cop0;
    const uint32_t rs = (insn >> 21) & 31u, rt = (insn >> 16) & 31u, rd = (insn >> 11) & 31u;
    switch (rs) {
    case 0:  // MFC0
    case 2:  // CFC0
        r[rt] = c0[rd];
        r[0] = 0;
        cpu->pending_load_reg = (uint8_t)rt;
        cpu->pending_load_latency = 0;
        return INTERP_NEXT;
    case 4:  // MTC0
    case 6:  // CTC0
        if (rd == PSX_COP0_CAUSE) {
            c0[rd] = (c0[rd] & ~kSoftIrqBits) | (r[rt] & kSoftIrqBits);  // only the software bits are writable
        } else {
            c0[rd] = r[rt];
        }
        if ((rd == PSX_COP0_SR || rd == PSX_COP0_CAUSE) && (c0[PSX_COP0_CAUSE] & c0[PSX_COP0_SR] & kSoftIrqBits) &&
            (c0[PSX_COP0_SR] & kSrIEc) && !in_slot)
            return take_software_interrupt(cpu, pc);
        return INTERP_NEXT;
    default:
        if (rs == 16 && (insn & 63u) == 16u) {  // RFE: the KU/IE stack pops
            const uint32_t sr = c0[PSX_COP0_SR];
            c0[PSX_COP0_SR] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
            psx_rfe_mark_escape();
            return INTERP_NEXT;
        }
        return interp_unsupported(pc, insn, "COP0 op");
    }
}

int interp_cop2(CPUState *cpu, uint32_t pc, uint32_t insn) {
    uint32_t *const r = cpu->gpr;
    const uint32_t rs = (insn >> 21) & 31u, rt = (insn >> 16) & 31u, rd = (insn >> 11) & 31u;
    uint32_t value;
    if (rs >= 16) {
        gte_execute(cpu, insn & 0x1FFFFFFu);
        return INTERP_NEXT;
    }
    switch (rs) {
    case 0:  // MFC2
        psx_gte_read(cpu, rt);
        value = gte_read_data(cpu, rd);
        break;
    case 2:  // CFC2
        psx_gte_read(cpu, rt);
        value = gte_read_ctrl(cpu, rd);
        break;
    case 4:  // MTC2
        value = r[rt];
        psx_gte_stall(cpu);
        gte_write_data(cpu, rd, value);
        if (g_pgxp_active) psx_pgxp_cop2(cpu, insn, value, 0);
        return INTERP_NEXT;
    case 6:  // CTC2
        psx_gte_stall(cpu);
        gte_write_ctrl(cpu, rd, r[rt]);
        return INTERP_NEXT;
    default: return interp_unsupported(pc, insn, "COP2 op");
    }
    r[rt] = value;
    r[0] = 0;
    if (g_pgxp_active) psx_pgxp_cop2(cpu, insn, value, 0);
    return INTERP_NEXT;
}

int interp_syscall(CPUState *cpu, uint32_t pc, bool in_slot) {
    // A pending load completes before the call (ChangeThread saves the
    // registers, the BIOS reads its arguments).
    interp_ld_commit(cpu);
    cpu->pc = pc;
    psx_syscall(cpu);
    // In a delay slot the branch goes on to its target whatever the call
    // left; elsewhere a pc left behind is where control went.
    if (in_slot) return INTERP_NEXT;
    return cpu->pc != 0 ? INTERP_TRANSFER : INTERP_NEXT;
}

// ---------------------------------------------------- the widescreen hooks

uint32_t interp_ws_addi(CPUState *cpu, uint32_t pc, uint32_t insn) {
    const uint32_t rs = (insn >> 21) & 31u, rt = (insn >> 16) & 31u;
    int v = 0;
    if (psx_ws_angle_site(pc, insn, &v)) return (uint32_t)v;
    if ((insn >> 26) == 0x09u && rs == 0 && rt != 0 && psx_ws_is_signed_x_bound_site(pc, insn))
        return (uint32_t)psx_ws_screen_x_bound(simm16(insn));
    uint32_t value = cpu->gpr[rs] + (uint32_t)simm16(insn);
    if (psx_ws_is_cull_bias_lower_site(pc)) value -= (uint32_t)psx_ws_activation_margin();
    if (psx_ws_is_cull_bias_site(pc)) value += (uint32_t)psx_ws_activation_margin();
    return value;
}

uint32_t interp_ws_slti(CPUState *cpu, uint32_t pc, uint32_t insn) {
    const uint32_t a = cpu->gpr[(insn >> 21) & 31u];
    const int imm = simm16(insn);
    const int plain = (int32_t)a < imm;
    int v = 0;
    if (psx_ws_aspect_cone_site(cpu->gpr, pc, insn, plain, &v) || psx_ws_cull_keep_site(pc, insn, plain, &v))
        return (uint32_t)v;
    if (psx_ws_is_cull_depth_site(pc)) return (int32_t)a < psx_ws_depth_bound(imm);
    if (psx_ws_is_cull_slti_lower_site(pc)) return (uint32_t)psx_ws_cull_slti_lower((int32_t)a, imm);
    if (psx_ws_is_cull_slti_site(pc) ||
        (psx_ws_auto_cull_on() && psx_ws_is_cull_w_imm((int)(insn & 0xFFFFu)) && ws_cull_site(pc)))
        return (uint32_t)psx_ws_cull_slti((int32_t)a, imm);
    return (uint32_t)plain;
}

uint32_t interp_ws_sltiu(CPUState *cpu, uint32_t pc, uint32_t insn) {
    const uint32_t a = cpu->gpr[(insn >> 21) & 31u];
    const int imm = simm16(insn);
    const int plain = a < (uint32_t)imm;
    int v = 0;
    if (psx_ws_cull_keep_site(pc, insn, plain, &v)) return (uint32_t)v;
    if (psx_ws_is_cull_depth_site(pc)) return a < (uint32_t)psx_ws_depth_bound(imm);
    if (psx_ws_is_cull_vxrange_site(pc)) return (uint32_t)psx_ws_cull_vxrange((int32_t)a, imm);
    if (psx_ws_is_cull_range_site(pc)) return a < (uint32_t)(imm + 2 * psx_ws_activation_margin());
    if (psx_ws_auto_cull_on() && psx_ws_is_cull_w_imm((int)(insn & 0xFFFFu)) && ws_cull_site(pc))
        return (uint32_t)psx_ws_cull_sltiu((int32_t)a, imm);
    return (uint32_t)plain;
}

uint32_t interp_ws_ori(CPUState *cpu, uint32_t pc, uint32_t insn) {
    const uint32_t rs = (insn >> 21) & 31u, rt = (insn >> 16) & 31u, imm = insn & 0xFFFFu;
    if (rs == 0 && rt != 0 && psx_ws_is_signed_x_bound_site(pc, insn)) return (uint32_t)psx_ws_screen_x_bound((int)imm);
    return cpu->gpr[rs] | imm;
}

uint32_t interp_ws_lui(uint32_t pc, uint32_t insn) {
    const uint32_t value = (insn & 0xFFFFu) << 16;
    if (psx_ws_is_signed_x_bound_site(pc, insn)) return (uint32_t)psx_ws_player_x_bound((int32_t)value);
    return value;
}

uint32_t interp_ws_load(uint32_t pc, uint32_t op, uint32_t value) {
    if (op == 0x23u) {  // LW: the plane and x-clip sites take the place of the clip edge
        if (psx_ws_is_cull_plane_nx_site(pc)) return (uint32_t)psx_ws_plane_nx((int32_t)value);
        if (psx_ws_is_cull_xclip_load_site(pc)) return (uint32_t)psx_ws_xclip_bound((int32_t)value);
    }
    if (psx_ws_is_cull_clip_edge_x_load_site(pc))
        return (uint32_t)psx_ws_clip_edge_x((int32_t)value, psx_ws_clip_edge_width());
    return value;
}

uint32_t interp_ws_sh_value(uint32_t pc, uint32_t value) {
    if (psx_ws_is_backdrop_site(pc)) return (uint32_t)psx_ws_backdrop_x((int16_t)(value & 0xFFFFu));
    return value;
}

uint32_t interp_ws_sub(CPUState *cpu, uint32_t pc, uint32_t insn, uint32_t plain) {
    if (psx_ws_is_cull_negsub_site(pc))
        return 0u - ((uint32_t)psx_ws_x_margin() + cpu->gpr[(insn >> 16) & 31u]);
    return plain;
}

uint32_t interp_ws_slt(CPUState *cpu, uint32_t pc, uint32_t insn, uint32_t plain) {
    int v = 0;
    if ((insn & 63u) == 0x2Au && psx_ws_aspect_cone_site(cpu->gpr, pc, insn, (int)plain, &v)) return (uint32_t)v;
    if (psx_ws_cull_keep_site(pc, insn, (int)plain, &v)) return (uint32_t)v;
    return plain;
}

int interp_ws_branch(CPUState *cpu, uint32_t pc, uint32_t insn, int taken) {
    const uint32_t op = insn >> 26, rt = (insn >> 16) & 31u;
    const int32_t a = (int32_t)cpu->gpr[(insn >> 21) & 31u];
    // The first hook that applies decides: a BLTZ or BGEZ cull site gives
    // the condition itself, the cull-keep site is asked only where none did.
    if (op == 1 && rt == 0) {  // BLTZ
        if (psx_ws_is_cull_bltz_site(pc) || (psx_ws_auto_cull_on() && ws_bltz_cull_site(pc)))
            return psx_ws_cull_bltz(a);
    } else if (op == 1 && rt == 1) {  // BGEZ
        if (psx_ws_is_cull_bgez_site(pc)) return psx_ws_cull_bgez(a);
    }
    if (taken && psx_ws_is_cull_branch_keep_site(pc) && psx_ws_x_margin() >= 1) taken = 0;
    return taken;
}

int interp_ws_backdrop(CPUState *cpu, uint32_t pc, uint32_t insn) {
    return ws_backdrop_preload_site(cpu, pc, insn);
}

// ------------------------------------------------------------- the exports

extern "C" {

int exec_one_fetched(CPUState *cpu, uint32_t pc, uint32_t insn, uint32_t *next_pc_out) {
    uint32_t next = pc + 4;
    const int r = interp_exec_body<false>(cpu, pc, insn, &next);
    if (next_pc_out) *next_pc_out = next;
    return r != INTERP_NEXT;
}

int exec_delay_slot(CPUState *cpu, uint32_t pc) { return interp_delay_slot(cpu, pc); }

}  // extern "C"
