// The OpenGL renderer's internal-scale decision: the size limit, the memory
// budget, the full-VRAM scale and the high-resolution window, from the
// request, the driver's limit and the environment's texts alone.
//
// The full-VRAM target at scale n is 1024n x 512n with RGBA8 colour and a
// 32-bit depth-stencil renderbuffer: 4 MiB per unit of n squared. The
// window holds a 320-column, 512-row display: 1.25 MiB per unit squared.
#include <cstdio>
#include <cstdlib>

#include "renderers/gl_renderer.h"

namespace glr {

namespace {

constexpr uint64_t kMiB = 1024ull * 1024ull;
constexpr uint64_t kDefaultBudgetMiB = 2048;
constexpr uint64_t kBudgetDigitsStop = 16777216;

// PSX_GL_MAX_DIM can only lower the detected limit.
int limit_from(int detected, const char *env) {
    if (!env || !*env) return detected;
    const long v = std::strtol(env, nullptr, 10);
    if (v > 0 && (detected <= 0 || v < detected)) return int(v);
    return detected;
}

// Decimal digits only; reading stops once the value passes 16,777,216.
uint64_t budget_from(const char *env) {
    if (!env || !*env) return kDefaultBudgetMiB * kMiB;
    uint64_t v = 0;
    for (const char *p = env; *p; ++p)
        if (*p < '0' || *p > '9') return kDefaultBudgetMiB * kMiB;
    for (const char *p = env; *p && v <= kBudgetDigitsStop; ++p) v = v * 10 + uint64_t(*p - '0');
    return v * kMiB;
}

bool full_fits(int n, int limit, uint64_t budget, int *reasons) {
    bool ok = true;
    if (limit > 0 && 1024ll * n > limit) {
        *reasons |= kClampTextureLimit;
        ok = false;
    }
    if (budget && 4 * kMiB * uint64_t(n) * uint64_t(n) > budget) {
        *reasons |= kClampMemoryBudget;
        ok = false;
    }
    return ok;
}

bool window_fits(int w, int limit, uint64_t budget) {
    if (limit > 0 && (512ll * w > limit || 320ll * w > limit)) return false;
    // 1.25 MiB = 5/4 MiB.
    if (budget && 5 * kMiB * uint64_t(w) * uint64_t(w) / 4 > budget) return false;
    return true;
}

}  // namespace

GlScaleDecision scale_decide(int request, int detected_limit, const char *max_dim_env,
                             const char *budget_env, const char *hires_env) {
    GlScaleDecision d;
    d.max_dim = limit_from(detected_limit > 0 ? detected_limit : 0, max_dim_env);
    d.budget = budget_from(budget_env);
    const int limit = d.max_dim;

    int n = request;
    if (n > kMaxScale) {
        n = kMaxScale;
        d.reasons |= kClampCeiling;
    }
    d.full_scale = 1;
    if (n >= 2) {
        for (int s = n; s >= 2; --s) {
            if (full_fits(s, limit, d.budget, &d.reasons)) {
                d.full_scale = s;
                break;
            }
        }
    }
    d.hr_scale = d.out_scale = d.full_scale;
    d.clamp_reason = d.reasons;

    // absent or anything else: allowed; '1' forced; '0' off.
    const bool forced = hires_env && hires_env[0] == '1';
    const bool off = hires_env && hires_env[0] == '0';
    if (n > 1) {
        for (int w = n; w >= 2; --w) {
            if (window_fits(w, limit, d.budget)) {
                d.window_scale = w;
                break;
            }
        }
    }
    const unsigned long long budget_mib = (unsigned long long)(d.budget / kMiB);
    char line[512];
    if (d.window_scale && !off && (d.window_scale > d.full_scale || forced)) {
        std::snprintf(line, sizeof line,
                      "tolvane: GL internal scale %dx: the full-VRAM surface stops at %dx here (GPU max "
                      "texture %d, budget %llu MiB); keeping VRAM at 1x and the displayed area at %dx "
                      "(high-resolution window)\n",
                      request, d.full_scale, limit, budget_mib, d.window_scale);
        d.line = line;
        d.hiw = 1;
        d.hr_scale = 1;
        d.out_scale = d.window_scale;
        d.clamp_reason = d.window_scale < n ? 1 : 0;
    } else if (request > 1 && d.full_scale != request) {
        std::snprintf(line, sizeof line,
                      "tolvane: GL internal scale %dx clamped to %dx (%s%s%s; GPU max texture %d, budget "
                      "%llu MiB)\n",
                      request, d.full_scale, d.reasons & kClampTextureLimit ? "texture limit " : "",
                      d.reasons & kClampMemoryBudget ? "memory budget " : "",
                      d.reasons & kClampCeiling ? "ceiling " : "", limit, budget_mib);
        d.line = line;
    }
    return d;
}

}  // namespace glr
