// The start-up worker and its join.
#include "host/startup_worker.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

#include "host/host_neighbours.h"
#include "host/startup_phases.h"

namespace {

// Never destroyed: a process that ends through exit() while the worker
// runs must not meet a joinable thread's destructor (it would terminate);
// the exit handler joins it instead.
std::thread &s_worker = *new std::thread();
// Written by the worker only, read by the main thread only after the join.
std::exception_ptr s_worker_error;

void worker_body(const StartupValues *v) {
    const StartupValues::OverlayInputs &o = v->overlay;
    try {
        overlay_worker_main(v->argv, o.project_root, v->game_id, o.capture_history, o.capture_persist_dir,
                            o.config_hash, o.native_block, o.backend, g_active_config_path, o.autocompile_cmd,
                            o.has_autocompile_cmd, o.autocompile_cmd_tcc, o.has_autocompile_cmd_tcc);
    } catch (...) {
        s_worker_error = std::current_exception();
    }
}

}  // namespace

void startup_worker_join(void) {
    if (s_worker.joinable() && s_worker.get_id() != std::this_thread::get_id()) s_worker.join();
}

bool startup_worker_running(void) { return s_worker.joinable(); }

StartupPhaseAnswer startup_worker_phase(StartupValues &values) {
    if (!values.overlay.cache) return STARTUP_PHASE_NEXT;
    static bool s_exit_join_registered = false;
    if (!s_exit_join_registered) {
        std::atexit(startup_worker_join);
        s_exit_join_registered = true;
    }
    startup_worker_join();
    s_worker_error = nullptr;
    s_worker = std::thread(worker_body, &values);
    return STARTUP_PHASE_NEXT;
}

StartupPhaseAnswer startup_worker_join_phase(StartupValues &values) {
    startup_worker_join();
    std::exception_ptr error = s_worker_error;
    s_worker_error = nullptr;
    if (!error) return STARTUP_PHASE_NEXT;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tolvane: overlay cache init failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "tolvane: overlay cache init failed: unknown error\n");
    }
    values.exit_code = 1;
    return STARTUP_PHASE_END;
}
