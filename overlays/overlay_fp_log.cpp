// The first-pass log: every native call (and, from the mixed dispatch,
// every interpreted call of a candidate address) with its registers before
// and after, kept in a ring while PSX_OVERLAY_FP_LOG is on, and its file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/crc32.h"
#include "core/psx_neighbours.h"
#include "overlays/overlay_diagnostics.h"

namespace {

// Records calls as pairs of register states in a fixed ring and writes the ring out as a JSON
// array. A caller takes overlay_regs_snap before the call and passes it to overlay_fp_log after
// it, which stores both states with a CRC of each. s_fp_next numbers the records from 0 and also
// decides which of them the ring still holds, for single lookups and for the file alike.
constexpr uint32_t kPhysMask = 0x1FFFFFFFu;

OverlayFpRecord s_fp_ring[OVERLAY_FP_RING];
uint64_t s_fp_next = 0;   // next sequence number
int s_fp_enabled = -1;    // PSX_OVERLAY_FP_LOG, read once

// r0-r31, HI, LO as 34 words.
void regs_of(uint32_t out[34], const uint32_t gpr[32], uint32_t hi, uint32_t lo) {
    std::memcpy(out, gpr, 32 * sizeof(uint32_t));
    out[32] = hi;
    out[33] = lo;
}

// CRC-32 of words 1 to 33 (r1-r31, HI, LO), little-endian bytes.
uint32_t words_crc(const uint32_t regs[34]) {
    // r0 is left out because it is hardwired to zero on MIPS; the other 33 words make 132 bytes.
    uint8_t bytes[33 * 4];
    for (int i = 0; i < 33; ++i) {
        const uint32_t w = regs[i + 1];
        // Bytes are taken by shifting, so the CRC does not depend on the host's byte order:
        // 0x12345678 goes in as 78 56 34 12.
        bytes[i * 4 + 0] = uint8_t(w);
        bytes[i * 4 + 1] = uint8_t(w >> 8);
        bytes[i * 4 + 2] = uint8_t(w >> 16);
        bytes[i * 4 + 3] = uint8_t(w >> 24);
    }
    return crc32_compute(bytes, sizeof bytes);
}

bool write_record(FILE *f, const OverlayFpRecord &r) {
    if (std::fprintf(f, "{\"seq\":%llu,\"cycle\":%llu,\"addr\":\"0x%08X\",\"in\":\"0x%08X\",\"out\":\"0x%08X\","
                        "\"native\":%d,\"in_regs\":[",
                     (unsigned long long)r.seq, (unsigned long long)r.cycle, r.addr, r.in, r.out, r.native) < 0)
        return false;
    for (int i = 0; i < 34; ++i)
        if (std::fprintf(f, "%s\"0x%08X\"", i ? "," : "", r.in_regs[i]) < 0) return false;
    if (std::fputs("],\"out_regs\":[", f) < 0) return false;
    for (int i = 0; i < 34; ++i)
        if (std::fprintf(f, "%s\"0x%08X\"", i ? "," : "", r.out_regs[i]) < 0) return false;
    return std::fputs("]}", f) >= 0;
}

} // namespace

extern "C" {

int overlay_fp_enabled(void) {
    if (s_fp_enabled < 0) {
        const char *v = std::getenv("PSX_OVERLAY_FP_LOG");
        // Off when unset or when the value starts with 0.
        s_fp_enabled = v && v[0] && v[0] != '0';
    }
    return s_fp_enabled;
}

void overlay_regs_snap(OverlayRegsSnapshot *snapshot, const CPUState *cpu) {
    if (!snapshot || !cpu) return;
    std::memcpy(snapshot->gpr, cpu->gpr, sizeof snapshot->gpr);
    snapshot->hi = cpu->hi;
    snapshot->lo = cpu->lo;
}

void overlay_fp_log(uint32_t target, const OverlayRegsSnapshot *before, const CPUState *cpu, int handled) {
    if (!before || !cpu) return;
    // The log does not test the switch itself; callers ask overlay_fp_enabled first.
    const uint64_t seq = s_fp_next++;
    OverlayFpRecord &r = s_fp_ring[seq % OVERLAY_FP_RING];
    r.seq = seq;
    r.cycle = psx_get_cycle_count();
    r.addr = target & kPhysMask;
    regs_of(r.in_regs, before->gpr, before->hi, before->lo);
    // The after state is read from cpu now, so this must be called before anything else changes
    // the registers.
    regs_of(r.out_regs, cpu->gpr, cpu->hi, cpu->lo);
    r.in = words_crc(r.in_regs);
    r.out = words_crc(r.out_regs);
    r.native = handled ? 1 : 0;
}

uint32_t overlay_regs_crc(const CPUState *cpu) {
    if (!cpu) return 0;
    uint32_t regs[34];
    regs_of(regs, cpu->gpr, cpu->hi, cpu->lo);
    // Covers the same words as the log's in and out fields, so the values can be compared
    // directly.
    return words_crc(regs);
}

uint64_t overlay_fp_count(void) { return s_fp_next; }

const OverlayFpRecord *overlay_fp_record(uint64_t seq) {
    // Numbers start at 0, so the count itself is not yet a valid record; the first test also keeps
    // the subtraction from wrapping.
    if (seq >= s_fp_next || s_fp_next - seq > OVERLAY_FP_RING) return nullptr;
    return &s_fp_ring[seq % OVERLAY_FP_RING];
}

int overlay_loader_write_fp_file(const char *path) {
    if (!path || !path[0]) return -1;
    // Written under a temporary name carrying the process id and renamed only when complete, so a
    // failure part way leaves any earlier file at path untouched.
    const std::string tmp = std::string(path) + ".tmp." + std::to_string(long(getpid()));
    FILE *f = std::fopen(tmp.c_str(), "w");
    if (!f) return -1;
    // The oldest record still held; the file runs from there to the newest.
    const uint64_t first = s_fp_next > OVERLAY_FP_RING ? s_fp_next - OVERLAY_FP_RING : 0;
    bool ok = std::fputs("[", f) >= 0;
    int written = 0;
    for (uint64_t seq = first; ok && seq < s_fp_next; ++seq, ++written) {
        if (seq != first && std::fputs(",\n", f) < 0) ok = false;
        if (ok) ok = write_record(f, s_fp_ring[seq % OVERLAY_FP_RING]);
    }
    if (ok) ok = std::fputs("]\n", f) >= 0;
    if (ok) ok = std::fflush(f) == 0 && !std::ferror(f);
    // Closing can still report a failed write, so its result counts too.
    if (std::fclose(f) != 0) ok = false;
    if (!ok || std::rename(tmp.c_str(), path) != 0) {
        std::remove(tmp.c_str());
        return -1;
    }
    // The number of records written; 0 is a valid empty log, while failures answer -1.
    return written;
}

void overlay_fp_reset(void) {
    // The old records stay in the ring but can no longer be reached, since every number is now
    // past the count. The variable is read again at the next query.
    s_fp_next = 0;
    s_fp_enabled = -1;
}

} // extern "C"
