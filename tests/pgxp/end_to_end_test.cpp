// Precise geometry end to end: guest/pgxp_triangle (a rotating triangle
// projected by RTPT, its screen words stored into a GP0 packet by SWC2 and
// drawn by linked-list DMA) through the headless runner's machine in this
// binary, translated and interpreted, with PSX_GEOMETRY_CORRECTION set as
// the runner reads it.
//
// The backend is a recording wrapper around the software table (taken as
// the OpenGL table: the runner's software selection, gr_set_backend, and
// gl_backend_get are wrapped at link time). When the GPU hands a triangle
// its precise vertices, the wrapper works out what they must be: the
// reference GTE model's RTPT over the live GTE registers gives each
// corner's 16.16 position, kept (plus the draw offset) when both its
// fractions are within the default tolerance, else its integer position.
// Each run is a child process forked from this one; the child writes what
// it saw into a scratch file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/dirty_ram_interp.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "devices/gte_ws.h"
#include "devices/pgxp.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_vram_dirty.h"
#include "tests/gte/gte_reference_model.h"
#include "tests/support/scratch_dir.h"
#include "tools/headless/headless_options.h"
#include "tools/headless/headless_run.h"

namespace {

constexpr int kFrames = 24;  // the program's

// ---- the recording backend ------------------------------------------------------------

// One triangle as the backend saw it.
struct Triangle {
    int32_t valid;
    int32_t x[3], y[3];          // set_precise_triangle's vertices
    int32_t want_valid;
    int32_t want_x[3], want_y[3];
    int32_t ix[3], iy[3];        // draw_flat_triangle's integer vertices
    int32_t want_ix[3], want_iy[3];
};

std::vector<Triangle> g_triangles;
int g_offset_x = 0, g_offset_y = 0;

void rec_set_draw_offset(int x, int y) {
    g_offset_x = x;
    g_offset_y = y;
    SW_BACKEND.set_draw_offset(x, y);
}

void rec_set_precise_triangle(int valid, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Triangle t{};
    t.valid = valid;
    const int32_t xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    // The corners the program's RTPT made from the GTE's registers as they
    // are now (nothing has touched them since).
    const CPUState &cpu = headless_cpu();
    uint32_t data[32], ctrl[32];
    std::memcpy(data, cpu.gte_data, sizeof data);
    std::memcpy(ctrl, cpu.gte_ctrl, sizeof ctrl);
    gte_ref::execute(data, ctrl, 0x0280030u);
    int64_t px[3], py[3];
    gte_ref::last_screen_positions(px, py);
    for (int k = 0; k < 3; ++k) {
        t.x[k] = xs[k];
        t.y[k] = ys[k];
        const int64_t sx = px[k] >> 16, sy = py[k] >> 16;
        const bool keep = px[k] - (sx << 16) <= 0x8000 && py[k] - (sy << 16) <= 0x8000;
        t.want_x[k] = int32_t(keep ? px[k] + (int64_t(g_offset_x) << 16) : (sx + g_offset_x) << 16);
        t.want_y[k] = int32_t(keep ? py[k] + (int64_t(g_offset_y) << 16) : (sy + g_offset_y) << 16);
        t.want_ix[k] = int32_t(int16_t(data[12 + k] & 0xFFFF)) + g_offset_x;
        t.want_iy[k] = int32_t(int16_t(data[12 + k] >> 16)) + g_offset_y;
        if (keep) t.want_valid = 1;
    }
    g_triangles.push_back(t);
    SW_BACKEND.set_precise_triangle(valid, x0, y0, x1, y1, x2, y2);
}

void rec_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t color) {
    if (!g_triangles.empty()) {
        Triangle &t = g_triangles.back();
        const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
        for (int k = 0; k < 3; ++k) {
            t.ix[k] = xs[k];
            t.iy[k] = ys[k];
        }
    }
    SW_BACKEND.draw_flat_triangle(x0, y0, x1, y1, x2, y2, color);
}

GpuRenderBackend make_recorder() {
    GpuRenderBackend b = SW_BACKEND;
    b.name = "recording";
    b.set_draw_offset = rec_set_draw_offset;
    b.set_precise_triangle = rec_set_precise_triangle;
    b.draw_flat_triangle = rec_draw_flat_triangle;
    return b;
}

const GpuRenderBackend g_recorder = make_recorder();

}  // namespace

extern "C" {
void __real_gr_set_backend(int id);
const GpuRenderBackend *__wrap_gl_backend_get(void) { return &g_recorder; }
void __wrap_gr_set_backend(int) {
    std::FILE *quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    __real_gr_set_backend(1);
}
}

namespace {

// ---- one run ------------------------------------------------------------------------------

struct Setup {
    const char *name;
    bool interp;
    const char *correction;  // PSX_GEOMETRY_CORRECTION, null: unset
};

struct RunResult {
    bool ok = false;
    std::string why;
    uint64_t cycles = 0, interpreted = 0;
    int32_t correction_on = 0, tracking_on = 0;
    PgxpStats stats{};
    std::vector<Triangle> triangles;
    std::vector<uint8_t> vram;
};

template <class T>
void put(std::ofstream &out, const T &v) {
    out.write(reinterpret_cast<const char *>(&v), sizeof v);
}
template <class T>
bool take(std::ifstream &in, T &v) {
    return bool(in.read(reinterpret_cast<char *>(&v), sizeof v));
}

[[noreturn]] void child(const Setup &s, const std::string &result_path) {
    if (s.correction)
        setenv("PSX_GEOMETRY_CORRECTION", s.correction, 1);
    else
        unsetenv("PSX_GEOMETRY_CORRECTION");
    std::vector<uint8_t> bios;
    std::string error;
    if (!headless_read_bios(PSX_KIT_BIOS_PATH, bios, error)) _exit(10);
    const PsxBiosBackend *backend = headless_backend_for(bios);
    if (!backend) _exit(11);
    auto exe = headless_read_exe(std::string(PSX_GUEST_DIR) + "/pgxp_triangle.exe", 2u << 20, error, error);
    if (!exe) _exit(12);
    HeadlessOptions o;
    o.exe = "pgxp_triangle.exe";
    o.frames = 200;
    o.frames_given = true;
    o.until_tty = "pgxp_triangle done";
    o.interp = s.interp;
    const HeadlessRunEnd end = headless_run_here(o, PSX_KIT_BIOS_PATH, backend, exe);
    if (!end.stopped || !end.loaded || end.limit) _exit(13);
    std::ofstream out(result_path, std::ios::binary);
    put(out, psx_get_cycle_count());
    put(out, uint64_t(g_dirty_ram_insns_run));
    put(out, int32_t(gte_geometry_correction_enabled()));
    put(out, int32_t(pgxp_enabled()));
    PgxpStats stats;
    pgxp_get_stats(&stats);
    put(out, stats);
    put(out, uint64_t(g_triangles.size()));
    out.write(reinterpret_cast<const char *>(g_triangles.data()), std::streamsize(g_triangles.size() * sizeof(Triangle)));
    out.write(reinterpret_cast<const char *>(gpu_get_vram()), GPU_VRAM_BYTES);
    out.close();
    _exit(out ? 0 : 14);
}

RunResult read_result(const std::string &path) {
    RunResult r;
    std::ifstream in(path, std::ios::binary);
    uint64_t n = 0;
    if (!take(in, r.cycles) || !take(in, r.interpreted) || !take(in, r.correction_on) || !take(in, r.tracking_on) ||
        !take(in, r.stats) || !take(in, n)) {
        r.why = "the result file is short";
        return r;
    }
    r.triangles.resize(n);
    r.vram.resize(GPU_VRAM_BYTES);
    if (!in.read(reinterpret_cast<char *>(r.triangles.data()), std::streamsize(n * sizeof(Triangle))) ||
        !in.read(reinterpret_cast<char *>(r.vram.data()), std::streamsize(r.vram.size()))) {
        r.why = "the triangles or the VRAM are short";
        return r;
    }
    r.ok = true;
    return r;
}

// Every setup at once, each in its child.
std::vector<RunResult> run_all(const std::vector<Setup> &setups) {
    ScratchDir dir("pgxp_e2e");
    std::vector<pid_t> pids;
    std::vector<std::string> paths;
    for (size_t i = 0; i < setups.size(); ++i) {
        paths.push_back(dir.path() + "/run" + std::to_string(i) + ".bin");
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) child(setups[i], paths[i]);
        pids.push_back(pid);
    }
    std::vector<RunResult> results(setups.size());
    for (size_t i = 0; i < setups.size(); ++i) {
        int status = 0;
        if (pids[i] < 0 || waitpid(pids[i], &status, 0) != pids[i] || !WIFEXITED(status) || WEXITSTATUS(status)) {
            results[i].why = "the run failed (status " + std::to_string(status) + ")";
            continue;
        }
        results[i] = read_result(paths[i]);
    }
    return results;
}

const std::vector<Setup> kSetups = {
    {"translated, correction on", false, "1"},
    {"interpreted, correction on", true, "1"},
    {"translated, correction off", false, "0"},
    {"interpreted, correction off", true, "0"},
    {"translated, no variable", false, nullptr},
};

class PgxpEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_results = new std::vector<RunResult>(run_all(kSetups)); }
    static void TearDownTestSuite() {
        delete s_results;
        s_results = nullptr;
    }
    static const RunResult &result(size_t i) { return (*s_results)[i]; }
    static std::vector<RunResult> *s_results;
};
std::vector<RunResult> *PgxpEndToEnd::s_results = nullptr;

TEST_F(PgxpEndToEnd, EachTriangleGetsItsCornersPrecisePositionsWithinTheTolerance) {
    for (size_t i : {0u, 1u}) {
        const RunResult &r = result(i);
        const char *what = kSetups[i].name;
        ASSERT_TRUE(r.ok) << what << ": " << r.why;
        EXPECT_EQ(r.correction_on, 1) << what;
        EXPECT_EQ(r.tracking_on, 1) << what << ": correction switches tracking on";
        if (kSetups[i].interp)
            EXPECT_GT(r.interpreted, 0u) << what;
        else
            EXPECT_EQ(r.interpreted, 0u) << what << ": the program ran translated";
        ASSERT_EQ(r.triangles.size(), size_t(kFrames)) << what;
        int precise = 0, integer = 0;
        for (size_t n = 0; n < r.triangles.size(); ++n) {
            const Triangle &t = r.triangles[n];
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(t.ix[k], t.want_ix[k]) << what << ": triangle " << n << " corner " << k;
                ASSERT_EQ(t.iy[k], t.want_iy[k]) << what << ": triangle " << n << " corner " << k;
            }
            EXPECT_EQ(t.valid, t.want_valid) << what << ": triangle " << n;
            if (!t.valid) continue;
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(t.x[k], t.want_x[k]) << what << ": triangle " << n << " corner " << k;
                EXPECT_EQ(t.y[k], t.want_y[k]) << what << ": triangle " << n << " corner " << k;
                const bool kept = t.want_x[k] != t.want_ix[k] << 16 || t.want_y[k] != t.want_iy[k] << 16;
                ++(kept ? precise : integer);
            }
        }
        // The rotation gives both kinds of corner.
        EXPECT_GT(precise, 0) << what;
        EXPECT_GT(integer, 0) << what;
        // Every corner was asked for and answered from its memory shadow or
        // refused for its fractions.
        EXPECT_EQ(r.stats.lookups, uint64_t(3 * kFrames)) << what;
        EXPECT_EQ(r.stats.shadow_hits + r.stats.tolerance_rejects, r.stats.lookups) << what;
        EXPECT_EQ(r.stats.depth_hits, r.stats.shadow_hits) << what;
        EXPECT_EQ(r.stats.cache_hits, 0u) << what;
        EXPECT_GE(r.stats.sxy_pushes, uint64_t(3 * kFrames)) << what;
    }
    // Translated and interpreted: the same triangles.
    ASSERT_EQ(result(0).triangles.size(), result(1).triangles.size());
    EXPECT_EQ(std::memcmp(result(0).triangles.data(), result(1).triangles.data(),
                          result(0).triangles.size() * sizeof(Triangle)),
              0);
}

TEST_F(PgxpEndToEnd, WithCorrectionOffNoTriangleIsPreciseAndTheGuestSeesNoDifference) {
    const RunResult &plain = result(4);
    ASSERT_TRUE(plain.ok) << plain.why;
    for (size_t i : {2u, 3u}) {
        const RunResult &r = result(i);
        const char *what = kSetups[i].name;
        ASSERT_TRUE(r.ok) << what << ": " << r.why;
        EXPECT_EQ(r.correction_on, 0) << what;
        EXPECT_EQ(r.tracking_on, 0) << what;
        ASSERT_EQ(r.triangles.size(), size_t(kFrames)) << what;
        for (const Triangle &t : r.triangles) {
            EXPECT_EQ(t.valid, 0) << what;
            for (int k = 0; k < 3; ++k) EXPECT_EQ(t.x[k] | t.y[k], 0) << what;
        }
        EXPECT_EQ(r.stats.lookups, 0u) << what;
        EXPECT_TRUE(r.vram == plain.vram) << what << ": VRAM differs from a run without precise geometry";
        EXPECT_EQ(r.cycles, plain.cycles) << what;
    }
    // Correction on changes nothing the guest sees either: at the software
    // renderer's native scale VRAM keeps the integer vertices.
    for (size_t i : {0u, 1u}) {
        ASSERT_TRUE(result(i).ok);
        EXPECT_TRUE(result(i).vram == plain.vram) << kSetups[i].name;
        EXPECT_EQ(result(i).cycles, plain.cycles) << kSetups[i].name;
    }
}

// The runner's reading of the three variables, in the program's order and
// rule (on: set, not empty, not starting with "0").
TEST(HeadlessPreciseGeometry, TheRunnerReadsTheThreeVariablesAsTheProgramDoes) {
    struct Case {
        const char *geometry, *texturing, *cpu_mode;
        int want_geometry, want_texturing, want_cpu_mode;
    };
    const Case cases[] = {
        {"1", nullptr, nullptr, 1, 0, 0},  {nullptr, "yes", nullptr, 0, 1, 0}, {nullptr, nullptr, "true", 0, 0, 1},
        {"0", "0ff", "", 0, 0, 0},         {"", "", "0", 0, 0, 0},             {"2", "1", "1", 1, 1, 1},
    };
    const auto set = [](const char *name, const char *value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    for (const Case &c : cases) {
        set("PSX_GEOMETRY_CORRECTION", c.geometry);
        set("PSX_PERSPECTIVE_TEXTURING", c.texturing);
        set("PSX_PGXP_CPU_MODE", c.cpu_mode);
        headless_apply_precise_geometry();
        const std::string what = std::string(c.geometry ? c.geometry : "(unset)") + " / " +
                                 (c.texturing ? c.texturing : "(unset)") + " / " + (c.cpu_mode ? c.cpu_mode : "(unset)");
        EXPECT_EQ(gte_geometry_correction_enabled(), c.want_geometry) << what;
        EXPECT_EQ(gpu_texture_correction_enabled(), c.want_texturing) << what;
        EXPECT_EQ(pgxp_cpu_mode(), c.want_cpu_mode) << what;
        EXPECT_EQ(pgxp_enabled(), c.want_geometry || c.want_texturing) << what << ": tracking follows its users";
        EXPECT_EQ(pgxp_tolerance(), 0.5f) << what;
    }
    for (const char *name : {"PSX_GEOMETRY_CORRECTION", "PSX_PERSPECTIVE_TEXTURING", "PSX_PGXP_CPU_MODE"})
        unsetenv(name);
    headless_apply_precise_geometry();
}

}  // namespace
