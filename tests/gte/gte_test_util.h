// Small helpers shared by the GTE tests: a zeroed CPU record and the
// command words.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/psx_runtime.h"
#include "devices/gte.h"

namespace gte_test {

// Gives the GTE tests a zeroed CPU record with short calls for register access. A test loads
// registers with data and ctrl, passes run a command word OR-ed from an opcode and option bits,
// then reads results and flag from the same record.
constexpr uint32_t kSf = 1u << 19;
constexpr uint32_t kLm = 1u << 10;

constexpr uint32_t kRtps = 0x01, kNclip = 0x06, kMvmva = 0x12, kAvsz3 = 0x2D, kRtpt = 0x30, kGpl = 0x3E;

// Places three two-bit selectors: mvmva(1, 2, 3) is 0x12 + 0x20000 + 0x10000 + 0x6000 = 0x36012.
// Arguments are not masked, so each must be 0..3; v = 4 would set the lowest bit of mx.
inline uint32_t mvmva(uint32_t mx, uint32_t v, uint32_t cv) { return kMvmva | mx << 17 | v << 15 | cv << 13; }

struct Gte {
    CPUState cpu;
    Gte() { std::memset(&cpu, 0, sizeof cpu); }
    void data(uint32_t reg, uint32_t v) { gte_write_data(&cpu, reg, v); }
    void ctrl(uint32_t reg, uint32_t v) { gte_write_ctrl(&cpu, reg, v); }
    uint32_t data(uint32_t reg) { return gte_read_data(&cpu, reg); }
    uint32_t ctrl(uint32_t reg) { return gte_read_ctrl(&cpu, reg); }
    uint32_t flag() { return ctrl(31); }
    void run(uint32_t command) { gte_execute(&cpu, command); }
};

// Data and control register numbers used by the tests.
enum : uint32_t {
    VXY0 = 0, VZ0 = 1, RGBC = 6, OTZ = 7, IR0 = 8, IR1 = 9, IR2 = 10, IR3 = 11,
    SXY0 = 12, SXY1 = 13, SXY2 = 14, SXYP = 15, SZ0 = 16, SZ1 = 17, SZ2 = 18, SZ3 = 19,
    MAC0 = 24, MAC1 = 25, MAC2 = 26, MAC3 = 27,
};
enum : uint32_t {
    RT11RT12 = 0, RT13RT21 = 1, RT22RT23 = 2, RT31RT32 = 3, RT33 = 4, TRX = 5, TRY = 6, TRZ = 7,
    RFC = 21, GFC = 22, BFC = 23, OFX = 24, OFY = 25, H = 26, DQA = 27, DQB = 28, ZSF3 = 29, FLAG = 31,
};

} // namespace gte_test
