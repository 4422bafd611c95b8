/*
 * Replaces the renderer side of a render pass with functions that draw nothing. Tests set the
 * answers in globals beforehand, and the __wrap_ functions, to which the linker's --wrap option
 * redirects the real calls, return them and record names and arguments for checking afterwards.
 * The globals outlive a test, so reset() has to run before each one.
 */
#include "renderer_double.h"

#include <algorithm>

namespace renderer_double {

int g_unavailable;
int g_begin_answer;
std::vector<uint32_t> g_plan;
int g_plan_candidates;
uint64_t g_leaks;
int g_verify_vram;
int g_fast_forward;
uint64_t g_tick_step;
std::vector<std::string> g_calls;
std::vector<Begin> g_begins;
std::vector<End> g_ends;
std::vector<uint64_t> g_costs;
int g_presents_serviced;

namespace {
// Not touched by reset(), so the clock never jumps back between tests; only differences between
// two reads mean anything.
uint64_t s_ticks = 0;
}

void reset() {
    g_unavailable = 0;
    // Begin succeeds by default; as a plain global it would start at 0.
    g_begin_answer = 1;
    g_plan.clear();
    g_plan_candidates = 0;
    g_leaks = 0;
    g_verify_vram = 1;
    g_fast_forward = 0;
    g_tick_step = 10;
    g_calls.clear();
    g_begins.clear();
    g_ends.clear();
    g_costs.clear();
    g_presents_serviced = 0;
}

} // namespace renderer_double

using namespace renderer_double;

extern "C" {

int __wrap_gl_renderer_pass_unavailable(void) {
    g_calls.push_back("unavailable");
    return g_unavailable;
}

int __wrap_gl_renderer_pass_plan(int, int, uint32_t *phases, int max_phases, int *candidates) {
    g_calls.push_back("plan");
    // Like a real planner, it never writes more than max_phases entries.
    const int n = std::min(int(g_plan.size()), max_phases);
    std::copy(g_plan.begin(), g_plan.begin() + n, phases);
    if (candidates) *candidates = g_plan_candidates;
    return n;
}

int __wrap_gl_renderer_pass_begin(int x, int y, int w, int h, int fresh, int span, int reuse_backup) {
    g_calls.push_back("begin");
    g_begins.push_back({x, y, w, h, fresh, span, reuse_backup});
    return g_begin_answer;
}

void __wrap_gl_renderer_pass_end(uint32_t key, int keep) {
    g_calls.push_back("end");
    g_ends.push_back({key, keep});
}

uint64_t __wrap_gl_renderer_pass_leaks(void) {
    g_calls.push_back("leaks");
    return g_leaks;
}

int __wrap_gl_renderer_pass_verify_vram(void) {
    g_calls.push_back("verify_vram");
    return g_verify_vram;
}

void __wrap_gl_renderer_pass_note_cost(uint64_t ticks) {
    g_calls.push_back("note_cost");
    g_costs.push_back(ticks);
}

void __wrap_gl_renderer_pass_service_presents(void) {
    g_calls.push_back("service_presents");
    ++g_presents_serviced;
}

uint64_t __wrap_gl_renderer_perf_ticks(void) {
    g_calls.push_back("perf_ticks");
    // Steps before it answers: with the default step the first two reads give 10 and 20.
    return s_ticks += g_tick_step;
}

uint64_t __wrap_gl_renderer_perf_frequency(void) {
    g_calls.push_back("perf_frequency");
    return 1000000;
}

// Left out of g_calls, so this query does not disturb tests that expect the log to be empty.
int __wrap_psx_presentation_fast_forward(void) { return g_fast_forward; }

}
