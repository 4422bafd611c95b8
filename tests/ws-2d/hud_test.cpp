// Sprite tags and the HUD: the squash transform of sprites and rectangles
// around the screen thirds and around a tag's anchor, the tag tables'
// probing, replacement and recency, the native-wide HUD shift by thirds,
// packet range, primitive roles and HUD anchor tags (with the command hash
// worked out here from FNV-1a 64's definition), the command-word reader,
// and the HUD placement of GP0 commands on the wide surface.
#include <string>
#include <vector>

#include "gpu/gpu_sw_renderer.h"
#include "ws_2d_fixture.h"

namespace {

using ws_2d_test::put;
using ws_test::xy;

constexpr uint32_t kAnchorWord = 0x80100000u;  // the game's anchor x
uint32_t s_anchor_word = 0;
// Any address but the configured one reads as 0xDEADBEEF, whose low half is -16657 as a signed
// anchor, so a read from the wrong place gives a sprite position that no test expects.
uint32_t read_anchor(uint32_t addr) { return addr == kAnchorWord ? s_anchor_word : 0xDEADBEEFu; }

// The overlay's call at a sprite_tag_funcs entry: packet in a0.
void sprite_tag(uint32_t packet, uint32_t anchor_word) {
    CPUState cpu{};
    cpu.gpr[4] = packet;
    cpu.read_word = read_anchor;
    // The word is set before the call because the callback reads it while the tag is being
    // recorded.
    s_anchor_word = anchor_word;
    psx_ws_sprite_tag(&cpu);
}

// FNV-1a 64 as its definition gives it, from this system's basis.
uint64_t plain_fnv(const std::vector<uint32_t> &words) {
    uint64_t h = 0x14650FB0739D0383ull;
    for (uint32_t w : words)
        for (int b = 0; b < 4; ++b) {
            // Each word goes in low byte first: 0x12345678 is hashed as 78, 56, 34, 12.
            h ^= (w >> (8 * b)) & 0xFF;
            h *= 0x100000001B3ull;
        }
    // The count is mixed in as one last step, not byte by byte. With no words the result is
    // therefore the basis times the prime, the constant that the hash test names for an empty
    // command.
    h ^= words.size();
    return h * 0x100000001B3ull;
}

// The shared fixture under this file's own name; the parameterised and set-up-heavy suites below
// derive from it, so they all start from the same state.
class Hud : public ws_2d_test::Ws2dTest {};

// ---- squash ---------------------------------------------------------------------------

struct SquashCase {
    const char *name;
    // 6x + 3w is six times the sprite's centre, so comparing it with 2W = 640 and 4W = 1280 asks
    // which third of the screen holds the centre without dividing. At x 100, w 12 the centre is
    // 106, just under 320/3.
    int x, w;      // the sprite
    int new_x, new_w;
};

// W = 320, 3/4: s = 6x + 3w against 2W and 4W picks the anchor 0, 160 or
// 320; x' = anchor + (x - anchor) 3/4, half away from zero.
const SquashCase kSquash[] = {
    {"left_third_at_8", 8, 32, 6, 24},        // s = 144: anchor 0, 26/4 = 6
    {"right_third_at_280", 280, 32, 290, 24}, // s = 1776: anchor 320, -122/4 = -30
    {"centre_at_144", 144, 32, 148, 24},      // s = 960: anchor 160, -50/4 = -12
    {"below_2W", 100, 12, 75, 9},             // s = 636: anchor 0, 302/4 = 75
    {"above_2W", 101, 12, 116, 9},            // s = 642: anchor 160, -179/4 = -44
    {"below_4W", 207, 12, 195, 9},            // s = 1278: anchor 160, 143/4 = 35
    {"above_4W", 208, 12, 236, 9},            // s = 1284: anchor 320, -338/4 = -84
    {"half_rounds_away_from_zero", 90, 33, 68, 25},  // s = 639: 272/4 = 68 (67.5 up)
    {"one_wide", 300, 1, 305, 1},             // s = 1803: (-20) 3/4 -> -15; width max(1, 5/4)
};

// Takes the fixture's set-up from Hud and one table row per test from WithParamInterface.
class Squash : public Hud, public ::testing::WithParamInterface<SquashCase> {};

TEST_P(Squash, HudSpritesAreSqueezedTowardsTheirThird) {
    const SquashCase &c = GetParam();
    // Anchor address 0 means that no sprite tags are in use, so the thirds alone choose the
    // anchor.
    squash(0, 1);
    current(GP0_NO_SOURCE, {0x74808080u, xy(c.x, 0), 0});
    // x goes in as the sprite's left edge and is overwritten with the squeezed one; the return
    // value is the new width.
    int x = c.x;
    EXPECT_EQ(ws_sprt_fixed_transform(&x, 0, c.w), c.new_w);
    EXPECT_EQ(x, c.new_x);
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, Squash, ::testing::ValuesIn(kSquash),
                         [](const auto &info) { return std::string(info.param.name); });

// A return of 0 means "not transformed", and x must then be left as it was. The same sprite would
// become x 6, width 24 with the squash on (the table's first row), so a missed condition shows in
// both values.
TEST_F(Hud, SquashLeavesSpritesAloneWithoutItsSettingOrAWidenedFrame) {
    current(GP0_NO_SOURCE, {0x74808080u, xy(8, 0), 0});
    auto unchanged = [](const char *what) {
        int x = 8;
        EXPECT_EQ(ws_sprt_fixed_transform(&x, 0, 32), 0) << what;
        EXPECT_EQ(x, 8) << what;
    };
    unchanged("widescreen off");
    squash(0, 0);
    unchanged("hud_sprt_squash off");
    gpu_ws_configure(4, 3, 0, 1, 1);
    unchanged("4:3");
    // Once frames no longer count as 2D gameplay, the 16:9 setting stays but the frame is
    // presented at 4:3. The assertion confirms that state first, so that the check after it tests
    // the frame's decision and not the setting.
    gpu_ws_set_full_2d(0);
    gpu_ws_configure(16, 9, 0, 1, 1);
    ASSERT_EQ(gpu_ws_present_native_43(), 1);
    unchanged("a frame presented at 4:3");
}

TEST_F(Hud, ASpriteTagAnchorsItsSpriteAtTheTagsValue) {
    squash(kAnchorWord, 1);
    // The high half, 0xABCD, is noise that must not reach the anchor.
    sprite_tag(0x80040000u, 0xABCD0064u);  // anchor 100 in the low half
    EXPECT_EQ(ws_last_tag_stamp, frame());
    // Its first command follows the packet's header.
    current(0x80040004u, {0x74808080u, xy(180, 0), 0});
    int x = 180, anchor = 0;
    EXPECT_EQ(psx_ws_prim_is_tagged(), 1);
    ASSERT_EQ(ws_tagged_anchor(&anchor), 1);
    EXPECT_EQ(anchor, 100);
    EXPECT_EQ(ws_sprt_fixed_transform(&x, 0, 32), 24);
    // The thirds would pick anchor 160 here (s = 1080 + 96 = 1176) and give 160 + 62/4 = 175, so
    // 160 can come only from the tag.
    EXPECT_EQ(x, 160) << "100 + 80 x 3/4, not the thirds' anchor";

    // The low half is signed; a lookup also tries the command's own
    // address.
    sprite_tag(0x80050000u, 0x1234FFF6u);
    current(0x80050000u, {0x74808080u, xy(30, 0), 0});
    x = 30;
    EXPECT_EQ(ws_sprt_fixed_transform(&x, 0, 8), 6);
    // 0xFFF6 is -10, so the sprite lies 40 to the right of its anchor and ends at x 20. Read as
    // unsigned, the anchor would be 65526.
    EXPECT_EQ(x, -10 + 30);  // -10 + (40 x 3 + 2) / 4 = -10 + 30

    // A tag recorded two frames ago still counts, three frames ago no
    // longer; so it counts as gameplay for two frames.
    current(0x80040004u, {0x74808080u, xy(180, 0), 0});
    next_frame(2);
    EXPECT_EQ(psx_ws_prim_is_tagged(), 1);
    next_frame();
    EXPECT_EQ(psx_ws_prim_is_tagged(), 0);
    EXPECT_EQ(ws_tagged_anchor(&anchor), 0);
    // Frames before the tag (a savestate moved time back) do not count.
    next_frame(-10);
    EXPECT_EQ(psx_ws_prim_is_tagged(), 0);
}

TEST_F(Hud, SpriteTagsAreRecordedOnlyWithTheAnchorInAWidescreenMode) {
    // One comparison after the three refused calls covers them all: no anchor address, widescreen
    // mode 0, and a packet at RAM offset 0. Any one of them being recorded would move the stamp.
    const uint32_t before = ws_last_tag_stamp;
    squash(0, 1);
    sprite_tag(0x80040000u, 100);
    gpu_ws_configure(16, 9, kAnchorWord, 1, 0);
    sprite_tag(0x80040000u, 100);
    squash(kAnchorWord, 1);
    // Offset 0 cannot be tagged because an address of 0 is what an unused slot holds.
    sprite_tag(0x80000000u, 100);  // packet address 0
    EXPECT_EQ(ws_last_tag_stamp, before);
    current(0x80040004u, {0x74808080u, 0, 0});
    EXPECT_EQ(psx_ws_prim_is_tagged(), 0);
    // Native-wide frames record them too (as gameplay signals).
    native_wide(kAnchorWord);
    // The same call as the refused ones, now recorded. The tag marks the primitive, but its anchor
    // is withheld because only the squash transform uses it.
    sprite_tag(0x80040000u, 100);
    EXPECT_EQ(ws_last_tag_stamp, frame());
    EXPECT_EQ(psx_ws_prim_is_tagged(), 1);
    int anchor;
    EXPECT_EQ(ws_tagged_anchor(&anchor), 0) << "no squash in native-wide mode";
}

// ---- the tables ----------------------------------------------------------------------

// Nine packets with one home slot: 4 (RAM offsets 0x40010 + k 0x4000).
uint32_t same_home(int k) { return 0x40010u + uint32_t(k) * 0x4000u; }
// The slot is the word index modulo 4096: 0x40010 >> 2 = 0x10004, whose low 12 bits are 4. A step
// of 0x4000 bytes is 4096 words, so it comes back to the same slot.
constexpr uint32_t kHome = 4;

TEST_F(Hud, TablesTakeTheFirstFreeOrSameSlotOfEight) {
    squash(kAnchorWord);
    // Each new packet finds its home taken and moves on to the next free slot, which fills slots 4
    // to 11 in order.
    for (int k = 0; k < 8; ++k) sprite_tag(same_home(k), uint32_t(k));
    for (int k = 0; k < 8; ++k) EXPECT_EQ(ws_tags[kHome + k].address, same_home(k)) << k;
    sprite_tag(same_home(3), 33);
    EXPECT_EQ(ws_tags[kHome + 3].value, 33) << "the same packet keeps its slot";
    // Slot 12 is the ninth from home. It stays empty, so tagging packet 3 again neither made a
    // second entry nor probed further.
    EXPECT_EQ(ws_tags[kHome + 8].address, 0u);
    // Home slot 0xFFF wraps to slot 0.
    sprite_tag(0x3FFCu, 1);
    // Both packets have home slot 0xFFF (0x7FFC >> 2 = 0x1FFF), so the second has to step past the
    // table's end.
    sprite_tag(0x3FFCu + 0x4000u, 2);
    EXPECT_EQ(ws_tags[0xFFF].address, 0x3FFCu);
    EXPECT_EQ(ws_tags[0].address, 0x7FFCu);
}

TEST_F(Hud, AFullProbeReplacesTheLastOldSlotElseTheHomeSlot) {
    squash(kAnchorWord);
    // Slots 2 and 5 after home hold tags three frames old.
    for (int k = 0; k < 8; ++k) {
        if (k == 2 || k == 5) {
            // Stepping back, tagging and stepping forward again leaves a stamp three frames old
            // without ageing the other tags. The later packets still take free slots and do not
            // reuse an old one while a free one is left.
            next_frame(-3);
            sprite_tag(same_home(k), uint32_t(k));
            next_frame(3);
        } else {
            sprite_tag(same_home(k), uint32_t(k));
        }
    }
    sprite_tag(same_home(8), 8);
    EXPECT_EQ(ws_tags[kHome + 5].address, same_home(8)) << "the last old slot";
    EXPECT_EQ(ws_tags[kHome + 2].address, same_home(2));
    // All eight recent: the home slot goes.
    ws_2d_test::clear_tags();
    // The ninth packet finds eight recent tags and nothing to expire, so it overwrites packet 0.
    // The lookups below show that packet 0 is lost, its neighbour survives, and the newcomer is
    // found in the home slot.
    for (int k = 0; k < 9; ++k) sprite_tag(same_home(k), uint32_t(k));
    EXPECT_EQ(ws_tags[kHome].address, same_home(8));
    current(same_home(0) + 4, {0x74808080u, 0, 0});
    EXPECT_EQ(psx_ws_prim_is_tagged(), 0) << "the home slot's packet is gone";
    current(same_home(1) + 4, {0x74808080u, 0, 0});
    EXPECT_EQ(psx_ws_prim_is_tagged(), 1);
    current(same_home(8) + 4, {0x74808080u, 0, 0});
    EXPECT_EQ(psx_ws_prim_is_tagged(), 1);
}

TEST_F(Hud, RolesProbeFourSlots) {
    // The first four packets fill slots 4 to 7. The fifth finds no free slot among them and takes
    // the home slot, which is why the loop below starts at 1.
    for (int k = 0; k < 5; ++k) gpu_ws_tag_hud_primitive(same_home(k), 1);
    for (int k = 1; k < 4; ++k) EXPECT_EQ(ws_primitive_roles[kHome + k].address, same_home(k)) << k;
    EXPECT_EQ(ws_primitive_roles[kHome].address, same_home(4)) << "four ways, then the home slot";
    EXPECT_EQ(ws_primitive_roles[kHome + 4].address, 0u);
    gpu_ws_tag_hud_primitive(0x80000000u, 1);
    EXPECT_EQ(ws_primitive_roles[0].address, 0u) << "packet 0 is not tagged";
}

// ---- native-wide HUD shift -------------------------------------------------------------

struct ShiftCase {
    const char *name;
    // The margin O is (426 - 320) / 2 = 53. An outer third moves by the whole margin, so its
    // distance to the screen's edge stays the same on the wide picture; the middle third does not
    // move.
    int x, w;
    int delta;
};

// O = 53; s = 6x + 3w: below 640 the left third, above 1280 the right.
const ShiftCase kShift[] = {
    {"right_third", 300, 20, 53},
    {"middle", 150, 20, 0},
    {"left_third", 10, 20, -53},
    {"left_of_centre", 103, 20, 0},  // s = 618 + 60 = 678
    {"just_left", 96, 20, -53},      // s = 576 + 60 = 636
    {"just_right", 204, 20, 53},     // s = 1224 + 60 = 1284
    {"just_below_4W", 203, 20, 0},   // s = 1218 + 60 = 1278
};

class Shift : public Hud, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(Shift, HudCornersMoveTheOuterThirdsByO) {
    const ShiftCase &c = GetParam();
    native_wide();
    gpu_ws_set_nw_hud_corners(1);
    ASSERT_EQ(ws_nw_offset(), 53);
    // The source address has no tag of any kind, so the thirds alone decide.
    current(0x80070004u, {0x60FFFFFFu, xy(c.x, 0), xy(c.w, 8)});
    EXPECT_EQ(ws_nw_hud_shift(c.x, c.w), c.delta);
    // The four corners span the same x to x + w as the rectangle, so both forms must agree on the
    // third. The vertex form also adds the shift to the array in place, which the last corner
    // shows.
    int xs[4] = {c.x, c.x + c.w, c.x, c.x + c.w};
    EXPECT_EQ(ws_nw_hud_shift_vertices4(xs), c.delta);
    EXPECT_EQ(xs[3], c.x + c.w + c.delta);
}

INSTANTIATE_TEST_SUITE_P(Table, Shift, ::testing::ValuesIn(kShift),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Hud, WithoutCornersOnlyTheLeftHudPacketRangeTakesTheThirds) {
    native_wide();
    // The start belongs to the range and the end does not: 0x80070FFC below is still inside,
    // 0x80071000 is not. Addresses are compared by their place in RAM, whichever segment they
    // name.
    gpu_ws_set_nw_left_hud_packet_range(0x80070000u, 0x80071000u);
    current(0x80070004u, {0x60FFFFFFu, 0, 0});
    EXPECT_EQ(ws_nw_hud_shift(10, 20), -53);
    EXPECT_EQ(ws_nw_hud_shift(300, 20), 53);
    current(0xA0070FFCu, {0x60FFFFFFu, 0, 0});
    EXPECT_EQ(ws_nw_hud_shift(10, 20), -53) << "KSEG1 is the same address";
    for (uint32_t outside : {0x80071000u, 0x8006FFFCu, GP0_NO_SOURCE}) {
        current(outside, {0x60FFFFFFu, 0, 0});
        EXPECT_EQ(ws_nw_hud_shift(10, 20), 0) << std::hex << outside;
    }
    // With start and end swapped no address can lie between them, so a packet that was inside
    // before gets no shift.
    gpu_ws_set_nw_left_hud_packet_range(0x80071000u, 0x80070000u);
    current(0x80070004u, {0x60FFFFFFu, 0, 0});
    EXPECT_EQ(ws_nw_hud_shift(10, 20), 0) << "an empty range";
}

TEST_F(Hud, TheShiftNeedsAWidenedNativeWideFrame) {
    gpu_ws_set_nw_hud_corners(1);
    current(0x80070004u, {0x60FFFFFFu, 0, 0});
    // Native-wide 16:9 is set, but nothing marks the frame as gameplay, so it is not widened and
    // there is no margin to move into.
    gpu_ws_configure(16, 9, 0, 0, 2);
    EXPECT_EQ(ws_nw_hud_shift(300, 20), 0) << "no gameplay: 4:3";
    squash();
    EXPECT_EQ(ws_nw_hud_shift(300, 20), 0) << "squash";
    // The corners switch was set once at the top and outlives both mode changes, so the same
    // rectangle moves as soon as the frame is widened.
    native_wide();
    EXPECT_EQ(ws_nw_hud_shift(300, 20), 53);
}

TEST_F(Hud, SpriteTaggedPacketsKeepTheirPlaceUnlessTagRectsAreOn) {
    native_wide(kAnchorWord);
    gpu_ws_set_nw_hud_corners(1);
    // The tag's anchor value plays no part here. That the packet is tagged at all is enough to
    // hold back the shift that x 300 would otherwise get.
    sprite_tag(0x80070000u, 0);
    current(0x80070004u, {0x60FFFFFFu, 0, 0});
    EXPECT_EQ(ws_nw_hud_shift(300, 20), 0);
    gpu_ws_set_nw_hud_tag_rects(1);
    EXPECT_EQ(ws_nw_hud_shift(300, 20), 53);
    // The vertex forms never shift while sprite tags are configured.
    int xs[3] = {300, 320, 300};
    EXPECT_EQ(ws_nw_hud_shift_vertices3(xs), 0);
    EXPECT_EQ(xs[1], 320);
}

TEST_F(Hud, RolesPlaceTheirPacketsWhereverTheyAre) {
    native_wide();
    // Corners are off in this test, so every shift comes from the role. The sign of the side
    // counts and not its size: -5 is left, 2 is right.
    gpu_ws_tag_hud_primitive(0x80070000u, -5);
    current(0x80070004u, {0x60FFFFFFu, 0, 0});
    EXPECT_EQ(ws_nw_hud_shift(150, 20), -53) << "side 255 moves left from the middle";
    EXPECT_EQ(ws_nw_hud_shift(300, 20), -53) << "and from the right third";
    gpu_ws_tag_hud_primitive(0x80070000u, 2);
    EXPECT_EQ(ws_nw_hud_shift(10, 20), 53);
    EXPECT_EQ(ws_primitive_roles[(0x70000u >> 2) & 0xFFF].hud_side, WS_SIDE_RIGHT);
    // Side 0 takes the role's placement back, and the primitive falls through to the ordinary
    // rules, which do nothing here.
    gpu_ws_tag_hud_primitive(0x80070000u, 0);
    EXPECT_EQ(ws_nw_hud_shift(10, 20), 0) << "side 0 and no corners";
    next_frame(3);
    // This packet has the same home slot as the one before, 0, since 0x70000 and 0x80000 both have
    // zero low bits; the earlier role is three frames old by now.
    gpu_ws_tag_hud_primitive(0x80080000u, 1);
    current(0x80080000u, {0x60FFFFFFu, 0, 0});
    EXPECT_EQ(ws_nw_hud_shift(150, 20), 53) << "the command address itself";
}

TEST_F(Hud, AHudAndAWorldTagInOneFrameKeepBothFlags) {
    native_wide();
    // Every tag in this test names the same packet and so reuses this slot; the reference shows
    // each change as it happens.
    const WsPrimitiveRole &r = ws_primitive_roles[(0x70000u >> 2) & 0xFFF];
    gpu_ws_tag_hud_primitive(0x80070000u, 1);
    gpu_ws_tag_world_primitive(0x80070000u, 1);
    EXPECT_EQ(r.hud_side, WS_SIDE_RIGHT);
    EXPECT_EQ(r.world, 1);
    current(0x80070004u, {0x60FFFFFFu, 0, 0});
    EXPECT_EQ(ws_current_role_world(), 1);
    EXPECT_EQ(ws_current_role_hud_side(), WS_SIDE_RIGHT);
    // Next frame a world tag alone clears the HUD side, and a HUD tag then
    // clears nothing more within that frame.
    next_frame();
    // The first tag in a new frame starts the role afresh, dropping the other kind's flag, while
    // later tags in that frame add to it. Any non-zero world value, here 7, is stored as 1.
    gpu_ws_tag_world_primitive(0x80070000u, 7);
    EXPECT_EQ(r.hud_side, WS_SIDE_NONE);
    EXPECT_EQ(r.world, 1);
    gpu_ws_tag_hud_primitive(0x80070000u, -1);
    EXPECT_EQ(r.world, 1);
    EXPECT_EQ(r.hud_side, WS_SIDE_LEFT);
    next_frame();
    // The mirror case: a HUD tag that comes first in its frame drops the world flag.
    gpu_ws_tag_hud_primitive(0x80070000u, -1);
    EXPECT_EQ(r.world, 0);
}

// ---- HUD anchor tags --------------------------------------------------------------------

// A packet at 0x80060000: its header and a 20x8 rectangle at (150, 4).
const std::vector<uint32_t> kRect = {0x6000FF00u, xy(150, 4), xy(20, 8)};

// Puts a real packet in guest RAM, because these tags are made by reading the command's words
// there and are later matched against the words that the GPU holds.
class AnchorTag : public Hud {
protected:
    void SetUp() override {
        Hud::SetUp();
        native_wide();
        // The header's top byte is the word count, 3, and the lower 24 bits are the end marker of
        // a linked list.
        put(0x80060000u, 0x03FFFFFFu);
        for (size_t i = 0; i < kRect.size(); ++i) put(0x80060004u + 4 * uint32_t(i), kRect[i]);
    }
    static void execute(const std::vector<uint32_t> &words, uint32_t source = 0x80060004u) {
        // The source goes in first, then the words and their count by hand. The count is simply
        // the vector's size, so a test can present a rectangle with four words.
        current(source, {});
        for (size_t i = 0; i < words.size(); ++i) g_gpu.gp0_cmd_buf[i] = words[i];
        g_gpu.gp0_words_needed = int(words.size());
    }
};

TEST_F(AnchorTag, TheCommandHashIsFnv1a64OfTheWordsAndTheirCount) {
    EXPECT_EQ(ws_command_hash(nullptr, 0), 0x44BD2BD473CCF799ull);
    EXPECT_EQ(ws_command_hash(nullptr, 0), plain_fnv({}));
    EXPECT_EQ(ws_command_hash(kRect.data(), 3), plain_fnv(kRect));
    const std::vector<uint32_t> other = {0x12345678u, 0x9ABCDEF0u};
    EXPECT_EQ(ws_command_hash(other.data(), 2), plain_fnv(other));
    // The same two words in the other order must hash differently, so the comparison above also
    // proves the order in which they are fed.
    EXPECT_NE(plain_fnv(other), plain_fnv({0x9ABCDEF0u, 0x12345678u}));
}

TEST_F(AnchorTag, ATaggedCommandMovesByItsSide) {
    // The tagger is given the packet's header address and the GPU reports the command's address,
    // four bytes on; the hash covers the three command words without the header.
    gpu_ws_tag_hud_prim(0x80060000u, 1);
    const WsCommandTag &t = ws_hud_anchor_tags[(0x60000u >> 2) & 0xFFF];
    ASSERT_EQ(t.valid, 1);
    EXPECT_EQ(t.word_count, 3u);
    EXPECT_EQ(t.hash, plain_fnv(kRect));
    execute(kRect);
    int d = 0;
    // The return value says whether a matching tag was found, and the amount comes back through
    // the pointer. The two are separate because a tag with side 0, as below, is a match whose
    // amount is 0.
    ASSERT_EQ(ws_nw_explicit_hud_delta(&d), 1);
    EXPECT_EQ(d, 53);
    EXPECT_EQ(ws_nw_hud_shift(150, 20), 53) << "the middle third, moved by its tag";
    int xs[2] = {150, 170};
    EXPECT_EQ(ws_nw_hud_shift_vertices2(xs), 53);
    gpu_ws_tag_hud_prim(0x80060000u, -1);
    EXPECT_EQ(ws_nw_hud_shift(150, 20), -53);
    gpu_ws_tag_hud_prim(0x80060000u, 0);
    EXPECT_EQ(ws_nw_explicit_hud_delta(&d), 1);
    EXPECT_EQ(d, 0);
}

TEST_F(AnchorTag, TheDeltaNeedsTheSameWordsARecentTagAndAKnownAddress) {
    gpu_ws_tag_hud_prim(0x80060000u, 1);
    int d;
    struct Case {
        const char *what;
        std::vector<uint32_t> words;
        uint32_t source;
    };
    // Each row changes one thing from the tagged command, in its words or in its source, and each
    // must both report no match and write 0 to the delta.
    const Case cases[] = {
        {"another colour", {0x6000FF01u, xy(150, 4), xy(20, 8)}, 0x80060004u},
        {"another word count", {0x6000FF00u, xy(150, 4), xy(20, 8), 0}, 0x80060004u},
        {"another packet", kRect, 0x80060104u},
        {"no source", kRect, GP0_NO_SOURCE},
        {"a source outside RAM", kRect, 0x1F801810u},
        {"an unaligned source", kRect, 0x80060006u},
    };
    for (const Case &c : cases) {
        execute(c.words, c.source);
        EXPECT_EQ(ws_nw_explicit_hud_delta(&d), 0) << c.what;
        EXPECT_EQ(d, 0) << c.what;
    }
    execute(kRect);
    next_frame(3);
    EXPECT_EQ(ws_nw_explicit_hud_delta(&d), 0) << "three frames old";
    // Going back to the tag's own frame makes it count again: expiry is judged at lookup and does
    // not remove the entry.
    next_frame(-3);
    EXPECT_EQ(ws_nw_explicit_hud_delta(&d), 1);
    ws_tags_clear();
    EXPECT_EQ(ws_nw_explicit_hud_delta(&d), 0) << "the GPU reset clears the tags";
}

TEST_F(AnchorTag, TaggersWorkOnlyNativeWideAtAWideAspectOnCommandsThatTheyRead) {
    const uint32_t slot = (0x60000u >> 2) & 0xFFF;
    // Reads the slot and then empties the tables, so that a tag left by one step cannot make the
    // next one pass.
    auto tagged = [&] {
        const bool v = ws_hud_anchor_tags[slot].valid;
        ws_tags_clear();
        return v;
    };
    gpu_ws_configure(16, 9, 0, 0, 1);
    gpu_ws_tag_hud_prim(0x80060000u, 1);
    EXPECT_FALSE(tagged()) << "squash";
    gpu_ws_configure(4, 3, 0, 0, 2);
    gpu_ws_tag_hud_prim(0x80060000u, 1);
    EXPECT_FALSE(tagged()) << "4:3";
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_tag_hud_prim(0x80060002u, 1);
    EXPECT_FALSE(tagged()) << "unaligned";
    // The word after 0xFFFFFFFC is at address 0, as the sum wraps. A valid rectangle is placed
    // there so that the refusal must come from the end marker and not from unreadable words.
    for (size_t i = 0; i < kRect.size(); ++i) put(4 * uint32_t(i), kRect[i]);
    gpu_ws_tag_hud_prim(0xFFFFFFFCu, 1);
    EXPECT_FALSE(ws_hud_anchor_tags[(0x1FFFFCu >> 2) & 0xFFF].valid) << "the end marker";
    put(0x80060004u, 0x02000000u);  // a fill
    gpu_ws_tag_hud_prim(0x80060000u, 1);
    EXPECT_FALSE(tagged()) << "not a drawing command";
    // The drawing command is restored, since otherwise the last step would be refused for the fill
    // and not test the 4:3 frame.
    put(0x80060004u, kRect[0]);
    gpu_ws_set_full_2d(0);
    ASSERT_EQ(gpu_ws_present_native_43(), 1);
    gpu_ws_tag_hud_prim(0x80060000u, 1);
    EXPECT_TRUE(tagged()) << "also in frames presented at 4:3";
}

TEST_F(AnchorTag, TheCommandReaderTakesDrawingCommandsInRam) {
    struct Case {
        const char *what;
        uint32_t addr, first;
        int n;  // 0: refused
    };
    // RAM is 2 MB. A dot at end - 8 needs the words at end - 8 and end - 4 and fits; a rectangle
    // there needs a third word at end itself.
    const uint32_t end = 0x80000000u + 0x200000u;
    const Case cases[] = {
        {"a rectangle", 0x80060004u, 0x60000000u, 3},
        {"a shaded textured quad", 0x80060004u, 0x3C000000u, 12},
        {"a dot", 0x80060004u, 0x68000000u, 2},
        {"a draw mode", 0x80060004u, 0xE1000000u, 0},
        {"a nop", 0x80060004u, 0x00000000u, 0},
        {"a fill", 0x80060004u, 0x02000000u, 0},
        {"a polyline", 0x80060004u, 0x48000000u, 0},
        {"a copy", 0x80060004u, 0x80000000u, 0},
        {"a dot in the last two words of RAM", end - 8, 0x68000000u, 2},
        {"a rectangle running past RAM", end - 8, 0x60000000u, 0},
        {"past RAM", end, 0x60000000u, 0},
    };
    for (const Case &c : cases) {
        // Just the first word is written, as its top byte decides the command's kind and length;
        // what the following words hold is not checked. A shaded textured quad has 4 x 3 = 12
        // words, which is also the buffer's size.
        if (c.addr < end) put(c.addr, c.first);
        uint32_t words[12] = {}, n = 99;
        EXPECT_EQ(ws_hud_command_words(c.addr, words, &n), c.n ? 1 : 0) << c.what;
        if (c.n) {
            EXPECT_EQ(n, uint32_t(c.n)) << c.what;
            EXPECT_EQ(words[0], c.first) << c.what;
        }
    }
}

// ---- placement by GP0 commands -----------------------------------------------------------

class Placement : public Hud {
protected:
    void SetUp() override {
        Hud::SetUp();
        native_wide();
        gpu_ws_set_nw_hud_corners(1);
        // Fatal checks in the set-up keep the test bodies from running, so columns() cannot read
        // through a null surface.
        ASSERT_NE(g_wide_cur, nullptr) << "the display's frame buffer has a wide surface";
        ASSERT_EQ(g_wide_w, 426);
    }
    // Columns of surface row y holding colour c: first and last, or -1.
    static std::pair<int, int> columns(int y, uint16_t c) {
        // Just the outermost matches are kept, so a gap between them would go unnoticed. Each
        // primitive in the tests below has its own rows so that none disturbs another's result.
        int first = -1, last = -1;
        for (int x = 0; x < g_wide_w; ++x)
            if (g_wide_cur[size_t(y) * size_t(g_wide_w) + size_t(x)] == c) {
                if (first < 0) first = x;
                last = x;
            }
        return {first, last};
    }
};

TEST_F(Placement, RectanglesSpritesAndLinesMoveIntoTheirMargin) {
    // Red and green are both 0xF8, which in 15 bits is 31 | 31 << 5 = 0x03FF. The other commands
    // use red alone, 0x001F.
    send(0x80010000u, {0x6000F800u | 0xF8, xy(300, 10), xy(20, 2)});  // c, xy, wh
    EXPECT_EQ(columns(10, 0x03FF), std::make_pair(406, 425)) << "300 + 53, on the surface + 53";
    send(0x80010010u, {0x600000F8u, xy(10, 20), xy(20, 2)});
    EXPECT_EQ(columns(20, 0x001F), std::make_pair(10, 29)) << "10 - 53 + 53";
    // s = 900 + 24 = 924 lies in the middle third, so the sprite gets just the surface's own 53:
    // columns 203 to 210.
    send(0x80010020u, {0x700000F8u, xy(150, 30)});
    EXPECT_EQ(columns(30, 0x001F), std::make_pair(203, 210)) << "an 8x8 sprite in the middle stays";
    // A line draws both its end points, so x 4 to 20 covers 17 columns. Its shift of -53 and the
    // surface's +53 cancel out.
    send(0x80010030u, {0x400000F8u, xy(4, 40), xy(20, 40)});
    EXPECT_EQ(columns(40, 0x001F), std::make_pair(4, 20)) << "a line on the left";
}

}  // namespace

namespace {

// The frame's 4:3 decision holds for one command only: the guest's next
// change shows in the next command.
TEST_F(Placement, EachCommandTakesTheFramesDecisionAfresh) {
    constexpr uint32_t kGate = 0x80002000u;
    const uint32_t playing = 7;
    // From here the word at the gate's address decides whether a frame is gameplay: 7 is the one
    // value in the list, so writing 0 ends gameplay.
    gpu_ws_set_gameplay_state_gate(kGate, &playing, 1);
    put(kGate, playing);
    send(0x80010000u, {0x600000F8u, xy(300, 10), xy(20, 2)});
    EXPECT_EQ(columns(10, 0x001F), std::make_pair(406, 425)) << "gameplay: widened";
    put(kGate, 0);
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
    // The rectangle loses its HUD shift but is still drawn at the surface's offset, 300 + 53 =
    // 353, which is where the centred 4:3 picture has it.
    send(0x80010010u, {0x600000F8u, xy(300, 20), xy(20, 2)});
    EXPECT_EQ(columns(20, 0x001F), std::make_pair(353, 372)) << "no gameplay: drawn at 4:3, not moved";
    put(kGate, playing);
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    send(0x80010020u, {0x600000F8u, xy(300, 30), xy(20, 2)});
    EXPECT_EQ(columns(30, 0x001F), std::make_pair(406, 425));
}

}  // namespace
