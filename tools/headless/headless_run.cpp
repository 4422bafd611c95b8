// The headless runner's machine and its stop conditions.
//
// A guest longjmp crosses the observer and the frame callback (they run
// inside the dispatcher and the device service): their frames keep no C++
// object with a destructor; everything lives in the file's static state.
#include "tools/headless/headless_run.h"

#include <chrono>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "cdrom/cdrom.h"
#include "core/bios_hle.h"
#include "core/bios_hle_plan.h"
#include "core/crc32.h"
#include "core/dirty_ram_interp.h"
#include "core/file_write.h"
#include "core/fntrace.h"
#include "core/guest_tty.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_cycles.h"
#include "core/psx_game_dispatch.h"
#include "core/psx_icache.h"
#include "core/psx_neighbours.h"
#include "core/psx_precise_slice.h"
#include "core/psx_runtime.h"
#include "core/psx_tables.h"
#include "core/timers.h"
#include "core/traps.h"
#include "debug/debug_server_start.h"
#include "debug/input_override.h"
#include "debug/memory_commands.h"
#include "devices/audio_trace.h"
#include "devices/dma.h"
#include "devices/gte_ws.h"
#include "devices/memcard.h"
#include "devices/sio.h"
#include "devices/mdec.h"
#include "devices/pgxp.h"
#include "devices/spu.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "host/bringup_neighbours.h"
#include "host/host_neighbours.h"
#include <SDL3/SDL.h>
#include "gpu/gpu_render.h"
#include "gpu/gpu_vram_dirty.h"
#include "gpu/gpu_ws.h"
#include "host/crash_report.h"
#include "host/present_neighbours.h"
#include "host/runtime_bringup.h"
#include "host/bringup_neighbours.h"
#include "overlays/overlay_capture.h"
#include "overlays/overlay_loader.h"
#include "overlays/overlay_diagnostics.h"
#include "overlays/overlay_loader_tables.h"
#include "overlays/overlay_shadow.h"
#include "state/boot_state.h"
#include "state/savestate.h"
#include "state/state_digest.h"
#include "tools/headless/headless_audio.h"
#include "tools/headless/headless_png.h"
#include "tools/headless/headless_present.h"

// The core's watch on its state polls (core/interrupts.cpp).
extern "C" void (*g_psx_safe_point_observer)(CPUState *cpu, uint32_t pc);

namespace {

constexpr uint32_t kShellEntry = 0x30000u;        // where the BIOS shell starts (physical)
constexpr uint32_t kKernelArea = 0x10000u;        // physical RAM below this is the kernel's
constexpr uint32_t kDefaultStack = 0x801FFFF0u;   // when the EXE names none
constexpr double kCpuHz = 33868800.0;

struct Run {
    const HeadlessOptions *options = nullptr;
    const Tolvane::PS1Executable *exe = nullptr;       // side-loaded at the shell entry
    const Tolvane::PS1Executable *disc_exe = nullptr;  // the disc's, which our BIOS loads
    std::vector<uint8_t> text_image;  // the EXE's text as loaded: the reference image
    bool loaded = false;
    bool stopped = false;             // a stop condition or a limit ended the run
    const char *limit = nullptr;      // "frames" or "cycles" when a limit ended it
    bool finished = false;
    std::vector<std::string> failures;  // why the run ends with status 1, printed after the summary
    std::string tty;                  // everything the guest printed
    std::chrono::steady_clock::time_point start;
    bool here = false;                // run by headless_run_here: no outputs, no exit
    bool ws_engaged = false;          // widescreen configured at game start
    bool state_saved = false;         // --save-state done (or failed): once per run
    bool state_loaded = false;        // --load-state done (or failed): once per run
    int slot_saving = -1;             // the --save-slot request being carried out
    FILE *digests = nullptr;          // --digests
    CPUState cpu;
};

Run s_run;

// ------------------------------------------------------------- the end

void failure(const char *format, ...) __attribute__((format(printf, 1, 2)));
void failure(const char *format, ...) {
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string line(size > 0 ? size_t(size) : 0, '\0');
    if (size > 0) std::vsnprintf(line.data(), line.size() + 1, format, again);
    va_end(again);
    s_run.failures.push_back(std::move(line));
}

void write_file(const std::string &path, const void *data, size_t size, const char *what) {
    char why[256];
    if (!file_write_all(path.c_str(), data, size, 0, why, sizeof why))
        failure("%s: cannot write %s (%s)", path.c_str(), what, why);
}

void write_outputs() {
    const HeadlessOptions &o = *s_run.options;
    if (!o.tty_path.empty()) write_file(o.tty_path, s_run.tty.data(), s_run.tty.size(), "the guest text");
    if (!o.regs_path.empty()) {
        const CPUState &c = s_run.cpu;
        std::string text;
        char line[32];
        for (int r = 0; r < 32; ++r) {
            std::snprintf(line, sizeof line, "r%d=0x%08X\n", r, c.gpr[r]);
            text += line;
        }
        const std::pair<const char *, uint32_t> special[] = {{"hi", c.hi}, {"lo", c.lo}, {"pc", c.pc}};
        for (const auto &[name, value] : special) {
            std::snprintf(line, sizeof line, "%s=0x%08X\n", name, value);
            text += line;
        }
        write_file(o.regs_path, text.data(), text.size(), "the registers");
    }
    std::string error;
    // A hardware renderer's CPU copy is made current first (a transfer out
    // of all of VRAM reads back what the GPU copy holds newer).
    std::vector<uint16_t> words(size_t(GPU_VRAM_WIDTH) * GPU_VRAM_HEIGHT);
    const bool want_vram = !o.vram_raw.empty() || !o.vram_png.empty() || !o.display_png.empty();
    if (want_vram && (gr_backend() != 0 || !o.vram_raw.empty()))
        gr_vram_transfer_out(0, 0, GPU_VRAM_WIDTH, GPU_VRAM_HEIGHT, words.data());
    if (!o.vram_raw.empty()) {
        std::vector<uint8_t> bytes(words.size() * 2);
        for (size_t i = 0; i < words.size(); ++i) {
            bytes[2 * i] = uint8_t(words[i]);
            bytes[2 * i + 1] = uint8_t(words[i] >> 8);
        }
        write_file(o.vram_raw, bytes.data(), bytes.size(), "the VRAM words");
    }
    if (!o.vram_png.empty() && !headless_write_vram_png(o.vram_png, error)) failure("%s", error.c_str());
    if (!o.display_png.empty() && !headless_write_display_png(o.display_png, error)) failure("%s", error.c_str());
    if (!o.wide_png.empty() && !headless_write_wide_png(o.wide_png, error)) failure("%s", error.c_str());
    if (!o.wav_path.empty() && !headless_write_wav(o.wav_path, error)) failure("%s", error.c_str());
    for (const HeadlessRamDump &d : o.ram_dumps)
        write_file(d.path, memory_get_ram_ptr() + (d.address & 0x1FFFFFFFu), d.length, "the RAM dump");
}

// Kernel calls the BIOS high-level layer served, as its ring holds them.
uint64_t served_in_host() {
    const uint64_t end = psx_hle_ring_seq();
    uint64_t served = 0;
    for (uint64_t seq = end > PSX_HLE_RING_SIZE ? end - PSX_HLE_RING_SIZE : 0; seq < end; ++seq) {
        const PsxHleRingRecord *r = psx_hle_ring_entry(seq);
        if (r && r->outcome == PSX_HLE_SERVED) served += r->repeat;
    }
    return served;
}

// The outputs, the summary, then the reasons of a failed run. A trap's
// reason comes before the summary (its text was printed as it happened).
void finish() {
    s_run.finished = true;
    // The capture files of --overlay-capture, in the runtime's shutdown order.
    if (!s_run.options->overlay_capture.empty()) {
        autocompile_shutdown();
        overlay_autocapture_shutdown();
        overlay_capture_wait_pending();
        overlay_capture_write_json();
    }
    if (g_psx_fatal_reason) std::fprintf(stderr, "psx-headless: the run ended: %s\n", g_psx_fatal_reason);
    write_outputs();
    const double host_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - s_run.start).count();
    const uint64_t cycles = psx_get_cycle_count();
    const double speed = host_s > 0 ? double(cycles) / host_s / kCpuHz : 0.0;
    if (!s_run.options->wav_path.empty()) {
        AudioTraceStats audio;
        audio_trace_get_stats(&audio);
        std::printf("audio: tap0 frames=%llu peak=%d\n", (unsigned long long)audio.frames[AUDIO_TAP_SPU_OUT],
                    audio.peak[AUDIO_TAP_SPU_OUT]);
    }
    if (psx_bios_hle_enabled()) std::printf("bios_hle: served=%llu\n", (unsigned long long)served_in_host());
    std::printf("interpreted: %llu instructions\n", (unsigned long long)g_dirty_ram_insns_run);
    if (g_psx_spin_passes) std::printf("spin passes taken: %llu\n", (unsigned long long)g_psx_spin_passes);
    if (g_overlay_loader_active) {
        int shards = 0, invalidations = 0, revalidations = 0;
        uint64_t native = 0, interp = 0;
        overlay_loader_get_counters(&shards, &invalidations, nullptr, &native, &interp, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, &revalidations);
        std::printf("overlay: shards=%d valid=%d invalidations=%d revalidations=%d native=%llu interpreted=%llu\n",
                    shards, overlay_loader_registered_count(), invalidations, revalidations,
                    (unsigned long long)native, (unsigned long long)interp);
        if (g_overlay_diff_mode) {
            OverlayShadowStats st;
            overlay_shadow_get_stats(&st);
            int settled = 0;  // candidates past their comparisons
            for (int i = 0; i < g_overlay_cand_count; ++i)
                settled += g_overlay_cands[i].diff_passes >= OVERLAY_SHADOW_PASSES;
            std::printf("shadow: comparisons=%llu divergences=%llu skipped=%llu escapes=%u settled=%d\n",
                        (unsigned long long)st.calls, (unsigned long long)st.divergences,
                        (unsigned long long)st.skipped_dev, st.escapes, settled);
            static char dump[1 << 20];
            overlay_loader_dump_shadow(dump, sizeof dump);
            std::printf("shadow records: %s\n", dump);
            overlay_loader_dump_shadow_detail(dump, sizeof dump);
            std::printf("shadow detail: %s\n", dump);
        }
    }
    std::printf("summary: frames=%llu cycles=%llu host_s=%.3f speed=%.2fx\n",
                (unsigned long long)s_frame_count, (unsigned long long)cycles, host_s, speed);
    std::fflush(stdout);
    for (const std::string &line : s_run.failures) std::fprintf(stderr, "psx-headless: %s\n", line.c_str());
    std::fflush(stderr);
}

// What the run asked for, for the line of a limit reached first.
std::string wanted() {
    const HeadlessOptions &o = *s_run.options;
    std::string text;
    if (!o.until_tty.empty()) text = "the TTY text '" + o.until_tty + "'";
    if (o.until_exit) text += std::string(text.empty() ? "" : " or ") + "the guest's exit call (A0h:06h)";
    return text;
}

// --debug-linger-ms: the debug server polled every millisecond after the
// run, until the time passes, a quit shuts the server down or a soft exit
// (which ends with status 0).
void linger_for_debugger() {
    const HeadlessOptions &o = *s_run.options;
    if (!o.debug_port || !o.debug_linger_ms) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(o.debug_linger_ms);
    while (std::chrono::steady_clock::now() < end) {
        debug_server_poll();
        psx_soft_exit_poll();
        int listening = 0;
        debug_server_get_status(&listening, nullptr, nullptr);
        if (!listening) return;  // a quit shut the server down
        usleep(1000);
    }
}

// The end of a run this file ended (a stop condition, a limit, the run loop
// left): the outputs and the summary, and the exit status, 0 only when the
// run reached what it asked for.
[[noreturn]] void end_run() {
    const HeadlessOptions &o = *s_run.options;
    if (!s_run.stopped) {
        failure("the guest run ended before the stop condition (pc 0x%08X)", s_run.cpu.pc);
    } else if (s_run.limit && (!o.until_tty.empty() || o.until_exit)) {
        const bool frames = std::strcmp(s_run.limit, "frames") == 0;
        failure("the limit of %llu %s was reached before %s", (unsigned long long)(frames ? o.frames : o.cycles),
                s_run.limit, wanted().c_str());
    }
    if (s_run.exe && !s_run.loaded)
        failure("the EXE was never loaded: the BIOS never reached the shell entry (0x%08X)", 0x80000000u | kShellEntry);
    headless_present_end();
    finish();
    const int status = s_run.failures.empty() && !headless_present_failed() ? 0 : 1;
    debug_server_quit_status_set(status);  // a quit while lingering ends with it
    linger_for_debugger();
    debug_server_shutdown();
    std::exit(status);
}

// At exit, when something else ended the run (a trap's fatal halt, a soft
// exit by signal): the outputs, then the summary. The exit status stays the
// one given, unless an output could not be written: then it is 1.
void finish_at_exit() {
    if (s_run.finished || !s_run.options) return;
    finish();
    if (s_run.failures.empty()) return;
    psx_atexit_handler();  // the run report, which the early exit below would skip
    std::fflush(nullptr);
    _exit(1);
}

// A stop condition holds, or a limit (limit: "frames" or "cycles"): leave
// the run loop, or end here when the loop cannot be left from where the
// guest is (a thread on a fiber of its own).
void stop(const char *limit) {
    s_run.stopped = true;
    s_run.limit = limit;
    psx_request_return_to_lobby();
    if (!s_run.here) end_run();
}

void check_cycles() {
    const uint64_t limit = s_run.options->cycles;
    if (limit && psx_get_cycle_count() >= limit) stop("cycles");
}

// ------------------------------------------------------------- guest text

void guest_char(int c) {
    psx_guest_tty_putchar(c);
    s_run.tty.push_back(char(c));
    const std::string &want = s_run.options->until_tty;
    if (!want.empty() && s_run.tty.size() >= want.size() &&
        s_run.tty.compare(s_run.tty.size() - want.size(), want.size(), want) == 0)
        stop(nullptr);
}

// ------------------------------------------------------------- side-loading

// The executable as the game: its text as the reference image of the
// game's code, the game window (without game units), its entry as the
// game's boot entry (game start switches the drive to the game's speed),
// and the floor of the RAM that holds loaded code above it.
void register_game(const Tolvane::PS1Executable &exe) {
    const Tolvane::PS1ExeHeader &h = exe.header;
    const uint32_t lo = h.t_addr & 0x1FFFFFFFu;
    s_run.text_image = exe.payload;
    dirty_ram_register_text_image(lo, s_run.text_image.data(), h.t_size);
    // Without game units the window goes on the image; a runner linked with
    // this program's units has the window they were made with.
    if (k_psx_game_dispatch_count == 0) psx_game_dispatch_set_window(lo, lo + h.t_size - 1, 0x80000000u | lo);
    g_text_image_lo = lo;
    g_overlay_region_floor = (lo + h.t_size + 0xFFFu) & ~0xFFFu;  // RAM above the image holds loaded code
    fntrace_set_game_range(h.pc0);
}

// The executable as if the BIOS had booted it: its image in RAM (and its
// BSS cleared), registered as the game, marked as code, and the registers
// its header names. Answers the entry.
uint32_t side_load(CPUState *cpu) {
    const Tolvane::PS1ExeHeader &h = s_run.exe->header;
    uint8_t *ram = memory_get_ram_ptr();
    const uint32_t ram_bytes = memory_get_ram_bytes();
    const uint32_t lo = h.t_addr & 0x1FFFFFFFu;
    std::memcpy(ram + lo, s_run.exe->payload.data(), h.t_size);
    if (h.b_size) {
        const uint32_t b = h.b_addr & 0x1FFFFFFFu;
        if (b < ram_bytes) std::memset(ram + b, 0, std::min<uint32_t>(h.b_size, ram_bytes - b));
    }
    register_game(*s_run.exe);
    dirty_ram_mark_executable_range(lo, h.t_size);
    const uint32_t stack = h.s_addr ? h.s_addr : kDefaultStack;
    cpu->gpr[28] = h.gp0;
    cpu->gpr[29] = stack;
    cpu->gpr[30] = stack;
    return h.pc0;
}

// The dispatcher's observer: the BIOS's character output calls (A0h:3Ch,
// B0h:3Dh) feed the guest text, its exit call (A0h:06h) can end the run
// (the registers as the program left them, pc at the call), the first
// arrival at the shell entry loads the executable, and the cycle limit is
// checked.
uint32_t observe(CPUState *cpu, uint32_t target);

// What the observer leaves alone, once no shell entry waits to load the
// executable: every target above the kernel area (the calls it watches are
// at 0xA0 and 0xB0) while the cycle limit is not reached.
void publish_quiet() {
    PsxDispatchObserverQuiet &q = g_psx_dispatch_observer_quiet;
    if (s_run.exe && !s_run.loaded) {
        q = {};
        return;
    }
    const uint64_t limit = s_run.options->cycles;
    q = {observe, kKernelArea, 0x20000000u, limit ? limit : UINT64_MAX};
}

uint32_t observe(CPUState *cpu, uint32_t target) {
    const uint32_t phys = target & 0x1FFFFFFFu;
    if ((phys == 0xA0u && cpu->gpr[9] == 0x3Cu) || (phys == 0xB0u && cpu->gpr[9] == 0x3Du))
        guest_char(int(cpu->gpr[4] & 0xFFu));
    if (phys == 0xA0u && cpu->gpr[9] == 0x06u && s_run.options->until_exit) {
        cpu->pc = target;
        stop(nullptr);
    }
    if (phys == kShellEntry && s_run.exe && !s_run.loaded) {
        s_run.loaded = true;
        target = side_load(cpu);
        publish_quiet();
    }
    check_cycles();
    return target;
}

// The button words the command line sets from this host frame on (frame 0:
// before the first one), then the in-process caller's frame hook.
void apply_pads(uint64_t frame) {
    static uint16_t s_pad_word = 0xFFFF;  // the --pad word in force
    static bool s_overridden = false;
    for (const HeadlessPadSet &p : s_run.options->pads)
        if (p.frame == frame) {
            sio_set_pad_state_slot(0, p.buttons);
            s_pad_word = p.buttons;
        }
    // The debug server's forced word in place of the --pad word, which
    // comes back once nothing is forced. It goes in as --pad's words do:
    // the self-check's path would switch the pad to the player's analog
    // mode, which this machine's digital pad does not have.
    uint16_t word;
    uint8_t sticks[4];
    int forced = 0;
    if (debug_input_take_frame(&word, sticks, &forced)) {
        sio_set_pad_state_slot(0, word);
        if (forced) sio_set_pad_sticks(0, sticks[0], sticks[1], sticks[2], sticks[3]);
        s_overridden = true;
    } else if (s_overridden) {
        sio_set_pad_state_slot(0, s_pad_word);
        s_overridden = false;
    }
    if (s_run.options->frame_hook) s_run.options->frame_hook(frame);
}

// The disc swaps the command line asks for at this host frame (frame 0:
// right after the drive starts). A swap prints one line, in order with
// the guest's text.
void apply_disc_swaps(uint64_t frame) {
    for (const HeadlessDiscSwap &swap : s_run.options->swaps) {
        if (swap.frame != frame) continue;
        if (cdrom_disc_select(swap.disc))
            std::printf("psx-headless: frame %llu: disc %d (%s) goes in\n", (unsigned long long)frame, swap.disc,
                        cdrom_disc_roster_path(swap.disc));
        else
            std::printf("psx-headless: frame %llu: disc %d (%s) does not open; the drive is empty\n",
                        (unsigned long long)frame, swap.disc, cdrom_disc_roster_path(swap.disc));
    }
}

// Widescreen engages once the game has started, as the host frame's
// projection refresh engages it: mode 0 at 4:3, 2 native-wide, else 1; the
// GTE narrows its projections only in squash mode.
void refresh_widescreen() {
    const HeadlessOptions &o = *s_run.options;
    if (!o.widescreen || s_run.ws_engaged || !fntrace_is_game_started()) return;
    s_run.ws_engaged = true;
    const int mode = o.ws_num * 3 == o.ws_den * 4 ? 0 : (o.ws_native ? 2 : 1);
    if (mode == 1)
        gte_set_display_aspect(o.ws_num, o.ws_den);
    else
        gte_set_display_aspect(4, 3);
    gpu_ws_configure(o.ws_num, o.ws_den, o.ws_anchor, o.ws_hud_sprt, mode);
    headless_present_engage_widescreen(o.ws_num, o.ws_den, o.ws_native, mode);
}

// ------------------------------------------------------------- digests

// The end of a host frame in the digest file: its number and the sixteen
// digests of the determinism self-check's frame record, in its order (the
// core record cpu, clk, tim, ram, dirty, core; av, aux, cd, spad, dma; the
// serial port's five parts), cpu taken with pc 0.
void write_digests() {
    FILE *f = s_run.digests;
    if (!f) return;
    CPUState copy = s_run.cpu;
    copy.pc = 0;
    NetplayCoreDigest core;
    netplay_core_digest_parts(&copy, &core);
    uint32_t sio[5];
    netplay_sio_digest_parts(sio);
    std::fprintf(f, "%u %08x %08x %08x %08x %08x %08x %08x %08x %08x %08x %08x %08x %08x %08x %08x %08x\n",
                 unsigned(s_frame_count), core.cpu, core.clk, core.tim, core.ram, core.dirty, core.core,
                 netplay_av_digest(), netplay_aux_digest(), netplay_cdrom_digest(), netplay_spad_digest(),
                 netplay_dma_digest(), sio[0], sio[1], sio[2], sio[3], sio[4]);
    std::fflush(f);
}

// ------------------------------------------------------------- snapshots
//
// --save-state and --load-state act at the core's state polls (the safe
// points where the guest can be resumed), through g_psx_safe_point_observer.
// Beside the snapshot FILE a side file FILE.frame holds one line, "FRAME
// LAST REMAINDER": the host frame of the save and the audio pump's phase,
// which the snapshot format does not carry; a load takes both back, so the
// frame count continues from the save's frame and the SPU renders at the
// same cycles again.

uint32_t entry_pc() {
    if (s_run.exe) return s_run.exe->header.pc0;
    if (s_run.disc_exe) return s_run.disc_exe->header.pc0;
    return 0;
}

// Whether a snapshot may be taken or loaded at this poll: a resumable pc
// outside any handler, which the interrupt resume context accepts.
bool safe_point_usable(uint32_t pc) {
    return savestate_resume_pc_usable(pc) && !psx_get_in_exception() &&
           psx_irq_resume_context_snapshot_safe_at(pc) == 1;
}

// The machine resuming at pc as a compressed snapshot, and its side file;
// false (the reason among the failures) when either is not written.
bool save_state(CPUState *cpu, uint32_t pc) {
    const char *path = s_run.options->save_state.path.c_str();
    CPUState copy = *cpu;
    copy.pc = pc;
    if (!boot_state_save(&copy, memory_get_bios_checksum(), entry_pc(), path)) {
        failure("%s: cannot write the snapshot of host frame %llu", path, (unsigned long long)s_frame_count);
        return false;
    }
    const HeadlessAudioPhase phase = headless_audio_phase();
    char line[80];
    const int n = std::snprintf(line, sizeof line, "%llu %llu %llu\n", (unsigned long long)s_frame_count,
                                (unsigned long long)phase.last_cycle, (unsigned long long)phase.remainder);
    char side[4096];
    std::snprintf(side, sizeof side, "%s.frame", path);
    const size_t failures = s_run.failures.size();
    write_file(side, line, size_t(n), "the snapshot's frame");
    if (s_run.failures.size() != failures) return false;
    std::printf("psx-headless: frame %llu: state saved at pc 0x%08X to %s\n", (unsigned long long)s_frame_count,
                pc, path);
    return true;
}

// The snapshot into cpu, resynchronised as after every restore, with the
// frame count and the audio phase of its side file (without one: the count
// stays, the pump starts afresh at the restored clock). False, with the
// reason among the failures and the machine as it was, when the file is
// refused or resumes at an unusable pc.
bool load_state(CPUState *cpu, const char *path, bool quiet) {
    const uint32_t bios = memory_get_bios_checksum(), entry = entry_pc();
    char side[4096];
    std::snprintf(side, sizeof side, "%s.frame", path);
    unsigned long long frame = s_frame_count, last = 0, remainder = 0;
    bool have_side = false;
    if (FILE *f = std::fopen(side, "r")) {
        have_side = std::fscanf(f, "%llu %llu %llu", &frame, &last, &remainder) == 3;
        std::fclose(f);
        if (!have_side) {
            failure("%s: not a snapshot's frame line (FRAME LAST REMAINDER)", side);
            return false;
        }
    }
    uint8_t *backup = nullptr;
    size_t backup_bytes = 0;
    if (!boot_state_save_buffer_raw(cpu, bios, entry, &backup, &backup_bytes)) backup = nullptr;
    if (!boot_state_load(path, bios, entry, cpu)) {
        std::free(backup);
        failure("%s: the snapshot was not loaded at host frame %llu", path, (unsigned long long)s_frame_count);
        return false;
    }
    if (!savestate_resume_pc_usable(cpu->pc)) {
        const uint32_t pc = cpu->pc;
        if (backup) boot_state_load_buffer(backup, backup_bytes, bios, entry, cpu);
        std::free(backup);
        failure("%s: the snapshot resumes at pc 0x%08X, which cannot be resumed at", path, pc);
        return false;
    }
    std::free(backup);
    psx_cycles_resync_after_restore(cpu);
    interrupts_resync_after_restore();
    if (!quiet)
        std::printf("psx-headless: frame %llu: state loaded from %s, resuming at pc 0x%08X in frame %llu\n",
                    (unsigned long long)s_frame_count, path, cpu->pc, frame);
    s_frame_count = frame;
    HeadlessAudioPhase phase;
    phase.last_cycle = have_side ? last : psx_get_cycle_count();
    phase.remainder = have_side ? remainder : 0;
    headless_audio_set_phase(phase);
    return true;
}

// The core's state polls: the save once its frame has begun, then the load
// once its frame has begun (0: the first usable poll of the run), each at
// the first usable poll. A load resumes the guest from the top and does not
// return here. After a save the run goes on from the snapshot just written,
// loaded back at once. A snapshot does not hold all a running machine keeps
// (the drive's sector ring beyond its current slot, the CPU's load-delay
// timing, the idle detector's progress, the interrupt check's counters),
// and a load drops those, so a guest resumed from a file runs a few cycles
// apart from the machine that saved it; this way the frames after the save
// are the same in this run and in every run that loads the file.
void go_on_from_saved_slot(CPUState *cpu, uint32_t pc);

void safe_point(CPUState *cpu, uint32_t pc) {
    go_on_from_saved_slot(cpu, pc);
    const HeadlessOptions &o = *s_run.options;
    const bool save = !o.save_state.path.empty() && !s_run.state_saved && s_frame_count >= o.save_state.frame;
    const bool load = !o.load_state.path.empty() && !s_run.state_loaded && s_frame_count >= o.load_state.frame;
    if ((!save && !load) || !safe_point_usable(pc)) return;
    if (save) {
        s_run.state_saved = true;
        // The devices brought up to the clock first: a load re-bases their
        // service on the restored clock, so cycles charged but not yet
        // serviced would be lost to them.
        psx_devices_mmio_sync();
        if (save_state(cpu, pc) && !load && load_state(cpu, o.save_state.path.c_str(), true))
            psx_scheduler_resume_at(cpu->pc);
    }
    if (load) {
        s_run.state_loaded = true;
        if (load_state(cpu, o.load_state.path.c_str(), false)) psx_scheduler_resume_at(cpu->pc);
    }
}

// ------------------------------------------------------------- savestate slots

// Savestate slots in --state-dir, configured as the start-up configures
// them: the BIOS's checksum, the executable's entry pc, "openbios" for the
// bundled image (with its word sum) and "scph1001" otherwise.
void configure_savestates() {
    const HeadlessOptions &o = *s_run.options;
    if (o.state_dir.empty() || entry_pc() == 0) return;
    savestate_set_disc_scope(o.disc_scope);
    const PsxBiosBackend *bundled = psx_bios_bundled();
    const int word_sum = bundled && bundled->image ? int(bundled->image->image_wordsum) : 0;
    savestate_configure(o.state_dir.c_str(), memory_get_bios_checksum(), entry_pc(),
                        psx_bios_image.bundled ? "openbios" : "scph1001", word_sum);
}

// The slot requests of the host frame that ends now, as the save-state
// menu posts them; the poll carries them out.
void post_slot_requests(uint64_t ending) {
    for (const HeadlessSlotRequest &r : s_run.options->slot_requests) {
        if (r.frame != ending) continue;
        if (r.load) {
            savestate_request_load(r.slot);
        } else if (savestate_request_save(r.slot)) {
            s_run.slot_saving = r.slot;
        }
    }
}

// Right after the poll that carried out a --save-slot request: when the
// slot was written, the run goes on from it, loaded back through the slots'
// own load at once, as --save-state goes on from its file (a load drops
// what a snapshot does not hold, so the frames after the save are then
// those of every load of the slot).
void go_on_from_saved_slot(CPUState *cpu, uint32_t pc) {
    const int slot = s_run.slot_saving;
    if (slot < 0 || savestate_pending()) return;
    s_run.slot_saving = -1;
    if (!savestate_last_save_pc() || !savestate_request_load(slot)) return;
    std::printf("psx-headless: frame %llu: going on from slot %d as saved\n", (unsigned long long)s_frame_count,
                slot);
    savestate_poll(cpu, pc);
}

// The host frame of a machine without a window: post the slot requests of
// the frame that ends, count the frame (and note it for the audio trace),
// put the pad's buttons in, engage widescreen, take a pending soft exit,
// write the frame's digests, present it (--present), check the limits.
void frame() {
    psx_scheduler_top_level_resume_clear();
    post_slot_requests(s_frame_count);
    ++s_frame_count;
    audio_trace_note_frame(uint32_t(s_frame_count));
    apply_pads(s_frame_count);
    apply_disc_swaps(s_frame_count);
    refresh_widescreen();
    if (!s_run.options->overlay_capture.empty()) overlay_autocapture_tick();
    psx_soft_exit_poll();
    write_digests();
    const uint64_t frames = s_run.options->frames;
    headless_present_frame(frames && s_frame_count >= frames);
    if (frames && s_frame_count >= frames) stop("frames");
    check_cycles();
}

// ------------------------------------------------------------- the machine

// The BIOS high-level layer, decided as the program's start-up decides it:
// PSX_BIOS_HLE and PSX_BIOS_HLE_KEEP_INTRO (no settings file here),
// --fast-boot, the active image's anchors, and a known game entry when an
// executable is side-loaded. Prints the plan's lines.
void plan_bios_hle() {
    PsxBiosHlePlanInputs in = {};
    in.bios_hle = psx_bios_hle_env_switch("PSX_BIOS_HLE", 0);
    in.keep_intro = psx_bios_hle_env_switch("PSX_BIOS_HLE_KEEP_INTRO", 0);
    in.fast_boot = s_run.options->fast_boot ? 1 : 0;
    in.has_deliver = psx_bios_image.deliver_event_ret != 0;
    in.has_shell = psx_bios_image.shell_entry_phys != 0;
    in.entry_known = s_run.exe ? 1 : 0;
    psx_bios_hle_start(&in, psx_bios_image.image_id);
}

// The digest file, holding this run's lines only; one that cannot be
// opened ends the program with its line and status 2 before the machine
// starts.
void open_digests() {
    const std::string &path = s_run.options->digests_path;
    if (path.empty()) return;
    s_run.digests = std::fopen(path.c_str(), "w");
    if (s_run.digests) return;
    std::fprintf(stderr, "psx-headless: %s: cannot open the digest file (%s)\n", path.c_str(), std::strerror(errno));
    std::exit(2);
}

[[noreturn]] void renderer_not_started() {
    std::fprintf(stderr, "psx-headless: renderer %s did not start\n",
                 s_run.options->renderer == 2 ? "vulkan" : "opengl");
    std::exit(1);
}

SDL_Window *s_gl_window = nullptr;
SDL_Window *s_vk_window = nullptr;

// Vulkan on a hidden Vulkan window of SDL's chosen video driver (Debian
// 12's Mesa offers no headless surface, so an X server is needed).
void select_vulkan() {
    const HeadlessOptions &o = *s_run.options;
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        std::fprintf(stderr, "psx-headless: SDL video did not start (%s)\n", SDL_GetError());
        renderer_not_started();
    }
    // At --window's size from the start, so the first swapchain has it.
    s_vk_window = SDL_CreateWindow("psx-headless", o.present ? o.window_w : 640, o.present ? o.window_h : 480,
                                   SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
    if (!s_vk_window) {
        std::fprintf(stderr, "psx-headless: no Vulkan window (%s)\n", SDL_GetError());
        renderer_not_started();
    }
    gr_set_backend(2);
    if (gr_backend() != 2) renderer_not_started();
    gr_set_scale(o.scale);
}

// The renderer where the machine's boot selects it: software, or OpenGL on
// a hidden window with the game window's OpenGL attributes, on SDL's
// offscreen video driver unless SDL_VIDEO_DRIVER names another.
void select_renderer() {
    const HeadlessOptions &o = *s_run.options;
    if (o.renderer == 2) {
        select_vulkan();
        return;
    }
    if (o.renderer != 1) {
        gr_set_backend(0);
        gr_set_scale(o.scale);
        return;
    }
    setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        std::fprintf(stderr, "psx-headless: SDL video did not start (%s)\n", SDL_GetError());
        renderer_not_started();
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    // At --window's size from the start: the offscreen driver's surface
    // keeps the size the window was made with.
    s_gl_window = SDL_CreateWindow("psx-headless", o.window_w, o.window_h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!s_gl_window) {
        std::fprintf(stderr, "psx-headless: no OpenGL window (%s)\n", SDL_GetError());
        renderer_not_started();
    }
    gr_set_backend(1);
    if (gr_backend() != 1) renderer_not_started();
    gr_set_scale(o.scale);
    gl_renderer_set_cpu_auth_dual(o.gl_dual_raster ? 1 : 0);
}

// The OpenGL context and pipeline, or the Vulkan renderer, once the GPU
// has handed VRAM over.
void start_renderer() {
    // Unpaced: immediate presents.
    if (s_vk_window) vk_renderer_set_present_mode(0);
    if (s_vk_window && !vk_renderer_init_context(s_vk_window)) {
        std::fflush(stdout);
        renderer_not_started();
    }
    if (!s_gl_window) return;
    if (!gl_renderer_init_context(s_gl_window)) {
        std::fflush(stdout);
        renderer_not_started();
    }
}

void boot(CPUState *cpu, const std::string &bios_path, const PsxBiosBackend *backend) {
    psx_precise_slice_init_from_env();  // early, as the program's start-up reads it
    psx_bios_activate(backend);
    memory_init(bios_path.c_str());
    psx_cycles_reset_for_boot();
    psx_icache_reset();
    select_renderer();
    gpu_init();
    start_renderer();
    headless_present_setup(*s_run.options, s_gl_window ? s_gl_window : s_vk_window);
    headless_apply_precise_geometry();
    dma_init();
    mdec_init();
    timers_init();
    interrupts_init();
    // One digital pad with configuration support in port 1, as start-up
    // plugs it in.
    sio_init();
    sio_set_pad_connected(0, 1);
    sio_set_pad_analog(0, 0, 128, 128, 128, 128);
    sio_set_pad_config_capable(0, 1);
    apply_pads(0);
    // Both cards from --memcard-dir, written back at exit; without it no
    // card answers.
    if (!s_run.options->memcard_dir.empty()) {
        const MemcardSlotConfig both = {nullptr, 1, nullptr, 1};
        memcard_init_slots(s_run.options->memcard_dir.c_str(), &both);
        std::atexit(memcard_flush_all);
    }
    spu_init();
    audio_trace_init();
    // The drive with the first --disc image mounted, else empty; every
    // --disc in order is its roster, the first selected.
    cdrom_init(s_run.options->disc.empty() ? nullptr : s_run.options->disc.c_str());
    const std::vector<std::string> &discs = s_run.options->discs;
    if (!discs.empty()) {
        std::vector<const char *> roster;
        for (const std::string &d : discs) roster.push_back(d.c_str());
        cdrom_disc_roster_set(roster.data(), int(roster.size()), 1);
    }
    apply_disc_swaps(0);

    // The CPU as it leaves reset.
    memory_reset_cpu(cpu);
    memory_set_sr_ptr(&cpu->cop0[PSX_COP0_SR]);
    psx_irq_set_cause_ptr(&cpu->cop0[PSX_COP0_CAUSE]);
    debug_server_set_cpu(cpu);
    if (s_run.options->debug_port) debug_server_init(s_run.options->debug_port);
    // PSX_PARITY_TRACE and PSX_DEVTRACE arm the traces as the program's
    // bring-up does.
    bringup_diagnostic_traces();

    // The SPU always renders (its address interrupt and captures keep their
    // timing); a --wav run keeps what it renders.
    headless_audio_start(!s_run.options->wav_path.empty());
    psx_set_midframe_audio_pump(headless_audio_pump);
    gpu_set_vblank_callback(frame);
    g_psx_dispatch_observer = observe;
    publish_quiet();
    const HeadlessOptions &o = *s_run.options;
    if (!o.save_state.path.empty() || !o.load_state.path.empty() || !o.slot_requests.empty())
        g_psx_safe_point_observer = safe_point;
    configure_savestates();
    plan_bios_hle();
}

}  // namespace

void headless_apply_precise_geometry() {
    const auto on = [](const char *name) {
        const char *v = std::getenv(name);
        return v && v[0] != '\0' && v[0] != '0' ? 1 : 0;
    };
    gte_geometry_correction_set(on("PSX_GEOMETRY_CORRECTION"));
    gpu_texture_correction_set(on("PSX_PERSPECTIVE_TEXTURING"));
    pgxp_set_cpu_mode(on("PSX_PGXP_CPU_MODE"));
}

const PsxBiosBackend *headless_backend_for(const std::vector<uint8_t> &image) {
    psx_bios_registry_seeded_count();  // seeds the registry from the builtin list
    const uint32_t crc = crc32_compute(image.data(), image.size());
    for (uint32_t i = 0; i < psx_bios_registry_count; ++i) {
        const PsxBiosBackend *b = psx_bios_registry[i];
        if (b && b->image && b->image->crc32 == crc && b->image->size == image.size()) return b;
    }
    return nullptr;
}

HeadlessRunEnd headless_run_here(const HeadlessOptions &options, const std::string &bios_path,
                                 const PsxBiosBackend *backend,
                                 const std::optional<Tolvane::PS1Executable> &exe,
                                 const std::optional<Tolvane::PS1Executable> &disc_exe) {
    s_run.options = &options;
    s_run.exe = exe ? &*exe : nullptr;
    s_run.disc_exe = disc_exe ? &*disc_exe : nullptr;
    s_run.here = true;
    if (options.interp) setenv("PSX_FORCE_INTERP", "1", 1);
    open_digests();
    s_run.start = std::chrono::steady_clock::now();
    boot(&s_run.cpu, bios_path, backend);
    if (s_run.disc_exe && !s_run.exe) register_game(*s_run.disc_exe);
    psx_scheduler_run(&s_run.cpu);
    HeadlessRunEnd end;
    end.stopped = s_run.stopped;
    end.limit = s_run.limit;
    end.loaded = !s_run.exe || s_run.loaded;
    end.tty = s_run.tty;
    return end;
}

const CPUState &headless_cpu() { return s_run.cpu; }

void headless_run(const HeadlessOptions &options, const std::string &bios_path,
                  const PsxBiosBackend *backend, const std::optional<Tolvane::PS1Executable> &exe,
                  const std::optional<Tolvane::PS1Executable> &disc_exe) {
    s_run.options = &options;
    s_run.exe = exe ? &*exe : nullptr;
    s_run.disc_exe = disc_exe ? &*disc_exe : nullptr;
    if (options.interp) setenv("PSX_FORCE_INTERP", "1", 1);
    open_digests();
    psx_crash_trace_install_handlers();
    std::atexit(finish_at_exit);
    // Registered after: runs before finish_at_exit, so the token file goes
    // however the run ends by exit.
    if (options.debug_port) std::atexit(debug_server_shutdown);

    s_run.start = std::chrono::steady_clock::now();
    boot(&s_run.cpu, bios_path, backend);
    // Our BIOS boots the disc: its program is the game from the start, its
    // bytes in RAM the ones the BIOS loads by DMA.
    if (s_run.disc_exe && !s_run.exe) register_game(*s_run.disc_exe);
    psx_scheduler_run(&s_run.cpu);
    end_run();
}
