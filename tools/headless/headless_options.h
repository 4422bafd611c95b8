// The headless runner's command line and the checks of its input files,
// done before the machine starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/ps1_exe_parser.h"

struct HeadlessRamDump {
    std::string path;
    uint32_t address = 0;
    uint32_t length = 0;
};

// From host frame `frame` on, the pad's button word (active low).
struct HeadlessPadSet {
    uint64_t frame = 0;
    uint16_t buttons = 0xFFFF;
};

// At the start of host frame `frame`, roster disc `disc` (1-based) goes
// into the drive.
struct HeadlessDiscSwap {
    uint64_t frame = 0;
    int disc = 0;
};

// A machine snapshot written or loaded at the first usable safe-point poll
// at or after the start of host frame `frame` (headless_run.cpp).
struct HeadlessStateAt {
    uint64_t frame = 0;
    std::string path;  // empty: not asked for
};

// At the end of host frame `frame`, a save or load request for savestate
// slot `slot` (0..11), as the save-state menu posts one.
struct HeadlessSlotRequest {
    uint64_t frame = 0;
    int slot = 0;
    bool load = false;
};

struct HeadlessOptions {
    std::string bios;        // empty: the guest kit's BIOS
    std::string exe;         // side-loaded at the shell entry
    std::string disc;        // the first --disc: mounted and selected
    std::vector<std::string> discs;       // every --disc in order: the drive's roster
    std::vector<HeadlessDiscSwap> swaps;  // in the order given
    uint64_t frames = 300;   // 0: no frame limit (another stop condition is then needed)
    uint64_t cycles = 0;     // 0: none
    bool frames_given = false;
    std::string until_tty;
    bool until_exit = false; // stop at the guest's call of the BIOS's exit (A0h:06h)
    bool interp = false;
    bool fast_boot = false;  // the start-up setting "fast_boot": skip the BIOS boot shell
    std::string tty_path;
    std::string vram_png;
    std::string display_png;
    std::string regs_path;   // the CPU registers at the end, as text
    std::string wav_path;    // the SPU's output, 16-bit stereo at 44,100 Hz
    std::vector<HeadlessRamDump> ram_dumps;
    std::vector<HeadlessPadSet> pads;  // in the order given
    std::string memcard_dir; // card1.mcd and card2.mcd there; empty: no card is present
    // Widescreen from game start: the display aspect, native-wide instead of
    // squash, and the wide surface of the displayed frame buffer as a PNG.
    bool widescreen = false;
    int ws_num = 4, ws_den = 3;
    bool ws_native = false;
    std::string wide_png;
    // game.toml whose [widescreen] values the machinery gets before the
    // machine starts (headless_apply_game_config), and the two values of
    // it that engaging widescreen hands on: the sprite anchor word and HUD
    // sprite squash.
    std::string game_config;
    // --save-state N:FILE, --load-state M:FILE (each at most once) and
    // --digests FILE: the snapshot's side file FILE.frame holds the host
    // frame of the save and the audio pump's phase, which a load takes
    // back; the digest file gets one line per host frame end.
    HeadlessStateAt save_state;
    HeadlessStateAt load_state;
    std::string digests_path;
    // --state-dir DIR configures savestate slots there as the start-up does;
    // --disc-scope N scopes their names to disc N; --save-slot N:S and
    // --load-slot N:S post requests, in the order given.
    std::string state_dir;
    int disc_scope = 0;
    std::vector<HeadlessSlotRequest> slot_requests;
    uint32_t ws_anchor = 0;
    int ws_hud_sprt = 0;
    // --overlay-cache DIR: the overlay loader started on that cache root
    // before the guest runs (headless_start_overlay_loader).
    std::string overlay_cache;
    // --overlay-capture FILE: overlay capture (and auto-capture) on with
    // FILE as the latest capture file, no history; the tick once per host
    // frame and the shutdown's capture sequence at the end of the run.
    std::string overlay_capture;
    // --xlate DIR[:LANG]: live text translation with the tables of
    // DIR/translations (and that language, else the module's own choice),
    // set up before the guest runs.
    std::string xlate_dir;
    std::string xlate_lang;
    // --renderer software|opengl|vulkan (0, 1, 2), --scale N (1 to 32 for
    // OpenGL, 1 to 4 for software and Vulkan), --gl-dual-raster (dual raster on before the init)
    // and --vram-raw FILE (all of VRAM as little-endian words).
    int renderer = 0;
    int scale = 1;
    bool gl_dual_raster = false;
    std::string vram_raw;
    // --debug-port PORT: the debug server on 127.0.0.1:PORT, started right
    // after the CPU is registered (0: none); --debug-linger-ms MS: after the
    // stop condition, the outputs and the summary, the server keeps being
    // polled every millisecond until MS pass or a soft exit.
    int debug_port = 0;
    uint64_t debug_linger_ms = 0;
    // --present: the window shown and every frame presented through the
    // renderer's present path (headless_present.h); --window WxH its size
    // (640x480); --screenshot FILE the last frame's present as a PNG.
    bool present = false;
    int window_w = 640, window_h = 480;
    std::string screenshot;
    // For runs in a test's own process (headless_run_here): called with the
    // host frame's number right after the pad words above are set (with 0
    // once the pad is plugged in, before the first frame). Not a command-
    // line option.
    void (*frame_hook)(uint64_t frame) = nullptr;
};

// Parses argv. On failure fills error (a one-line reason) and answers false;
// a command line with no way to end the run (--frames 0 and nothing else)
// is one. usage tells a malformed command line (shown with the usage text)
// from a malformed value that is bad input (the line alone).
bool headless_parse_args(int argc, char **argv, HeadlessOptions &out, std::string &error, bool &usage);

// The usage text.
const char *headless_usage();

// The BIOS image: exactly 512 KiB. On failure error names the file and the
// problem.
bool headless_read_bios(const std::string &path, std::vector<uint8_t> &image, std::string &error);

// The PS-X EXE: a valid executable whose image fits in RAM of ram_bytes.
// warning receives the reader's note on an accepted file (or stays empty).
std::optional<Tolvane::PS1Executable> headless_read_exe(const std::string &path, uint32_t ram_bytes,
                                                        std::string &error, std::string &warning);
