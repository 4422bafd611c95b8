// The runtime diagnostics' per-frame steps kept in files of their own
// (host/runtime_perf.cpp, host/fps_readout.cpp), which the frame step
// (host/runtime_diagnostics.cpp) calls in this order. Emulation thread.
#ifndef PSX_HOST_RUNTIME_DIAGNOSTICS_PARTS_H
#define PSX_HOST_RUNTIME_DIAGNOSTICS_PARTS_H

// The first call reads the settings; then, while on: guest work since the
// last frame's end, the benchmark window, the cadence line.
void runtime_perf_frame();
// While on: the measurement, and every second the readout.
void fps_readout_frame();

#endif
