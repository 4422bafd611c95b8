// The widescreen tables of game.toml on files the reader accepts: the
// defaults, a file with every key given, and the instruction classes of the
// signed-bound, keep, angle and aspect-cone records worked out from the
// R3000A encodings (opcode 31..26, rs 25..21, rt 20..16, immediate 15..0;
// SPECIAL function 5..0, shift amount 10..6).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "config/config_loader.h"
#include "tests/config/config_test_util.h"
#include "tests/config/fixture_cases.h"

using config_test::GameDir;
using config_test::kBase;
using TolvaneV4::GameConfig;

namespace {

using Words = std::vector<uint32_t>;

// R3000A words.
constexpr uint32_t itype(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    // Only the immediate is masked; the other arguments must already fit their fields. Example:
    // itype(kSlti, 4, 2, 0x140) is 0x28000000 | 0x00800000 | 0x00020000 | 0x140 = 0x28820140.
    return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFFu);
}
constexpr uint32_t special(uint32_t rs, uint32_t rt, uint32_t rd, uint32_t shamt, uint32_t funct) {
    // The opcode field stays 0, which is SPECIAL. Example: special(4, 5, 2, 0, kSltu) is
    // 0x00800000 | 0x00050000 | 0x1000 | 0x2B = 0x0085102B.
    return rs << 21 | rt << 16 | rd << 11 | shamt << 6 | funct;
}
// Major opcodes, for itype only. The constants on the next line are SPECIAL function codes and
// belong in the last argument of special().
constexpr uint32_t kAddi = 8, kAddiu = 9, kSlti = 10, kSltiu = 11, kOri = 13, kLui = 15;
constexpr uint32_t kSlt = 42, kSltu = 43, kSubu = 35;

// The quotes are part of the result, because the tables take these words as TOML strings. Twelve
// characters and the terminator fit the buffer.
std::string hex(uint32_t w) {
    char text[16];
    std::snprintf(text, sizeof text, "\"0x%08X\"", w);
    return text;
}

// The message of the load ("" when it loads).
std::string load_error(const std::string &tables) {
    // A new directory per call, so one case cannot see the file of another. kBase comes first to
    // supply the tables a game file needs anyway, leaving the added tables as the only possible
    // cause of a refusal.
    GameDir dir;
    return dir.error(kBase + "\n" + tables);
}
// A file's own message after its path.
std::string own_message(const std::string &message) {
    // The 7 is the length of ".toml: ". A path ending in "game.toml: bad value" leaves "bad
    // value". Text without that marker comes back whole, so the empty string of an accepted file
    // stays empty.
    const size_t at = message.find(".toml: ");
    return at == std::string::npos ? message : message.substr(at + 7);
}

// Stops short of the two queue arrays, which the helpers below append. In TOML a key belongs to
// the last header above it, so nothing may open another table in between.
const std::string kCone = R"([widescreen.cull.aspect_cone]
forward_addr = "0x800B0000"
object_type_offset = 8
object_reg = 16
x_reg = 8
z_reg = 9
y_reg = 10
queue_count_addrs = ["0x800B0010", "0x800B0012", "0x800B0014"]
)";

// The extra keys go before the sites header, or they would be read as keys of the site. The site
// itself is valid, SLTI with immediate 512, so a refusal can only come from the queue values under
// test.
std::string cone(const std::string &capacities, const std::string &masks, const std::string &extra = "") {
    return kCone + "queue_capacities = " + capacities + "\nqueue_type_masks = " + masks + "\n" + extra +
           "\n[[widescreen.cull.aspect_cone.sites]]\naddress = \"0x80040000\"\nexpected = " +
           hex(itype(kSlti, 4, 2, 512)) + "\n";
}

// The counterpart of cone(): the queues are valid and the body is the part under test. The body
// has to bring its own expected line and end its last line with a newline.
std::string cone_site(const std::string &body) {
    return kCone + "queue_capacities = [32, 32, 16]\nqueue_type_masks = [\"0x1\", \"0x2\", \"0x4\"]\n" +
           "\n[[widescreen.cull.aspect_cone.sites]]\naddress = \"0x80040000\"\n" + body;
}

// ---- defaults ----

TEST(WidescreenDefaults, NoWidescreenTable) {
    GameDir dir;
    const GameConfig cfg = dir.load(kBase);
    // These two are on unless the file says otherwise, unlike the switches in the loop below.
    EXPECT_TRUE(cfg.native_wide);
    EXPECT_TRUE(cfg.offer);
    for (bool b : {cfg.hud_sprt_squash, cfg.auto_ui_squash, cfg.full_2d, cfg.gte_game_mode, cfg.precise_nclip,
                   cfg.nw_hud_corners, cfg.nw_backdrop, cfg.clear_reveal, cfg.nw_flat_backdrop, cfg.nw_phase_backdrop,
                   cfg.nw_textured_edges, cfg.nw_full_mirror, cfg.offer_ultrawide, cfg.adaptive_view,
                   cfg.auto_screen_x, cfg.auto_backdrop}) {
        EXPECT_FALSE(b);
    }
    // Pointers, so the lists are checked in place and not copied into the initializer list.
    for (const Words *list :
         {&cfg.sprite_tag_funcs, &cfg.gameplay_state_values, &cfg.bias_sites, &cfg.bias_lower_sites, &cfg.range_sites,
          &cfg.a1_sites, &cfg.screen_x_sites, &cfg.slti_sites, &cfg.slti_lower_sites, &cfg.bltz_sites,
          &cfg.negsub_sites, &cfg.vxrange_sites, &cfg.depth_sites, &cfg.plane_nx_sites, &cfg.xclip_load_sites,
          &cfg.nclip_keep_sites, &cfg.nclip_exact_sites, &cfg.branch_keep_sites, &cfg.bgez_sites,
          &cfg.clip_edge_x_load_sites, &cfg.backdrop_x_sites, &cfg.backdrop_unsquash_funcs, &cfg.dome_call_sites}) {
        EXPECT_TRUE(list->empty());
    }
    EXPECT_TRUE(cfg.signed_x_bound.empty());
    EXPECT_TRUE(cfg.cull_keep.empty());
    EXPECT_TRUE(cfg.cull_angle.empty());
    // Compares every field the record's equality covers, with the arrays among them, against a
    // default-built cone.
    EXPECT_EQ(cfg.aspect_cone, TolvaneV4::WidescreenAspectCone{});
    EXPECT_TRUE(cfg.aspect_cone.sites.empty());
    for (int32_t n : {cfg.guard_pixels, cfg.activation_guard_pixels, cfg.clip_edge_width, cfg.nw_textured_edge_scale})
        EXPECT_EQ(n, 0);
    // Addresses and sites that the file leaves out read as 0.
    for (uint32_t w : {cfg.sprite_anchor_addr, cfg.gameplay_state_addr, cfg.nw_left_hud_packet_lo,
                       cfg.nw_left_hud_packet_hi, cfg.count_site, cfg.startcol_site, cfg.startx_site,
                       cfg.stream_left_site, cfg.stream_right_site, cfg.bufbase_site, cfg.cap_site, cfg.init_func}) {
        EXPECT_EQ(w, 0u);
    }
    // The game's 320/321-wide and 224/241-high screen immediates.
    EXPECT_EQ(cfg.screen_w_imms, (Words{0x140, 0x141}));
    EXPECT_EQ(cfg.screen_h_imms, (Words{0xE0, 0xF1}));
    // This game's background streamer.
    EXPECT_EQ(cfg.ring_cols, 64u);
    EXPECT_EQ(cfg.layer_count, 3u);
    EXPECT_EQ(cfg.layer_struct_stride, 84u);
    EXPECT_EQ(cfg.packet_cap, 1000u);
    EXPECT_EQ(cfg.layer_base, 0x800971F8u);
    EXPECT_EQ(cfg.ring_base, 0x800A21B8u);
    EXPECT_EQ(cfg.map_size_addr, 0x800CD338u);
    EXPECT_EQ(cfg.layer_stride_addr, 0x8008EC10u);
}

TEST(WidescreenDefaults, PartialTablesKeepTheRest) {
    GameDir dir;
    // [widescreen] naming neither switch, with an anchor of 0 and no sprite tags.
    GameConfig cfg = dir.load(kBase + "[widescreen]\nfull_2d = true\nsprite_anchor_addr = \"0x0\"\n");
    EXPECT_TRUE(cfg.native_wide);
    EXPECT_TRUE(cfg.offer);
    EXPECT_TRUE(cfg.full_2d);

    cfg = dir.load(kBase + "[widescreen.bg2d]\nring_base = \"0x800A0000\"\n");
    GameConfig want = dir.load(kBase);
    // Comparing the whole record with a default one changed in a single field shows that giving
    // one key leaves the other defaults alone, beyond the fields a test would think to name.
    want.ring_base = 0x800A0000u;
    EXPECT_EQ(cfg, want);

    // A list in the file replaces the default and is not added to it, so an empty list is the way
    // to have no immediates at all.
    cfg = dir.load(kBase + "[widescreen.cull]\nscreen_w_imms = [\"0x100\"]\nscreen_h_imms = []\n");
    EXPECT_EQ(cfg.screen_w_imms, (Words{0x100}));
    EXPECT_TRUE(cfg.screen_h_imms.empty());
    cfg = dir.load(kBase + "[widescreen.cull]\nbias_sites = []\n");
    // Here the cull table exists but does not name the immediates, and that must not clear them.
    EXPECT_EQ(cfg.screen_w_imms, (Words{0x140, 0x141}));
    EXPECT_EQ(cfg.clip_edge_width, 0);
}

// ---- every key ----

TEST(WidescreenTables, EveryKeyGiven) {
    GameDir dir;
    // Loaded without kBase, since the data file is a complete configuration. PSX_TABLES_DATA has
    // to be a string literal for the two parts of the path to join.
    const GameConfig cfg =
        TolvaneV4::load_game_config(dir.write(config_test::slurp(PSX_TABLES_DATA "/full_tables.toml")));
    // The addresses are in descending order, so a reader that sorted the list would fail here.
    EXPECT_EQ(cfg.sprite_tag_funcs, (Words{0x80031000, 0x80030000}));
    EXPECT_EQ(cfg.sprite_anchor_addr, 0x800E0000u);
    // Each switch has the opposite of its default, the two after the loop included, so a key the
    // reader ignores shows up.
    for (bool b : {cfg.hud_sprt_squash, cfg.auto_ui_squash, cfg.full_2d, cfg.gte_game_mode, cfg.precise_nclip,
                   cfg.nw_hud_corners, cfg.nw_backdrop, cfg.clear_reveal, cfg.nw_flat_backdrop, cfg.nw_phase_backdrop,
                   cfg.nw_textured_edges, cfg.nw_full_mirror, cfg.offer_ultrawide, cfg.adaptive_view,
                   cfg.auto_screen_x, cfg.auto_backdrop}) {
        EXPECT_TRUE(b);
    }
    EXPECT_FALSE(cfg.native_wide);
    EXPECT_FALSE(cfg.offer);
    EXPECT_EQ(cfg.gameplay_state_addr, 0x800C0000u);
    EXPECT_EQ(cfg.gameplay_state_values, (Words{3, 5}));
    EXPECT_EQ(cfg.nw_left_hud_packet_lo, 0x800D0000u);
    EXPECT_EQ(cfg.nw_left_hud_packet_hi, 0x800D0400u);
    EXPECT_EQ(cfg.nw_textured_edge_scale, 150);
    ASSERT_EQ(cfg.signed_x_bound.size(), 2u);
    EXPECT_EQ(cfg.signed_x_bound[0], (TolvaneV4::WidescreenSignedBoundSite{0x80050000, 0x3C02FFFF}));
    // 0x2402FF60 is ADDIU into register 2 with immediate -160. Its address ends in 6, which is no
    // multiple of 4: this table does not ask for instruction alignment, while the angle and cone
    // tables do.
    EXPECT_EQ(cfg.signed_x_bound[1], (TolvaneV4::WidescreenSignedBoundSite{0x80050006, 0x2402FF60}));

    // The eighteen lists in file order, repeats kept.
    EXPECT_EQ(cfg.bias_sites, (Words{0x80060000, 0x80060000}));
    // The order of this array must match the addresses in the data file, where entry i holds
    // 0x80060004 + 4i; the last one, i = 16, is 0x80060044. As no two lists share a value, a key
    // stored in the wrong list is caught.
    const Words *lists[] = {&cfg.bias_lower_sites, &cfg.range_sites,       &cfg.a1_sites,         &cfg.screen_x_sites,
                            &cfg.slti_sites,       &cfg.slti_lower_sites,  &cfg.bltz_sites,       &cfg.negsub_sites,
                            &cfg.vxrange_sites,    &cfg.depth_sites,       &cfg.plane_nx_sites,   &cfg.xclip_load_sites,
                            &cfg.nclip_keep_sites, &cfg.nclip_exact_sites, &cfg.branch_keep_sites, &cfg.bgez_sites,
                            &cfg.clip_edge_x_load_sites};
    for (size_t i = 0; i < std::size(lists); i++) EXPECT_EQ(*lists[i], (Words{0x80060004u + 4u * uint32_t(i)})) << i;
    EXPECT_EQ(cfg.clip_edge_width, 512);
    EXPECT_EQ(cfg.guard_pixels, 16);
    EXPECT_EQ(cfg.activation_guard_pixels, 256);
    EXPECT_EQ(cfg.screen_w_imms, (Words{0x13F}));
    EXPECT_EQ(cfg.screen_h_imms, (Words{0xF0, 0xE0}));

    ASSERT_EQ(cfg.cull_keep.size(), 2u);
    // The first word is SLTU and the second is SLTI with immediate 0x140, so both encodings of a
    // compare are covered, each with another forced result.
    EXPECT_EQ(cfg.cull_keep[0], (TolvaneV4::WidescreenCullKeepSite{0x80040000, 0x0085102B, 1}));
    EXPECT_EQ(cfg.cull_keep[1], (TolvaneV4::WidescreenCullKeepSite{0x80040004, 0x28820140, 0}));
    ASSERT_EQ(cfg.cull_angle.size(), 1u);  // at a keep site's address: another list
    // ADDIU with immediate 0x3FF = 1023, the largest angle the reader takes.
    EXPECT_EQ(cfg.cull_angle[0], (TolvaneV4::WidescreenAngleSite{0x80040000, 0x240203FF}));

    TolvaneV4::WidescreenAspectCone cone;
    cone.forward_addr = 0x800B0002;
    cone.object_type_offset = 65535;
    cone.object_reg = 16;
    cone.x_reg = 8;
    cone.z_reg = 9;
    cone.y_reg = 10;
    cone.hysteresis_pixels = 24;
    // The largest reserve allowed here: it must stay below the smallest capacity, which is 10.
    cone.queue_reserve = 9;
    cone.queue_count_addrs = {0x800B0010, 0x800B0012, 0x800B0014};
    cone.queue_capacities = {10, 32767, 12};
    // In binary 0001, 0110 and 1000. A mask may have several bits as long as no two queues share
    // one.
    cone.queue_type_masks = {1, 6, 8};
    // The first site takes SLTI's immediate and the table's registers.
    cone.sites = {{0x80042000, 0x28820200, 512, 16, 8, 9, 10, true},
                  {0x80042008, 0x0085102A, 1023, 17, 0, 31, 12, false}};
    EXPECT_EQ(cfg.aspect_cone, cone);

    // Consecutive addresses, in the order of the data file, so that two swapped keys fail.
    const uint32_t sites[] = {cfg.count_site,       cfg.startcol_site, cfg.startx_site, cfg.stream_left_site,
                              cfg.stream_right_site, cfg.bufbase_site,  cfg.cap_site};
    for (size_t i = 0; i < std::size(sites); i++) EXPECT_EQ(sites[i], 0x80070000u + 4u * uint32_t(i)) << i;
    // From here the streamer values all differ from the defaults checked in NoWidescreenTable, so
    // a key that is not read cannot pass by chance.
    EXPECT_EQ(cfg.layer_base, 0x80090000u);
    EXPECT_EQ(cfg.ring_base, 0x800A0000u);
    EXPECT_EQ(cfg.map_size_addr, 0x800C0010u);
    EXPECT_EQ(cfg.layer_stride_addr, 0x80080010u);
    EXPECT_EQ(cfg.ring_cols, 128u);
    EXPECT_EQ(cfg.layer_count, 4u);
    EXPECT_EQ(cfg.layer_struct_stride, 96u);
    EXPECT_EQ(cfg.packet_cap, 2000u);
    EXPECT_EQ(cfg.init_func, 0x80071000u);
    EXPECT_EQ(cfg.backdrop_x_sites, (Words{0x80072000, 0x80072004}));
    EXPECT_EQ(cfg.backdrop_unsquash_funcs, (Words{0x80073000}));
    EXPECT_EQ(cfg.dome_call_sites, (Words{0x80074000}));
}

// ---- value rules ----

struct Case {
    // Printed with a failure, and the only thing that tells the cases of one table apart.
    const char *what;
    std::string tables;
    const char *message;  // nullptr: accepted
};

// Compares the complete message, not a part of it, so changing the reader's wording means changing
// these tables. A failed case does not stop the ones after it.
void run_cases(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        const std::string error = own_message(load_error(c.tables));
        // gtest writes its EXPECT macros so that they can stand in an if and else without braces.
        if (c.message) EXPECT_EQ(error, c.message) << c.what;
        else EXPECT_EQ(error, "") << c.what;
    }
}

// The address has a default because most cases are about the instruction word; the alias and
// alignment cases pass their own.
std::string signed_bound(uint32_t expected, uint32_t address = 0x80050000) {
    return "[[widescreen.signed_x_bound]]\naddress = " + hex(address) + "\nexpected = " + hex(expected) + "\n";
}
// The result is passed as text, so a case can write -1 or a number beyond 32 bits into the file
// exactly as it stands.
std::string keep(uint32_t expected, const std::string &result, uint32_t address = 0x80040000) {
    return "[[widescreen.cull.keep]]\naddress = " + hex(address) + "\nexpected = " + hex(expected) +
           "\nresult = " + result + "\n";
}
// The default address is not the one keep() uses, so a case that wants both at one address has to
// say so.
std::string angle(uint32_t expected, uint32_t address = 0x80040010) {
    return "[[widescreen.cull.angle]]\naddress = " + hex(address) + "\nexpected = " + hex(expected) + "\n";
}

// LUI passes with any fields, while ADDIU and ORI must build a constant from $zero, in a real
// register, that is not 0. Each refused word breaks just one of these rules, so the expected
// message does not depend on which check runs first.
TEST(WidescreenRules, SignedBoundInstructionClasses) {
    const char *kNotLui = "[[widescreen.signed_x_bound]] expected must be LUI or ADDIU/ORI";
    const char *kRs = "[[widescreen.signed_x_bound]] ADDIU/ORI expected must use rs=$zero";
    const char *kRt = "[[widescreen.signed_x_bound]] ADDIU/ORI expected must not write $zero";
    const char *kImm = "[[widescreen.signed_x_bound]] ADDIU/ORI expected must have a non-zero signed screen edge";
    // Duplicates are judged by physical address: 0x80050000 and 0xA0050000 are both 0x00050000.
    // The message names the second record's address as written. Immediates are 16-bit two's
    // complement, so 0xFF60 is -160 and 0xFFFF is -1.
    run_cases({
        {"LUI, any fields", signed_bound(itype(kLui, 31, 0, 0)), nullptr},
        {"LUI rt 2 -1", signed_bound(itype(kLui, 0, 2, 0xFFFF)), nullptr},
        {"ADDIU rt 2 -160", signed_bound(itype(kAddiu, 0, 2, 0xFF60)), nullptr},
        {"ORI rt 3 320", signed_bound(itype(kOri, 0, 3, 0x140)), nullptr},
        {"ADDIU immediate 0", signed_bound(itype(kAddiu, 0, 2, 0)), kImm},
        {"ORI writing $zero", signed_bound(itype(kOri, 0, 0, 0x140)), kRt},
        {"ADDIU from a register", signed_bound(itype(kAddiu, 4, 2, 0xFF60)), kRs},
        {"ADDI", signed_bound(itype(kAddi, 0, 2, 0xFF60)), kNotLui},
        {"SLTI", signed_bound(itype(kSlti, 0, 2, 0x140)), kNotLui},
        {"unaligned address", signed_bound(itype(kLui, 0, 2, 1), 0x80050003), nullptr},
        {"KSEG0 and KSEG1 of one word",
         signed_bound(itype(kLui, 0, 2, 1), 0x80050000) + signed_bound(itype(kLui, 0, 3, 1), 0xA0050000),
         "duplicate [[widescreen.signed_x_bound]] address 0xA0050000"},
        {"KUSEG and KSEG0", signed_bound(itype(kLui, 0, 2, 1), 0x00050000) + signed_bound(itype(kLui, 0, 3, 1)),
         "duplicate [[widescreen.signed_x_bound]] address 0x80050000"},
        {"four bytes apart", signed_bound(itype(kLui, 0, 2, 1)) + signed_bound(itype(kLui, 0, 3, 1), 0x80050004),
         nullptr},
    });
}

// Keep sites take the four compares, signed or not, in register or immediate form. Angle sites
// take a constant from 1 to 1023 loaded from $zero, so 1024 is one too many and 0xFFFF counts as
// -1.
TEST(WidescreenRules, KeepAndAngleInstructionClasses) {
    const char *kKeep = "[[widescreen.cull.keep]] expected must be SLT/SLTU/SLTI/SLTIU";
    const char *kResult = "[[widescreen.cull.keep]] result must be 0 or 1";
    const char *kAngle = "[[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]";
    // Duplicates are looked for within one table only: two keep records at aliases of one word are
    // refused, a keep and an angle record at one address are not. Alignment is checked for angles,
    // where 0x80040012 is 2 past a word.
    run_cases({
        {"keep SLTU", keep(special(4, 5, 2, 0, kSltu), "1"), nullptr},
        {"keep SLT", keep(special(4, 5, 2, 0, kSlt), "0"), nullptr},
        {"keep SLTI", keep(itype(kSlti, 4, 2, 0x140), "1"), nullptr},
        {"keep SLTIU", keep(itype(kSltiu, 4, 2, 0x140), "0"), nullptr},
        {"keep SLT with a shift amount", keep(special(4, 5, 2, 3, kSlt), "1"), nullptr},  // only the function counts
        {"keep SUBU", keep(special(4, 5, 2, 0, kSubu), "1"), kKeep},
        {"keep ADDIU", keep(itype(kAddiu, 0, 2, 1), "1"), kKeep},
        {"keep result 2", keep(special(4, 5, 2, 0, kSltu), "2"), kResult},
        {"keep result -1", keep(special(4, 5, 2, 0, kSltu), "-1"), kResult},
        {"keep aliases", keep(itype(kSlti, 4, 2, 1), "1") + keep(itype(kSlti, 4, 2, 1), "1", 0xA0040000),
         "duplicate [[widescreen.cull.keep]] address 0xA0040000"},
        {"angle ADDIU 1023", angle(itype(kAddiu, 0, 2, 1023)), nullptr},
        {"angle ADDI 1", angle(itype(kAddi, 0, 7, 1)), nullptr},
        {"angle immediate 0", angle(itype(kAddiu, 0, 2, 0)), kAngle},
        {"angle immediate 1024", angle(itype(kAddiu, 0, 2, 1024)), kAngle},
        {"angle immediate -1", angle(itype(kAddiu, 0, 2, 0xFFFF)), kAngle},
        {"angle from a register", angle(itype(kAddiu, 1, 2, 512)), kAngle},
        {"angle ORI", angle(itype(kOri, 0, 2, 512)), kAngle},
        {"angle 2 off alignment", angle(itype(kAddiu, 0, 2, 512), 0x80040012),
         "cull-angle address 0x80040012 is not instruction-aligned"},
        {"angle aliases", angle(itype(kAddiu, 0, 2, 512), 0x80040010) + angle(itype(kAddiu, 0, 3, 64), 0xA0040010),
         "duplicate cull-angle address 0xA0040010"},
        {"keep and angle at one address", keep(itype(kSlti, 4, 2, 1), "1", 0x80040010) + angle(itype(kAddiu, 0, 2, 5)),
         nullptr},
    });
}

// A queue may be up to 32767 long, its reserve must be smaller than each capacity, and masks may
// not share a bit. With masks 1, 3 and 4 the first two share bit 0. A reserve that is left out is
// 0, so even a capacity of 1 passes.
TEST(WidescreenRules, AspectConeQueues) {
    // Some cases hold two faults to pin the order of the checks. In [40000, 8, -8] the value out
    // of range comes first, yet the message is about the negative one, so signs are checked over
    // the whole array before the range of any entry.
    run_cases({
        {"capacities 10 with reserve 10", cone("[10, 10, 10]", "[\"0x1\", \"0x2\", \"0x4\"]", "queue_reserve = 10\n"),
         "[widescreen.cull.aspect_cone] queue_reserve must be smaller than every queue capacity"},
        {"capacities 10 with reserve 9", cone("[10, 10, 10]", "[\"0x1\", \"0x2\", \"0x4\"]", "queue_reserve = 9\n"),
         nullptr},
        {"capacity 1 and 32767", cone("[1, 32767, 5]", "[\"0x1\", \"0x2\", \"0x4\"]"), nullptr},
        {"masks 1, 3, 4", cone("[8, 8, 8]", "[\"0x1\", \"0x3\", \"0x4\"]"),
         "[widescreen.cull.aspect_cone] queue_type_masks must not overlap"},
        {"masks 1, 2, 3", cone("[8, 8, 8]", "[\"0x1\", \"0x2\", \"0x3\"]"),
         "[widescreen.cull.aspect_cone] queue_type_masks must not overlap"},
        // Queue by queue: the second queue's mask before the third's capacity,
        // the third's capacity before its mask.
        {"second mask before third capacity", cone("[8, 8, 0]", "[\"0x1\", \"0x1\", \"0x4\"]"),
         "[widescreen.cull.aspect_cone] queue_type_masks must not overlap"},
        {"third capacity before third mask", cone("[8, 8, 0]", "[\"0x1\", \"0x2\", \"0x3\"]"),
         "[widescreen.cull.aspect_cone] queue_capacities values must be in [1, 32767]"},
        {"masks of zero share nothing", cone("[8, 8, 8]", "[\"0x0\", \"0x0\", \"0x0\"]"), nullptr},
        {"capacities two", cone("[8, 8]", "[\"0x1\", \"0x2\", \"0x4\"]"),
         "[widescreen.cull.aspect_cone] queue_capacities must contain exactly three values"},
        {"negative capacity before range", cone("[40000, 8, -8]", "[\"0x1\", \"0x2\", \"0x4\"]"),
         "[widescreen.cull.aspect_cone] queue_capacities values must be non-negative"},
        {"hysteresis as a string counts as absent",
         cone("[8, 8, 8]", "[\"0x1\", \"0x2\", \"0x4\"]", "hysteresis_pixels = \"999\"\nqueue_reserve = 7.5\n"),
         nullptr},
    });
    GameDir dir;
    // Loads the last accepted case again to look at the values, because acceptance alone proves
    // little: a reserve of 7.5 cut down to 7 would also have passed below a capacity of 8.
    const GameConfig cfg = dir.load(
        kBase + cone("[8, 8, 8]", "[\"0x1\", \"0x2\", \"0x4\"]", "hysteresis_pixels = \"999\"\nqueue_reserve = 7.5\n"));
    EXPECT_EQ(cfg.aspect_cone.hysteresis_pixels, 0);
    EXPECT_EQ(cfg.aspect_cone.queue_reserve, 0);
}

// The threshold is the explicit key if there is one, else SLTI's signed immediate. 0xFE00 is -512
// and fails alone, but passes once 800 is given. SLT compares two registers, so it needs the key,
// and a key of the wrong type counts as missing.
TEST(WidescreenRules, AspectConeSites) {
    const char *kThreshold =
        "[[widescreen.cull.aspect_cone.sites]] cosine_threshold must be in [1, 1023] (and is required for SLT)";
    // Only signed compares pass here, and SLT must have a shift amount of 0. Keep sites are
    // looser: they take the unsigned forms and ignore the shift amount.
    const char *kClass = "[[widescreen.cull.aspect_cone.sites]] expected must be signed SLTI or SLT";
    run_cases({
        {"SLT without a threshold", cone_site("expected = " + hex(special(4, 5, 2, 0, kSlt)) + "\n"), kThreshold},
        {"SLT with 1", cone_site("expected = " + hex(special(4, 5, 2, 0, kSlt)) + "\ncosine_threshold = 1\n"),
         nullptr},
        {"SLT with a threshold string",
         cone_site("expected = " + hex(special(4, 5, 2, 0, kSlt)) + "\ncosine_threshold = \"500\"\n"), kThreshold},
        {"SLT with a shift amount", cone_site("expected = " + hex(special(4, 5, 2, 1, kSlt)) + "\n"), kClass},
        {"SLTU", cone_site("expected = " + hex(special(4, 5, 2, 0, kSltu)) + "\ncosine_threshold = 5\n"), kClass},
        {"SLTIU", cone_site("expected = " + hex(itype(kSltiu, 4, 2, 512)) + "\n"), kClass},
        {"SLTI with a negative immediate", cone_site("expected = " + hex(itype(kSlti, 4, 2, 0xFE00)) + "\n"),
         kThreshold},
        {"SLTI with a negative immediate and a threshold",
         cone_site("expected = " + hex(itype(kSlti, 4, 2, 0xFE00)) + "\ncosine_threshold = 800\n"), nullptr},
        {"SLTI 1023", cone_site("expected = " + hex(itype(kSlti, 4, 2, 1023)) + "\n"), nullptr},
        {"SLTI 0", cone_site("expected = " + hex(itype(kSlti, 4, 2, 0)) + "\n"), kThreshold},
        {"site x_reg 32", cone_site("expected = " + hex(itype(kSlti, 4, 2, 512)) + "\nx_reg = 32\n"),
         "[[widescreen.cull.aspect_cone.sites]] x_reg must be in [0, 31]"},
        {"site object_reg -1", cone_site("expected = " + hex(itype(kSlti, 4, 2, 512)) + "\nobject_reg = -1\n"),
         "[[widescreen.cull.aspect_cone.sites]] object_reg must be in [0, 31]"},
        {"site 2 off alignment",
         kCone + "queue_capacities = [8, 8, 8]\nqueue_type_masks = [\"0x1\", \"0x2\", \"0x4\"]\n"
                 "[[widescreen.cull.aspect_cone.sites]]\naddress = \"0x80040006\"\nexpected = " +
             hex(itype(kSlti, 4, 2, 512)) + "\n",
         "aspect-cone address 0x80040006 is not instruction-aligned"},
    });

    GameDir dir;
    // The site names only z_reg, and queue_guard has the wrong type, so one load shows an
    // override, inherited registers and a default together.
    GameConfig cfg = dir.load(kBase + cone_site("expected = " + hex(itype(kSlti, 4, 2, 512)) +
                                                "\nqueue_guard = \"no\"\nz_reg = 3\n"));
    ASSERT_EQ(cfg.aspect_cone.sites.size(), 1u);
    const TolvaneV4::WidescreenAspectConeSite &site = cfg.aspect_cone.sites[0];
    // Taken from the instruction, as the site gives no threshold.
    EXPECT_EQ(site.cosine_threshold, 512);
    EXPECT_TRUE(site.queue_guard);  // a string counts as absent
    // Registers the site leaves out are the table's.
    EXPECT_EQ(site.object_reg, 16);
    EXPECT_EQ(site.x_reg, 8);
    // The site's own value; the table says 9.
    EXPECT_EQ(site.z_reg, 3);
    EXPECT_EQ(site.y_reg, 10);
}

// Most limits are tried on both sides, the last value accepted and the first refused: 100 and 99,
// 400 and 401, 1024 and 1025. For the scale, 0 is allowed apart from the range.
TEST(WidescreenRules, RangesOfTheScalars) {
    const char *kScale = "[widescreen] nw_textured_edge_scale must be 0 or in [100, 400]";
    // A width of 0 is what a file without the key gets, but writing 0 in the file is refused.
    const char *kWidth = "[widescreen.cull] clip_edge_width must be 1..1024";
    // 1 passes as 2^0 and 96 fails as 64 + 32. 2^31 passes too, so the value has to be held
    // unsigned: it does not fit an int32_t.
    const char *kPower = "widescreen.bg2d.ring_cols must be a power of two";
    // Zero needs this check of its own, because the usual test n & (n - 1) == 0 would let it
    // through as a power of two.
    const char *kPositive = "widescreen.bg2d.ring_cols must be a positive 32-bit integer";
    // These helpers take the number as text, so it reaches the file just as the case spells it.
    const auto scale = [](const char *v) { return std::string("[widescreen]\nnw_textured_edge_scale = ") + v + "\n"; };
    const auto width = [](const char *v) { return std::string("[widescreen.cull]\nclip_edge_width = ") + v + "\n"; };
    const auto cols = [](const char *v) { return std::string("[widescreen.bg2d]\nring_cols = ") + v + "\n"; };
    run_cases({
        {"scale 0", scale("0"), nullptr},
        {"scale 100", scale("100"), nullptr},
        {"scale 400", scale("400"), nullptr},
        {"scale 99", scale("99"), kScale},
        {"scale 401", scale("401"), kScale},
        {"scale -1", scale("-1"), kScale},
        {"width 1", width("1"), nullptr},
        {"width 1024", width("1024"), nullptr},
        {"width 0", width("0"), kWidth},
        {"width 1025", width("1025"), kWidth},
        {"guards 256 and 0", "[widescreen.cull]\nguard_pixels = 256\nactivation_guard_pixels = 0\n", nullptr},
        {"guard -1", "[widescreen.cull]\nguard_pixels = -1\n", "[widescreen.cull] guard_pixels must be in [0, 256]"},
        {"ring_cols 1", cols("1"), nullptr},
        {"ring_cols 128", cols("128"), nullptr},
        {"ring_cols 2^31", cols("2147483648"), nullptr},
        {"ring_cols 96", cols("96"), kPower},
        {"ring_cols 0", cols("0"), kPositive},
        {"packet_cap 2^32 - 1", "[widescreen.bg2d]\npacket_cap = 4294967295\n", nullptr},
        {"gameplay state at 0", "[widescreen]\ngameplay_state_addr = \"0x0\"\ngameplay_state_values = [\"0x0\"]\n",
         nullptr},
        {"sprite tags with an anchor",
         "[widescreen]\nsprite_tag_funcs = [\"0x80030000\"]\nsprite_anchor_addr = \"0x1\"\n", nullptr},
    });
}

// Integers beyond 32 bits are judged as written, never wrapped into range.
TEST(WidescreenRules, IntegersBeyond32BitsNeverWrap) {
    // Each number is 2^32 plus a value that would be valid: 4294967396 is 2^32 + 100, and cut to
    // 32 bits it would pass as a scale of 100. The reader must therefore check the range before it
    // narrows the value, or these files would load.
    run_cases({
        {"scale 2^32 + 100", "[widescreen]\nnw_textured_edge_scale = 4294967396\n",
         "[widescreen] nw_textured_edge_scale must be 0 or in [100, 400]"},
        {"width 2^32 + 1", "[widescreen.cull]\nclip_edge_width = 4294967297\n",
         "[widescreen.cull] clip_edge_width must be 1..1024"},
        {"guard 2^32", "[widescreen.cull]\nguard_pixels = 4294967296\n",
         "[widescreen.cull] guard_pixels must be in [0, 256]"},
        {"keep result 2^32 + 1", keep(special(4, 5, 2, 0, kSltu), "4294967297"),
         "[[widescreen.cull.keep]] result must be 0 or 1"},
        {"site register 2^32 + 3", cone_site("expected = " + hex(itype(kSlti, 4, 2, 512)) + "\nz_reg = 4294967299\n"),
         "[[widescreen.cull.aspect_cone.sites]] z_reg must be in [0, 31]"},
        {"threshold 2^32 + 5",
         cone_site("expected = " + hex(special(4, 5, 2, 0, kSlt)) + "\ncosine_threshold = 4294967301\n"),
         "[[widescreen.cull.aspect_cone.sites]] cosine_threshold must be in [1, 1023] (and is required for SLT)"},
        {"capacity 2^32 + 8", cone("[4294967304, 8, 8]", "[\"0x1\", \"0x2\", \"0x4\"]"),
         "[widescreen.cull.aspect_cone] queue_capacities values must be in [1, 32767]"},
    });
}

} // namespace
