// Widescreen off is an exact identity. Every GPU and GTE guest-kit program
// runs through the headless runner's machine in this binary, four ways:
// without widescreen configuration; with every widescreen option set but
// mode 0 (at 16:9), sprite tags and primitive roles recorded, the debug
// gate and the backdrop stretch on, automatic UI squash and the census on,
// the background streamer laid out over the programs' RAM with a host
// arena, view anchors and a layer range over all of it, and its hooks
// called as a game's sites would; with every site and hook in mode 0 (at
// 16:9): guest/ws_cull's cull sites, guest/ws_2d's backdrop x site,
// guest/ws_cone's angle and aspect-cone sites from their game.toml files,
// both automatic hooks and the adaptive backdrop preload; and in 16:9
// squash (the GTE's too) whose gameplay gate never opens, with the same
// sites and hooks. The game code runs interpreted, so the interpreter asks
// the sites and its automatic analyses. The sites and the automatic cull
// stay out of the second: its debug margin override widens them in any
// mode. The four runs must leave the same VRAM, RAM, CPU registers and
// cycle count, and make the same calls of the renderer backend, in order
// and with the same arguments.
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
#include "gpu/gpu_ws_bg2d.h"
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

// guest/ws_cone's angle and aspect-cone sites (its sites name their own
// registers or take the table's), over what the other game.toml set.
void set_ws_cone_sites() {
    const TolvaneV4::GameConfig game = read_game_config("ws_cone.toml");
    const TolvaneV4::WidescreenAspectCone &cone = game.aspect_cone;
    if (game.cull_angle.empty() || cone.sites.empty()) _exit(17);
    std::vector<uint32_t> addresses, expected, thresholds, guards;
    std::vector<uint8_t> regs[4];
    for (const auto &a : game.cull_angle) {
        addresses.push_back(a.address);
        expected.push_back(a.expected);
    }
    gpu_ws_set_angle_sites(addresses.data(), expected.data(), int(addresses.size()));
    addresses.clear();
    expected.clear();
    const int32_t table_regs[4] = {cone.object_reg, cone.x_reg, cone.z_reg, cone.y_reg};
    for (const auto &site : cone.sites) {
        addresses.push_back(site.address);
        expected.push_back(site.expected);
        thresholds.push_back(uint32_t(site.cosine_threshold));
        guards.push_back(site.queue_guard ? 1u : 0u);
        const int32_t site_regs[4] = {site.object_reg, site.x_reg, site.z_reg, site.y_reg};
        for (int r = 0; r < 4; ++r) regs[r].push_back(uint8_t(site_regs[r] == -1 ? table_regs[r] : site_regs[r]));
    }
    uint32_t capacities[3];
    for (int k = 0; k < 3; ++k) capacities[k] = uint32_t(cone.queue_capacities[size_t(k)]);
    gpu_ws_set_aspect_cone(addresses.data(), expected.data(), thresholds.data(), regs[0].data(), regs[1].data(),
                           regs[2].data(), regs[3].data(), guards.data(), int(addresses.size()), cone.forward_addr,
                           uint32_t(cone.object_type_offset), cone.hysteresis_pixels, cone.queue_reserve,
                           cone.queue_count_addrs.data(), capacities, cone.queue_type_masks.data());
}

// Every site list of the three programs, both automatic hooks and the
// adaptive backdrop preload.
void set_every_site(HeadlessOptions &o) {
    headless_apply_game_config(read_game_config("ws_cull.toml"), o);
    set_ws_2d_backdrop_sites();
    set_ws_cone_sites();
    gpu_ws_set_auto_hooks(1, 1);
    gpu_ws_set_adaptive_backdrop_preload(1);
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

enum class Config { None, EveryOptionModeZero, EverySiteModeZero, SquashGateShut };

const char *config_name(Config c) {
    switch (c) {
    case Config::None: return "no widescreen";
    case Config::EveryOptionModeZero: return "every option, mode 0";
    case Config::EverySiteModeZero: return "every site and hook, mode 0";
    default: return "squash, gate shut";
    }
}

// The background streamer: its layout and host arena over the programs'
// RAM, view anchors in the scratchpad with a bounds override, a layer
// routine's range over all of RAM, and its hooks as the game's sites call
// them (each must hand back its input).
void set_background_layers() {
    gpu_ws_bg2d_configure(int32_t(0x80010000u), int32_t(0x80020000u), int32_t(0x80030000u),
                          int32_t(0x80030004u), 32, 8, 84, 200);
    gpu_ws_bg2d_set_host_arena(0x80000000u, 2u << 20);
    gpu_ws_bg2d_set_parent_links(0);
    gpu_ws_set_view_anchor(0x1F800100u, 0x1F800102u, 0x1F800104u, 0x1F800106u);
    gpu_ws_set_view_bounds_override(1, 0, 1000);
    gpu_ws_vesk_set_freshfix(1);
    gpu_ws_bg2d_begin_view_layer(0, 0x80000000u, 0xFFu);
    const int inputs[] = {psx_ws_bg2d_stream_right(100), psx_ws_bg2d_stream_left(100),
                          psx_ws_bg2d_startx(100),       psx_ws_bg2d_startcol(100, 0x3FF),
                          psx_ws_bg2d_cols(100),         psx_ws_vesk_bg_stream_right(100),
                          psx_ws_vesk_bg_stream_left(100), psx_ws_vesk_bg_startx(100),
                          psx_ws_vesk_bg_cols(100),      psx_ws_vesk_bg_bufbase(100)};
    for (int v : inputs)
        if (v != 100) _exit(18);
    if (psx_ws_vesk_bg_startcol(10) != 10 || psx_ws_bg2d_undercap(300, 1000) != 1 || psx_ws_vesk_bg_undercap(300) != 1)
        _exit(18);
    psx_ws_vesk_bg_refill_all();
    psx_ws_vesk_bg_stage_init();
    gpu_ws_bg2d_end_view_layer(0, 0x80200000u);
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
        gpu_ws_census_set(1);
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
        gpu_ws_set_auto_hooks(0, 1);
        gpu_ws_set_adaptive_backdrop_preload(1);
        gpu_ws_set_margin_override(40);
        gpu_ws_set_nw_hud_tag_rects(1);
        psx_mod_set_world_scene_predicate(predicate_one);
        psx_mod_set_retained_scene_predicate(predicate_one);
        gpu_ws_set_native_scene_predicate(predicate_zero);
        gpu_ws_set_netplay_local_viewport(1, 1);
        gpu_ws_configure(16, 9, kAnchorWord, 1, 0);
        set_background_layers();
    } else if (c == Config::EverySiteModeZero) {
        set_every_site(o);
        gpu_ws_set_full_2d(1);
        gpu_ws_configure(16, 9, 0, 0, 0);
    } else if (c == Config::SquashGateShut) {
        set_every_site(o);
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
    {"ws_cull", 600, true},   {"ws_2d", 600, true},     {"ws_cone", 600, true},
    {"demo", 40, false},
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
    const Config configs[] = {Config::None, Config::EveryOptionModeZero, Config::EverySiteModeZero,
                              Config::SquashGateShut};
    constexpr int kRuns = int(std::size(configs));
    pid_t pids[kRuns];
    std::string paths[kRuns];
    for (int i = 0; i < kRuns; ++i) {
        paths[i] = dir.path() + "/run" + std::to_string(i) + ".bin";
        std::fflush(nullptr);
        pids[i] = fork();
        ASSERT_GE(pids[i], 0);
        if (pids[i] == 0) child(p, configs[i], paths[i]);
    }
    RunResult runs[kRuns];
    for (int i = 0; i < kRuns; ++i) {
        int status = 0;
        ASSERT_EQ(waitpid(pids[i], &status, 0), pids[i]);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << config_name(configs[i]) << ": the run failed (status " << status << ")";
        runs[i] = read_result(paths[i]);
        ASSERT_TRUE(runs[i].ok) << config_name(configs[i]) << ": " << runs[i].why;
    }
    ASSERT_FALSE(runs[0].log.empty()) << "the backend was reached";
    ASSERT_GT(runs[0].cycles, 0u) << "the program ran";
    for (int i = 1; i < kRuns; ++i) {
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
