// The mod plan's costs in the running game: nanoseconds per raw sector
// read through the drive's flat interface (iso_read_raw_sector on the
// sum1to1000 cue/bin) with no plan, with a plan of 1,000 disc writes on
// sectors the reads never touch, and with ten overlays on the sectors
// read; and nanoseconds per call of the entry-point hook once the plan is
// applied, with the dispatches per second that leaves room for (compare
// with translated_bench's dispatch rate).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cdrom/iso_reader_c.h"
#include "modrt/mod_runtime_plan.h"

namespace {

using Clock = std::chrono::steady_clock;
using TolvaneV4::ModPatchTarget;
using TolvaneV4::ModResolution;

constexpr uint32_t kFirst = 16, kCount = 10;  // the volume descriptor onwards
constexpr int kPasses = 20000;
constexpr uint64_t kCalls = 200000000;

// The record as a committed plan leaves it, with patching armed.
void plan(std::vector<ModResolution::Write> writes, std::vector<ModResolution::Overlay> overlays) {
    TolvaneV4::RuntimeMods &m = TolvaneV4::mod_runtime_state();
    m.committed = ModResolution();
    m.committed.ok = !writes.empty() || !overlays.empty();
    m.committed.fingerprint = "bench";
    m.committed.writes = std::move(writes);
    m.committed.overlays = std::move(overlays);
    TolvaneV4::mod_runtime_rebuild_sector_maps(m);
    m.initialized = m.committed.ok;
    m.disc_patches_enabled = true;
    m.disc_patches_disabled = false;
}

double ns_per_read(IsoHandle *disc) {
    uint8_t sector[2352];
    uint64_t sum = 0;
    const Clock::time_point start = Clock::now();
    for (int pass = 0; pass < kPasses; ++pass)
        for (uint32_t s = kFirst; s < kFirst + kCount; ++s) {
            iso_read_raw_sector(disc, s, sector, sizeof sector);
            sum += sector[100];
        }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    if (sum == 1) std::printf(" ");
    return ns / (double(kPasses) * kCount);
}

}  // namespace

int main() {
    const std::string cue = std::string(PSX_GUEST_OUT) + "/disc/sum1to1000.cue";
    IsoHandle *disc = iso_open(cue.c_str());
    if (!disc) {
        std::fprintf(stderr, "mod_plan_bench: cannot open %s\n", cue.c_str());
        return 1;
    }

    plan({}, {});
    const double none = ns_per_read(disc);

    std::vector<ModResolution::Write> writes(1000);
    for (size_t i = 0; i < writes.size(); ++i) {
        writes[i].target = ModPatchTarget::disc_raw;
        writes[i].address_or_offset = (1000 + i) * 2352 + 100;
        writes[i].expected = {0, 0, 0, 0};
        writes[i].replace = {1, 2, 3, 4};
    }
    plan(writes, {});
    const double other = ns_per_read(disc);

    std::vector<ModResolution::Overlay> overlays(kCount);
    for (uint32_t i = 0; i < kCount; ++i) {
        overlays[i].target = ModPatchTarget::disc_raw;
        overlays[i].offset = uint64_t(kFirst + i) * 2352 + 24;
        overlays[i].bytes.assign(2048, uint8_t(i));
    }
    plan({}, overlays);
    const double overlaid = ns_per_read(disc);
    iso_close(disc);

    std::printf("iso_read_raw_sector, ns per read: no plan %.1f, 1000 writes elsewhere %.1f, ten overlays on the "
                "sectors read %.1f\n",
                none, other, overlaid);

    // The entry hook once the plan is applied (the dispatch calls it only
    // while g_mod_runtime_plan_pending is set, which an applied plan clears).
    TolvaneV4::RuntimeMods &m = TolvaneV4::mod_runtime_state();
    m.initialized = true;
    m.entry_pc = 0x10000;
    m.plan_applied = true;
    volatile uint32_t pc = 0x80010000u;
    const Clock::time_point start = Clock::now();
    for (uint64_t i = 0; i < kCalls; ++i) mod_runtime_on_dispatch(pc);
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / double(kCalls);
    std::printf("mod_runtime_on_dispatch after application: %.2f ns per call (%.0f million calls a second); "
                "the dispatch skips it while g_mod_runtime_plan_pending is %d\n",
                ns, 1e3 / ns, g_mod_runtime_plan_pending);
    return 0;
}
