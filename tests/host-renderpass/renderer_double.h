// Test doubles of the render pass's renderer side (the OpenGL renderer's
// pass entry points and its performance counter) and of the presentation's
// fast-forward query, swapped in at link time (--wrap): every call is
// recorded, and the answers are what the test sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace renderer_double {

struct Begin {
    int x, y, w, h, fresh, span, reuse_backup;
    bool operator==(const Begin &) const = default;
};
struct End {
    uint32_t key;
    int keep;
    bool operator==(const End &) const = default;
};

// Answers.
extern int g_unavailable;             // gl_renderer_pass_unavailable
extern int g_begin_answer;            // gl_renderer_pass_begin
extern std::vector<uint32_t> g_plan;  // the phases gl_renderer_pass_plan writes
extern int g_plan_candidates;         // and the candidates it reports
extern uint64_t g_leaks;              // gl_renderer_pass_leaks (a test's callback raises it)
extern int g_verify_vram;             // gl_renderer_pass_verify_vram
extern int g_fast_forward;            // psx_presentation_fast_forward
// The counter advances by this many ticks per read, at 1,000,000 per second.
extern uint64_t g_tick_step;

// Records.
extern std::vector<std::string> g_calls; // every entry point called, by name
extern std::vector<Begin> g_begins;
extern std::vector<End> g_ends;
extern std::vector<uint64_t> g_costs;
extern int g_presents_serviced;

// Available, begins, no plan, no leaks, VRAM verified, no fast forward,
// nothing recorded.
void reset();

} // namespace renderer_double
