// Fuzz target: the input written as game.toml into a scratch folder beside a
// valid GAME.EXE, then load_game_config. A refusal is any exception; a record
// that comes back must hold every rule the reader promises, or the target
// aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "config/config_loader.h"
#include "tests/guestkit/exe_builder.h"
#include "tests/support/scratch_dir.h"

namespace {

using TolvaneV4::GameConfig;
using TolvaneV4::RuntimeConfig;

// Holds what stays the same between inputs: the folder, its executable and the path of game.toml.
// The constructor only computes that path; the fuzz entry point writes the file for each input.
struct Folder {
    ScratchDir dir{"config_fuzz"};
    std::filesystem::path toml;
    Folder() {
        // The marker makes this folder its own project root, which check() later compares with
        // cfg.project_root.
        std::ofstream(dir.file(".gitignore")) << "";
        std::vector<uint8_t> exe = guestkit::make_exe(guestkit::ExeFields{});
        // The temporary stream closes at the end of the statement, so the executable is complete
        // on disk before any load.
        std::ofstream(dir.file("GAME.EXE"), std::ios::binary)
            .write(reinterpret_cast<const char *>(exe.data()), std::streamsize(exe.size()));
        toml = dir.file("game.toml");
    }
};

// Aborts instead of throwing, because the entry point catches std::exception as an ordinary
// refusal and would hide a broken rule. It also lets later checks rely on earlier ones, since
// nothing runs after a failed call.
void require(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "game.toml fuzz: loaded record breaks: %s\n", what);
    std::abort();
}

// Both bounds are inclusive. The 64-bit parameters take int and uint32_t values unchanged, so a
// large unsigned value does not turn negative.
bool in(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

bool lower_ascii(const std::string &s) {
    for (char c : s)
        if (c >= 'A' && c <= 'Z') return false;
    return true;
}

// No NUL, no root, no drive letter, no ".." segment.
bool project_relative(const std::string &dir) {
    if (dir.find('\0') != std::string::npos) return false;
    if (!dir.empty() && (dir[0] == '/' || dir[0] == '\\')) return false;
    // Setting bit 0x20 folds upper-case letters to lower case, so "C:" and "c:" are both refused,
    // while "1:" is not a drive.
    if (dir.size() >= 2 && dir[1] == ':' && ((dir[0] | 0x20) >= 'a' && (dir[0] | 0x20) <= 'z')) return false;
    size_t start = 0;
    for (;;) {
        size_t end = dir.find_first_of("/\\", start);
        // Compares whole segments, split at either slash. For "a/../b" the segments are "a", then
        // "..", which fails; "..a" passes because the segment is longer. An empty name has one
        // empty segment and passes.
        if (dir.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

void check_runtime(const RuntimeConfig &rc) {
    require(rc.warm_cd_routes.size() <= 17, "at most 16 routes and the deprecated one");
    // A route is identified by its arm LBA and first target LBA. Arm 100 with targets {200, 201}
    // clashes with arm 100 and {200, 300}, but not with arm 100 and {201}.
    std::set<std::pair<int, int>> arms;
    for (const RuntimeConfig::WarmCdRoute &r : rc.warm_cd_routes) {
        // Must come before the insert below, which calls lbas.front() and needs at least one
        // entry.
        require(r.arm_lba >= 0 && in(int64_t(r.lbas.size()), 1, 64), "route shape");
        for (int lba : r.lbas) require(lba >= 0, "route LBA");
        require(in(r.instant_max_per_frame, 1, 4096), "route rate");
        require(arms.insert({r.arm_lba, r.lbas.front()}).second, "distinct routes");
    }
    for (const RuntimeConfig::LanguageOption &l : rc.languages) require(!l.code.empty(), "language code");
    require(rc.controller.empty() || rc.controller == "digital" || rc.controller == "dualshock", "controller");
    require(rc.has_controller == !rc.controller.empty(), "controller flag");
    require(!rc.has_memcard_dir || rc.memcard_dir.has_root_directory(), "memcard folder");
    // The value and its flag must agree: without the flag the field stays 0, which lies outside
    // the valid range.
    require(rc.has_instant_max_per_frame ? in(rc.instant_max_per_frame, 1, 4096) : rc.instant_max_per_frame == 0,
            "instant max");
    require(project_relative(rc.overlay_capture_persist_dir), "persist folder");
    require(rc.has_overlay_autocompile_cmd == !rc.overlay_autocompile_cmd.empty(), "compile command flag");
    require(rc.has_overlay_autocompile_cmd_tcc == !rc.overlay_autocompile_cmd_tcc.empty(), "tcc command flag");
    // The mask drops the segment bits, so 0x80010000 is tested as 0x10000, the lowest floor
    // allowed. The range is checked only when the flag is set.
    if (rc.has_overlay_region_floor)
        require(in(rc.overlay_region_floor & 0x1FFFFFFFu, 0x10000, 0x7FFFFF), "overlay region floor");
    require(in(rc.extra_early, 0, 60) && in(rc.extra_late, 0, 60), "timing");
    require(in(rc.supersampling, 1, 32) && in(rc.depth24_trailing_margin, 0, 64), "supersampling");
    // 0, -1 and 1 are accepted as separate values beside the range that starts at 2.
    require(rc.internal_resolution == 0 || rc.internal_resolution == -1 || rc.internal_resolution == 1 ||
                in(rc.internal_resolution, 2, 8640),
            "internal resolution");
    require(in(rc.resolution_reference_lines, 120, 1024), "reference lines");
    require(rc.window_width == 0 || in(rc.window_width, 640, 7680), "window width");
    require(in(rc.texture_filtering, 0, 1) && in(rc.fmv_filter, 0, 3) && in(rc.renderer, 0, 2) &&
                in(rc.crt_filter, 0, 3) && in(rc.vsync, -1, 1),
            "video choices");
    require(rc.frame_interpolation_fps == 0 || rc.frame_interpolation_fps >= 90, "interpolation rate");
    // Both comparisons are false for NaN, so a NaN strength aborts as well.
    require(rc.scanline_strength >= 0.0 && rc.scanline_strength <= 1.0, "scanline strength");
    require(in(rc.fmv_skip_no_xa_hold, 4, 3600), "no-XA hold");
    // Cross-multiplied to stay in integers: the ratio must lie between 4:3 and 32:9. For 16:9 this
    // gives 48 >= 36 and 144 <= 288; for 5:4 it gives 15 >= 16, which fails.
    require(in(rc.aspect_num, 1, 99) && in(rc.aspect_den, 1, 99) && 3 * rc.aspect_num >= 4 * rc.aspect_den &&
                9 * rc.aspect_num <= 32 * rc.aspect_den,
            "aspect ratio");
    require(in(rc.buffer_ms, 30, 500), "audio buffer");
    require(in(rc.p1_mode, 1, 2) && in(rc.p2_mode, 1, 2), "pad modes");
    require(rc.has_p1_device == !rc.p1_device.empty() && rc.has_p2_device == !rc.p2_device.empty(), "devices");
    require(in(rc.deadzone, 0, 32767) && in(rc.anti_deadzone, 0, 32767) && in(rc.multitap_port, 1, 2), "pads");
}

// The R3000A fields of an instruction word.
uint32_t op_of(uint32_t w) { return w >> 26; }
uint32_t rs_of(uint32_t w) { return (w >> 21) & 31u; }
uint32_t rt_of(uint32_t w) { return (w >> 16) & 31u; }
uint32_t imm_of(uint32_t w) { return w & 0xFFFFu; }

// One physical address per record of a list.
template <class Records> bool distinct_sites(const Records &records) {
    std::set<uint32_t> seen;
    for (const auto &r : records)
        if (!seen.insert(r.address & 0x1FFFFFFFu).second) return false;
    return true;
}

void check_widescreen(const GameConfig &cfg) {
    require(cfg.sprite_tag_funcs.empty() || cfg.sprite_anchor_addr != 0, "sprite anchor");
    require(cfg.gameplay_state_addr == 0 || !cfg.gameplay_state_values.empty(), "gameplay state values");
    // Either a non-empty range or both ends zero, which stands for no range. Equal non-zero ends
    // fail.
    require(cfg.nw_left_hud_packet_lo < cfg.nw_left_hud_packet_hi ||
                (cfg.nw_left_hud_packet_lo == 0 && cfg.nw_left_hud_packet_hi == 0),
            "HUD packet range");
    require(cfg.nw_textured_edge_scale == 0 || in(cfg.nw_textured_edge_scale, 100, 400), "textured edge scale");
    for (const TolvaneV4::WidescreenSignedBoundSite &s : cfg.signed_x_bound) {
        const uint32_t op = op_of(s.expected);
        // Opcode 15 is LUI; 9 and 13 are ADDIU and ORI. With rs as register zero the latter two
        // simply load their immediate, and a zero target register or zero immediate is refused.
        require(op == 15 || ((op == 9 || op == 13) && rs_of(s.expected) == 0 && rt_of(s.expected) != 0 &&
                             imm_of(s.expected) != 0),
                "signed bound instruction");
    }
    require(distinct_sites(cfg.signed_x_bound), "signed bound sites");
    require(cfg.clip_edge_width == 0 || in(cfg.clip_edge_width, 1, 1024), "clip edge width");
    for (const TolvaneV4::WidescreenCullKeepSite &s : cfg.cull_keep) {
        const uint32_t op = op_of(s.expected), fn = s.expected & 0x3Fu;
        // These are the MIPS set-on-less-than forms: SLTI (10) and SLTIU (11), or SLT (42) and
        // SLTU (43) under opcode 0. Each yields 0 or 1, hence the two values allowed for result.
        require(op == 10 || op == 11 || (op == 0 && (fn == 42 || fn == 43)), "keep instruction");
        require(s.result == 0 || s.result == 1, "keep result");
    }
    require(distinct_sites(cfg.cull_keep), "keep sites");
    for (const TolvaneV4::WidescreenAngleSite &s : cfg.cull_angle) {
        // ADDI or ADDIU from register zero, so the instruction loads a constant. The upper limit
        // of 1023 also keeps the immediate clear of its sign bit.
        require((op_of(s.expected) == 8 || op_of(s.expected) == 9) && rs_of(s.expected) == 0 &&
                    in(imm_of(s.expected), 1, 1023) && s.address % 4 == 0,
                "angle site");
    }
    require(distinct_sites(cfg.cull_angle), "angle sites");
    const TolvaneV4::WidescreenAspectCone &cone = cfg.aspect_cone;
    if (cone.sites.empty()) {
        // Without sites the whole cone must equal a default-constructed one, so a partly filled
        // cone cannot come back unnoticed.
        require(cone == TolvaneV4::WidescreenAspectCone{}, "no cone without sites");
    } else {
        require(in(cone.object_type_offset, 0, 65535) && cone.forward_addr % 2 == 0, "cone table");
        for (int32_t reg : {cone.object_reg, cone.x_reg, cone.z_reg, cone.y_reg}) require(in(reg, 0, 31), "cone reg");
        require(in(cone.hysteresis_pixels, 0, 256) && in(cone.queue_reserve, 0, 256), "cone margins");
        uint32_t masks = 0;
        for (int i = 0; i < 3; i++) {
            // The reserve must leave room in every queue, and no type bit may belong to two
            // queues. With masks 3 and then 2, bit 1 is already in the running set and the second
            // queue fails.
            require(cone.queue_count_addrs[i] % 2 == 0 && in(cone.queue_capacities[i], 1, 32767) &&
                        cone.queue_reserve < cone.queue_capacities[i] && (cone.queue_type_masks[i] & masks) == 0,
                    "cone queues");
            masks |= cone.queue_type_masks[i];
        }
        for (const TolvaneV4::WidescreenAspectConeSite &s : cone.sites) {
            // The mask 0x7FF takes in the shift field as well as the function code, so only an SLT
            // with a zero shift field matches; opcode 10 is SLTI.
            require(op_of(s.expected) == 10 || (op_of(s.expected) == 0 && (s.expected & 0x7FFu) == 42),
                    "cone site instruction");
            require(in(s.cosine_threshold, 1, 1023) && s.address % 4 == 0, "cone site");
            for (int32_t reg : {s.object_reg, s.x_reg, s.z_reg, s.y_reg}) require(in(reg, 0, 31), "cone site reg");
        }
        require(distinct_sites(cone.sites), "cone sites");
    }
    require(in(cfg.guard_pixels, 0, 256) && in(cfg.activation_guard_pixels, 0, 256), "guards");
    // Clearing the lowest set bit must leave nothing, so the count is a power of two: 64 & 63 is
    // 0, but 48 & 47 is 32. Zero would pass that test and is excluded first.
    require(cfg.ring_cols != 0 && (cfg.ring_cols & (cfg.ring_cols - 1)) == 0, "ring columns");
    require(cfg.layer_count != 0 && cfg.layer_struct_stride != 0 && cfg.packet_cap != 0, "streamer sizes");

    // Hashing reads the record and never changes it.
    const GameConfig before = cfg;
    (void)TolvaneV4::overlay_codegen_config_hash(cfg);
    require(before == cfg, "record changed by the hash");
}

void check(const GameConfig &cfg, const Folder &folder) {
    require(cfg.config_path == folder.toml, "config path");
    // Holds because of the .gitignore that Folder writes; without it the root could be found
    // elsewhere.
    require(cfg.project_root == std::filesystem::path(folder.dir.path()), "project root");
    require(cfg.exe.has_root_directory() && cfg.seeds.has_root_directory() && cfg.out_dir.has_root_directory(),
            "resolved paths");
    for (const std::filesystem::path &d : cfg.discs) require(d.has_root_directory(), "disc path");
    require(cfg.has_disc_crc || cfg.disc_crc == 0, "disc CRC flag");
    require(lower_ascii(cfg.disc_sha1) && lower_ascii(cfg.netplay_expect.required_disc_fp), "lower-case hashes");
    for (const std::string &fp : cfg.required_disc_fps) require(lower_ascii(fp), "lower-case fingerprints");
    require(cfg.local_viewport.empty() || cfg.local_viewport == "vertical_split", "viewport");
    require(cfg.local_viewport_aspect.empty() ||
                ((cfg.local_viewport_aspect == "16:9" || cfg.local_viewport_aspect == "21:9" ||
                  cfg.local_viewport_aspect == "adaptive") &&
                 !cfg.local_viewport.empty()),
            "viewport aspect");
    require(cfg.discovery == "whole-image" || cfg.discovery == "reachable", "discovery");
    std::set<std::string> ids;
    std::set<uint32_t> sites;
    for (const TolvaneV4::RecompilerPatch &p : cfg.patches) {
        require(!p.id.empty() && ids.insert(p.id).second, "patch ids");
        // Patch addresses must be word-aligned and distinct after the segment bits are dropped, so
        // two patches cannot name one instruction through different segments.
        require(p.address % 4 == 0 && sites.insert(p.address & 0x1FFFFFFFu).second, "patch addresses");
    }
    // With batching on and no function list of its own, the record must have no hot functions
    // either. Batching off, or a list that is present, satisfies the rule at once.
    require(!cfg.load_charge_batch || !cfg.load_charge_batch_funcs.empty() || cfg.hot_funcs.empty(),
            "load-charge default");

    check_widescreen(cfg);
    check_runtime(cfg.runtime);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Built on the first call and reused for the life of the process, so each input costs one
    // small file instead of a new folder and executable.
    static Folder folder;
    {
        // A new file each time: truncating or renaming over the old one makes
        // ext4 write it back to the disk at every close.
        std::error_code ec;
        // The error_code overload does not throw, so the first input, when there is no file yet,
        // passes through quietly.
        std::filesystem::remove(folder.toml, ec);
        // The stream lives in this inner block so that it is flushed and closed before the loader
        // opens the file.
        std::ofstream out(folder.toml, std::ios::binary);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    try {
        GameConfig cfg = TolvaneV4::load_game_config(folder.toml);
        // Stays inside the try block without losing failures, because require() ends the process
        // and never reaches the handler.
        check(cfg, folder);
    } catch (const std::exception &) {
        // refused: nothing came back
    }
    return 0;
}
