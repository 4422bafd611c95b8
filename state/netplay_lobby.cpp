// The netplay library's lobby client in a build without it (every call
// answers as a client that never connects), and the two pieces beside it
// that work offline: how the players of a session agree on one BIOS image,
// and the texts a player is shown when a session ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cdrom/bios_find.h"
#include "state/netplay.h"

namespace {

constexpr uint32_t kScph1001Crc = 0x37157331u;
// The name of a dump in the refusal message: at most 31 characters.
constexpr size_t kBiosNameBytes = 32;

// Nothing listens here in this build; a build with the netplay library
// serves its lobby on this port.
constexpr const char *kBuiltinLobbyUrl = "ws://127.0.0.1:8765";

// One row of the table below, pairing a session's exit code with the sentence the player reads.
// Both point at string literals, so a text handed out from here stays valid for the life of the
// program and must not be freed.
struct ExitReason {
    const char *code;
    const char *text;
};
// Searched from the top by exact, case-sensitive comparison in netplay_exit_reason_text. A code
// with no row here gives the player no text, so a new exit code needs its own row.
constexpr ExitReason k_reasons[] = {
    {"netplay_boot_mismatch",
     "The match ended: the players' consoles started differently (different BIOS image or boot settings)."},
    {"netplay_peer_disconnect", "The match ended: the other player left or stopped responding."},
    {"netplay_load_failed", "The match ended: a player could not load the shared save state."},
    {"netplay_load_stall", "The match ended: loading the shared save state timed out."},
    {"netplay_link_stall", "The match ended: could not connect to the other player in time."},
    {"netplay_admit_stall", "The match ended: the players' games stopped running in step."},
};

// The offline lobby records: all zero, as large as the library's.
const unsigned char s_join_info[PSX_LOBBY_JOIN_INFO_BYTES] = {};
const unsigned char s_match_caps[PSX_LOBBY_MATCH_CAPS_BYTES] = {};
const unsigned char s_turn_credentials[PSX_LOBBY_TURN_CREDENTIALS_BYTES] = {};
const unsigned char s_bios_offer[PSX_LOBBY_BIOS_OFFER_BYTES] = {};
const unsigned char s_memcard_offer[PSX_LOBBY_MEMCARD_OFFER_BYTES] = {};

bool blank(char c) { return c == ' ' || c == '\t'; }
// The terminating zero does not count as trailing; the loop in netplay_bios_parse_crc stops on it
// before asking.
bool trailing(char c) { return blank(c) || c == '\r' || c == '\n'; }

// The value 0..15 of a hex digit in either case, or -1. The terminating zero gives -1 too, which
// is what keeps netplay_bios_parse_crc from reading past a short string.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The values fill the record by position, so their order must follow the fields of
// NetplayBiosDecision.
NetplayBiosDecision decision(uint32_t kind, uint32_t crc, int32_t first, int32_t second) {
    return {kind, crc, first, second};
}

}  // namespace

extern "C" {

// ---- the session BIOS agreement ------------------------------------------------------------

// OpenBIOS when everyone has it and it is preferred (or the offers cannot
// agree on a dump), else the one dump everybody has, else a refusal naming
// the first offers that broke the agreement. Every offer is visited.
NetplayBiosDecision netplay_bios_settle(const NetplayBiosOfferSlot *offers, int count) {
    // With no offers there is no dump to agree on, so the answer is OpenBIOS. The check also
    // ensures that the loop below runs at least once.
    if (!offers || count <= 0) return decision(NETPLAY_BIOS_OPENBIOS, 0, -1, -1);
    bool all_openbios = true, agreed = true, want_openbios = false, want_dump = false;
    int first_dump = -1;
    int32_t refusal[2] = {-1, -1};
    // Records the first offer that breaks the agreement on its own; later calls change nothing.
    // refusal[1] stays -1, and this is how netplay_bios_describe_refusal tells a missing dump from
    // two differing ones.
    const auto fail_at = [&](int i) {
        if (!agreed) return;
        refusal[0] = i;
        agreed = false;
    };
    for (int i = 0; i < count; ++i) {
        const NetplayBiosOfferSlot &o = offers[i];
        if (!o.present) {
            fail_at(i);
            continue;
        }
        // Noted before the dump checks, because an offer without a dump still counts towards the
        // OpenBIOS fallback.
        if (!o.has_openbios) all_openbios = false;
        // Within one offer the OpenBIOS preference wins over the dump preference, and a dump
        // preference counts only when the player has a dump.
        if (o.prefers_openbios)
            want_openbios = true;
        else if (o.prefers_dump && o.has_dump)
            want_dump = true;
        // A CRC of 0 means no dump, so an offer claiming one with that value is treated as having
        // none.
        if (!o.has_dump || o.dump_crc == 0) {
            fail_at(i);
            continue;
        }
        // The first usable dump is the reference that later ones are compared with. For CRCs A, A,
        // B the third offer breaks the agreement and the refusal names offers 0 and 2. The test of
        // agreed keeps an earlier break from being overwritten.
        if (first_dump < 0) {
            first_dump = i;
        } else if (o.dump_crc != offers[first_dump].dump_crc && agreed) {
            refusal[0] = first_dump;
            refusal[1] = i;
            agreed = false;
        }
    }
    // Without a common dump, OpenBIOS is used even if nobody asked for it, provided no offer
    // cleared all_openbios; preferences play no part here.
    if (!agreed)
        return all_openbios ? decision(NETPLAY_BIOS_OPENBIOS, 0, -1, -1)
                            : decision(NETPLAY_BIOS_REFUSED, 0, refusal[0], refusal[1]);
    // A common dump exists from here on, so OpenBIOS needs someone to ask for it and nobody to ask
    // for the dump. With one player preferring each, the dump is chosen.
    if (all_openbios && want_openbios && !want_dump) return decision(NETPLAY_BIOS_OPENBIOS, 0, -1, -1);
    // first_dump is a valid index here: agreed is still true, so every offer passed the dump check
    // and the first one set it to 0.
    return decision(NETPLAY_BIOS_DUMP, offers[first_dump].dump_crc, -1, -1);
}

// Both tokens are eight characters long, so nine bytes hold either; psx_lobby_settle_session_bios
// relies on that minimum.
const char *netplay_bios_token(uint32_t kind) {
    if (kind == NETPLAY_BIOS_OPENBIOS) return "openbios";
    if (kind == NETPLAY_BIOS_DUMP) return "scph1001";
    return "";
}

// Leading zeros are kept, so 0x1a2b becomes "00001a2b", the eight digits that
// netplay_bios_parse_crc insists on. The full text needs nine bytes; a smaller buffer gets a cut,
// terminated one.
void netplay_bios_format_crc(uint32_t crc, char *text, size_t size) {
    if (!text || size == 0) return;
    if (crc == 0)
        text[0] = '\0';
    else
        std::snprintf(text, size, "%08x", crc);
}

// Returns 0 for failure, so the text "00000000" cannot be told from a bad one; both mean no dump.
uint32_t netplay_bios_parse_crc(const char *text) {
    if (!text) return 0;
    while (blank(*text)) ++text;
    uint32_t crc = 0;
    for (int i = 0; i < 8; ++i) {
        const int d = hex_digit(text[i]);
        if (d < 0) return 0;
        // The first digit ends up highest: "0000001f" gives 1, then 1 * 16 + 15 = 31.
        crc = crc << 4 | uint32_t(d);
    }
    // Eight digits were read, so text + 8 is at worst the terminator. A ninth hex digit is not a
    // trailing character and makes the whole text invalid.
    for (const char *p = text + 8; *p; ++p)
        if (!trailing(*p)) return 0;
    return crc;
}

void netplay_bios_describe_crc(uint32_t crc, char *text, size_t size) {
    if (!text || size == 0) return;
    // The CRC alone identifies an image; the first matching entry of the table supplies its label.
    for (unsigned i = 0; i < psx_known_bios_image_count; ++i)
        if (psx_known_bios_images[i].crc32 == crc) {
            std::snprintf(text, size, "%s", psx_known_bios_images[i].label);
            return;
        }
    std::snprintf(text, size, "BIOS %08x", crc);
}

void netplay_bios_describe_refusal(const NetplayBiosDecision *d, const NetplayBiosOfferSlot *offers, int count,
                                   char *text, size_t size) {
    if (!text || size == 0) return;
    // Emptied before the kind is checked, so a decision that is no refusal leaves "" rather than
    // old contents.
    text[0] = '\0';
    if (!d || d->kind != NETPLAY_BIOS_REFUSED) return;
    // Both indices are needed to name two images. A refusal caused by a single offer has second at
    // -1 and takes the general message. The bounds check also protects the array reads below.
    const bool named = offers && d->first >= 0 && d->first < count && d->second >= 0 && d->second < count;
    if (!named) {
        std::snprintf(text, size, "%s",
                      "A player has no usable BIOS dump for this game (or an older build), and not everyone has "
                      "OpenBIOS.");
        return;
    }
    // Two separate buffers, since both names go into one message; a longer label is cut to fit.
    char a[kBiosNameBytes], b[kBiosNameBytes];
    netplay_bios_describe_crc(offers[d->first].dump_crc, a, sizeof a);
    netplay_bios_describe_crc(offers[d->second].dump_crc, b, sizeof b);
    std::snprintf(text, size,
                  "Players use different BIOS images (%s and %s), and not everyone has OpenBIOS. Use the same BIOS "
                  "dump.",
                  a, b);
}

// ---- exit reasons --------------------------------------------------------------------------

const char *netplay_exit_reason_text(const char *code) {
    if (!code) return nullptr;
    for (const ExitReason &r : k_reasons)
        if (std::strcmp(r.code, code) == 0) return r.text;
    return nullptr;
}

// The unsigned subtraction survives the millisecond counter's wrap: first seen at 0xFFFFFF00 and
// now 0x100 gives 512 ms, which satisfies a window of 500.
int netplay_boot_mismatch_final(uint32_t first_ms, uint32_t now_ms, uint32_t window_ms) {
    return first_ms != 0 && uint32_t(now_ms - first_ms) >= window_ms ? 1 : 0;
}

// ---- the lobby client: never connected -----------------------------------------------------

void psx_lobby_disconnect(void) {}
void psx_lobby_pump(void) {}
void psx_lobby_set_disc_fp(const char *) {}
int psx_lobby_set_ready(int) { return -1; }
void psx_lobby_clear_launch_pending(void) {}

// A set but empty variable counts as unset. The returned pointer may belong to the environment, so
// it must not be freed or kept across a change to that variable.
const char *psx_lobby_default_url(void) {
    const char *v = std::getenv("PSX_NET_LOBBY_URL");
    return v && v[0] ? v : kBuiltinLobbyUrl;
}

int psx_lobby_settle_session_bios(char *text, size_t size, uint32_t *kind, char *detail, size_t detail_size) {
    // Nine bytes are "openbios" and its terminator, so the token is never cut.
    if (!text || size < 9) return -1;
    std::snprintf(text, size, "%s", netplay_bios_token(NETPLAY_BIOS_OPENBIOS));
    if (kind) *kind = NETPLAY_BIOS_OPENBIOS;
    if (detail && detail_size > 0) detail[0] = '\0';
    return 0;
}

const char *psx_lobby_game_version(void) { return "0.1.4"; }
int psx_lobby_spectator_slot_base(void) { return 64; }
// The conversion to unsigned rejects negative seats with the same comparison: -1 becomes the
// largest unsigned value. Spectator numbers, from 64 up, fail as well.
int psx_lobby_seat_valid(int seat) { return unsigned(seat) < 8u ? 1 : 0; }

// These return the same static storage on each call, never null; callers neither free nor write
// it.
const void *psx_lobby_join_info(void) { return s_join_info; }
const void *psx_lobby_match_caps(void) { return s_match_caps; }
const void *psx_lobby_turn_credentials(void) { return s_turn_credentials; }
const void *psx_lobby_bios_offer(void) { return s_bios_offer; }
const void *psx_lobby_memcard_offer(void) { return s_memcard_offer; }

// The -1 group holds requests, which are refused, and queries such as latency and slot numbers,
// where 0 could pass for a real answer.
int psx_lobby_connect(const char *) { return -1; }
int psx_lobby_create(const char *, int) { return -1; }
int psx_lobby_join(const char *) { return -1; }
int psx_lobby_leave(void) { return -1; }
int psx_lobby_kick(const char *) { return -1; }
int psx_lobby_move_member(const char *, int) { return -1; }
int psx_lobby_set_match_caps(const void *) { return -1; }
int psx_lobby_member_latency_ms(int) { return -1; }
int psx_lobby_send_server_chat(const char *) { return -1; }
int psx_lobby_send_signal(const char *, const char *, const char *) { return -1; }
int psx_lobby_request_turn_credentials(void) { return -1; }
int psx_lobby_send_chat(const char *) { return -1; }
int psx_lobby_report_chat(int, const char *) { return -1; }
int psx_lobby_set_blocks(const char *const *, int) { return -1; }
int psx_lobby_automatch_request_rulesets(void) { return -1; }
int psx_lobby_automatch_queue(const char *) { return -1; }
int psx_lobby_automatch_cancel(void) { return -1; }
int psx_lobby_automatch_accept(void) { return -1; }
int psx_lobby_seat_move_self(int) { return -1; }
int psx_lobby_seat_swap_request(int) { return -1; }
int psx_lobby_seat_swap_respond(int) { return -1; }
int psx_lobby_request_start(void) { return -1; }
int psx_lobby_spectator_slot(void) { return -1; }
int psx_lobby_local_wire_slot(void) { return -1; }

// Counts of 0 go with the null record getters: a caller looping up to the count never asks for a
// record.
int psx_lobby_connected(void) { return 0; }
int psx_lobby_connecting(void) { return 0; }
int psx_lobby_list_count(void) { return 0; }
const void *psx_lobby_list_get(int) { return nullptr; }
int psx_lobby_allow_spectators_pref(void) { return 0; }
int psx_lobby_allow_spectators(void) { return 0; }
int psx_lobby_max_spectators(void) { return 0; }
int psx_lobby_spectator_count(void) { return 0; }
int psx_lobby_local_is_spectator(void) { return 0; }
int psx_lobby_in_lobby(void) { return 0; }
int psx_lobby_is_host(void) { return 0; }
int psx_lobby_member_count(void) { return 0; }
const void *psx_lobby_member_get(int) { return nullptr; }
int psx_lobby_server_chat_count(void) { return 0; }
const void *psx_lobby_server_chat_get(int) { return nullptr; }
int psx_lobby_member_is_host(int) { return 0; }
// Returns without touching either buffer, so their contents mean nothing after a 0.
int psx_lobby_poll_signal(char *, size_t, char *, size_t) { return 0; }
int psx_lobby_local_ready(void) { return 0; }
int psx_lobby_all_ready(void) { return 0; }
int psx_lobby_automatch_available(void) { return 0; }
int psx_lobby_automatch_ruleset_count(void) { return 0; }
const void *psx_lobby_automatch_ruleset_get(int) { return nullptr; }
int psx_lobby_automatch_state(void) { return 0; }
int psx_lobby_automatch_queued_secs(void) { return 0; }
int psx_lobby_automatch_pool(void) { return 0; }
const void *psx_lobby_automatch_found_get(void) { return nullptr; }
// Null here, unlike the text getters further down, which return "" and can be printed without a
// check.
const char *psx_lobby_automatch_room(void) { return nullptr; }
int psx_lobby_seat_swap_incoming(void) { return 0; }
int psx_lobby_seat_swap_outgoing(void) { return 0; }
int psx_lobby_chat_count(void) { return 0; }
const void *psx_lobby_chat_get(int) { return nullptr; }
int psx_lobby_launch_pending(void) { return 0; }

const char *psx_lobby_display_name(void) { return ""; }
const char *psx_lobby_player_id(void) { return ""; }
const char *psx_lobby_disc_fp(void) { return ""; }
const char *psx_lobby_host_player_id(void) { return ""; }
const char *psx_lobby_automatch_error(void) { return ""; }

// The setters drop their arguments: after this call psx_lobby_display_name still returns "".
void psx_lobby_set_display_name(const char *) {}
void psx_lobby_request_list(void) {}
void psx_lobby_set_game_identity(const char *, const char *) {}
void psx_lobby_set_max_slots(int) {}
void psx_lobby_set_allow_spectators(int) {}
void psx_lobby_resume_waiting_room_rtt(void) {}
void psx_lobby_clear_signals(void) {}
void psx_lobby_set_ice_signal_accept(int) {}
void psx_lobby_set_bios_offer(const void *) {}
void psx_lobby_set_memcard_offer(const void *) {}
void psx_lobby_automatch_refuse_local(void) {}
void psx_lobby_seat_swap_clear(void) {}
void psx_lobby_chat_clear(void) {}
void psx_lobby_set_last_error(const char *) {}

}  // extern "C"
