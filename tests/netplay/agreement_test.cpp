// The session's BIOS agreement, the CRC texts, and the exit reasons with
// the boot-mismatch window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/netplay.h"

namespace {

// The first has a known name, the second has none and starts with a zero digit, so texts made from
// it also show that the zero is kept.
constexpr uint32_t kScph1001 = 0x37157331u, kOther = 0x0badf00du;

// present, OpenBIOS, dump CRC (0: none), prefers OpenBIOS, prefers the dump.
NetplayBiosOfferSlot offer(bool openbios, uint32_t crc, bool wants_openbios = false, bool wants_dump = false) {
    // The order of the arguments is not that of the fields: the CRC is the second argument but the
    // fifth field. The field before the preferences, whether there is a dump, is derived from the
    // CRC, so 0 means no dump in both places.
    return {1, openbios, crc != 0, wants_openbios, crc, wants_dump};
}
// All fields zero, so the seat is not present and offers neither OpenBIOS nor a dump.
const NetplayBiosOfferSlot kEmptySeat{};

// The buffer starts uninitialised, so this relies on the call writing a terminated text for every
// decision, an empty one when the session was not refused.
std::string refusal(const NetplayBiosDecision &d, const std::vector<NetplayBiosOfferSlot> &offers) {
    char text[256];
    netplay_bios_describe_refusal(&d, offers.data(), int(offers.size()), text, sizeof text);
    return text;
}

}  // namespace

TEST(NetplayBios, SettlingTheSessionBios) {
    // Built from the offers at the two indices of the decision: a CRC with a known name shows the
    // name, another shows its eight hex digits.
    const char *const kDifferent =
        "Players use different BIOS images (SCPH-1001 and BIOS 0badf00d), and not everyone has OpenBIOS. Use the "
        "same BIOS dump.";
    // Used when the decision has no second index, or one that lies outside the offers.
    const char *const kNoDump =
        "A player has no usable BIOS dump for this game (or an older build), and not everyone has OpenBIOS.";
    // The wanted decision reads kind, CRC, first, second. Kind 0 is OpenBIOS, 1 the shared dump
    // and 2 a refusal. The CRC is set only for kind 1 and the indices only for kind 2. A shared
    // dump wins unless someone prefers OpenBIOS, and a player who prefers the dump cancels that.
    // Without a shared dump the session falls back to OpenBIOS if every present player has it. An
    // empty seat does not block OpenBIOS, but it does break the agreement on a dump.
    const struct {
        const char *name;
        std::vector<NetplayBiosOfferSlot> offers;
        NetplayBiosDecision want;
        const char *message;
    } cases[] = {
        {"the same dump", {offer(false, kScph1001), offer(false, kScph1001)}, {1, kScph1001, -1, -1}, ""},
        {"the same dump, both with OpenBIOS", {offer(true, kScph1001), offer(true, kScph1001)},
         {1, kScph1001, -1, -1}, ""},
        {"one prefers OpenBIOS", {offer(true, kScph1001, true), offer(true, kScph1001)}, {0, 0, -1, -1}, ""},
        {"one prefers OpenBIOS, the other the dump",
         {offer(true, kScph1001, true), offer(true, kScph1001, false, true)}, {1, kScph1001, -1, -1}, ""},
        {"different dumps, one without OpenBIOS", {offer(true, kScph1001), offer(false, kOther)},
         {2, 0, 0, 1}, kDifferent},
        {"different dumps, both with OpenBIOS", {offer(true, kScph1001), offer(true, kOther)}, {0, 0, -1, -1}, ""},
        {"no dump and no OpenBIOS at index 1", {offer(true, kScph1001), offer(false, 0)}, {2, 0, 1, -1}, kNoDump},
        {"no dumps, both with OpenBIOS", {offer(true, 0), offer(true, 0)}, {0, 0, -1, -1}, ""},
        {"an empty seat beside OpenBIOS", {kEmptySeat, offer(true, 0)}, {0, 0, -1, -1}, ""},
        // The first failure names the refusal; every offer is still visited
        // (the one without OpenBIOS at the end makes it a refusal).
        {"the first break is kept", {offer(true, kScph1001), kEmptySeat, offer(true, kOther), offer(false, kOther)},
         {2, 0, 1, -1}, kNoDump},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const NetplayBiosDecision d = netplay_bios_settle(c.offers.data(), int(c.offers.size()));
        EXPECT_EQ(d.kind, c.want.kind);
        EXPECT_EQ(d.crc, c.want.crc);
        EXPECT_EQ(d.first, c.want.first);
        EXPECT_EQ(d.second, c.want.second);
        // The text is made from the decision just returned, not from the wanted one, so the
        // indices are tested in use as well.
        EXPECT_EQ(refusal(d, c.offers), c.message);
    }
    // No offers at all settle on OpenBIOS, with no index to blame.
    for (int count : {0, -1}) {
        const NetplayBiosDecision d = netplay_bios_settle(nullptr, count);
        EXPECT_EQ(d.kind, 0u);
        EXPECT_EQ(d.first, -1);
    }
    // This offer has a dump and no OpenBIOS, so reading it would not give kind 0. That shows the
    // count of 0 is obeyed even when the pointer is valid.
    const NetplayBiosOfferSlot one = offer(false, kScph1001);
    EXPECT_EQ(netplay_bios_settle(&one, 0).kind, 0u);
    EXPECT_EQ(netplay_bios_settle(nullptr, 2).kind, 0u);

    // Indices outside the offers give the second message; a text that is
    // not there or has no room is left alone.
    const NetplayBiosDecision far{2, 0, 0, 5};
    // These two offers do hold different dumps, so only the index 5, past the end, can lead to the
    // other message.
    const std::vector<NetplayBiosOfferSlot> two = {offer(true, kScph1001), offer(false, kOther)};
    EXPECT_EQ(refusal(far, two), kNoDump);
    char text[4] = "###";
    netplay_bios_describe_refusal(&far, two.data(), 2, text, 0);
    EXPECT_STREQ(text, "###");
    // Nothing can be compared here; the call only has to return without touching the null
    // pointers.
    netplay_bios_describe_refusal(&far, nullptr, 2, nullptr, 8);
}

TEST(NetplayBios, TokensAndCrcTexts) {
    EXPECT_STREQ(netplay_bios_token(0), "openbios");
    EXPECT_STREQ(netplay_bios_token(1), "scph1001");
    EXPECT_STREQ(netplay_bios_token(2), "");

    // The calls share one buffer and their order matters. CRC 0 means none and empties the text,
    // and the call with size 0 must then leave it empty.
    char text[16] = "#";
    netplay_bios_format_crc(0x0000ABCDu, text, sizeof text);
    EXPECT_STREQ(text, "0000abcd");
    netplay_bios_format_crc(0, text, sizeof text);
    EXPECT_STREQ(text, "");
    netplay_bios_format_crc(0x12345678u, text, 0);
    EXPECT_STREQ(text, "");
    netplay_bios_format_crc(0x12345678u, nullptr, 16);

    netplay_bios_describe_crc(kScph1001, text, sizeof text);
    EXPECT_STREQ(text, "SCPH-1001");
    netplay_bios_describe_crc(0xD786F0B9u, text, sizeof text);
    EXPECT_STREQ(text, "SCPH-5552");
    netplay_bios_describe_crc(kOther, text, sizeof text);
    EXPECT_STREQ(text, "BIOS 0badf00d");

    // Exactly eight hex digits in either case are taken. Blanks and tabs may stand before them,
    // and line ends too may follow, but a leading newline is refused. Failure gives 0, the same
    // value as no CRC.
    const struct {
        const char *text;
        uint32_t want;
    } parses[] = {
        {"37157331", kScph1001},   {"ABCDEF01", 0xABCDEF01u}, {" abcdef01\n", 0xABCDEF01u},
        {"\taBcDeF01 ", 0xABCDEF01u}, {"0badf00d\r\n\t ", kOther}, {"  \t 0000000a", 0xAu},
        {"3715733", 0},            {"371573311", 0},          {"0x37157331", 0},
        {"3715733g", 0},           {"37157331 x", 0},         {"\n37157331", 0},
        {"", 0},                   {nullptr, 0},
    };
    for (const auto &p : parses)
        EXPECT_EQ(netplay_bios_parse_crc(p.text), p.want) << (p.text ? p.text : "null");
}

TEST(NetplayExit, ReasonTextsAndTheMismatchWindow) {
    const struct {
        const char *code, *text;
    } reasons[] = {
        {"netplay_boot_mismatch",
         "The match ended: the players' consoles started differently (different BIOS image or boot settings)."},
        {"netplay_peer_disconnect", "The match ended: the other player left or stopped responding."},
        {"netplay_load_failed", "The match ended: a player could not load the shared save state."},
        {"netplay_load_stall", "The match ended: loading the shared save state timed out."},
        {"netplay_link_stall", "The match ended: could not connect to the other player in time."},
        {"netplay_admit_stall", "The match ended: the players' games stopped running in step."},
    };
    for (const auto &r : reasons) {
        EXPECT_STREQ(netplay_exit_reason_text(r.code), r.text);
        // The codes match by exact case, so the same code in capitals has no text.
        std::string upper = r.code;
        for (char &ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(netplay_exit_reason_text(upper.c_str()), nullptr) << upper;
    }
    // Ordinary ways to leave give null, and so does netplay_link, which is only the start of a
    // known code.
    for (const char *other : {"sdl_window_close", "netplay_escape", "netplay_barrier_escape", "", "netplay_link"})
        EXPECT_EQ(netplay_exit_reason_text(other), nullptr) << other;
    EXPECT_EQ(netplay_exit_reason_text(nullptr), nullptr);

    // A first time of 0 means no mismatch was noted, so the result stays 0 whatever the clock
    // says. Otherwise the elapsed time must reach the window: 3999 - 1000 = 2999 is too early,
    // 4000 - 1000 = 3000 is final. The subtraction is unsigned and survives a wrap of the clock:
    // from 0xFFFFF000 to 0x400 is 0x1400, or 5120, which is final, while 0xFFFFFF00 to 0x100 is
    // only 512.
    const struct {
        uint32_t first, now, window;
        int want;
    } windows[] = {{0, 0, 3000, 0},          {0, 0xFFFFFFFFu, 3000, 0},       {1000, 3999, 3000, 0},
                   {1000, 4000, 3000, 1},    {0xFFFFF000u, 0x00000400u, 3000, 1}, {0xFFFFFF00u, 0x00000100u, 3000, 0},
                   {5, 5, 0, 1}};
    for (const auto &w : windows)
        EXPECT_EQ(netplay_boot_mismatch_final(w.first, w.now, w.window), w.want) << w.first << " " << w.now;
}
