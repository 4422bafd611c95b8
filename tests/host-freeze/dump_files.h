// What the freeze-dump tests read back: the dump files a run left in its
// working folder, parsed with a strict JSON reader, and the keys a dump
// holds in the order it writes them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/core-clock/json_lite.h"

// The names of the freeze dumps in dir, sorted.
inline std::vector<std::string> freeze_dumps_in(const std::string &dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("psx_freeze_dump_", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline JsonValue parse_json_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    JsonValue v;
    std::string error;
    EXPECT_FALSE(text.str().empty()) << path << " is empty or missing";
    EXPECT_TRUE(json_parse(text.str(), &v, &error)) << path << ": " << error << "\n" << text.str().substr(0, 2000);
    return v;
}

// The top-level keys of a dump, in order.
inline const std::vector<std::string> &freeze_dump_keys() {
    static const std::vector<std::string> keys = {
        "backend", "wall_clock_epoch", "frame_count", "psx_cycle_count", "current_func", "last_store_pc",
        "total_checks", "dispatch_count", "in_exception", "exception_entries", "exception_reentry_blocks",
        "sio_stat", "sio_ctrl", "sio_card_active", "i_stat", "i_mask", "mc_max_state", "tx_writes",
        "dirty_ram_blocks", "dirty_ram_insns", "dirty_pump_max_gap_insns", "dirty_pump_count",
        "tcp_send_stall_ms", "tcp_clients_dropped", "bail_first", "bail_resolved", "bail_flattened",
        "bail_anomaly", "present_slow_count", "present_vsync_disabled", "wedge_kind", "wedge_kind_name", "caps",
        "heartbeat_ring", "wtrace_all", "wtrace", "frame_history", "sio_pc_trace", "thread_trace",
        "restore_trace", "fn_entry", "dirty_block", "main_stack", "cpu", "scratchpad", "ram_peeks"};
    return keys;
}

// The peeks a dump shares with the last-run report, in order.
inline const std::vector<std::string> &freeze_dump_peek_names() {
    static const std::vector<std::string> names = {"ra", "s0", "jal_target", "overlay_80165000"};
    return names;
}

inline std::string lower_hex(const uint8_t *p, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}
