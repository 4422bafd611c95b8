// A machine for overlay capture: RAM of 2 or 8 MiB from memory_init on a
// BIOS of zeros, the interpreter's evidence bitmaps cleared, the game not
// started, the capture module as in a fresh process, and a scratch folder
// for the capture files. Helpers mark executed words and entries, start
// the game and make capture active, and read what was written.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cdrom/cdrom.h"
#include "core/dirty_ram_interp.h"
#include "core/fntrace.h"
#include "core/memory.h"
#include "core/psx_ram_geometry.h"
#include "core/psx_runtime.h"
#include "overlays/overlay_capture.h"
#include "overlays/overlay_capture_internal.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zero_bios.h"

inline std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_text(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs a shell command line and gives its standard output.
inline std::string run_output(const std::string &command) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return out;
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, p)) > 0;) out.append(block, n);
    pclose(p);
    return out;
}

// Waits up to five seconds for a condition.
template <class F> bool wait_for(F condition) {
    for (int i = 0; i < 5000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

class CaptureWorld : public ::testing::Test {
protected:
    ScratchDir scratch{"overlay_capture"};
    std::string capture_path;

    void SetUp() override { boot(PSX_RAM_2MB); }
    void TearDown() override { overlay_capture_reset_for_tests(); }

    void boot(uint32_t ram_bytes) {
        overlay_capture_reset_for_tests();
        psx_ram_reset_size_request();
        if (ram_bytes == PSX_RAM_8MB) psx_mod_set_main_ram_8mb(1);
        const std::string bios = zero_bios_file();
        memory_init(bios.c_str());
        unlink(bios.c_str());
        ASSERT_EQ(g_psx_ram_size, ram_bytes);
        clear_evidence();
        g_overlay_region_floor = 0x98000;
        fntrace_set_game_range(0x80010000u);  // not started
        ASSERT_TRUE(scratch.ok());
        capture_path = scratch.file("overlay_captures.json");
    }

    static void clear_evidence() {
        std::memset(g_dirty_ram_exec_pc_bitmap, 0, sizeof g_dirty_ram_exec_pc_bitmap);
        std::memset(g_dirty_ram_dispatch_pc_bitmap, 0, sizeof g_dirty_ram_dispatch_pc_bitmap);
        std::memset(g_dirty_ram_dispatch_seg_bitmap, 0, sizeof g_dirty_ram_dispatch_seg_bitmap);
        std::memset(g_dirty_ram_exec_page_bitmap, 0, sizeof g_dirty_ram_exec_page_bitmap);
    }

    // RAM bytes of a recognisable pattern in [start, end).
    static void fill_ram(uint32_t start, uint32_t end, uint32_t seed) {
        uint32_t x = seed * 2654435761u + 1u;
        for (uint32_t a = start; a < end; ++a) {
            x = x * 1664525u + 1013904223u;
            g_psx_ram[a] = uint8_t(x >> 24);
        }
    }

    // The interpreter ran the word at a physical offset (page bit too).
    static void mark_executed(uint32_t offset) {
        g_dirty_ram_exec_pc_bitmap[offset >> 7] |= 1u << ((offset >> 2) & 31u);
        g_dirty_ram_exec_page_bitmap[offset >> 17] |= 1u << ((offset >> 12) & 31u);
    }
    static bool word_bit(const uint32_t *bitmap, uint32_t offset) {
        return (bitmap[offset >> 7] >> ((offset >> 2) & 31u)) & 1u;
    }
    static bool executed(uint32_t offset) { return word_bit(g_dirty_ram_exec_pc_bitmap, offset); }
    static bool entry(uint32_t offset) { return word_bit(g_dirty_ram_dispatch_pc_bitmap, offset); }
    static bool segment(int plane, uint32_t offset) { return word_bit(g_dirty_ram_dispatch_seg_bitmap[plane], offset); }
    static bool page_bit(uint32_t offset) {
        return (g_dirty_ram_exec_page_bitmap[offset >> 17] >> ((offset >> 12) & 31u)) & 1u;
    }

    // Capture on at capture_path, the game started and one DMA block in:
    // capture is active.
    void activate(bool history = false, const char *immutable_dir = nullptr) {
        ASSERT_EQ(overlay_capture_set_path(capture_path.c_str()), 1);
        overlay_capture_set_enabled(1);
        if (history) overlay_capture_configure_history(1, immutable_dir, "TEST-0001");
        start_game();
        static const uint8_t block[4] = {1, 2, 3, 4};
        overlay_capture_on_dma(0x1A0000u, sizeof block, block);
        int active = 0;
        overlay_autocapture_get_gates(&active, nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(active, 1);
    }

    static void start_game() {
        CPUState cpu{};
        fntrace_mark_game_started(&cpu);
    }

    std::string history_dir() const { return capture_path + ".d"; }
    std::vector<std::string> history_files() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto &e : std::filesystem::directory_iterator(history_dir(), ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string addendum_path() const { return scratch.file("overlay_captures.addendum.jsonl"); }
};
