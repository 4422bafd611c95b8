// The Vulkan renderer's per-present timing: the record being filled moves
// into a ring of the last 256 at the end of each present, and the debug
// server reads the newest of them as JSON.
#include <SDL3/SDL.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "renderers/vk_renderer.h"
#include "renderers/vk_renderer_internal.h"

namespace vkr {

void perf_finish_record(void) {
    s_perf_cur.f = s_present_idx++;
    s_perf_cur.qpc = SDL_GetPerformanceCounter();
    s_perf_ring[s_perf_head & uint32_t(kPerfRing - 1)] = s_perf_cur;
    s_perf_head++;
    s_perf_cur = {};
}

}  // namespace vkr

using namespace vkr;

extern "C" int vk_perf_json(char *buf, int size, unsigned max) {
    if (!buf || size <= 0) return 0;
    // "[]" and its terminator always fit; below that nothing but the
    // terminator does.
    if (size < 3) {
        buf[0] = '\0';
        return 0;
    }
    uint32_t n = s_perf_head < max ? s_perf_head : max;
    if (n > uint32_t(kPerfRing)) n = uint32_t(kPerfRing);
    int len = 0;
    buf[len++] = '[';
    for (uint32_t i = 0; i < n; i++) {
        if (len >= size - 256) break;
        const PerfRecord &r = s_perf_ring[(s_perf_head - n + i) & uint32_t(kPerfRing - 1)];
        char obj[512];
        const int k = std::snprintf(
            obj, sizeof obj,
            "%s{\"f\":%" PRIu32 ",\"qpc\":%" PRIu64 ",\"wait_us\":%" PRIu32 ",\"acquire_us\":%" PRIu32
            ",\"present_us\":%" PRIu32 ",\"alloc\":%" PRIu32 ",\"alloc_kb\":%" PRIu32 ",\"oneshot\":%" PRIu32
            ",\"submit\":%" PRIu32 ",\"sync\":%" PRIu32 ",\"pack\":%" PRIu32 ",\"blit\":%" PRIu32
            ",\"upload\":%" PRIu32 ",\"copy\":%" PRIu32 ",\"geo\":%" PRIu32 ",\"tex\":%" PRIu32
            ",\"wide\":%" PRIu32 ",\"wclr\":%" PRIu32 "}",
            i ? "," : "", r.f, r.qpc, r.wait_us, r.acquire_us, r.present_us, r.alloc, r.alloc_kb, r.oneshot,
            r.submit, r.sync, r.pack, r.blit, r.upload, r.copy, r.geo, r.tex, r.wide, r.wclr);
        // An object that would leave no room for "]" and the terminator
        // is left out.
        if (k <= 0 || len + k + 2 > size) break;
        std::memcpy(buf + len, obj, size_t(k));
        len += k;
    }
    buf[len++] = ']';
    buf[len] = '\0';
    return len;
}
