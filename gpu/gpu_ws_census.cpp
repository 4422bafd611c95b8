// The primitive census: a ring of per-primitive records (frame, source,
// camera, vertex extent, draw-area base, opcode, tag) and its CSV export.
//
// The export's file name comes from a debug-server client, a local peer
// without authentication: only a bare file name is taken, written inside
// the dump directory, created exclusively and never through a link.
#include "gpu/gpu_ws_census.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/memory.h"
#include "core/psx_neighbours.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_ws.h"

extern "C" {
int ws_census_on = 1;
WsCensusRecord *ws_census = nullptr;
uint64_t ws_census_seq = 0;
}

namespace {

// The directory census dumps are written to: the run's working directory.
constexpr const char *kDumpDir = ".";

const uint8_t *s_scratchpad = nullptr;  // taken with the ring

int16_t scratch_half(uint32_t offset) {
    int16_t v;
    std::memcpy(&v, s_scratchpad + offset, sizeof v);
    return v;
}

// A bare file name: not empty, no directory part, no "..".
bool dump_name_ok(const char *name) {
    return name && name[0] && !std::strchr(name, '/') && !std::strstr(name, "..");
}

// Only a dump reads the ring: its records bypass the cache (non-temporal
// stores), which would otherwise fetch every line of the 48 MiB ring before
// writing it and evict the emulator's own data.
static_assert(sizeof(WsCensusRecord) == 24, "three 8-byte stores");
inline void store(WsCensusRecord *dst, const WsCensusRecord &r) {
#if defined(__SSE2__)
    long long q[3];
    std::memcpy(q, &r, sizeof q);
    long long *d = reinterpret_cast<long long *>(dst);
    _mm_stream_si64(d, q[0]);
    _mm_stream_si64(d + 1, q[1]);
    _mm_stream_si64(d + 2, q[2]);
#else
    *dst = r;
#endif
}

}  // namespace

extern "C" {

void ws_census_append(unsigned op, int x, int y, int xmin, int xmax, int tagged) {
    if (!ws_census) {
        ws_census = static_cast<WsCensusRecord *>(std::calloc(WS_CENSUS_RECORDS, sizeof(WsCensusRecord)));
        if (!ws_census) {
            ws_census_on = 0;
            return;
        }
        s_scratchpad = memory_get_scratchpad_ptr();
    }
    WsCensusRecord r;
    r.frame = uint32_t(s_frame_count);
    r.src_addr = g_gpu.gp0_cmd_source_addr;
    r.cam_x = scratch_half(0x176);
    r.cam_y = scratch_half(0x186);
    r.x = int16_t(x);
    r.y = int16_t(y);
    r.xmin = int16_t(xmin);
    r.xmax = int16_t(xmax);
    r.base_x = int16_t(g_gpu.draw_area_left);
    r.opcode = uint8_t(op);
    r.tagged = tagged ? 1 : 0;
    store(&ws_census[ws_census_seq & (WS_CENSUS_RECORDS - 1)], r);
    ++ws_census_seq;
}

void gpu_ws_census_set(int on) { ws_census_on = on ? 1 : 0; }

uint64_t gpu_ws_census_seq(void) { return ws_census_seq; }

int gpu_ws_census_dump(uint32_t first_frame, uint32_t last_frame, const char *path) {
    if (!ws_census) return 0;
    if (!dump_name_ok(path)) return -1;
    const std::string file = std::string(kDumpDir) + "/" + path;
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    FILE *f = fdopen(fd, "w");
    if (!f) {
        close(fd);
        unlink(file.c_str());
        return -1;
    }
#if defined(__SSE2__)
    _mm_sfence();  // the ring's streamed records before they are read
#endif
    std::fputs("frame,src_addr,cam_x,cam_y,x,y,xmin,xmax,base_x,opcode,tagged\n", f);
    const uint64_t end = ws_census_seq, begin = end > WS_CENSUS_RECORDS ? end - WS_CENSUS_RECORDS : 0;
    int rows = 0;
    for (uint64_t s = begin; s < end; ++s) {
        const WsCensusRecord &r = ws_census[s & (WS_CENSUS_RECORDS - 1)];
        if (r.frame < first_frame || r.frame > last_frame) continue;
        std::fprintf(f, "%u,0x%08X,%d,%d,%d,%d,%d,%d,%d,0x%02X,%u\n", r.frame, r.src_addr, r.cam_x, r.cam_y, r.x,
                     r.y, r.xmin, r.xmax, r.base_x, unsigned(r.opcode), unsigned(r.tagged));
        ++rows;
    }
    const bool written = !std::ferror(f);
    if (std::fclose(f) != 0 || !written) {
        unlink(file.c_str());
        return -1;
    }
    return rows;
}

}  // extern "C"
