// Nanoseconds per guest memory access through the CPUState callbacks (the
// inline RAM path of the bus), per scratchpad access, per slow byte load
// and per I/O register read.
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "core/memory.h"
#include "core/psx_runtime.h"

namespace {

// Times one loop per kind of guest access and prints the averages. ns_per runs its body once and
// divides the elapsed time by the count it is given, so that count must equal the body's own
// iterations. Loops that read add up their values and store the sum in a volatile, which keeps the
// reads from being optimised away.
template <typename F>
double ns_per(uint64_t count, F &&body) {
    auto t0 = std::chrono::steady_clock::now();
    body();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return s * 1e9 / (double)count;
}

}  // namespace

int main() {
    static CPUState cpu;
    cpu.pending_load_reg = PSX_NO_REG;
    cpu.prev_load_reg = PSX_NO_REG;
    cpu.read_word = psx_read_word;
    cpu.write_word = psx_write_word;
    cpu.read_byte = psx_read_byte;
    const uint64_t n = 50000000;
    volatile uint32_t sink = 0;
    // The pointers are volatile, so each access stays a real indirect call that the compiler
    // cannot inline.
    uint32_t (*volatile read_word)(uint32_t) = cpu.read_word;
    void (*volatile write_word)(uint32_t, uint32_t) = cpu.write_word;

    double rd = ns_per(n, [&] {
        uint32_t acc = 0;
        // Walks 1 MB word by word and wraps: i = 262,144 gives offset 0x100000, which the mask
        // turns back into 0.
        for (uint64_t i = 0; i < n; ++i) acc += read_word(0x80010000u + ((uint32_t)(i * 4) & 0xFFFFCu));
        sink = acc;
    });
    double wr = ns_per(n, [&] {
        for (uint64_t i = 0; i < n; ++i) write_word(0x80100000u + ((uint32_t)(i * 4) & 0xFFFFCu), (uint32_t)i);
    });
    double pad = ns_per(n, [&] {
        uint32_t acc = 0;
        for (uint64_t i = 0; i < n; ++i) acc += read_word(0x1F800000u + ((uint32_t)(i * 4) & 0x3FCu));
        sink = acc;
    });
    // Stays raised for the whole loop and is paired with psx_cyc_bb_defer_end below, before the
    // I/O reads are timed.
    ++g_psx_cyc_bb_defer;  // as translated code calls it: inside a function level
    double lb = ns_per(n, [&] {
        uint32_t acc = 0;
        for (uint64_t i = 0; i < n; ++i) {
            acc += psx_cyc_load_byte(&cpu, 0x80010000u + ((uint32_t)i & 0xFFFFFu), 8, 0);
            // Flushes at i = 0, 64, 128 and so on, so its cost is spread over 64 loads.
            if ((i & 63) == 0) psx_cyc_batch_flush();  // a block end now and then
        }
        sink = acc;
    });
    psx_cyc_bb_defer_end();
    const uint64_t io_n = n / 10;
    double io = ns_per(io_n, [&] {
        uint32_t acc = 0;
        for (uint64_t i = 0; i < io_n; ++i) acc += read_word(0x1F801070u);
        sink = acc;
    });
    std::printf("guest word read, RAM:          %5.2f ns\n", rd);
    std::printf("guest word write, RAM:         %5.2f ns\n", wr);
    std::printf("guest word read, scratchpad:   %5.2f ns\n", pad);
    std::printf("slow byte load from RAM:       %5.2f ns (with its cycles)\n", lb);
    std::printf("I/O read (I_STAT, with sync):  %5.2f ns\n", io);
    return sink == 0xFFFFFFFFu;
}
