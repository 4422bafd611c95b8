/*
 * Stands in for what the start-up phase calls next: the overlay worker, the launcher handoff, the
 * mod runtime, the boot timing marks and the renderer's dual switch. A test sets the answer
 * globals first, runs the code, then reads what the doubles recorded, mostly as one text with
 * fields parted by "|". The state is process-wide, so reset_doubles has to run between tests. The
 * worker's flags are atomic so that a test can watch and release it from another thread.
 */
#include "doubles.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "host/host_neighbours.h"

WorkerDouble g_worker_double = WorkerDouble::Return;
std::atomic<int> g_worker_calls{0};
std::atomic<bool> g_worker_release{false};
std::atomic<bool> g_worker_finished{false};
// A plain string, written after the call count goes up and before the finished flag is set. A test
// on another thread should therefore wait for g_worker_finished before reading it; a raised count
// alone is too early.
std::string g_worker_seen;

LauncherHandoffAnswer g_handoff_answer = LAUNCHER_HANDOFF_AS_READ;
int g_handoff_calls = 0;

bool g_mods_fail = false;
std::string g_mods_error;
std::string g_mods_seen;

std::vector<std::string> g_marks;

bool g_gl_dual_double = false;
bool g_gl_dual_refused = false;
int g_gl_dual_state = 0;

extern "C" void __real_gl_renderer_set_cpu_auth_dual(int on);

void reset_doubles() {
    g_worker_double = WorkerDouble::Return;
    g_worker_calls = 0;
    // A blocked worker must have ended before this runs. One that has not yet seen the release
    // would find it false again and go on waiting.
    g_worker_release = false;
    g_worker_finished = false;
    g_worker_seen.clear();
    g_handoff_answer = LAUNCHER_HANDOFF_AS_READ;
    g_handoff_calls = 0;
    g_mods_fail = false;
    g_mods_error.clear();
    g_mods_seen.clear();
    g_marks.clear();
    g_gl_dual_double = false;
    g_gl_dual_refused = false;
    g_gl_dual_state = 0;
    // Goes past the wrapper to the real renderer, so its switch is off for the next test whichever
    // of the two the last one used.
    __real_gl_renderer_set_cpu_auth_dual(0);
}

namespace {

// Sets the flag from a destructor, so that a normal return and an exception caught further up both
// count as finished.
struct Finished {
    ~Finished() { g_worker_finished = true; }
};

}  // namespace

void overlay_worker_main(char **const &argv, const std::filesystem::path &project_root, const std::string &game_id,
                         const bool &capture_history, const std::string &capture_persist_dir,
                         const uint32_t &config_hash, const std::vector<uint32_t> &native_block,
                         const std::string &backend, const std::string &game_toml_path,
                         const std::string &autocompile_cmd, const bool &has_autocompile_cmd,
                         const std::string &autocompile_cmd_tcc, const bool &has_autocompile_cmd_tcc) {
    // Declared first and so destroyed last among the locals, after the record has been written.
    Finished finished;
    g_worker_calls++;
    std::string blocks;
    // Joined with commas and no trailing one: blocks 1 and 2 give "1,2", and an empty list gives
    // an empty field.
    for (uint32_t a : native_block) {
        if (!blocks.empty()) blocks += ',';
        blocks += std::to_string(a);
    }
    // A "-" marks a switch that is off. The two compile commands are recorded when their flags are
    // set, so a command passed with a false flag shows as "-".
    g_worker_seen = std::string(argv[0]) + "|" + project_root.string() + "|" + game_id + "|" +
                    (capture_history ? "history" : "-") + "|" + capture_persist_dir + "|" +
                    std::to_string(config_hash) + "|" + blocks + "|" + backend + "|" + game_toml_path + "|" +
                    (has_autocompile_cmd ? autocompile_cmd : "-") + "|" +
                    (has_autocompile_cmd_tcc ? autocompile_cmd_tcc : "-");
    switch (g_worker_double) {
    case WorkerDouble::Return: return;
    case WorkerDouble::ThrowStd: throw std::runtime_error("overlay capture path exceeds runtime limit");
    // An int does not derive from std::exception, so a handler for that type misses it and catch
    // (...) is needed.
    case WorkerDouble::ThrowOther: throw 42;
    case WorkerDouble::Block:
        while (!g_worker_release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
}

LauncherHandoffAnswer launcher_handoff_run(StartupValues &values) {
    g_handoff_calls++;
    // The exit code is written for the END answer alone; the others leave values as they came, so
    // a 7 shows that the code was passed on.
    if (g_handoff_answer == LAUNCHER_HANDOFF_END) values.exit_code = 7;
    return g_handoff_answer;
}

extern "C" {

// TolvaneV4::mod_runtime_initialize, wrapped.
bool __wrap__ZN9TolvaneV422mod_runtime_initializeERKNSt10filesystem7__cxx114pathERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEjS4_PSA_(
    const std::filesystem::path &root, const std::string &game_id, uint32_t entry_pc,
    const std::filesystem::path &exe, std::string *error) {
    char pc[16];
    // Always eight hex digits, so an entry of 0x10000 is recorded as "0x00010000".
    std::snprintf(pc, sizeof pc, "0x%08X", entry_pc);
    g_mods_seen = root.string() + "|" + game_id + "|" + pc + "|" + exe.string();
    if (!g_mods_fail) return true;
    // The text is handed over on failure, and a caller may pass null when it does not want it.
    if (error) *error = g_mods_error;
    return false;
}

void __wrap_launcher_boot_timing_mark(const char *label) { g_marks.push_back(label); }

void __real_gl_renderer_set_cpu_auth_dual(int on);
int __real_gl_renderer_cpu_auth_dual(void);
void __wrap_gl_renderer_set_cpu_auth_dual(int on) {
    // With the double on, a refusal keeps the state at 0 even when 1 is asked for, so the caller
    // learns of it by reading the state back. With the double off, both wrappers pass through to
    // the real renderer.
    if (g_gl_dual_double) g_gl_dual_state = g_gl_dual_refused ? 0 : on;
    else __real_gl_renderer_set_cpu_auth_dual(on);
}
int __wrap_gl_renderer_cpu_auth_dual(void) {
    return g_gl_dual_double ? g_gl_dual_state : __real_gl_renderer_cpu_auth_dual();
}

}  // extern "C"

// The warning boxes the settings world records (settings_world.h).
std::vector<std::string> g_boxes_shown;
