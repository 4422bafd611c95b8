// Widescreen off is an exact identity. Every GPU and GTE guest-kit program
// runs through the headless runner's machine in this binary, three ways:
// without widescreen configuration; with every widescreen option set but
// mode 0 (at 16:9), sprite tags and primitive roles recorded, the debug
// gate and the backdrop stretch on; and in 16:9 squash (the GTE's too)
// whose gameplay gate never opens. Both configure guest/ws_2d's backdrop x
// site, the last also guest/ws_cull's cull sites, from their game.toml
// files (so the interpreter asks them at its sites). The cull sites stay
// out of the first: its debug margin override widens them in any mode.
// The three runs must leave the same VRAM, RAM, CPU registers and cycle
// count, and make the same calls of the renderer backend, in order and
// with the same arguments.
//
// The backend is a recording wrapper around the software table: the
// runner's software selection (gr_set_backend, wrapped at link time) takes
// it as the OpenGL table (gl_backend_get, wrapped too). Each run is a child
// process forked from this one, so that every run starts from the same
// machine; the child writes what it left into a scratch file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "devices/gte_ws.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_ws.h"
#include "gpu/gpu_ws_sites.h"
#include "tests/support/scratch_dir.h"
#include "tools/headless/headless_game_config.h"
#include "tools/headless/headless_options.h"
#include "tools/headless/headless_run.h"

namespace {

// ---- the recording backend -----------------------------------------------------------

std::vector<uint64_t> g_log;  // one hash per call: the slot and every argument
bool g_recording = false;

constexpr uint64_t kFnvBasis = 0x14650FB0739D0383ull, kFnvPrime = 0x100000001B3ull;

template <class T>
void mix(uint64_t &h, const T &value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (unsigned char b : bytes) h = (h ^ b) * kFnvPrime;
}

template <int Slot, auto Member>
struct Recorder;

template <int Slot, typename R, typename... A, R (*GpuRenderBackend::*Member)(A...)>
struct Recorder<Slot, Member> {
    static R call(A... args) {
        if (g_recording) {
            uint64_t h = kFnvBasis;
            mix(h, Slot);
            (mix(h, args), ...);
            g_log.push_back(h);
        }
        return (SW_BACKEND.*Member)(args...);
    }
};

GpuRenderBackend make_recorder() {
    GpuRenderBackend b = SW_BACKEND;
    b.name = "recording";
#define REC(n, slot) b.slot = Recorder<n, &GpuRenderBackend::slot>::call
    REC(1, init);
    REC(2, set_scale);
    REC(3, scale);
    REC(4, set_texture_filter);
    REC(5, texture_filter);
    REC(6, set_semi_transparency);
    REC(7, set_mask_bits);
    REC(8, set_texture_window);
    REC(9, set_color_modulation);
    REC(10, set_precise_triangle);
    REC(11, set_perspective_triangle);
    REC(12, fill_rect);
    REC(13, copy_rect);
    REC(14, draw_flat_triangle);
    REC(15, draw_gouraud_triangle);
    REC(16, draw_textured_triangle);
    REC(17, draw_shaded_textured_triangle);
    REC(18, draw_flat_rect);
    REC(19, draw_textured_rect);
    REC(20, draw_textured_rect_scaled);
    REC(21, draw_line);
    REC(22, draw_shaded_line);
    REC(23, render_display);
    REC(24, render_display_hires);
    REC(25, vram_write);
    REC(26, vram_read);
    REC(27, vram_transfer_in);
    REC(28, vram_transfer_out);
    REC(29, set_draw_area);
    REC(30, get_draw_area);
    REC(31, set_draw_offset);
    REC(32, wide_configure);
    REC(33, wide_set_view);
    REC(34, wide_set_target);
    REC(35, wide_disable_target);
    REC(36, wide_clear);
    REC(37, wide_clear_margins);
    REC(38, render_wide_display);
    REC(39, wide_dump_full);
#undef REC
    return b;
}

const GpuRenderBackend g_recorder = make_recorder();

}  // namespace

extern "C" {
void __real_gr_set_backend(int id);
const GpuRenderBackend *__wrap_gl_backend_get(void) { return &g_recorder; }
// The machine's renderer selection: recording starts there, with the
// machine's first backend call.
void __wrap_gr_set_backend(int) {
    std::FILE *quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    __real_gr_set_backend(1);
    g_log.clear();
    g_recording = true;
}
}

namespace {

// ---- the three configurations ------------------------------------------------------------

int predicate_one() { return 1; }
int predicate_zero() { return 0; }

TolvaneV4::GameConfig read_game_config(const char *name) {
    TolvaneV4::GameConfig game;
    std::string error;
    if (!headless_read_game_config(std::string(PSX_GUEST_DIR) + "/" + name, game, error)) _exit(15);
    return game;
}

// guest/ws_2d's backdrop x site, over what the other game.toml set.
void set_ws_2d_backdrop_sites() {
    const TolvaneV4::GameConfig game = read_game_config("ws_2d.toml");
    if (game.backdrop_x_sites.empty()) _exit(16);
    psx_ws_set_backdrop_sites(game.backdrop_x_sites.data(), unsigned(game.backdrop_x_sites.size()));
}

constexpr uint32_t kAnchorWord = 0x801FFF00u;
uint32_t read_anchor(uint32_t) { return 0x0000FFF0u; }

// Sprite tags (recorded while squash is configured: mode 0 records none),
// HUD and world roles on both sides, over the packets the programs could
// use.
void record_tags() {
    gpu_ws_configure(16, 9, kAnchorWord, 1, 1);
    CPUState cpu{};
    cpu.read_word = read_anchor;
    for (uint32_t packet = 0x80010000u; packet < 0x80020000u; packet += 0x40u) {
        cpu.gpr[4] = packet;
        psx_ws_sprite_tag(&cpu);
    }
    for (uint32_t addr = 0x80010000u; addr < 0x80014000u; addr += 4u) {
        gpu_ws_tag_hud_primitive(addr, (addr & 4u) ? 255 : 1);
        if (addr & 8u) gpu_ws_tag_world_primitive(addr, 1);
    }
}

enum class Config { None, EveryOptionModeZero, SquashGateShut };

const char *config_name(Config c) {
    switch (c) {
    case Config::None: return "no widescreen";
    case Config::EveryOptionModeZero: return "every option, mode 0";
    default: return "squash, gate shut";
    }
}

// As start-up hands them over before the guest runs.
void configure(Config c, uint32_t rom_word0, HeadlessOptions &o) {
    if (c == Config::EveryOptionModeZero) {
        set_ws_2d_backdrop_sites();
        record_tags();
        g_dbg_mode = 7;
        g_dbg_lo = 0x80000000u;
        g_dbg_hi = 0x801FFFFFu;
        g_ws_bd_stretch_on = 1;
        g_ws_bd_stretch_pct = 150;
        gpu_ws_set_auto_ui_squash(1);
        gpu_ws_set_full_2d(1);
        gpu_ws_set_gte_game_mode(1);
        gpu_ws_set_precise_nclip(1);
        const uint32_t values[2] = {rom_word0, 0};
        gpu_ws_set_gameplay_state_gate(0xBFC00000u, values, 2);  // would open at once
        gpu_ws_set_nw_hud_corners(1);
        gpu_ws_set_nw_left_hud_packet_range(0x80010000u, 0x80020000u);
        gpu_ws_set_nw_backdrop(1);
        gpu_ws_set_nw_flat_backdrop(1);
        gpu_ws_set_nw_phase_backdrop(1);
        gpu_ws_set_nw_textured_edges(1, 200);
        gpu_ws_set_clear_reveal(1);
        gpu_ws_set_cull_guard_pixels(16);
        gpu_ws_set_activation_guard_pixels(8);
        gpu_ws_set_auto_hooks(1, 1);
        gpu_ws_set_adaptive_backdrop_preload(1);
        gpu_ws_set_margin_override(40);
        gpu_ws_set_nw_hud_tag_rects(1);
        psx_mod_set_world_scene_predicate(predicate_one);
        psx_mod_set_retained_scene_predicate(predicate_one);
        gpu_ws_set_native_scene_predicate(predicate_zero);
        gpu_ws_set_netplay_local_viewport(1, 1);
        gpu_ws_configure(16, 9, kAnchorWord, 1, 0);
    } else if (c == Config::SquashGateShut) {
        headless_apply_game_config(read_game_config("ws_cull.toml"), o);
        set_ws_2d_backdrop_sites();
        // The first ROM word is fixed: a value one above it never matches.
        const uint32_t values[1] = {rom_word0 + 1};
        gpu_ws_set_gameplay_state_gate(0xBFC00000u, values, 1);
        gpu_ws_configure(16, 9, 0, 0, 1);
        gte_set_display_aspect(16, 9);  // squash as the projection refresh sets it
    }
}

// ---- one run ---------------------------------------------------------------------------

struct Program {
    const char *name;
    uint64_t frames;  // the limit; with until_exit a time-out
    bool until_exit;
};

const Program kPrograms[] = {
    {"gpu_fill", 600, true},  {"gpu_prims", 600, true}, {"gpu_ot", 600, true},
    {"gte_rtps", 600, true},  {"mdec_video", 600, true}, {"ws_triangle", 600, true},
    {"ws_cull", 600, true},   {"ws_2d", 600, true},     {"demo", 40, false},
};

struct RunResult {
    bool ok = false;
    std::string why;
    uint64_t cycles = 0, frames = 0;
    std::vector<uint8_t> regs, vram, ram;
    std::vector<uint64_t> log;
};

template <class T>
void put(std::ofstream &out, const T &v) {
    out.write(reinterpret_cast<const char *>(&v), sizeof v);
}

[[noreturn]] void child(const Program &p, Config c, const std::string &result_path) {
    std::vector<uint8_t> bios;
    std::string error;
    if (!headless_read_bios(PSX_KIT_BIOS_PATH, bios, error)) _exit(10);
    const PsxBiosBackend *backend = headless_backend_for(bios);
    if (!backend) _exit(11);
    uint32_t rom_word0;
    std::memcpy(&rom_word0, bios.data(), 4);
    auto exe = headless_read_exe(std::string(PSX_GUEST_DIR) + "/" + p.name + ".exe", 2u << 20, error, error);
    if (!exe) _exit(12);
    HeadlessOptions o;
    o.exe = std::string(p.name) + ".exe";
    o.frames = p.frames;
    o.frames_given = true;
    o.until_exit = p.until_exit;
    configure(c, rom_word0, o);
    const HeadlessRunEnd end = headless_run_here(o, PSX_KIT_BIOS_PATH, backend, exe);
    g_recording = false;
    if (!end.stopped || !end.loaded || (p.until_exit && end.limit)) _exit(13);
    std::ofstream out(result_path, std::ios::binary);
    put(out, psx_get_cycle_count());
    put(out, s_frame_count);
    out.write(reinterpret_cast<const char *>(&headless_cpu()), PSX_CPU_SNAPSHOT_BYTES);
    out.write(reinterpret_cast<const char *>(gpu_get_vram()), GPU_VRAM_BYTES);
    out.write(reinterpret_cast<const char *>(memory_get_ram_ptr()), 2u << 20);
    put(out, uint64_t(g_log.size()));
    out.write(reinterpret_cast<const char *>(g_log.data()), std::streamsize(g_log.size() * 8));
    out.close();
    _exit(out ? 0 : 14);
}

template <class T>
bool take(std::ifstream &in, T &v) {
    return bool(in.read(reinterpret_cast<char *>(&v), sizeof v));
}

RunResult read_result(const std::string &path) {
    RunResult r;
    std::ifstream in(path, std::ios::binary);
    uint64_t n = 0;
    r.regs.resize(PSX_CPU_SNAPSHOT_BYTES);
    r.vram.resize(GPU_VRAM_BYTES);
    r.ram.resize(2u << 20);
    if (!take(in, r.cycles) || !take(in, r.frames) ||
        !in.read(reinterpret_cast<char *>(r.regs.data()), std::streamsize(r.regs.size())) ||
        !in.read(reinterpret_cast<char *>(r.vram.data()), std::streamsize(r.vram.size())) ||
        !in.read(reinterpret_cast<char *>(r.ram.data()), std::streamsize(r.ram.size())) || !take(in, n)) {
        r.why = "the result file is short";
        return r;
    }
    r.log.resize(n);
    if (!in.read(reinterpret_cast<char *>(r.log.data()), std::streamsize(n * 8))) {
        r.why = "the call log is short";
        return r;
    }
    r.ok = true;
    return r;
}

// The first difference of two byte blocks, as "offset N", or "".
std::string first_difference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return "offset " + std::to_string(i);
    return a.size() == b.size() ? "" : "sizes differ";
}

void PrintTo(const Program &p, std::ostream *out) { *out << p.name; }

class Identity : public ::testing::TestWithParam<Program> {};

TEST_P(Identity, WidescreenOffChangesNothingTheGuestOrTheBackendSees) {
    const Program &p = GetParam();
    ScratchDir dir("ws_identity");
    const Config configs[3] = {Config::None, Config::EveryOptionModeZero, Config::SquashGateShut};
    pid_t pids[3];
    std::string paths[3];
    for (int i = 0; i < 3; ++i) {
        paths[i] = dir.path() + "/run" + std::to_string(i) + ".bin";
        std::fflush(nullptr);
        pids[i] = fork();
        ASSERT_GE(pids[i], 0);
        if (pids[i] == 0) child(p, configs[i], paths[i]);
    }
    RunResult runs[3];
    for (int i = 0; i < 3; ++i) {
        int status = 0;
        ASSERT_EQ(waitpid(pids[i], &status, 0), pids[i]);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << config_name(configs[i]) << ": the run failed (status " << status << ")";
        runs[i] = read_result(paths[i]);
        ASSERT_TRUE(runs[i].ok) << config_name(configs[i]) << ": " << runs[i].why;
    }
    ASSERT_FALSE(runs[0].log.empty()) << "the backend was reached";
    ASSERT_GT(runs[0].cycles, 0u) << "the program ran";
    for (int i = 1; i < 3; ++i) {
        const char *what = config_name(configs[i]);
        EXPECT_EQ(runs[i].cycles, runs[0].cycles) << what;
        EXPECT_EQ(runs[i].frames, runs[0].frames) << what;
        EXPECT_EQ(first_difference(runs[i].regs, runs[0].regs), "") << what << ": registers";
        EXPECT_EQ(first_difference(runs[i].vram, runs[0].vram), "") << what << ": VRAM";
        EXPECT_EQ(first_difference(runs[i].ram, runs[0].ram), "") << what << ": RAM";
        ASSERT_EQ(runs[i].log.size(), runs[0].log.size()) << what << ": backend calls";
        for (size_t k = 0; k < runs[0].log.size(); ++k)
            ASSERT_EQ(runs[i].log[k], runs[0].log[k]) << what << ": backend call " << k << " differs";
    }
}

INSTANTIATE_TEST_SUITE_P(GuestKit, Identity, ::testing::ValuesIn(kPrograms),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
