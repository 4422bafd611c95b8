// The renderers' debug commands: the video settings and scale report
// (video_info), OpenGL's raw VRAM read-outs and comparison, its wide fast
// path and ablation switches, frame blending, the render pass's counters,
// dump and refusal switches, the per-frame GPU timing aggregate and
// Vulkan's present timings. The switches stay in force until changed.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "debug/command_keys.h"
#include "debug/gpu_commands.h"
#include "debug/ring_window.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "host/host_services.h"
#include "host/render_pass.h"
#include "renderers/gl_blend.h"
#include "renderers/gl_renderer_debug.h"
#include "renderers/gl_wide.h"
#include "renderers/vk_renderer.h"

namespace {

// The VRAM's size in 16-bit words, the unit of the coordinates that cmd_gl_fbo_peek checks.
constexpr int kVramWidth = 1024, kVramHeight = 512;
// Size of the buffer vk_perf_json writes to; its reply buffer adds 128 bytes for the text around
// it.
constexpr size_t kVkPerfBytes = 49152;

unsigned long long u(uint64_t v) { return (unsigned long long)v; }

// Backend 0 and any value without a case are reported as "software".
const char *backend_name(int backend) {
    switch (backend) {
    case 1: return "opengl";
    case 2: return "vulkan";
    default: return "software";
    }
}

}  // namespace

extern "C" {

// Gathers the window's, the display's and OpenGL's figures into one reply. The structures start
// zeroed, so a renderer that fills nothing in shows zeros, and "gl" tells whether the OpenGL
// figures were obtained.
void cmd_video_info(int id, const char *) {
    int preset = 0, ref_lines = 0, requested = 0, hidpi = 0, win_w = 0, win_h = 0, pix_w = 0, pix_h = 0;
    psx_video_resolution_info(&preset, &ref_lines, &requested, &hidpi, &win_w, &win_h, &pix_w, &pix_h);
    const int scale = gr_scale();
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    GlScaleInfo gl{};
    const int gl_up = gl_renderer_scale_info(&gl);
    // internal_lines is the display height times the scale, with a scale below 1 counted as 1: 240
    // lines at scale 4 give 960. effective_scale prints the scale unadjusted. Values pair with the
    // keys purely by position, so a new key needs its argument at the same place in the list.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"backend\":\"%s\",\"preset\":%d,\"reference_lines\":%d,\"requested_scale\":%d,"
        "\"effective_scale\":%d,\"internal_lines\":%u,\"gl\":%d,\"gl_max_dim\":%d,\"gl_max_scale\":%d,"
        "\"gl_clamp_reason\":%d,\"gl_alloc_retries\":%d,\"gl_budget_mib\":%d,\"fbo_w\":%d,\"fbo_h\":%d,"
        "\"hidpi_window\":%d,\"window_w\":%d,\"window_h\":%d,\"drawable_w\":%d,\"drawable_h\":%d,"
        "\"display_x\":%u,\"display_y\":%u,\"display_w\":%u,\"display_h\":%u,\"hr_scale\":%d,\"windowed\":%d,"
        "\"hires_window_x\":%d,\"hires_window_w\":%d,\"hires_fbo_w\":%d,\"hires_fbo_h\":%d,"
        "\"hires_window_grows\":%d,\"hires_window_tiles\":%d,\"hires_window_mib\":%d}",
        id, backend_name(gr_backend()), preset, ref_lines, requested, scale,
        d.height * uint32_t(scale < 1 ? 1 : scale), gl_up ? 1 : 0, gl.max_dim, gl.max_scale, gl.clamp_reason,
        gl.alloc_retries, gl.budget_mib, gl.fbo_w, gl.fbo_h, hidpi, win_w, win_h, pix_w, pix_h, d.display_x,
        d.display_y, d.width, d.height, gl.hr_scale, gl.windowed, gl.tile_x, gl.tile_w, gl.tile_fbo_w,
        gl.tile_fbo_h, gl.tile_grows, gl.tiles, gl.tiles_mib);
}

// Reads a rectangle of at most 128 by 128 words and returns it as hexadecimal with the renderer's
// pending and pack state.
void cmd_gl_fbo_peek(int id, const char *request) {
    const int x = json_get_int(request, "x", 0), y = json_get_int(request, "y", 0);
    const int w = command_clamp(json_get_int(request, "w", 8), 1, 128);
    const int h = command_clamp(json_get_int(request, "h", 1), 1, 128);
    // The size is clamped before this test, but the position is not moved to fit: x 1020 with w 8
    // ends at 1028 and is refused.
    if (x < 0 || y < 0 || x + w > kVramWidth || y + h > kVramHeight) {
        command_reply_error(id, "GL pipeline inactive or rect out of range");
        return;
    }
    std::unique_ptr<uint16_t, void (*)(void *)> words(
        static_cast<uint16_t *>(std::malloc(size_t(w) * size_t(h) * sizeof(uint16_t))), std::free);
    ReplyBuffer reply;
    // Each word takes four digits and 512 bytes cover the rest, so the largest rectangle needs
    // 66048 bytes.
    if (!words || !reply.open(size_t(w) * size_t(h) * 4 + 512)) {
        command_reply_error(id, "alloc failed");
        return;
    }
    // A refusal by the renderer gives the same error text as a bad rectangle, so the message alone
    // does not tell which it was.
    if (!gl_renderer_fbo_peek(x, y, w, h, words.get())) {
        command_reply_error(id, "GL pipeline inactive or rect out of range");
        return;
    }
    uint32_t dirty = 0;
    GlPendingDiag pending{};
    GlPackDiag pack{};
    // Read after the peek, so these values describe the state that the peek left behind.
    gl_renderer_diag(&dirty, &pending, &pack);
    reply.put("{\"id\":%d,\"ok\":true,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"gpu_dirty\":%u,"
              "\"pending\":[%d,%d,%d,%d,%d],\"pack\":[%d,%d,%d,%d,%d],\"hex\":\"",
              id, x, y, w, h, dirty, pending.count, pending.x0, pending.y0, pending.x1, pending.y1, pack.valid,
              pack.x0, pack.y0, pack.x1, pack.y1);
    // There is no separator between words; a reader splits the string every four digits.
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) reply.put("%04x", unsigned(words.get()[i]));
    reply.put("\"}");
    debug_server_send_line(reply.text());
}

void cmd_gl_vram_diff(int id, const char *) {
    // The box starts inside out, its minimum beyond the last column and row and its maximum at -1,
    // which marks it as empty.
    int mismatches = 0, box[4] = {kVramWidth, kVramHeight, -1, -1};
    GlVramDiffSample where[8] = {};
    uint32_t words[8] = {};
    const int r = gl_renderer_vram_diff(&mismatches, box, where, words);
    // The result is one more than the number of samples: 1 means none, 4 means three, and 0 or
    // less means that no comparison took place.
    if (r <= 0) {
        command_reply_error(id, "GL pipeline inactive");
        return;
    }
    uint32_t dirty = 0;
    gl_renderer_diag(&dirty, nullptr, nullptr);
    // With coordinates inside VRAM a sample takes at most 29 characters, so eight take 232 and the
    // array always closes within 512.
    char samples[512];
    size_t spos = 0;
    reply_text_put(samples, sizeof samples, &spos, "[");
    // Each word packs both values, the framebuffer's in the low half and the CPU copy's in the
    // high half: 0x7FFF0001 prints as "0x0001","0x7FFF".
    for (int i = 0; i < r - 1 && i < 8; ++i)
        reply_text_put(samples, sizeof samples, &spos, "%s[%d,%d,\"0x%04X\",\"0x%04X\"]", i ? "," : "", where[i].x,
                       where[i].y, words[i] & 0xFFFFu, words[i] >> 16);
    reply_text_put(samples, sizeof samples, &spos, "]");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mismatches\":%d,\"bbox\":[%d,%d,%d,%d],\"gpu_dirty\":%u,"
                          "\"samples_xy_fbo_cpu\":%s}",
                          id, mismatches, box[0], box[1], box[2], box[3], dirty, samples);
}

// Without "on", or with a negative value, the command only queries. The reply reads the switch
// back from the renderer instead of echoing the request.
void cmd_gl_wide_fast(int id, const char *request) {
    const int on = json_get_int(request, "on", -1);
    if (on >= 0) gl_renderer_set_wide_fast(on != 0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d}", id, gl_renderer_get_wide_fast() ? 1 : 0);
}

// Negative or absent leaves the mode alone, which also keeps a negative number from being turned
// into a huge unsigned one.
void cmd_gl_ws_ablate(int id, const char *request) {
    const int mode = json_get_int(request, "mode", -1);
    if (mode >= 0) gl_renderer_set_ws_ablate(unsigned(mode));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mode\":%u}", id, gl_renderer_get_ws_ablate());
}

// Joins two read-outs, the presentation's rates and swaps and the capture source's counters.
// Source 1 is "flip"; every other value is shown as "vblank".
void cmd_gl_interp(int id, const char *) {
    uint32_t enabled = 0, suspended = 0, history = 0, flip_period = 0;
    double host_hz = 0, target_hz = 0;
    uint64_t swaps = 0, captures = 0, duplicates = 0;
    int source = 0;
    gl_renderer_interpolation_diag(&enabled, &suspended, &history, &host_hz, &target_hz, &swaps);
    gl_renderer_interpolation_source_diag(&source, &flip_period, &captures, &duplicates);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%u,\"suspended\":%u,\"history\":%u,\"host_hz\":%.3f,"
                          "\"target_hz\":%.3f,\"swaps\":%llu,\"source\":\"%s\",\"flip_period\":%u,\"captures\":%llu,"
                          "\"duplicates\":%llu}",
                          id, enabled, suspended, history, host_hz, target_hz, u(swaps),
                          source == 1 ? "flip" : "vblank", flip_period, u(captures), u(duplicates));
}

// The reply is built by two appends at the shared position pos. The first opens the object and
// ends in a comma, the second closes it, so neither is valid JSON alone and their order is fixed.
void cmd_render_pass_stats(int id, const char *) {
    RenderPassStats s{};
    render_pass_get_stats(&s);
    GlPassDiag p{};
    gl_renderer_pass_diag(&p);
    uint64_t image_bytes = 0;
    // The call returns the number of textures and stores their size through the pointer, so it has
    // to come before image_bytes is printed.
    const int images = gl_renderer_pass_image_textures(&image_bytes);
    char buf[2048];
    size_t pos = 0;
    // Several keys differ from the fields behind them: "wanted" is plan_candidates, "aborted" is
    // faults, "discarded" is callbacks_failed, "vram_leaks" is vram_writes_outside and
    // "nesting_repairs" is restored_exit_aborts. The indices of dropped_writes run in the order of
    // the keys under "dropped", from 0 for spu to 5 for other.
    reply_text_put(buf, sizeof buf, &pos,
                   "{\"id\":%d,\"ok\":true,\"plans\":%llu,\"planned\":%llu,\"wanted\":%llu,\"refused\":%llu,"
                   "\"passes\":%llu,\"aborted\":%llu,\"discarded\":%llu,\"watchdog\":%llu,\"vram_leaks\":%llu,"
                   "\"nesting_repairs\":%llu,\"verify_checks\":%llu,\"verify_mismatch\":%llu,"
                   "\"dropped\":{\"spu\":%llu,\"cd\":%llu,\"timer\":%llu,\"dma\":%llu,\"gpu\":%llu,\"other\":%llu},"
                   "\"last_pass_ms\":%.3f,\"avg_pass_ms\":%.3f,\"avg_begin_ms\":%.3f,\"avg_guest_ms\":%.3f,"
                   "\"avg_end_ms\":%.3f,\"avg_restore_ms\":%.3f,\"guest_cycles_last\":%llu,\"disabled\":%d,",
                   id, u(s.plans_granted), u(s.phases_planned), u(s.plan_candidates), u(s.plans_refused),
                   u(s.passes_completed), u(s.faults), u(s.callbacks_failed), u(s.watchdog_overruns),
                   u(s.vram_writes_outside), u(s.restored_exit_aborts), u(s.verifications), u(s.verify_mismatches),
                   u(s.dropped_writes[0]), u(s.dropped_writes[1]), u(s.dropped_writes[2]), u(s.dropped_writes[3]),
                   u(s.dropped_writes[4]), u(s.dropped_writes[5]), s.last_ms, s.avg_ms, s.avg_setup_ms,
                   s.avg_guest_ms, s.avg_end_ms, s.avg_restore_ms, u(s.last_guest_cycles), s.disabled);
    // These counters come from the OpenGL side (p and the calls here), except for status, which is
    // the same value cmd_render_pass_refuse reports.
    reply_text_put(buf, sizeof buf, &pos,
                   "\"promotions\":%llu,\"pass_presents\":%llu,\"blended_presents\":%llu,\"expired\":%llu,"
                   "\"late_presents\":%llu,\"unmatched_flips\":%llu,\"early_presents\":%llu,\"cost_us\":%llu,"
                   "\"cost_rewarms\":%llu,\"frame_images\":%u,\"journaled\":%llu,\"image_textures\":%d,"
                   "\"image_bytes\":%llu,\"status\":%d,\"backups_reused\":%llu}",
                   u(p.promotions), u(p.presents), u(p.blends), u(p.expired), u(p.late), u(p.unmatched), u(p.early),
                   u(p.cost_us), u(p.rewarms), p.images, u(gl_renderer_pass_journaled()), images, u(image_bytes),
                   psx_mod_render_pass_status(), u(gl_renderer_pass_backups_reused()));
    debug_server_send_line(buf);
}

// The path is required and has to fit 400 bytes with its terminator. The reply confirms the
// request alone and says nothing about a dump having been written.
void cmd_render_pass_dump(int id, const char *request) {
    char path[400];
    if (!json_get_str(request, "path", path, sizeof path)) {
        command_reply_error(id, "missing path");
        return;
    }
    const int count = json_get_int(request, "count", 1);
    gl_renderer_pass_dump_arm(path, count);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d}", id, count);
}

// A bare command switches refusal on, unlike the switches above, where a missing "on" only asks.
// Any nonzero value, negative ones included, means on. The status is read after the change, so it
// already reflects it.
void cmd_render_pass_refuse(int id, const char *request) {
    const int on = json_get_int(request, "on", 1) != 0;
    gl_renderer_pass_force_refuse(on);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"status\":%d}", id, on, psx_mod_render_pass_status());
}

// Takes the aggregate three times, for all frames (-1), wide frames (1) and 4:3 frames (0), and
// prints one class from each. Only the first must have samples; a class without frames keeps its
// zeros.
void cmd_frame_perf(int id, const char *) {
    GlPerfAggregate all{}, wide{}, narrow{};
    const int n = gl_renderer_perf_aggregate(-1, &all);
    if (n <= 0 || all.samples == 0) {
        command_reply_error(id, "no frame_perf samples (GL timer queries unavailable, or no GL frames yet)");
        return;
    }
    gl_renderer_perf_aggregate(1, &wide);
    gl_renderer_perf_aggregate(0, &narrow);
    double share = 0;
    gl_renderer_perf_prim_split(&share);
    GlBatchDiag batch{};
    gl_renderer_batch_diag(&batch);
    const GlPerfClass &a = all.all, &w = wide.wide_16_9, &c = narrow.a4_3;
    // Microseconds of scene GPU time per primitive: 2 ms over 500 primitives is 4. Without
    // primitives it gives 0, since a division by zero would print as inf or nan, which JSON does
    // not allow.
    auto per_prim = [](const GlPerfClass &k) { return k.prims_avg > 0 ? 1000.0 * k.scene_gpu_ms_avg / k.prims_avg : 0.0; };
    // The aggregate keeps no mirror-pass timings: mirror 0, the canonical
    // share the whole scene.
    const double mirror_avg = 0, mirror_max = 0, mirror_passes = 0;
    const double canon = w.scene_gpu_ms_avg - mirror_avg > 0 ? w.scene_gpu_ms_avg - mirror_avg : 0;
    char buf[4096];
    // Four appends follow, each but the last ending in a comma, so a section can be added between
    // them if it does the same.
    size_t pos = 0;
    // batch_diag holds the total first and then the seven reason counters in index order.
    reply_text_put(buf, sizeof buf, &pos,
                   "{\"id\":%d,\"ok\":true,\"samples\":%llu,\"wide_frames\":%llu,\"frames_4_3\":%llu,"
                   "\"tex_frac\":%.3f,\"ws_ablate\":%u,\"batch_diag\":[%llu,%llu,%llu,%llu,%llu,%llu,%llu,%llu],",
                   id, u(all.samples), u(all.wide_frames), u(all.frames_4_3), share, gl_renderer_get_ws_ablate(),
                   u(batch.total), u(batch.reason[0]), u(batch.reason[1]), u(batch.reason[2]), u(batch.reason[3]),
                   u(batch.reason[4]), u(batch.reason[5]), u(batch.reason[6]));
    reply_text_put(buf, sizeof buf, &pos,
                   "\"all\":{\"total_ms_avg\":%.3f,\"total_ms_max\":%.3f,\"emu_cpu_ms_avg\":%.3f,"
                   "\"present_wall_ms_avg\":%.3f,\"scene_gpu_ms_avg\":%.3f,\"scene_gpu_ms_max\":%.3f,"
                   "\"present_gpu_ms_avg\":%.3f,\"present_gpu_ms_max\":%.3f,\"prims_avg\":%.3f},",
                   a.total_ms_avg, a.total_ms_max, a.emu_cpu_ms_avg, a.present_wall_ms_avg, a.scene_gpu_ms_avg,
                   a.scene_gpu_ms_max, a.present_gpu_ms_avg, a.present_gpu_ms_max, a.prims_avg);
    // Besides the mirror figures, cpu_wide_ms_avg, wide_sets_avg and fbo_creates_avg are constant
    // zeros; they keep the keys present and are not measurements.
    reply_text_put(buf, sizeof buf, &pos,
                   "\"wide_16_9\":{\"n\":%llu,\"total_ms_avg\":%.3f,\"emu_cpu_ms_avg\":%.3f,\"scene_gpu_ms_avg\":%.3f,"
                   "\"scene_gpu_ms_max\":%.3f,\"present_gpu_ms_avg\":%.3f,\"prims_avg\":%.3f,\"per_prim_us\":%.3f,"
                   "\"mirror_gpu_ms_avg\":%.3f,\"mirror_gpu_ms_max\":%.3f,\"canon_gpu_ms_avg\":%.3f,"
                   "\"mirror_passes_avg\":%.3f,\"mirror_pass_us\":%.3f,\"cpu_flush_ms_avg\":%.3f,"
                   "\"cpu_wide_ms_avg\":%.3f,\"batches_avg\":%.3f,\"wide_sets_avg\":%.3f,\"fbo_creates_avg\":%.3f},",
                   u(w.n), w.total_ms_avg, w.emu_cpu_ms_avg, w.scene_gpu_ms_avg, w.scene_gpu_ms_max,
                   w.present_gpu_ms_avg, w.prims_avg, per_prim(w), mirror_avg, mirror_max, canon, mirror_passes,
                   mirror_passes > 0 ? 1000.0 * mirror_avg / mirror_passes : 0.0, w.cpu_flush_ms_avg, 0.0,
                   w.batches_avg, 0.0, 0.0);
    // The doubled brace at the end closes both this section and the whole reply.
    reply_text_put(buf, sizeof buf, &pos,
                   "\"a4_3\":{\"n\":%llu,\"total_ms_avg\":%.3f,\"emu_cpu_ms_avg\":%.3f,\"scene_gpu_ms_avg\":%.3f,"
                   "\"scene_gpu_ms_max\":%.3f,\"present_gpu_ms_avg\":%.3f,\"prims_avg\":%.3f,\"per_prim_us\":%.3f,"
                   "\"cpu_flush_ms_avg\":%.3f,\"batches_avg\":%.3f}}",
                   u(c.n), c.total_ms_avg, c.emu_cpu_ms_avg, c.scene_gpu_ms_avg, c.scene_gpu_ms_max,
                   c.present_gpu_ms_avg, c.prims_avg, per_prim(c), c.cpu_flush_ms_avg, c.batches_avg);
    debug_server_send_line(buf);
}

void cmd_vk_perf(int id, const char *request) {
    int count = json_get_int(request, "count", 60);
    // Has to come before the cast to unsigned below, where -1 would become the largest value
    // instead of an empty request.
    if (count < 0) count = 0;
    if (count > 256) count = 256;
    std::unique_ptr<char, void (*)(void *)> text(static_cast<char *>(std::malloc(kVkPerfBytes)), std::free);
    ReplyBuffer reply;
    if (!text || !reply.open(kVkPerfBytes + 128)) {
        command_reply_error(id, "oom");
        return;
    }
    int n = vk_perf_json(text.get(), int(kVkPerfBytes), unsigned(count));
    // A result shorter than "[]", or one that reaches the buffer's size and so may be cut off, is
    // replaced by an empty array. The text is inserted unquoted, and half an array would spoil the
    // whole reply.
    if (n < 2 || size_t(n) >= kVkPerfBytes) {
        text.get()[0] = '[';
        text.get()[1] = ']';
        text.get()[2] = '\0';
    }
    reply.put("{\"id\":%d,\"ok\":true,\"vk_perf\":%s}", id, text.get());
    debug_server_send_line(reply.text());
}

}  // extern "C"
