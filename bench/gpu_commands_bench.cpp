// GP0 intake through gpu_write_gp0 on the software backend: millions of
// upload data words per second (a whole-VRAM CPU-to-VRAM transfer, plain
// and with the check-mask bit, which reads the backend for every pixel),
// and commands per second for small primitives, where the command
// collection and the executor's common steps dominate over the pixels.
// The console's DMA moves at most about 33.9 million GP0 words per second.
//
// Then the small primitives again on a 320x240 display, sent from guest
// addresses as a linked-list DMA sends them: with widescreen off, and in
// 16:9 native-wide with HUD corners, backdrops and sprite tags on every
// packet, where each command also passes the 2D transforms. The
// native-wide rate should stay at 80 % of the rate off or more.
//
// Between the two, the small primitives with the primitive census on (the
// default, as in every other case) and off: the census should cost 5 % at
// most.
//
// Usage: gpu_commands_bench [seconds per case, default 1]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_ws.h"

namespace {

using Clock = std::chrono::steady_clock;

void gp0(uint32_t w) {
    gpu_set_gp0_source(0x1F801810u);
    gpu_write_gp0(w);
}
uint32_t xy(int x, int y) { return (uint32_t(y) & 0xFFFF) << 16 | (uint32_t(x) & 0xFFFF); }

// Runs body repeatedly for about `seconds`; returns units per second.
double rate(double seconds, uint64_t units_per_call, const std::function<void()> &body) {
    uint64_t units = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
        body();
        units += units_per_call;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);
    return double(units) / elapsed;
}

void setup() {
    gr_set_backend(0);
    gpu_init();
    for (uint32_t w : {0xE3000000u, 0xE4000000u | (511u << 10) | 1023u, 0xE5000000u}) gp0(w);
}

void upload_whole_vram() {
    gp0(0xA0000000u);
    gp0(0);
    gp0(0);  // 1024 x 512
    for (uint32_t i = 0; i < 262144; ++i) gp0(i * 0x00010001u);
}

// 256 primitives of a kind, each a few pixels, spread over VRAM.
std::vector<uint32_t> primitives(int kind) {
    std::vector<uint32_t> s;
    for (int i = 0; i < 256; ++i) {
        const int x = (i * 37) % 1000, y = (i * 13) % 500;
        switch (kind) {
        case 0: s.insert(s.end(), {0x20000000u | uint32_t(i), xy(x, y), xy(x + 4, y), xy(x, y + 4)}); break;
        case 1:
            s.insert(s.end(), {0x38000000u, xy(x, y), 0x00FF00u, xy(x + 4, y), 0xFF0000u, xy(x, y + 4),
                               0xFFFFFFu, xy(x + 4, y + 4)});
            break;
        case 2: s.insert(s.end(), {0x7C808080u, xy(x, y), 0x00000000u}); break;
        default: s.insert(s.end(), {0x600000FFu, xy(x, y), xy(2, 2)}); break;
        }
    }
    return s;
}

// ---- widescreen --------------------------------------------------------------------

constexpr uint32_t kPackets = 0x80100000u, kPacketBytes = 0x40u, kAnchorWord = 0x80000100u;

uint32_t read_anchor(uint32_t) { return 160; }

// A 320x240 15-bit display at (0,0), drawn to in place.
void display_320x240() {
    for (uint32_t w : {0x08000001u, 0x06C60260u, 0x07040010u, 0x05000000u, 0x03000000u}) gpu_write_gp1(w);
    for (uint32_t w : {0xE3000000u, 0xE4000000u | (239u << 10) | 319u, 0xE5000000u}) gp0(w);
}

// 256 primitives of a kind inside the display, one packet each: the
// header word's address, the command's words after it.
struct Packet {
    uint32_t address;
    std::vector<uint32_t> words;
};

std::vector<Packet> packets(int kind) {
    std::vector<Packet> list;
    for (int i = 0; i < 256; ++i) {
        const int x = (i * 37) % 300, y = (i * 13) % 220;
        std::vector<uint32_t> w;
        switch (kind) {
        case 0: w = {0x20000000u | uint32_t(i), xy(x, y), xy(x + 4, y), xy(x, y + 4)}; break;
        case 1:
            w = {0x38000000u, xy(x, y), 0x00FF00u, xy(x + 4, y), 0xFF0000u, xy(x, y + 4), 0xFFFFFFu, xy(x + 4, y + 4)};
            break;
        case 2: w = {0x7C808080u, xy(x, y), 0x00000000u}; break;
        default: w = {0x600000FFu, xy(x, y), xy(2, 2)}; break;
        }
        list.push_back({kPackets + kPacketBytes * uint32_t(i), w});
    }
    return list;
}

void send(const std::vector<Packet> &list) {
    for (const Packet &p : list) {
        uint32_t a = p.address + 4;
        for (uint32_t w : p.words) {
            gpu_set_gp0_source(a);
            gpu_write_gp0(w);
            a += 4;
        }
    }
}

void widescreen_off() {
    gpu_ws_set_full_2d(0);
    gpu_ws_set_nw_hud_corners(0);
    gpu_ws_set_nw_backdrop(0);
    gpu_ws_configure(4, 3, 0, 0, 0);
}

// Native-wide with every frame 2D gameplay, HUD corners and backdrops on,
// and a sprite tag on every packet of the list (this frame's).
void native_wide(const std::vector<Packet> &list) {
    gpu_ws_set_full_2d(1);
    gpu_ws_set_nw_hud_corners(1);
    gpu_ws_set_nw_backdrop(1);
    gpu_ws_configure(16, 9, kAnchorWord, 0, 2);
    CPUState cpu{};
    cpu.read_word = read_anchor;
    for (const Packet &p : list) {
        cpu.gpr[4] = p.address;
        psx_ws_sprite_tag(&cpu);
    }
}

}  // namespace

int main(int argc, char **argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    setup();
    std::printf("gpu_commands_bench: %.1f s per case\n", seconds);
    std::printf("  upload, whole VRAM          %8.1f M words/s\n",
                rate(seconds, 262147, upload_whole_vram) / 1e6);
    gp0(0xE6000002u);
    std::printf("  upload, check-mask bit      %8.1f M words/s\n",
                rate(seconds, 262147, upload_whole_vram) / 1e6);
    gp0(0xE6000000u);
    const char *names[4] = {"flat triangle 4x4", "shaded quad 4x4", "textured sprite 16x16",
                            "flat rectangle 2x2"};
    for (int kind = 0; kind < 4; ++kind) {
        const std::vector<uint32_t> s = primitives(kind);
        const double r = rate(seconds, 256, [&] {
            for (uint32_t w : s) gp0(w);
        });
        std::printf("  %-27s %8.2f M commands/s\n", names[kind], r / 1e6);
    }
    std::printf("  primitive census (M commands/s):\n");
    std::printf("  %-27s %6s %9s %11s\n", "", "on", "off", "on / off");
    for (int kind = 0; kind < 4; ++kind) {
        const std::vector<uint32_t> s = primitives(kind);
        auto body = [&] {
            for (uint32_t w : s) gp0(w);
        };
        gpu_ws_census_set(1);
        const double on = rate(seconds, 256, body);
        gpu_ws_census_set(0);
        const double off = rate(seconds, 256, body);
        gpu_ws_census_set(1);
        std::printf("  %-27s %6.2f %9.2f %9.0f %%\n", names[kind], on / 1e6, off / 1e6, 100 * on / off);
    }
    s_frame_count = 1000;
    display_320x240();
    std::printf("  on a 320x240 display, from guest packets (M commands/s):\n");
    std::printf("  %-27s %6s %9s %11s\n", "", "off", "16:9 wide", "wide / off");
    double sum_off = 0, sum_wide = 0;
    for (int kind = 0; kind < 4; ++kind) {
        const std::vector<Packet> list = packets(kind);
        widescreen_off();
        const double off = rate(seconds, 256, [&] { send(list); });
        native_wide(list);
        const double wide = rate(seconds, 256, [&] { send(list); });
        widescreen_off();
        sum_off += 1 / off;
        sum_wide += 1 / wide;
        std::printf("  %-27s %6.2f %9.2f %9.0f %%\n", names[kind], off / 1e6, wide / 1e6, 100 * wide / off);
    }
    // One of each in turn.
    std::printf("  %-27s %6.2f %9.2f %9.0f %%\n", "the four in turn", 4 / sum_off / 1e6, 4 / sum_wide / 1e6,
                100 * sum_off / sum_wide);

    return 0;
}
