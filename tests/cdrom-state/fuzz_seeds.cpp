// Writes the seed set of the snapshot section's fuzz target:
//   cdrom_state_fuzz_seeds OUT
// OUT/sections holds the sections the drive writes in several states on
// the target's disc: idle, without a disc, reading data with INT1 set and
// the slot partly read, a deferred INT1 behind INT3, a command queued and
// a second response scheduled, streaming XA audio through the filter,
// whole sectors at the instant rate, CD-DA in report mode, the tray open.
// OUT/.stamp is written last.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>
#include <vector>

#include "snapshot_fuzz_disc.h"

namespace fs = std::filesystem;
using namespace snapfuzz;

namespace {

void serve(uint64_t cycles) {
    const uint64_t end = psx_cycle_count + cycles;
    while (psx_cycle_count < end) step(std::min<uint64_t>(end - psx_cycle_count, 4096));
}

// Steps until `done`, acknowledging nothing; false after 40,000,000 cycles.
bool serve_until(const std::function<bool()> &done) {
    const uint64_t end = psx_cycle_count + 40000000;
    while (!done())
        if (psx_cycle_count >= end) return false;
        else step(4096);
    return true;
}

void acked(uint8_t cmd, std::initializer_list<uint8_t> params = {}) {
    command(cmd, params);
    drain_response();
    acknowledge();
}

// Setmode, Setloc to an LBA below 100, ReadN.
void start_read(uint8_t mode, uint8_t lba) {
    acked(0x0E, {mode});
    const uint32_t at = lba + 150u;
    acked(0x02, {0x00, uint8_t((at / 75 / 10) << 4 | at / 75 % 10), uint8_t((at % 75 / 10) << 4 | at % 75 % 10)});
    acked(0x06);
}

fs::path g_cue;  // the disc, in OUT

struct State {
    const char *name;
    std::function<bool()> reach;
};

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cdrom_state_fuzz_seeds OUT\n");
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out / "sections", ec);
    if (ec || !write_disc(out, g_cue)) {
        std::fprintf(stderr, "cdrom_state_fuzz_seeds: cannot write into %s\n", out.c_str());
        return 1;
    }
    const State states[] = {
        {"idle", [] { return true; }},
        {"no_disc", [] { cdrom_init((g_cue.parent_path() / "none.bin").c_str()); return true; }},
        {"reading", [] {
             start_read(0x80, 2);
             if (!serve_until([] { return flag() == 1; })) return false;
             reg_write(0, 0);
             reg_write(3, 0x80);
             for (int i = 0; i < 100; ++i) reg_read(2);
             return true;
         }},
        {"deferred", [] {
             start_read(0x80, 2);
             command(0x01);  // INT3 left set: the sectors' INT1s wait behind it
             serve(3 * 225792);
             return true;
         }},
        {"queued_pending", [] {
             command(0x0A);
             command(0x0E, {0xA0});
             serve(20000);
             return true;
         }},
        {"xa_stream", [] {
             acked(0x0D, {1, 0});
             start_read(0x40 | 0x08 | 0x80, 30);
             serve(4 * 225792);
             return true;
         }},
        {"instant_whole", [] {
             cdrom_set_speed(0);
             cdrom_set_instant_rate(4096);
             start_read(0x20, 0);
             return serve_until([] { return flag() == 1; });
         }},
        {"cdda_report", [] {
             acked(0x0E, {0x04});
             acked(0x03, {0x02});
             serve(12 * 451584);
             return true;
         }},
        {"tray_open", [] {
             debug_force_cd_reinsert();
             serve(1000000);
             return true;
         }},
    };
    for (const State &s : states) {
        psx_cycle_count = 50000000;
        cdrom_init(g_cue.c_str());
        cdrom_set_speed(1);
        cdrom_set_instant_rate(32);
        if (!s.reach()) {
            std::fprintf(stderr, "cdrom_state_fuzz_seeds: the drive did not reach the state %s\n", s.name);
            return 1;
        }
        std::vector<uint8_t> b(cdrom_snapshot_bytes());
        cdrom_snapshot_write(b.data());
        std::ofstream f(out / "sections" / (std::string(s.name) + ".bin"), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
        if (!f) {
            std::fprintf(stderr, "cdrom_state_fuzz_seeds: cannot write the section %s\n", s.name);
            return 1;
        }
    }
    std::ofstream stamp(out / ".stamp", std::ios::trunc);
    stamp << "seeds\n";
    return stamp ? 0 : 1;
}
