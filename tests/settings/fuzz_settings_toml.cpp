// Fuzz target: the input as settings.toml, read leniently, then written back
// and read again. Every set member must hold a value the file format
// accepts, a file that is not TOML must set nothing but its flag, and the
// rewrite must read back as the record it came from (less turbo_loads, which
// is never written, and with the global dead zone carried to every player).
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/config_loader.h"

namespace {

using TolvaneV4::Setting;
using TolvaneV4::UserSettings;

// Files on a memory file system where there is one: the rewrite is synced to
// the disk at every input.
struct Folder {
    std::string dir;
    // Keeps the first base where a folder can be made. mkdtemp replaces the six X's in place, so
    // the template has to be a writable string, and it then holds the real path.
    Folder() {
        for (const char *base : {"/dev/shm", "/tmp"}) {
            std::string tmpl = std::string(base) + "/settings_fuzz_XXXXXX";
            if (mkdtemp(tmpl.data())) {
                dir = tmpl;
                break;
            }
        }
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor. An abort
    // from require skips static destructors, so after a failed check the folder and its files
    // remain.
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string file(const char *name) const { return dir + "/" + name; }
};

// Prints the broken rule first and then aborts, which the fuzzer takes as a crash and so keeps the
// input.
void require(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "settings.toml fuzz: %s\n", what);
    std::abort();
}

bool in(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }
// An unset member passes whatever its value holds; only values taken from the file are held to the
// range.
bool unset_or(const Setting<int32_t> &s, int64_t lo, int64_t hi) { return !s.set || in(s.value, lo, hi); }
template <class T> bool unset_or_filled(const Setting<T> &s) { return !s.set || !s.value.empty(); }

// Members tested through unset_or may be absent. The rewind depth and interval, frequency, disc
// number and timing mode are tested by value alone, so their defaults must satisfy the same rules.
void check_values(const UserSettings &s) {
    require(unset_or(s.renderer, 0, 2) && unset_or(s.supersampling, 1, 32) && unset_or(s.window_width, 640, 7680),
            "video sizes");
    // -1 and 1 are accepted apart from the range 2 to 8640, so 0 fails.
    require(!s.internal_resolution.set || s.internal_resolution.value == -1 || s.internal_resolution.value == 1 ||
                in(s.internal_resolution.value, 2, 8640),
            "internal resolution");
    require(unset_or(s.texture_filtering, 0, 1) && unset_or(s.fmv_filter, 0, 3) && unset_or(s.crt_filter, 0, 3) &&
                unset_or(s.fullscreen, 0, 2) && unset_or(s.vsync, -1, 1),
            "video words");
    // Written as two comparisons that must both hold, so a NaN, for which each is false, is
    // rejected too.
    require(!s.scanline_strength.set ||
                (s.scanline_strength.value >= 0.0 && s.scanline_strength.value <= 1.0),
            "scanline strength");
    // Zero or at least 90: a set value of 60 fails.
    require(!s.frame_interpolation_fps.set || s.frame_interpolation_fps.value == 0 ||
                s.frame_interpolation_fps.value >= 90,
            "interpolation rate");
    const int32_t depth = s.rewind_depth.value, interval = s.rewind_interval.value;
    require(depth == 50 || depth == 100 || depth == 150 || depth == 200, "rewind depth");
    require(interval == 1 || interval == 4 || interval == 8 || interval == 12 || interval == 15, "rewind interval");
    for (const Setting<int32_t> *pad : {&s.rewind_pad, &s.save_state_menu_pad, &s.fast_forward_pad,
                                        &s.fast_forward_toggle_pad})
        require(unset_or(*pad, 0, 2098151), "pad code");
    const int32_t f = s.frequency.value;
    require(f == 32000 || f == 32040 || f == 44100 || f == 48000, "frequency");
    require(s.disc_selected.value >= 1, "disc number");
    require(unset_or_filled(s.player_name) && unset_or_filled(s.lobby_url) && unset_or_filled(s.language) &&
                unset_or_filled(s.bios_path) && unset_or_filled(s.disc_path) && unset_or_filled(s.memcard_dir) &&
                unset_or_filled(s.card1) && unset_or_filled(s.card2),
            "empty text");
    for (int p = 0; p < 5; p++) {
        require(unset_or_filled(s.pad_device[p]), "device");
        require(unset_or(s.pad_mode[p], 1, 2) && unset_or(s.pad_deadzone[p], 0, 32767), "player");
    }
    require(unset_or(s.deadzone, 0, 32767) && unset_or(s.extra_early, 0, 60) && unset_or(s.extra_late, 0, 60),
            "ranges");
    const std::string &mode = s.vantrok_timing_mode.value;
    require(mode == "stock" || mode == "off" || mode == "medium" || mode == "permissive" || mode == "easy" ||
                mode == "custom",
            "vantrok mode");
}

// What the rewrite of s reads back as.
UserSettings reread_form(UserSettings s) {
    // s is a copy, so the caller's record stays as loaded. Assigning the whole default setting
    // resets the set flag along with the value.
    s.turbo_loads = UserSettings{}.turbo_loads;
    if (s.pad_deadzone[0].set || s.deadzone.set) {
        // The first player's dead zone wins over the global one. With player one at 8000, the
        // global at 5000 and player three at 3000, the global and the unset players become 8000
        // and player three keeps 3000. If only a later player has one, nothing is carried.
        const int32_t dz = s.pad_deadzone[0].set ? s.pad_deadzone[0].value : s.deadzone.value;
        s.deadzone.assign(dz);
        for (Setting<int32_t> &p : s.pad_deadzone)
            if (!p.set) p.assign(dz);
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Static, so one folder serves all inputs of the process.
    static Folder folder;
    const std::string in_path = folder.file("settings.toml"), out_path = folder.file("rewritten.toml");
    {
        // Truncating drops the tail of a longer earlier input, and the enclosing block closes the
        // stream so that the bytes are in the file before the load.
        std::ofstream out(in_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    // No try block here, unlike a reader that may refuse by throwing: bad input has to come back
    // as parse_failed, and an escaping exception ends the run as a crash.
    const UserSettings s = TolvaneV4::load_user_settings(in_path);
    if (s.parse_failed) {
        // A default record with just the flag raised, so the comparison catches any member set
        // before the parse failed.
        UserSettings flagged;
        flagged.parse_failed = true;
        require(s == flagged, "a refused file set members");
        return 0;
    }
    check_values(s);
    require(TolvaneV4::save_user_settings(out_path, s), "the rewrite failed");
    UserSettings back = TolvaneV4::load_user_settings(out_path);
    require(!back.parse_failed, "the rewrite is not valid TOML");
    UserSettings want = reread_form(s);
    // The strength is text with six significant digits, so it is compared within a tolerance:
    // 0.1234567 comes back as 0.123457, about 3e-7 away.
    require(back.scanline_strength.set == want.scanline_strength.set &&
                std::fabs(back.scanline_strength.value - want.scanline_strength.value) <= 5e-6,
            "scanline strength changed");
    // Already checked above, so the wanted value is copied in to let the whole-record comparison
    // below be exact for everything else.
    back.scanline_strength = want.scanline_strength;  // six significant digits
    require(back == want, "the rewrite reads back differently");
    return 0;
}
