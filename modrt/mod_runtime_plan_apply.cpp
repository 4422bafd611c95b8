// The plan's main_exe writes in guest RAM: applied at the first dispatch of
// the game's entry point, when every guard matches the stock executable,
// and applied again after every state restore whose bytes are stock or
// already this plan's.
#include <cstdio>
#include <map>

#include "core/dirty_ram_interp.h"
#include "core/memory.h"
#include "modrt/mod_runtime_plan.h"

extern "C" {
int g_mod_runtime_plan_pending = 0;
}

namespace TolvaneV4 {

namespace {

// KUSEG, KSEG0 and KSEG1 mirror the same physical RAM.
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;

uint32_t s_guest(uint64_t address) { return static_cast<uint32_t>(address); }

bool s_is_main(const ModResolution::Write &w) { return w.target == ModPatchTarget::main_exe; }

// True with the address of the first guard byte of a main_exe write that
// the guest does not hold; false when all match.
bool s_guards_fail(const ModResolution &plan, uint32_t &at) {
    for (const ModResolution::Write &w : plan.writes) {
        if (!s_is_main(w)) continue;
        for (size_t i = 0; i < w.expected.size(); ++i) {
            const uint32_t address = s_guest(w.address_or_offset + i);
            if (static_cast<uint8_t>(psx_read_byte(address)) != w.expected[i]) {
                at = address;
                return true;
            }
        }
    }
    return false;
}

// The bytes the plan itself leaves in RAM, a later write's winning.
std::map<uint32_t, uint8_t> s_plan_bytes(const ModResolution &plan) {
    std::map<uint32_t, uint8_t> bytes;
    for (const ModResolution::Write &w : plan.writes) {
        if (!s_is_main(w)) continue;
        if (w.fields.empty()) {
            for (size_t i = 0; i < w.replace.size(); ++i) bytes[s_guest(w.address_or_offset + i)] = w.replace[i];
            continue;
        }
        for (const ModResolution::Write::Field &f : w.fields)
            for (size_t i = 0; i < f.bytes.size(); ++i)
                bytes[s_guest(w.address_or_offset + f.offset + i)] = f.bytes[i];
    }
    return bytes;
}

// Each guard byte holds the stock byte or the plan's own (a state saved
// with the plan applied); true with the first byte that holds neither.
bool s_tolerant_guards_fail(const ModResolution &plan, uint32_t &at) {
    const std::map<uint32_t, uint8_t> own = s_plan_bytes(plan);
    for (const ModResolution::Write &w : plan.writes) {
        if (!s_is_main(w)) continue;
        for (size_t i = 0; i < w.expected.size(); ++i) {
            const uint32_t address = s_guest(w.address_or_offset + i);
            const uint8_t held = static_cast<uint8_t>(psx_read_byte(address));
            if (held == w.expected[i]) continue;
            const auto mine = own.find(address);
            if (mine != own.end() && mine->second == held) continue;
            at = address;
            return true;
        }
    }
    return false;
}

// Every main_exe write in list order; the count written.
size_t s_apply_all(const ModResolution &plan) {
    size_t written = 0;
    for (const ModResolution::Write &w : plan.writes) {
        if (!s_is_main(w)) continue;
        mod_runtime_apply_main_write(w);
        ++written;
    }
    return written;
}

void s_set_applied(RuntimeMods &m, bool applied) {
    m.plan_applied = applied;
    mod_runtime_plan_gate_refresh();
}

}  // namespace

void mod_runtime_plan_gate_refresh() {
    const RuntimeMods &m = mod_runtime_state();
    g_mod_runtime_plan_pending = m.initialized && m.committed.ok && !m.plan_applied ? 1 : 0;
}

void mod_runtime_apply_main_write(const ModResolution::Write &write) {
    const uint32_t address = s_guest(write.address_or_offset);
    if (write.fields.empty()) {
        for (size_t i = 0; i < write.replace.size(); ++i) psx_host_write_byte(address + uint32_t(i), write.replace[i]);
        // A zero length marks nothing.
        dirty_ram_mark_executable_range(address & kPhysicalMask, static_cast<uint32_t>(write.replace.size()));
        return;
    }
    for (const ModResolution::Write::Field &f : write.fields) {
        const uint32_t at = address + s_guest(f.offset);
        for (size_t i = 0; i < f.bytes.size(); ++i) psx_host_write_byte(at + uint32_t(i), f.bytes[i]);
        dirty_ram_mark_executable_range(at & kPhysicalMask, static_cast<uint32_t>(f.bytes.size()));
    }
}

}  // namespace TolvaneV4

using namespace TolvaneV4;

extern "C" void mod_runtime_on_dispatch(uint32_t pc) {
    RuntimeMods &m = mod_runtime_state();
    if (!m.initialized || m.plan_applied || (pc & kPhysicalMask) != m.entry_pc) return;
    const ModResolution &plan = m.committed;
    if (plan.writes.empty()) {
        s_set_applied(m, true);
        return;
    }
    uint32_t at = 0;
    if (s_guards_fail(plan, at)) {
        // Nothing written; the next dispatch of the entry point checks again.
        std::fprintf(stderr, "tolvane: mod plan %s rejected at 0x%08X (expected-byte guard failed; booting unmodified)\n",
                     plan.fingerprint.c_str(), at);
        return;
    }
    s_apply_all(plan);
    s_set_applied(m, true);
    std::printf("tolvane: applied mod plan %s\n", plan.fingerprint.c_str());
    std::fflush(stdout);
}

// Every restore is checked, also once the plan was applied: the restored
// state may predate the executable's load (the BIOS would then load the
// stock executable over the plan's bytes) or carry another plan's bytes.
// A failed check writes nothing and leaves the plan waiting for the entry
// point, which checks the guards against the executable then in RAM.
extern "C" void mod_runtime_on_savestate_loaded(void) {
    RuntimeMods &m = mod_runtime_state();
    if (!m.initialized || !m.committed.ok) return;
    const ModResolution &plan = m.committed;
    if (plan.writes.empty()) {
        s_set_applied(m, true);
        return;
    }
    uint32_t at = 0;
    if (s_tolerant_guards_fail(plan, at)) {
        std::fprintf(stderr, "tolvane: mod plan %s rejected after savestate restore at 0x%08X (expected-byte guard failed)\n",
                     plan.fingerprint.c_str(), at);
        s_set_applied(m, false);
        return;
    }
    const size_t written = s_apply_all(plan);
    s_set_applied(m, true);
    if (written) {
        std::printf("tolvane: reapplied mod plan %s after savestate restore\n", plan.fingerprint.c_str());
        std::fflush(stdout);
    }
}
