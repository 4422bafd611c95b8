// The headless runner's command line and input checks.
#include "tools/headless/headless_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// A number in decimal, or with base detection for addresses (0x...).
bool parse_u64(const char *text, int base, uint64_t &out) {
    // strtoull turns "-1" into 18446744073709551615 without an error and gives 0 for an empty
    // text, so both are refused before it is called.
    if (!text || !*text || *text == '-') return false;
    char *end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so a value left over from
    // an earlier call would make a good number look out of range.
    errno = 0;
    unsigned long long v = std::strtoull(text, &end, base);
    // The whole text must be used up: "12x" stops at the x and is refused. Until this test passes,
    // out keeps the caller's value, which callers that pass an option field straight in rely on.
    if (errno != 0 || *end != '\0') return false;
    out = v;
    return true;
}

// Parses in 64 bits first so that a value such as 0x100000000 is refused instead of being cut down
// to 0. With base 0 a leading 0x means hexadecimal, a leading 0 octal, so "010" is 8.
bool parse_u32(const char *text, int base, uint32_t &out) {
    uint64_t v = 0;
    if (!parse_u64(text, base, v) || v > 0xFFFFFFFFull) return false;
    out = uint32_t(v);
    return true;
}

// FRAME:HHHH, a decimal frame and four hex digits.
bool parse_pad(const std::string &text, HeadlessPadSet &out) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    const std::string frame = text.substr(0, colon), word = text.substr(colon + 1);
    // The digit tests are stricter than parse_u64, whose strtoull would also take leading blanks
    // or a plus sign. The word must have exactly four digits, so "120:FFF7" gives frame 120 and
    // buttons 0xFFF7, while "120:FF7" is refused.
    if (frame.find_first_not_of("0123456789") != std::string::npos || word.size() != 4 ||
        word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    uint64_t n = 0;
    if (!parse_u64(frame.c_str(), 10, n)) return false;
    out.frame = n;
    // No error check is needed here, since the word is known to be four hex digits and so is at
    // most 0xFFFF.
    out.buttons = uint16_t(std::strtoul(word.c_str(), nullptr, 16));
    return true;
}

// FRAME:N, a decimal frame and a decimal disc number from 1.
bool parse_swap(const std::string &text, HeadlessDiscSwap &out) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    uint64_t frame = 0, disc = 0;
    // An empty half on either side of the colon is refused by parse_u64. The limit of 1000 keeps
    // the cast to int in range; whether the roster has that disc is tested at the end of
    // headless_parse_args, because a --disc may still follow.
    if (!parse_u64(text.substr(0, colon).c_str(), 10, frame) || !parse_u64(text.substr(colon + 1).c_str(), 10, disc) ||
        disc == 0 || disc > 1000)
        return false;
    out.frame = frame;
    out.disc = int(disc);
    return true;
}

// FRAME:FILE, a decimal frame and a file name that is not empty.
bool parse_state_at(const std::string &text, HeadlessStateAt &out) {
    // The split is at the first colon, so the file name may hold more of them: "600:a:b.bin" is
    // frame 600 and file "a:b.bin". The name is never empty on success, and headless_parse_args
    // uses a filled path as the sign that the option was already given.
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    const std::string frame = text.substr(0, colon);
    if (frame.find_first_not_of("0123456789") != std::string::npos) return false;
    uint64_t n = 0;
    if (!parse_u64(frame.c_str(), 10, n)) return false;
    out.frame = n;
    out.path = text.substr(colon + 1);
    return true;
}

// FRAME:SLOT, a decimal frame and a slot from 0 to 11.
bool parse_slot_request(const std::string &text, HeadlessSlotRequest &out) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    const std::string frame = text.substr(0, colon), slot = text.substr(colon + 1);
    // Digits only and at most two of them, so std::stoi below can neither throw nor overflow. "05"
    // is slot 5, while "12" passes here and fails the range test.
    if (frame.find_first_not_of("0123456789") != std::string::npos ||
        slot.find_first_not_of("0123456789") != std::string::npos || slot.size() > 2)
        return false;
    uint64_t n = 0;
    if (!parse_u64(frame.c_str(), 10, n)) return false;
    const int s = std::stoi(slot);
    if (s > 11) return false;
    // Only the frame and the slot are written; the load flag stays as the caller set it.
    out.frame = n;
    out.slot = s;
    return true;
}

// NUM:DEN, two positive decimal numbers.
bool parse_aspect(const std::string &text, int &num, int &den) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    uint64_t n = 0, d = 0;
    // Both numbers are checked before either result is written, so a bad aspect leaves the
    // caller's pair as it was. The ratio is kept as given and not reduced.
    if (!parse_u64(text.substr(0, colon).c_str(), 10, n) || !parse_u64(text.substr(colon + 1).c_str(), 10, d) ||
        n == 0 || d == 0 || n > 1000 || d > 1000)
        return false;
    num = int(n);
    den = int(d);
    return true;
}

}  // namespace

// Returns a string literal, which stays valid for the whole run and is not to be freed. An option
// added to headless_parse_args needs its entry here too.
const char *headless_usage() {
    return "usage: psx-headless [--bios FILE] [--exe FILE] [--disc FILE]... [--frames N] [--cycles N]\n"
           "                    [--until-tty TEXT] [--until-exit] [--interp] [--fast-boot] [--tty FILE]\n"
           "                    [--vram-png FILE] [--display-png FILE] [--regs FILE] [--wav FILE]\n"
           "                    [--ram FILE ADDR LEN]... [--pad N:HHHH]... [--disc-swap N:DISC]...\n"
           "                    [--memcard-dir DIR] [--widescreen NUM:DEN] [--ws-native]\n"
           "                    [--wide-png FILE] [--game-config FILE] [--save-state N:FILE]\n"
           "                    [--load-state M:FILE] [--digests FILE] [--state-dir DIR]\n"
           "                    [--disc-scope N] [--save-slot N:S]... [--load-slot N:S]...\n"
           "                    [--overlay-cache DIR] [--overlay-capture FILE]\n"
           "                    [--xlate DIR[:LANG]] [--renderer software|opengl|vulkan] [--scale N]\n"
           "                    [--gl-dual-raster] [--vram-raw FILE]\n"
           "                    [--debug-port PORT] [--debug-linger-ms MS]\n"
           "                    [--present] [--window WxH] [--screenshot FILE]\n";
}

// Goes through argv once, left to right: most options overwrite an earlier value, list options
// append, and the snapshot options refuse a second use. Rules that join several options are tested
// after the loop, since the options may come in any order. On failure out may already hold the
// options read so far.
bool headless_parse_args(int argc, char **argv, HeadlessOptions &out, std::string &error, bool &usage) {
    usage = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Tests that count more words follow the option, without moving i; each branch steps over
        // its values itself. With argc 4 and the option at index 3, 3 + 1 >= 4 fails. The words
        // are not looked at, so one that starts with dashes still counts as a value.
        auto value = [&](int count) -> bool {
            if (i + count >= argc) {
                error = arg + ": needs " + (count == 1 ? "a value" : std::to_string(count) + " values");
                return false;
            }
            return true;
        };
        if (arg == "--interp") {
            out.interp = true;
        } else if (arg == "--until-exit") {
            out.until_exit = true;
        } else if (arg == "--fast-boot") {
            out.fast_boot = true;
        } else if (arg == "--ws-native") {
            out.ws_native = true;
        } else if (arg == "--gl-dual-raster") {
            out.gl_dual_raster = true;
        } else if (arg == "--present") {
            out.present = true;
        } else if (arg == "--window") {
            if (!value(1)) return false;
            const std::string v = argv[++i];
            const size_t x = v.find('x');
            uint64_t w = 0, h = 0;
            // "1280x720" splits at the x into 1280 and 720. A missing half fails in parse_u64, and
            // the upper bound keeps both casts to int in range.
            if (x == std::string::npos || !parse_u64(v.substr(0, x).c_str(), 10, w) ||
                !parse_u64(v.substr(x + 1).c_str(), 10, h) || w < 1 || h < 1 || w > 16384 || h > 16384) {
                error = "--window: '" + v + "' is not WxH with each from 1 to 16384";
                usage = false;
                return false;
            }
            out.window_w = int(w);
            out.window_h = int(h);
        } else if (arg == "--renderer") {
            if (!value(1)) return false;
            const std::string v = argv[++i];
            if (v == "software") {
                out.renderer = 0;
            } else if (v == "opengl") {
                out.renderer = 1;
            } else if (v == "vulkan") {
                out.renderer = 2;
            } else {
                error = "--renderer: '" + v + "' is not software, opengl or vulkan";
                usage = false;
                return false;
            }
        } else if (arg == "--scale") {
            if (!value(1)) return false;
            uint64_t n = 0;
            // 32 is the widest limit of the renderers. The narrower one for software and Vulkan is
            // tested after the loop, because --renderer may come after --scale.
            if (!parse_u64(argv[++i], 10, n) || n < 1 || n > 32) {
                // The condition above has already moved i on, so argv[i] is the refused value here
                // and not the option's name. The other messages built from argv[i] depend on the
                // same step.
                error = std::string("--scale: '") + argv[i] + "' is not from 1 to 32";
                usage = false;
                return false;
            }
            out.scale = int(n);
        } else if (arg == "--widescreen") {
            if (!value(1)) return false;
            if (!parse_aspect(argv[++i], out.ws_num, out.ws_den)) {
                error = std::string("--widescreen: '") + argv[i] +
                        "' is not NUM:DEN (two decimal numbers from 1 to 1000)";
                usage = false;
                return false;
            }
            out.widescreen = true;
        } else if (arg == "--bios" || arg == "--exe" || arg == "--disc" || arg == "--until-tty" ||
                   arg == "--tty" || arg == "--vram-png" || arg == "--display-png" || arg == "--regs" ||
                   arg == "--wav" || arg == "--memcard-dir" || arg == "--wide-png" || arg == "--game-config" ||
                   arg == "--overlay-cache" || arg == "--overlay-capture" || arg == "--xlate" ||
                   arg == "--vram-raw" || arg == "--screenshot") {
            // These options share one path: a single value that must not be empty. The chain below
            // ends in a plain else for --display-png, so an option added to the condition above
            // without its own line in the chain would set the display picture's path.
            if (!value(1)) return false;
            std::string v = argv[++i];
            if (v.empty()) {
                error = arg + ": the value is empty";
                return false;
            }
            if (arg == "--bios") out.bios = v;
            else if (arg == "--exe") out.exe = v;
            else if (arg == "--disc") {
                // The first image is also kept alone in disc, so disc equals discs[0] however many
                // follow. The order of the pushes gives the disc numbers that --disc-swap counts
                // from 1.
                if (out.discs.empty()) out.disc = v;
                out.discs.push_back(v);
            }
            else if (arg == "--until-tty") out.until_tty = v;
            else if (arg == "--tty") out.tty_path = v;
            else if (arg == "--vram-png") out.vram_png = v;
            else if (arg == "--regs") out.regs_path = v;
            else if (arg == "--wav") out.wav_path = v;
            else if (arg == "--memcard-dir") out.memcard_dir = v;
            else if (arg == "--wide-png") out.wide_png = v;
            else if (arg == "--game-config") out.game_config = v;
            else if (arg == "--overlay-cache") out.overlay_cache = v;
            else if (arg == "--overlay-capture") out.overlay_capture = v;
            else if (arg == "--vram-raw") out.vram_raw = v;
            else if (arg == "--screenshot") out.screenshot = v;
            else if (arg == "--xlate") {
                // A language after the last ':' (a folder's own ':' stays
                // when a '/' follows it).
                const size_t colon = v.rfind(':');
                // "pack:fr" gives folder "pack" and language "fr"; "a:b/c" has a slash after its
                // last colon, so all of it is the folder. "pack:" leaves the language empty.
                if (colon != std::string::npos && v.find('/', colon) == std::string::npos) {
                    out.xlate_dir = v.substr(0, colon);
                    out.xlate_lang = v.substr(colon + 1);
                } else {
                    out.xlate_dir = v;
                }
                // The value as a whole is not empty, but ":fr" still leaves nothing for the
                // folder.
                if (out.xlate_dir.empty()) {
                    error = "--xlate: the folder is empty";
                    return false;
                }
            }
            else out.display_png = v;
        } else if (arg == "--frames" || arg == "--cycles") {
            if (!value(1)) return false;
            uint64_t n = 0;
            if (!parse_u64(argv[++i], 10, n)) {
                error = arg + ": '" + argv[i] + "' is not a decimal count";
                return false;
            }
            if (arg == "--frames") {
                out.frames = n;
                // Remembers that the count was typed, because its value cannot tell: 300 may be
                // the default or the user's own, and only the default gives way to a cycle limit.
                out.frames_given = true;
            } else {
                out.cycles = n;
            }
        } else if (arg == "--ram") {
            if (!value(3)) return false;
            HeadlessRamDump d;
            d.path = argv[i + 1];
            // Base 0 lets the address and the length be written in decimal or as 0x numbers. Only
            // their form is checked here; main refuses a length of 0 or a range that leaves RAM.
            if (!parse_u32(argv[i + 2], 0, d.address) || !parse_u32(argv[i + 3], 0, d.length) ||
                d.path.empty()) {
                error = std::string("--ram: '") + argv[i + 2] + " " + argv[i + 3] +
                        "' is not an address and a length";
                return false;
            }
            // i moves only now because the reads and the message above count from the option
            // itself, as i + 1 to i + 3.
            i += 3;
            out.ram_dumps.push_back(d);
        } else if (arg == "--pad") {
            if (!value(1)) return false;
            HeadlessPadSet pad;
            if (!parse_pad(argv[++i], pad)) {
                error = std::string("--pad: '") + argv[i] +
                        "' is not N:HHHH (a decimal host frame and a button word of four hex digits)";
                usage = false;
                return false;
            }
            out.pads.push_back(pad);
        } else if (arg == "--disc-swap") {
            if (!value(1)) return false;
            HeadlessDiscSwap swap;
            if (!parse_swap(argv[++i], swap)) {
                error = std::string("--disc-swap: '") + argv[i] +
                        "' is not N:DISC (a decimal host frame and a disc number from 1)";
                usage = false;
                return false;
            }
            out.swaps.push_back(swap);
        } else if (arg == "--save-state" || arg == "--load-state") {
            if (!value(1)) return false;
            HeadlessStateAt &at = arg == "--save-state" ? out.save_state : out.load_state;
            // Both failures below are bad input, to be shown without the usage text, so the flag
            // is cleared once for the two. It is set again at the end of the branch; otherwise a
            // later malformed option would lose its usage text.
            usage = false;
            if (!at.path.empty()) {
                error = arg + ": given more than once";
                return false;
            }
            if (!parse_state_at(argv[++i], at)) {
                error = arg + ": '" + argv[i] + "' is not N:FILE (a decimal host frame and a file name)";
                return false;
            }
            usage = true;
        } else if (arg == "--save-slot" || arg == "--load-slot") {
            if (!value(1)) return false;
            HeadlessSlotRequest request;
            // Set before the parse, which does not touch it. Saves and loads go into one list, so
            // their order on the command line is kept across both options.
            request.load = arg == "--load-slot";
            if (!parse_slot_request(argv[++i], request)) {
                usage = false;
                error = arg + ": '" + argv[i] + "' is not N:S (a decimal host frame and a slot from 0 to 11)";
                return false;
            }
            out.slot_requests.push_back(request);
        } else if (arg == "--state-dir") {
            if (!value(1)) return false;
            out.state_dir = argv[++i];
            if (out.state_dir.empty()) {
                usage = false;
                error = arg + ": the value is empty";
                return false;
            }
        } else if (arg == "--disc-scope") {
            if (!value(1)) return false;
            const std::string text = argv[++i];
            uint64_t n = 0;
            // The digit test refuses the leading blanks and plus sign that parse_u64 lets through.
            // 0 is accepted and is also the field's default.
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
                !parse_u64(text.c_str(), 10, n) || n > 99) {
                usage = false;
                error = arg + ": '" + text + "' is not a disc number from 0 to 99";
                return false;
            }
            out.disc_scope = int(n);
        } else if (arg == "--debug-port") {
            if (!value(1)) return false;
            const std::string text = argv[++i];
            uint64_t n = 0;
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
                !parse_u64(text.c_str(), 10, n) || n < 1 || n > 65535) {
                usage = false;
                error = arg + ": '" + text + "' is not a port number from 1 to 65535";
                return false;
            }
            out.debug_port = int(n);
        } else if (arg == "--debug-linger-ms") {
            if (!value(1)) return false;
            const std::string text = argv[++i];
            // The result goes straight into the option field, which stays unchanged if the parse
            // fails. The count has no upper limit besides 64 bits.
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
                !parse_u64(text.c_str(), 10, out.debug_linger_ms)) {
                usage = false;
                error = arg + ": '" + text + "' is not a decimal count of milliseconds";
                return false;
            }
        } else if (arg == "--digests") {
            if (!value(1)) return false;
            out.digests_path = argv[++i];
            if (out.digests_path.empty()) {
                error = arg + ": the value is empty";
                return false;
            }
        } else if (arg == "--help" || arg == "-h") {
            // This is a marker and not a message: main compares error with "help", prints the
            // usage text to stdout and ends with status 0 instead of 2.
            error = "help";
            return false;
        } else {
            error = "unknown option '" + arg + "'";
            return false;
        }
    }
    // Done after the loop so that a swap may stand before the --disc it names. With one image a
    // swap to disc 2 is refused, and with none every swap is, since disc numbers start at 1.
    for (const HeadlessDiscSwap &swap : out.swaps) {
        if (swap.disc > int(out.discs.size())) {
            error = "--disc-swap: disc " + std::to_string(swap.disc) + " is not in the roster of " +
                    std::to_string(out.discs.size()) + " --disc image" + (out.discs.size() == 1 ? "" : "s");
            usage = false;
            return false;
        }
    }
    if (!out.screenshot.empty() && !out.present) {
        error = "--screenshot needs --present";
        usage = false;
        return false;
    }
    // The software and Vulkan renderers draw at 1x to 4x.
    if (out.renderer != 1 && out.scale > 4) {
        error = "--scale: '" + std::to_string(out.scale) + "' is not from 1 to 4 with the " +
                (out.renderer == 2 ? "vulkan" : "software") + " renderer";
        usage = false;
        return false;
    }
    // A cycle limit alone stops at that cycle, not at the default frame count.
    if (out.cycles && !out.frames_given) out.frames = 0;
    // Must come after the default frame count is dropped. "--cycles 5000" alone arrives with
    // frames 0 and passes through its cycle limit; "--frames 0" alone has nothing left and is
    // refused. "--until-tty TEXT" alone keeps the default of 300 frames as a limit.
    if (!out.frames && !out.cycles && out.until_tty.empty() && !out.until_exit) {
        error = "no stop condition: --frames 0 needs --cycles N, --until-tty TEXT or --until-exit";
        return false;
    }
    return true;
}

bool headless_read_bios(const std::string &path, std::vector<uint8_t> &image, std::string &error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open the BIOS image (" + std::strerror(errno) + ")";
        return false;
    }
    // The whole file is read before its size is judged, so the message can give the real size. On
    // a wrong size image keeps what was read, so callers must go by the return value. The contents
    // are not judged here; main looks up a backend for them.
    image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (image.size() != 512u * 1024u) {
        error = path + ": a BIOS image is 524288 bytes, this file has " + std::to_string(image.size());
        return false;
    }
    return true;
}

std::optional<Tolvane::PS1Executable> headless_read_exe(const std::string &path, uint32_t ram_bytes,
                                                        std::string &error, std::string &warning) {
    // The parser has one text for both outcomes: it becomes the error when there is no executable
    // and the warning when there is one.
    std::string text;
    auto exe = Tolvane::PS1ExeParser::parse_file(path, text);
    if (!exe) {
        error = path + ": " + text;
        return std::nullopt;
    }
    warning = text;
    // The mask drops the segment bits of the load address, and the sum is taken in 64 bits so a
    // huge size cannot wrap round to a small end. With 2 MiB of RAM, address 0x80010000 and size
    // 0x1F0000 end at 0x200000, which just fits; one byte more is refused.
    const uint64_t end = uint64_t(exe->header.t_addr & 0x1FFFFFFFu) + exe->header.t_size;
    if (end > ram_bytes) {
        char buf[160];
        std::snprintf(buf, sizeof buf, ": the image ends at 0x%08llX, past the %u KiB of RAM",
                      (unsigned long long)end, ram_bytes / 1024u);
        error = path + buf;
        return std::nullopt;
    }
    return exe;
}
