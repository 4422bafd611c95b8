// The game.toml reader: finds and parses the file, then reads its tables in a
// fixed order into one GameConfig ([game] or [program] with the executable
// layout, [netplay], [recompiler] with its patches, [video] "offer_vulkan",
// [data_shards], the function lists, [load_accel.vsync_query], the
// widescreen tables (game_toml_widescreen.cpp), and last the runtime
// preferences), so a file with several problems always reports the same one.
// Also the typed readers of the widescreen tables.
#include <optional>
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "config/config_loader.h"
#include "config/config_loader_internal.h"
#include "config/ps1_exe_parser.h"

namespace fs = std::filesystem;

namespace TolvaneV4 {

namespace {

// Builds a complete GameConfig from a file or throws. load_game_config first fixes the absolute
// path and the project root, because relative file names resolve against that root, then parses
// the file and hands its root table to GameTomlLoader, which fills the record through a reference.
// The loader's steps depend on each other: the executable name read with the game table later
// supplies the default output stem, and the recompiler table must be proved present before its
// lists are read. The GameTomlReader methods at the end are small checked getters, each working on
// the one table its object holds.
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;
constexpr uint32_t kDefaultStackBase = 0x801FFFF0u;
constexpr uint32_t kPageMask = 0xFFFu;

// Being noreturn, it lets the code after a failed check rely on the condition, with no dummy value
// to return.
[[noreturn]] void fail(const std::string &message) { throw std::runtime_error(message); }

std::string lowered(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// Keeps file order, which matters because serials and fingerprints belong to discs by index.
std::vector<std::string> read_string_list(const TomlValue &list) {
    std::vector<std::string> out;
    for (size_t i = 0; i < list.size(); i++) out.push_back(list[i].as_string());
    return out;
}

// What the executable's header says of its layout, when it can be read.
struct DetectedLayout {
    uint32_t load_address;
    uint32_t entry_pc;
    uint32_t text_size;  // rounded up to whole 4 KiB pages
    uint32_t stack_base;
};

// Every failure to read or parse the file gives nullopt and no message; read_layout decides
// whether the missing values are an error.
std::optional<DetectedLayout> detect_layout(const fs::path &exe) {
    std::string reason;  // an unreadable executable only means nothing was detected
    std::optional<Tolvane::PS1Executable> parsed = Tolvane::PS1ExeParser::parse_file(exe, reason);
    if (!parsed) return std::nullopt;
    const Tolvane::PS1ExeHeader &h = parsed->header;
    // Adding 0xFFF and clearing the low 12 bits rounds up: 0x1234 becomes 0x2233 and then 0x2000,
    // while an exact 0x2000 stays 0x2000.
    return DetectedLayout{h.t_addr, h.pc0, uint32_t((uint64_t(h.t_size) + kPageMask) & ~uint64_t(kPageMask)),
                          h.s_addr};
}

// Holds references to the root table and the record, so both must outlive it. config_path and
// project_root must already be filled in, since messages and path resolution use them. A throw
// leaves the record half filled, which is harmless only because load_game_config owns it and never
// returns it in that case.
class GameTomlLoader {
public:
    GameTomlLoader(const TomlValue &root, GameConfig &cfg) : root_(root), cfg_(cfg) {}

    void read_all() {
        read_game();
        read_netplay();
        read_recompiler();
        // This is the record's own offer_vulkan; RuntimeConfig has a separate member of the same
        // name, which this line does not touch.
        cfg_.offer_vulkan = read_video_offer_vulkan();
        if (std::optional<TomlValue> shards = root_.find_table("data_shards"))
            read_hex_list(*shards, "funcs", "data_shards.funcs", cfg_.data_shard_funcs);
        read_recompiler_lists();
        read_vsync_query();
        read_widescreen_tables(root_, cfg_);
        // Read last, so a runtime-preference error shows only when every
        // other table is valid.
        cfg_.runtime = parse_runtime_block(root_, cfg_.project_root);
    }

private:
    std::string path_text() const { return cfg_.config_path.string(); }
    fs::path resolve(const std::string &name) const { return host_resolve(cfg_.project_root, name); }

    void read_game() {
        std::optional<TomlValue> game = root_.find_table("game");
        // [program] is looked at only when [game] is absent; the two are never merged. Later
        // messages say [game] in either case.
        if (!game) game = root_.find_table("program");
        if (!game) fail(fmt::format("{}: missing [game] (or [program]) block", path_text()));
        const TomlValue &t = *game;

        cfg_.name = toml_find<std::string>(t, "name");
        cfg_.id = toml_find_or<std::string>(t, "id", "");
        cfg_.region = toml_find_or<std::string>(t, "region", "");
        cfg_.players = int32_t(toml_find_or<int64_t>(t, "players", 1));

        std::optional<TomlValue> exe = t.find("exe");
        if (!exe) exe = t.find("rom");
        if (!exe) fail(fmt::format("{}: [game] missing 'exe' or 'rom' field", path_text()));
        // The text is kept as written because read_recompiler derives the default output stem from
        // it.
        exe_as_written_ = exe->as_string();
        cfg_.exe = resolve(exe_as_written_);

        // Must follow the assignment of cfg_.exe, the path that detect_layout opens.
        read_layout(t);

        // "discs" wins over "disc" when both are given, and a single disc becomes a list of one.
        // With neither key the list stays empty, and that is no error.
        if (std::optional<TomlValue> discs = t.find("discs")) {
            for (const std::string &disc : read_string_list(*discs)) cfg_.discs.push_back(resolve(disc));
        } else if (std::optional<TomlValue> disc = t.find("disc")) {
            cfg_.discs.push_back(resolve(disc->as_string()));
        }
        if (std::optional<TomlValue> serials = t.find("disc_serials")) cfg_.disc_serials = read_string_list(*serials);
        if (std::optional<uint32_t> crc = find_hex(t, "disc_crc", "game.disc_crc")) {
            cfg_.disc_crc = *crc;
            // The flag tells a written checksum of 0 from a missing key.
            cfg_.has_disc_crc = true;
        }
        // Folded so that hexadecimal digits written in either case give the same record.
        cfg_.disc_sha1 = lowered(toml_find_or<std::string>(t, "disc_sha1", ""));
    }

    // The four layout keys, each taken from the executable's header when the
    // file leaves it out; the executable is opened only then.
    void read_layout(const TomlValue &t) {
        std::optional<DetectedLayout> detected;
        // One missing key is enough to open the executable, but a key that is written still wins
        // over the header's value below.
        bool all_given = t.contains("load_address") && t.contains("entry_pc") && t.contains("text_size") &&
                         t.contains("stack_base");
        if (!all_given) detected = detect_layout(cfg_.exe);

        if (std::optional<uint32_t> v = find_hex(t, "load_address", "game.load_address")) {
            cfg_.load_address = *v;
        } else if (detected) {
            cfg_.load_address = detected->load_address;
        } else {
            // Without a written address or a readable header there is no usable default, so
            // loading stops here.
            fail("game.toml: missing 'load_address' in [game] and could not auto-detect from EXE header");
        }
        if (std::optional<uint32_t> v = find_hex(t, "entry_pc", "game.entry_pc")) {
            cfg_.entry_pc = *v;
        } else {
            // Never fails, because load_address is settled by this point, which is why it is read
            // first. With an unreadable executable, a written load_address of 0x80010000 and a
            // written text_size, entry_pc becomes 0x80010000 and the stack base 0x801FFFF0.
            cfg_.entry_pc = detected ? detected->entry_pc : cfg_.load_address;
        }
        if (std::optional<uint32_t> v = find_hex(t, "text_size", "game.text_size")) {
            cfg_.text_size = *v;  // as written, never rounded
        } else if (detected) {
            cfg_.text_size = detected->text_size;
        } else {
            fail("game.toml: missing 'text_size' in [game] and could not auto-detect from EXE header");
        }
        if (std::optional<uint32_t> v = find_hex(t, "stack_base", "game.stack_base")) {
            cfg_.stack_base = *v;
        } else {
            // A header stack base of 0 means the loader's default.
            cfg_.stack_base = (detected && detected->stack_base != 0) ? detected->stack_base : kDefaultStackBase;
        }
    }

    void read_netplay() {
        std::optional<TomlValue> netplay = root_.find_table("netplay");
        // Without the table the record keeps its defaults, which require nothing of a disc.
        if (!netplay) return;
        const TomlValue &t = *netplay;
        NetplayDiscExpect &expect = cfg_.netplay_expect;
        expect.require_cue = toml_find_or<bool>(t, "require_cue", false);
        expect.required_tracks = int32_t(toml_find_or<int64_t>(t, "required_tracks", 0));
        if (std::optional<TomlValue> leadout = t.find("required_leadout_lba")) {
            expect.required_leadout_lba = int32_t(leadout->as_integer());
            // Sector 0 is a value like any other, so presence needs its own flag.
            expect.has_required_leadout_lba = true;
        }
        expect.required_disc_fp = lowered(toml_find_or<std::string>(t, "required_disc_fp", ""));
        if (std::optional<TomlValue> fps = t.find("required_disc_fps")) {
            for (const std::string &fp : read_string_list(*fps)) cfg_.required_disc_fps.push_back(lowered(fp));
        }
        cfg_.local_viewport = lowered(toml_find_or<std::string>(t, "local_viewport", ""));
        // Empty means not set and passes; since the text is already folded, "Vertical_Split" is
        // accepted as well.
        if (!cfg_.local_viewport.empty() && cfg_.local_viewport != "vertical_split") {
            fail(fmt::format("[netplay] local_viewport must be \"vertical_split\", got '{}'", cfg_.local_viewport));
        }
        const std::string aspect = lowered(toml_find_or<std::string>(t, "local_viewport_aspect", ""));
        if (!aspect.empty()) {
            // The value is checked before its dependency on local_viewport, so a misspelt aspect
            // is reported as such even when local_viewport is missing too.
            if (aspect != "16:9" && aspect != "21:9" && aspect != "adaptive") {
                fail(fmt::format("[netplay] local_viewport_aspect must be \"16:9\", \"21:9\", or \"adaptive\", "
                                 "got '{}'",
                                 aspect));
            }
            if (cfg_.local_viewport.empty()) fail("[netplay] local_viewport_aspect requires local_viewport");
        }
        cfg_.local_viewport_aspect = aspect;
    }

    void read_recompiler() {
        std::optional<TomlValue> recompiler = root_.find_table("recompiler");
        if (!recompiler) fail(fmt::format("{}: missing [recompiler] block", path_text()));
        const TomlValue &t = *recompiler;
        // Tested separately so that the message names the file and the table.
        if (!t.contains("seeds")) fail(fmt::format("{}: [recompiler] missing 'seeds' field", path_text()));
        cfg_.seeds = resolve(toml_find<std::string>(t, "seeds"));
        if (std::optional<TomlValue> v = t.find("bios_thunks")) cfg_.bios_thunks = resolve(v->as_string());
        if (std::optional<TomlValue> v = t.find("bios_config")) cfg_.bios_config = resolve(v->as_string());
        cfg_.out_dir = resolve(toml_find_or<std::string>(t, "out_dir", "generated"));
        cfg_.strict = toml_find_or<bool>(t, "strict", true);
        cfg_.discovery = toml_find_or<std::string>(t, "discovery", "whole-image");
        // Compared exactly as written, unlike the netplay texts: "Reachable" is refused.
        if (cfg_.discovery != "whole-image" && cfg_.discovery != "reachable") {
            fail(fmt::format("{}: [recompiler].discovery must be 'whole-image' or 'reachable'", path_text()));
        }
        if (std::optional<TomlValue> v = t.find("out_stem")) {
            // A given stem is used unchanged; only a derived one loses its .bin or .exe ending.
            cfg_.out_stem = v->as_string();
        } else {
            // The executable's file name as written: empty for a name ending
            // in a separator.
            cfg_.out_stem = derive_out_stem(fs::path(exe_as_written_).filename().string());
        }
        if (std::optional<TomlValue> patches = t.find("patch")) read_patches(*patches);
    }

    // Reads the patches in file order and stops at the first bad one. The fields of an entry are
    // read before its rules are checked, so a malformed hexadecimal text is reported ahead of a
    // duplicate id in the same entry.
    void read_patches(const TomlValue &entries) {
        std::set<std::string> ids;
        std::set<uint32_t> physical;
        for (size_t i = 0; i < entries.size(); i++) {
            const TomlValue entry = entries[i];
            RecompilerPatch patch;
            patch.id = toml_find<std::string>(entry, "id");
            patch.address = read_hex(entry, "address", "recompiler.patch.address");
            patch.expected = read_hex(entry, "expected", "recompiler.patch.expected");
            patch.replacement = read_hex(entry, "replacement", "recompiler.patch.replacement");
            patch.note = toml_find_or<std::string>(entry, "note", "");

            if (patch.id.empty()) fail("recompiler.patch.id must not be empty");
            // MIPS instructions are 4 bytes long and aligned, so 0x80010004 passes and 0x80010002
            // is refused.
            if (patch.address % 4 != 0) {
                fail(fmt::format("{}: recompiler patch '{}' address 0x{:08X} is not instruction-aligned",
                                 path_text(), patch.id, patch.address));
            }
            // insert reports false in second when the id is already in the set, so one call both
            // tests and records it.
            if (!ids.insert(patch.id).second)
                fail(fmt::format("{}: duplicate [[recompiler.patch]] id '{}'", path_text(), patch.id));
            // KUSEG, KSEG0 and KSEG1 forms of one word are one site.
            uint32_t site = patch.address & kPhysicalMask;
            if (!physical.insert(site).second) {
                fail(fmt::format("{}: duplicate [[recompiler.patch]] physical address 0x{:08X} (KUSEG/KSEG "
                                 "aliases are one site)",
                                 path_text(), site));
            }
            // The stored patch keeps its address as written; the masked form serves only the
            // duplicate test. The move comes last because the checks and messages above still use
            // the id.
            cfg_.patches.push_back(std::move(patch));
        }
    }

    bool read_video_offer_vulkan() const {
        std::optional<TomlValue> video = root_.find_table("video");
        return video ? toml_find_or<bool>(*video, "offer_vulkan", false) : false;
    }

    void read_recompiler_lists() {
        // Can use at() without a test because read_recompiler has already thrown if the table is
        // missing.
        const TomlValue t = root_.at("recompiler");
        read_hex_list(t, "mod_function_entry_funcs", "recompiler.mod_function_entry_funcs",
                      cfg_.mod_function_entry_funcs);
        read_hex_list(t, "hot_funcs", "recompiler.hot_funcs", cfg_.hot_funcs);
        cfg_.load_charge_batch = toml_find_or<bool>(t, "load_charge_batch", false);
        read_hex_list(t, "load_charge_batch_funcs", "recompiler.load_charge_batch_funcs",
                      cfg_.load_charge_batch_funcs);
        // Batching switched on without a list of its own applies to the hot functions, so
        // hot_funcs must be read before this. An empty written list counts as none, and with
        // batching off nothing is copied.
        if (cfg_.load_charge_batch && cfg_.load_charge_batch_funcs.empty())
            cfg_.load_charge_batch_funcs = cfg_.hot_funcs;
    }

    // The game's vsync-query routine and the four words it works with are
    // given together or not at all.
    void read_vsync_query() {
        std::optional<TomlValue> accel = root_.find_table("load_accel");
        if (!accel) return;
        std::optional<TomlValue> query = accel->find_table("vsync_query");
        if (!query) return;
        const TomlValue &t = *query;
        // The test below compares with the literal 5, the length of this list; a key added here
        // needs that number changed and its own read further down.
        static constexpr const char *kKeys[] = {"func", "counter_addr", "gpustat_ptr_addr", "timer1_ptr_addr",
                                                "timer1_cache_addr"};
        int present = 0;
        for (const char *key : kKeys) present += t.contains(key) ? 1 : 0;
        // With none of the five keys the feature is off, and the event_horizon keys are not looked
        // at even if they are given.
        if (present == 0) return;
        // Giving only func and counter_addr makes present 2, which is refused here before a field
        // is filled.
        if (present != 5) {
            fail(fmt::format("{}: [load_accel.vsync_query] func, counter_addr, gpustat_ptr_addr, timer1_ptr_addr, "
                             "and timer1_cache_addr must be set together",
                             path_text()));
        }
        cfg_.vsync_query_func = read_hex(t, "func", "load_accel.vsync_query.func");
        cfg_.counter_addr = read_hex(t, "counter_addr", "load_accel.vsync_query.counter_addr");
        cfg_.gpustat_ptr_addr = read_hex(t, "gpustat_ptr_addr", "load_accel.vsync_query.gpustat_ptr_addr");
        cfg_.timer1_ptr_addr = read_hex(t, "timer1_ptr_addr", "load_accel.vsync_query.timer1_ptr_addr");
        cfg_.timer1_cache_addr = read_hex(t, "timer1_cache_addr", "load_accel.vsync_query.timer1_cache_addr");
        // The event-horizon settings are optional extras, reached only once the five required
        // words have been read.
        read_hex_list(t, "event_horizon_sites", "load_accel.vsync_query.event_horizon_sites",
                      cfg_.event_horizon_sites);
        read_hex_list(t, "event_horizon_extra_sites", "load_accel.vsync_query.event_horizon_extra_sites",
                      cfg_.event_horizon_extra_sites);
        cfg_.event_horizon_any = toml_find_or<bool>(t, "event_horizon_any", false);
    }

    const TomlValue &root_;
    GameConfig &cfg_;
    std::string exe_as_written_;
};

} // namespace

// Errors come out as exceptions, and the record is returned only after every reader has finished.
GameConfig load_game_config(const fs::path &file) {
    GameConfig cfg;
    // Made absolute first, so that messages show the full path and the project root search has
    // real parent folders to climb.
    cfg.config_path = file.has_root_directory() ? file : fs::absolute(file);
    // Any kind of object counts as existing (a folder is refused by the parse).
    if (!fs::exists(fs::symlink_status(cfg.config_path)))
        fail(fmt::format("game config not found: {}", cfg.config_path.string()));
    cfg.project_root = find_project_root(cfg.config_path);

    // Declared outside the try block so that the document stays alive while its root is read
    // below.
    std::optional<TomlDocument> doc;
    try {
        doc = TomlDocument::parse_file(cfg.config_path);
    } catch (const TomlSyntaxError &e) {
        fail(fmt::format("TOML syntax error in {}: {}", cfg.config_path.string(), e.what()));
    }
    const TomlValue root = doc->root();
    GameTomlLoader(root, cfg).read_all();
    return cfg;
}

// ---- typed readers of the widescreen tables ----------------------------------

void GameTomlReader::read_cull_site_list(const std::string &key, std::vector<uint32_t> &list) const {
    // The key serves twice, to look up the list and as the last part of the name shown in errors.
    read_hex_list(table_, key, "widescreen.cull." + key, list);
}

void GameTomlReader::read_hex_triple(const std::string &key, std::array<uint32_t, 3> &triple) const {
    const TomlValue values = table_.at(key);
    // The count is checked before the first write, so a list of the wrong length leaves the triple
    // untouched. A bad hexadecimal text can still throw after earlier elements were stored.
    if (values.size() != 3) {
        fail(fmt::format("{}: [widescreen.cull.aspect_cone] {} must contain exactly three values",
                         config_path_.string(), key));
    }
    for (size_t i = 0; i < 3; i++) triple[i] = parse_hex(values[i].as_string(), "widescreen.cull.aspect_cone." + key);
}

int32_t GameTomlReader::read_site_reg(const std::string &key, int32_t fallback) const {
    // Judged as written: a value beyond 32 bits never wraps into range.
    const int64_t reg = toml_find_or<int64_t>(table_, key, fallback);
    // The range is that of the 32 MIPS general registers. 4294967300 cut to 32 bits would be 4 and
    // pass, but as a 64-bit number it is refused. The fallback goes through the same test.
    if (reg < 0 || reg > 31) {
        fail(fmt::format("{}: [[widescreen.cull.aspect_cone.sites]] {} must be in [0, 31]", config_path_.string(),
                         key));
    }
    return int32_t(reg);
}

uint32_t GameTomlReader::read_bg2d_positive(const std::string &key, uint32_t fallback) const {
    std::optional<TomlValue> value = table_.find(key);
    // The fallback is returned without the range check, so the caller answers for it.
    if (!value) return fallback;
    // Held as a signed 64-bit number so that -1 is seen as negative and not as 4294967295, the
    // largest value accepted.
    int64_t v = value->as_integer();
    if (v < 1 || v > int64_t(0xFFFFFFFF)) fail(fmt::format("widescreen.bg2d.{} must be a positive 32-bit integer", key));
    return uint32_t(v);
}

uint32_t GameTomlReader::read_bg2d_hex(const std::string &key) const {
    // A missing key and a written zero both give 0, so callers cannot tell them apart.
    return find_hex(table_, key, "widescreen.bg2d." + key).value_or(0);
}

} // namespace TolvaneV4
