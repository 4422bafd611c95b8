/* Command handlers of the debug server's video and geometry families, for
 * the command table (debug/debug_commands.cpp): the MDEC's state and trace
 * and the host's FMV settings (debug/mdec_commands.cpp); the GTE's
 * registers and rings, precise geometry and the corrections
 * (debug/gte_commands.cpp); the GPU's state, counters, captures and VRAM
 * peek (debug/gpu_state_commands.cpp); the renderers' read-outs and
 * switches (debug/renderer_commands.cpp); and the present, coherence,
 * latency, dispatch and starvation rings (debug/present_ring_commands.cpp).
 * Each takes the request's id and line. C linkage. */
#ifndef PSX_DEBUG_GPU_COMMANDS_H
#define PSX_DEBUG_GPU_COMMANDS_H

#ifdef __cplusplus
extern "C" {
#endif

void cmd_mdec_state(int id, const char *request);
void cmd_mdec_trace(int id, const char *request);
void cmd_mdec_trace_clear(int id, const char *request);
void cmd_fmv_state(int id, const char *request);

void cmd_gte_state(int id, const char *request);
void cmd_gte_ring_dump(int id, const char *request);
void cmd_gte_intpl_dump(int id, const char *request);
void cmd_gte_latch_dump(int id, const char *request);
void cmd_gte_frame_stats(int id, const char *request);
void cmd_pgxp(int id, const char *request);
void cmd_geom_correction(int id, const char *request);

void cmd_gpu_state(int id, const char *request);
void cmd_gpu_opcodes(int id, const char *request);
void cmd_gpu_ring_stats(int id, const char *request);
void cmd_gpu_frame_dump(int id, const char *request);
void cmd_gp1_dump(int id, const char *request);
void cmd_capture_quads(int id, const char *request);
void cmd_get_quads(int id, const char *request);
void cmd_vram_peek(int id, const char *request);

void cmd_video_info(int id, const char *request);
void cmd_gl_fbo_peek(int id, const char *request);
void cmd_gl_vram_diff(int id, const char *request);
void cmd_gl_wide_fast(int id, const char *request);
void cmd_gl_ws_ablate(int id, const char *request);
void cmd_gl_interp(int id, const char *request);
void cmd_render_pass_stats(int id, const char *request);
void cmd_render_pass_dump(int id, const char *request);
void cmd_render_pass_refuse(int id, const char *request);
void cmd_frame_perf(int id, const char *request);
void cmd_vk_perf(int id, const char *request);

void cmd_latency(int id, const char *request);
void cmd_present_ring(int id, const char *request);
void cmd_gl_present_ring(int id, const char *request);
void cmd_gl_coh_ring(int id, const char *request);
void cmd_disp_ring(int id, const char *request);
void cmd_starv_ring(int id, const char *request);

#ifdef __cplusplus
}
#endif

#endif
