// The debug-frames tests' world: guest words written straight into the
// bus's RAM, a reader of them for the parity trace, both traces and the
// frame stores brought to their start state, and replies run through the
// server's dispatch and parsed.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/fntrace.h"
#include "core/memory.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "debug/debug_server_io.h"
#include "debug/debug_stores.h"
#include "debug/device_trace.h"
#include "debug/frame_history.h"
#include "debug/parity_trace.h"
#include "tests/core-clock/json_lite.h"

namespace frames_world {

inline void put_word(uint32_t guest, uint32_t value) {
    std::memcpy(memory_get_ram_ptr() + (guest & 0x1FFFFCu), &value, 4);
}

// The parity trace's reader over that RAM (calls counted).
inline int g_reads = 0;
inline uint32_t read_word(CPUState *, uint32_t address) {
    ++g_reads;
    return memory_peek_ram_word(address);
}

inline JsonValue parse(const std::string &text) {
    JsonValue v;
    std::string error;
    EXPECT_TRUE(json_parse(text, &v, &error)) << error << "\n" << text.substr(0, 600);
    return v;
}

// The reply of one request line run through the dispatch.
inline std::string dispatch(const std::string &line) {
    debug_server_dispatch_line(line.c_str());
    size_t n = 0;
    const char *text = debug_server_reply_text(&n);
    return std::string(text, n);
}

// The first line of that reply, parsed.
inline JsonValue ask(const std::string &line) {
    const std::string text = dispatch(line);
    return parse(text.substr(0, text.find('\n')));
}

// Both traces disarmed and emptied, no configuration, RAM zeroed, the frame
// stores emptied.
inline void reset_all() {
    parity_trace_arm(0);
    parity_trace_config(0, 0, 0x88, 0, nullptr, 0);
    parity_trace_reset();
    device_trace_arm(0);
    device_trace_reset();
    std::memset(memory_get_ram_ptr(), 0, 0x200000);
    s_frame_count = 0;
    s_history_count = 0;
    s_rec_frame = -1;
    s_rec_count = s_rec_overflow = 0;
    for (int s = 0; s < DEBUG_SNAPSHOT_SLOTS; ++s) {
        s_snapshot_addrs[s] = 0;
        s_snapshot_active[s] = 0;
    }
    g_reads = 0;
}

inline std::vector<ParityRecord> parity_records() {
    std::vector<ParityRecord> out(PARITY_RING_RECORDS);
    out.resize(parity_trace_get(out.data(), unsigned(out.size())));
    return out;
}

}  // namespace frames_world
