// The widescreen tables of game.toml: [widescreen] with its switches and the
// signed screen-edge bound sites, [widescreen.cull] with its culling site
// lists, keep and angle records and the aspect-cone object culling, then the
// background streamer ([widescreen.bg2d]), the backdrop and the dome sites.
//
// Every guest instruction that a record names is checked against the
// instruction class the widescreen machinery patches there (R3000A encoding:
// major opcode in bits 31..26, rs 25..21, rt 20..16, immediate 15..0; SPECIAL
// words keep their function in bits 5..0 and the shift amount in 10..6), so a
// record can never point the machinery at the wrong kind of instruction.
// Integers are judged as written, before they are stored in 32 bits, so a
// value beyond 32 bits never wraps into range.
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "config/config_loader.h"
#include "config/config_loader_internal.h"

namespace TolvaneV4 {

namespace {

// Fills the widescreen fields of a GameConfig from the parsed game.toml and throws a runtime_error
// at the first value that breaks a rule. The function at the end builds a reader on the
// [widescreen] table; its read() takes the main switches first, then each subtable that is
// present. Fields are written as they are read, so after a throw the config is partly filled.
// Instruction records go through the small decoders below, then a duplicate check, before they are
// appended to their list.
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;

// R3000A major opcodes and SPECIAL functions the records name.
constexpr uint32_t kOpSpecial = 0;
constexpr uint32_t kOpAddi = 8;
constexpr uint32_t kOpAddiu = 9;
constexpr uint32_t kOpSlti = 10;
constexpr uint32_t kOpSltiu = 11;
constexpr uint32_t kOpOri = 13;
constexpr uint32_t kOpLui = 15;
// Function numbers count only once the major opcode is known to be 0; in an immediate instruction
// the same bits belong to the immediate.
constexpr uint32_t kFnSlt = 42;
constexpr uint32_t kFnSltu = 43;

// The shift of an unsigned word leaves just the six opcode bits, so no mask is needed. Worked
// through the decoders, 0x2402000A gives opcode 9 (ADDIU), rs 0, rt 2 and immediate 10.
constexpr uint32_t op_of(uint32_t w) { return w >> 26; }
constexpr uint32_t rs_of(uint32_t w) { return (w >> 21) & 31u; }
constexpr uint32_t rt_of(uint32_t w) { return (w >> 16) & 31u; }
// The immediate comes out unsigned: an encoded -1 reads as 65535, which the upper limits of the
// range checks on it then refuse.
constexpr uint32_t imm_of(uint32_t w) { return w & 0xFFFFu; }
constexpr uint32_t funct_of(uint32_t w) { return w & 0x3Fu; }

// Being noreturn matters to the callers: code after a failed check counts as unreachable, so a
// variable set on each other path needs no dummy value.
[[noreturn]] void fail(const std::string &message) { throw std::runtime_error(message); }

// Both ends are included. The arguments are 64 bits wide so that a TOML integer can be judged
// before a caller narrows it to int32_t.
bool in_range(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

// An optional integer; a value of another TOML type counts as absent.
int64_t lenient_integer(const TomlValue &table, std::string_view key, int64_t fallback) {
    std::optional<TomlValue> v = table.find(key);
    // The fallback goes through the caller's range check like a written value. A quoted
    // cosine_threshold on an SLT site therefore yields the fallback -1 and is refused there, while
    // a quoted hysteresis_pixels quietly becomes 0.
    return (v && v->is_integer()) ? v->as_integer() : fallback;
}

// Holds references to the table and the config, not copies, so both must outlive the reader. It is
// made for a single read() call.
class WidescreenReader {
public:
    WidescreenReader(const TomlValue &widescreen, GameConfig &cfg) : ws_(widescreen), cfg_(cfg) {}

    // Each subtable is optional, and an absent one leaves its GameConfig fields as they were, so
    // the defaults set there stand. A throw in one subtable keeps the later ones from being read.
    void read() {
        read_main();
        if (std::optional<TomlValue> cull = ws_.find_table("cull")) read_cull(*cull);
        if (std::optional<TomlValue> bg2d = ws_.find_table("bg2d")) read_bg2d(*bg2d);
        if (std::optional<TomlValue> backdrop = ws_.find_table("backdrop")) {
            read_hex_list(*backdrop, "x_sites", "widescreen.backdrop.x_sites", cfg_.backdrop_x_sites);
            read_hex_list(*backdrop, "unsquash_funcs", "widescreen.backdrop.unsquash_funcs",
                          cfg_.backdrop_unsquash_funcs);
        }
        if (std::optional<TomlValue> dome = ws_.find_table("dome"))
            read_hex_list(*dome, "call_sites", "widescreen.dome.call_sites", cfg_.dome_call_sites);
    }

private:
    std::string path_text() const { return cfg_.config_path.string(); }
    // Puts the config file's path before the message, so cfg_.config_path has to be set before
    // reading starts.
    [[noreturn]] void fail_in(const std::string &what) const { fail(path_text() + ": " + what); }
    bool flag(std::string_view key, bool fallback) const { return toml_find_or<bool>(ws_, key, fallback); }

    // A key pair given together or not at all.
    void require_pair(const char *a, const char *b, const std::string &message) const {
        // Compares presence only. Both absent or both present passes, so after this call a test
        // for one key of the pair is enough to know about the other.
        if (ws_.contains(a) != ws_.contains(b)) fail_in(message);
    }

    // [widescreen] in its key order.
    void read_main() {
        read_hex_list(ws_, "sprite_tag_funcs", "widescreen.sprite_tag_funcs", cfg_.sprite_tag_funcs);
        cfg_.sprite_anchor_addr = find_hex(ws_, "sprite_anchor_addr", "widescreen.sprite_anchor_addr").value_or(0);
        // Zero doubles as "no anchor": an anchor written as 0 is refused just like a missing one
        // when functions are listed. With an empty function list either is accepted.
        if (!cfg_.sprite_tag_funcs.empty() && cfg_.sprite_anchor_addr == 0)
            fail_in("[widescreen] sprite_tag_funcs requires sprite_anchor_addr");
        cfg_.hud_sprt_squash = flag("hud_sprt_squash", false);
        cfg_.auto_ui_squash = flag("auto_ui_squash", false);
        cfg_.full_2d = flag("full_2d", false);
        cfg_.gte_game_mode = flag("gte_game_mode", false);
        cfg_.precise_nclip = flag("precise_nclip", false);

        require_pair("gameplay_state_addr", "gameplay_state_values",
                     "[widescreen] gameplay_state_addr and gameplay_state_values must be set together");
        if (ws_.contains("gameplay_state_addr")) {
            cfg_.gameplay_state_addr = read_hex(ws_, "gameplay_state_addr", "widescreen.gameplay_state_addr");
            read_hex_list(ws_, "gameplay_state_values", "widescreen.gameplay_state_values",
                          cfg_.gameplay_state_values);
            // An empty array still counts as present for the pair check above, so emptiness has to
            // be tested on the list after reading.
            if (cfg_.gameplay_state_values.empty()) fail_in("[widescreen] gameplay_state_values must not be empty");
        }
        // Absent switches in this table mean off, except native_wide here and offer further down,
        // which default to on.
        cfg_.native_wide = flag("native_wide", true);
        cfg_.nw_hud_corners = flag("nw_hud_corners", false);

        require_pair("nw_left_hud_packet_lo", "nw_left_hud_packet_hi",
                     "[widescreen] nw_left_hud_packet_lo and nw_left_hud_packet_hi must be set together");
        if (ws_.contains("nw_left_hud_packet_lo")) {
            cfg_.nw_left_hud_packet_lo = read_hex(ws_, "nw_left_hud_packet_lo", "widescreen.nw_left_hud_packet_lo");
            cfg_.nw_left_hud_packet_hi = read_hex(ws_, "nw_left_hud_packet_hi", "widescreen.nw_left_hud_packet_hi");
            // Equal bounds count as an empty range, so hi must be at least one above lo. The two
            // are compared as written, with no address bits masked off, and so should use the same
            // form of address.
            if (cfg_.nw_left_hud_packet_lo >= cfg_.nw_left_hud_packet_hi)
                fail_in("[widescreen] nw_left_hud_packet range is empty or reversed");
        }
        cfg_.nw_backdrop = flag("nw_backdrop", false);
        cfg_.clear_reveal = flag("clear_reveal", false);
        cfg_.nw_flat_backdrop = flag("nw_flat_backdrop", false);
        cfg_.nw_phase_backdrop = flag("nw_phase_backdrop", false);
        cfg_.nw_textured_edges = flag("nw_textured_edges", false);
        const int64_t scale = toml_find_or<int64_t>(ws_, "nw_textured_edge_scale", 0);
        // Zero is the default and lies outside the normal range on purpose of the test: 0, 100 and
        // 400 pass, while 1, 99 and 401 are refused.
        if (scale != 0 && !in_range(scale, 100, 400))
            fail_in("[widescreen] nw_textured_edge_scale must be 0 or in [100, 400]");
        cfg_.nw_textured_edge_scale = int32_t(scale);
        cfg_.nw_full_mirror = flag("nw_full_mirror", false);

        if (std::optional<TomlValue> bounds = ws_.find("signed_x_bound")) read_signed_bounds(*bounds);

        cfg_.offer = flag("offer", true);
        cfg_.offer_ultrawide = flag("offer_ultrawide", false);
        cfg_.adaptive_view = flag("adaptive_view", false);
    }

    // Instructions that load a signed screen edge: LUI (any fields), or
    // ADDIU/ORI of a non-zero immediate from $zero into a real register.
    void read_signed_bounds(const TomlValue &entries) {
        // The set lives for one list. An address may not appear twice here, but nothing in this
        // check stops it from also appearing under keep or angle.
        std::set<uint32_t> seen;
        for (size_t i = 0; i < entries.size(); i++) {
            const TomlValue entry = entries[i];
            WidescreenSignedBoundSite site;
            site.address = read_hex(entry, "address", "widescreen.signed_x_bound.address");
            site.expected = read_hex(entry, "expected", "widescreen.signed_x_bound.expected");
            const uint32_t op = op_of(site.expected);
            // With rs = $zero the loaded value comes from the immediate alone. For example
            // 0x24020140 is ADDIU with rs 0, rt 2 and immediate 320, and passes all three tests
            // below.
            if (op == kOpAddiu || op == kOpOri) {
                if (rs_of(site.expected) != 0)
                    fail_in("[[widescreen.signed_x_bound]] ADDIU/ORI expected must use rs=$zero");
                // The R3000A discards writes to register 0, so such an instruction would load no
                // edge at all.
                if (rt_of(site.expected) == 0)
                    fail_in("[[widescreen.signed_x_bound]] ADDIU/ORI expected must not write $zero");
                if (imm_of(site.expected) == 0)
                    fail_in("[[widescreen.signed_x_bound]] ADDIU/ORI expected must have a non-zero signed screen edge");
            } else if (op != kOpLui) {
                fail_in("[[widescreen.signed_x_bound]] expected must be LUI or ADDIU/ORI");
            }
            // The mask drops the segment bits, so 0x80012340 and 0xA0012340 both become 0x00012340
            // and count as the same instruction. Only the set holds the masked form; the stored
            // site keeps its address as written.
            if (!seen.insert(site.address & kPhysicalMask).second)
                fail_in(fmt::format("duplicate [[widescreen.signed_x_bound]] address 0x{:08X}", site.address));
            cfg_.signed_x_bound.push_back(site);
        }
    }

    // ---- [widescreen.cull] ----

    void read_cull(const TomlValue &cull) {
        const GameTomlReader lists(cull, cfg_.config_path);
        // Pairs each key with the vector it fills, so that the lists all take the same path. A new
        // site list needs a row here as well as its GameConfig member, or its key is not read.
        const std::pair<const char *, std::vector<uint32_t> *> site_lists[] = {
            {"bias_sites", &cfg_.bias_sites},
            {"bias_lower_sites", &cfg_.bias_lower_sites},
            {"range_sites", &cfg_.range_sites},
            {"a1_sites", &cfg_.a1_sites},
            {"screen_x_sites", &cfg_.screen_x_sites},
            {"slti_sites", &cfg_.slti_sites},
            {"slti_lower_sites", &cfg_.slti_lower_sites},
            {"bltz_sites", &cfg_.bltz_sites},
            {"negsub_sites", &cfg_.negsub_sites},
            {"vxrange_sites", &cfg_.vxrange_sites},
            {"depth_sites", &cfg_.depth_sites},
            {"plane_nx_sites", &cfg_.plane_nx_sites},
            {"xclip_load_sites", &cfg_.xclip_load_sites},
            {"nclip_keep_sites", &cfg_.nclip_keep_sites},
            {"nclip_exact_sites", &cfg_.nclip_exact_sites},
            {"branch_keep_sites", &cfg_.branch_keep_sites},
            {"bgez_sites", &cfg_.bgez_sites},
            {"clip_edge_x_load_sites", &cfg_.clip_edge_x_load_sites},
        };
        for (const auto &[key, list] : site_lists) lists.read_cull_site_list(key, *list);

        if (std::optional<TomlValue> width = cull.find("clip_edge_width")) {
            const int64_t w = width->as_integer();
            // An absent key keeps the width that the config already holds. Zero is refused, so it
            // cannot be used to mean "off".
            if (!in_range(w, 1, 1024)) fail_in("[widescreen.cull] clip_edge_width must be 1..1024");
            cfg_.clip_edge_width = int32_t(w);
        }
        if (std::optional<TomlValue> keep = cull.find("keep")) read_keep(*keep);
        if (std::optional<TomlValue> angle = cull.find("angle")) read_angle(*angle);
        if (std::optional<TomlValue> cone = cull.find_table("aspect_cone")) read_aspect_cone(*cone);

        // Both margins are assigned even when their keys are absent and then become 0, whereas
        // clip_edge_width above keeps its earlier value.
        cfg_.guard_pixels = read_guard(cull, "guard_pixels");
        cfg_.activation_guard_pixels = read_guard(cull, "activation_guard_pixels");
        // Given, the lists replace the game's default immediates (an empty
        // array leaves none).
        if (cull.contains("screen_w_imms")) {
            cfg_.screen_w_imms.clear();
            lists.read_cull_site_list("screen_w_imms", cfg_.screen_w_imms);
        }
        if (cull.contains("screen_h_imms")) {
            cfg_.screen_h_imms.clear();
            lists.read_cull_site_list("screen_h_imms", cfg_.screen_h_imms);
        }
        cfg_.auto_screen_x = toml_find_or<bool>(cull, "auto_screen_x", false);
        cfg_.auto_backdrop = toml_find_or<bool>(cull, "auto_backdrop", false);
    }

    // A guard margin in pixels, 0..256.
    int32_t read_guard(const TomlValue &cull, const char *key) const {
        const int64_t v = toml_find_or<int64_t>(cull, key, 0);
        if (!in_range(v, 0, 256)) fail_in(fmt::format("[widescreen.cull] {} must be in [0, 256]", key));
        return int32_t(v);
    }

    // Set-on-less-than comparisons whose result the site keeps.
    void read_keep(const TomlValue &entries) {
        std::set<uint32_t> seen;
        for (size_t i = 0; i < entries.size(); i++) {
            const TomlValue entry = entries[i];
            WidescreenCullKeepSite site;
            site.address = read_hex(entry, "address", "widescreen.cull.keep.address");
            site.expected = read_hex(entry, "expected", "widescreen.cull.keep.expected");
            const int64_t result = toml_find<int64_t>(entry, "result");
            const uint32_t op = op_of(site.expected);
            // Opcode 0 covers many register instructions, so the function field must decide there.
            // 0x0043102A has function 42 (SLT) and is accepted; 0x00431021 has function 33 (ADDU)
            // and is not. The shift amount is not looked at here, unlike at the cone sites.
            const bool compare = op == kOpSlti || op == kOpSltiu ||
                                 (op == kOpSpecial &&
                                  (funct_of(site.expected) == kFnSlt || funct_of(site.expected) == kFnSltu));
            if (!compare) fail_in("[[widescreen.cull.keep]] expected must be SLT/SLTU/SLTI/SLTIU");
            // A set-on-less-than can only produce 0 or 1, so no other value could stand in for its
            // result.
            if (result != 0 && result != 1) fail_in("[[widescreen.cull.keep]] result must be 0 or 1");
            site.result = int32_t(result);
            if (!seen.insert(site.address & kPhysicalMask).second)
                fail_in(fmt::format("duplicate [[widescreen.cull.keep]] address 0x{:08X}", site.address));
            cfg_.cull_keep.push_back(site);
        }
    }

    // ADDI/ADDIU rt, $zero, angle with the angle 1..1023 (4096 is a turn).
    void read_angle(const TomlValue &entries) {
        std::set<uint32_t> seen;
        for (size_t i = 0; i < entries.size(); i++) {
            const TomlValue entry = entries[i];
            WidescreenAngleSite site;
            site.address = read_hex(entry, "address", "widescreen.cull.angle.address");
            site.expected = read_hex(entry, "expected", "widescreen.cull.angle.expected");
            const uint32_t op = op_of(site.expected);
            // At 4096 units to a turn, 1024 is a quarter, so the limit of 1023 keeps the angle
            // just under 90 degrees; 512 would be 45. A negative immediate reads as 32768 or more
            // and fails the same test.
            if ((op != kOpAddi && op != kOpAddiu) || rs_of(site.expected) != 0 ||
                !in_range(imm_of(site.expected), 1, 1023)) {
                fail_in("[[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]");
            }
            // R3000A instructions are four bytes long and lie on four-byte boundaries, so the two
            // low address bits must be clear.
            if (site.address % 4 != 0)
                fail_in(fmt::format("cull-angle address 0x{:08X} is not instruction-aligned", site.address));
            if (!seen.insert(site.address & kPhysicalMask).second)
                fail_in(fmt::format("duplicate cull-angle address 0x{:08X}", site.address));
            cfg_.cull_angle.push_back(site);
        }
    }

    // Reads the scalars into 64-bit locals, checks them and only then stores them, followed by the
    // three queues and finally the sites. The sites come last because they take the table's
    // registers as defaults. Once this table is present, its queue data and at least one site are
    // required.
    void read_aspect_cone(const TomlValue &t) {
        static const std::string kTable = "[widescreen.cull.aspect_cone] ";
        WidescreenAspectCone &cone = cfg_.aspect_cone;
        cone.forward_addr = read_hex(t, "forward_addr", "widescreen.cull.aspect_cone.forward_addr");
        const int64_t type_offset = toml_find<int64_t>(t, "object_type_offset");
        const int64_t regs[4] = {toml_find<int64_t>(t, "object_reg"), toml_find<int64_t>(t, "x_reg"),
                                 toml_find<int64_t>(t, "z_reg"), toml_find<int64_t>(t, "y_reg")};
        const int64_t hysteresis = lenient_integer(t, "hysteresis_pixels", 0);
        const int64_t reserve = lenient_integer(t, "queue_reserve", 0);
        if (!in_range(type_offset, 0, 65535)) fail_in(kTable + "object_type_offset must be in [0, 65535]");
        // The R3000A has 32 general registers, numbered 0 to 31 in a five-bit field.
        for (int64_t reg : regs)
            if (!in_range(reg, 0, 31)) fail_in(kTable + "register indices must be in [0, 31]");
        if (!in_range(hysteresis, 0, 256) || !in_range(reserve, 0, 256))
            fail_in(kTable + "hysteresis_pixels and queue_reserve must be in [0, 256]");
        // The data addresses in this table need only two-byte alignment: 0x80010002 passes and
        // 0x80010001 does not. The sites, being instructions, need four.
        if (cone.forward_addr % 2 != 0) fail_in(kTable + "forward_addr must be halfword-aligned");
        cone.object_type_offset = int32_t(type_offset);
        cone.object_reg = int32_t(regs[0]);
        cone.x_reg = int32_t(regs[1]);
        cone.z_reg = int32_t(regs[2]);
        cone.y_reg = int32_t(regs[3]);
        cone.hysteresis_pixels = int32_t(hysteresis);
        cone.queue_reserve = int32_t(reserve);

        const GameTomlReader reader(t, cfg_.config_path);
        reader.read_hex_triple("queue_count_addrs", cone.queue_count_addrs);
        const TomlValue capacities = t.at("queue_capacities");
        // The three arrays are parallel: index i gives one queue's count address, capacity and
        // type mask. Checking the size first also ensures that the indexed reads below stay inside
        // the array.
        if (capacities.size() != 3) fail_in(kTable + "queue_capacities must contain exactly three values");
        int64_t capacity[3];
        for (size_t i = 0; i < 3; i++) capacity[i] = capacities[i].as_integer();
        // A negative capacity is reported here, before the masks are read. Zero gets past this
        // loop and is refused by the 1..32767 check below.
        for (int64_t c : capacity)
            if (c < 0) fail_in(kTable + "queue_capacities values must be non-negative");
        reader.read_hex_triple("queue_type_masks", cone.queue_type_masks);

        // Gathers the bits claimed by the queues so far, so that a type bit belongs to at most one
        // queue. Masks 1, 6 and 4 fail at the third, since 1 | 6 is 7 and 7 & 4 is not zero; 1, 2
        // and 4 pass.
        uint32_t earlier_masks = 0;
        for (size_t i = 0; i < 3; i++) {
            if (cone.queue_count_addrs[i] % 2 != 0)
                fail_in(kTable + "queue_count_addrs values must be halfword-aligned");
            if (!in_range(capacity[i], 1, 32767)) fail_in(kTable + "queue_capacities values must be in [1, 32767]");
            // At least one entry must remain beyond the reserve in each queue: with a reserve of
            // 16, a capacity of 16 is refused and 17 is accepted.
            if (reserve >= capacity[i]) fail_in(kTable + "queue_reserve must be smaller than every queue capacity");
            if ((cone.queue_type_masks[i] & earlier_masks) != 0)
                fail_in(kTable + "queue_type_masks must not overlap");
            earlier_masks |= cone.queue_type_masks[i];
            cone.queue_capacities[i] = int32_t(capacity[i]);
        }

        std::optional<TomlValue> sites = t.find("sites");
        // A missing list and an empty one are treated alike.
        if (!sites || sites->size() == 0) fail_in(kTable + "requires at least one [[...sites]] entry");
        read_cone_sites(*sites);
    }

    // The cone's comparison sites: signed SLTI (its immediate is the default
    // cosine threshold) or SLT with no shift amount (the threshold given).
    void read_cone_sites(const TomlValue &entries) {
        WidescreenAspectCone &cone = cfg_.aspect_cone;
        std::set<uint32_t> seen;
        for (size_t i = 0; i < entries.size(); i++) {
            const TomlValue entry = entries[i];
            WidescreenAspectConeSite site;
            site.address = read_hex(entry, "address", "widescreen.cull.aspect_cone.sites.address");
            site.expected = read_hex(entry, "expected", "widescreen.cull.aspect_cone.sites.expected");
            // Left without a value because each branch below either sets it or throws.
            int64_t threshold;
            if (op_of(site.expected) == kOpSlti) {
                threshold = imm_of(site.expected);  // read unsigned: a negative immediate needs a threshold
            } else if (op_of(site.expected) == kOpSpecial && (site.expected & 0x7FFu) == kFnSlt) {
                // The 0x7FF mask takes the shift amount together with the function, so a word with
                // function 42 but a non-zero shift field is refused. The value -1 lies outside
                // 1..1023, which makes the range check fail unless the entry gives a threshold of
                // its own.
                threshold = -1;
            } else {
                fail_in("[[widescreen.cull.aspect_cone.sites]] expected must be signed SLTI or SLT");
            }
            // The entry's own threshold wins over the one taken from the instruction, and the
            // check that follows judges whichever was chosen. An SLTI with immediate 2000 fails
            // alone but passes with cosine_threshold = 700.
            threshold = lenient_integer(entry, "cosine_threshold", threshold);
            if (!in_range(threshold, 1, 1023)) {
                fail_in("[[widescreen.cull.aspect_cone.sites]] cosine_threshold must be in [1, 1023] (and is "
                        "required for SLT)");
            }
            site.cosine_threshold = int32_t(threshold);
            const GameTomlReader reader(entry, cfg_.config_path);
            // The table's registers are handed over for entries that name none, so they must
            // already be stored in the cone when this runs.
            site.object_reg = reader.read_site_reg("object_reg", cone.object_reg);
            site.x_reg = reader.read_site_reg("x_reg", cone.x_reg);
            site.z_reg = reader.read_site_reg("z_reg", cone.z_reg);
            site.y_reg = reader.read_site_reg("y_reg", cone.y_reg);
            std::optional<TomlValue> guard = entry.find("queue_guard");
            // Only a boolean false turns the guard off. An absent key, or a value of another type
            // such as a quoted "false", leaves it on.
            site.queue_guard = (guard && guard->is_boolean()) ? guard->as_boolean() : true;
            if (site.address % 4 != 0)
                fail_in(fmt::format("aspect-cone address 0x{:08X} is not instruction-aligned", site.address));
            if (!seen.insert(site.address & kPhysicalMask).second)
                fail_in(fmt::format("duplicate aspect-cone address 0x{:08X}", site.address));
            cone.sites.push_back(site);
        }
    }

    // ---- [widescreen.bg2d], the background streamer ----

    void read_bg2d(const TomlValue &t) {
        const GameTomlReader reader(t, cfg_.config_path);
        const std::pair<const char *, uint32_t *> sites[] = {
            {"count_site", &cfg_.count_site},         {"startcol_site", &cfg_.startcol_site},
            {"startx_site", &cfg_.startx_site},       {"stream_left_site", &cfg_.stream_left_site},
            {"stream_right_site", &cfg_.stream_right_site}, {"bufbase_site", &cfg_.bufbase_site},
            {"cap_site", &cfg_.cap_site},
        };
        // The instruction sites are read without a presence test, unlike the address words after
        // them, which have built-in values to keep.
        for (const auto &[key, member] : sites) *member = reader.read_bg2d_hex(key);
        // This game's layer table, ring buffer, map size and layer stride
        // words unless the file names others.
        const std::pair<const char *, uint32_t *> words[] = {
            {"layer_base", &cfg_.layer_base},
            {"ring_base", &cfg_.ring_base},
            {"map_size_addr", &cfg_.map_size_addr},
            {"layer_stride_addr", &cfg_.layer_stride_addr},
        };
        // Assigning only when the key is present protects the address already in the config, so a
        // file may override one word and leave the others alone.
        for (const auto &[key, member] : words)
            if (t.contains(key)) *member = reader.read_bg2d_hex(key);
        // The config's current value is passed along as the default. The result must also pass the
        // mask test below: 64 & 63 is 0 and is accepted, 48 & 47 is 32 and is refused. Zero would
        // slip through that test, so it relies on the value being positive.
        cfg_.ring_cols = reader.read_bg2d_positive("ring_cols", cfg_.ring_cols);
        cfg_.layer_count = reader.read_bg2d_positive("layer_count", cfg_.layer_count);
        cfg_.layer_struct_stride = reader.read_bg2d_positive("layer_struct_stride", cfg_.layer_struct_stride);
        cfg_.packet_cap = reader.read_bg2d_positive("packet_cap", cfg_.packet_cap);
        // The ring's column index wraps with a mask.
        if ((cfg_.ring_cols & (cfg_.ring_cols - 1)) != 0) fail("widescreen.bg2d.ring_cols must be a power of two");
        cfg_.init_func = reader.read_bg2d_hex("init_func");
    }

    const TomlValue &ws_;
    // Serves as input as well as output: the config path and the built-in defaults are read from
    // it, so both must be in place before read() is called.
    GameConfig &cfg_;
};

} // namespace

// Without a [widescreen] table the config is left untouched. Otherwise the reader is a temporary
// that lasts for this one statement, within the lifetime of the table it refers to, and an
// exception from any check passes straight to the caller.
void read_widescreen_tables(const TomlValue &root, GameConfig &cfg) {
    if (std::optional<TomlValue> widescreen = root.find_table("widescreen")) WidescreenReader(*widescreen, cfg).read();
}

} // namespace TolvaneV4
