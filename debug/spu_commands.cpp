// The SPU's diagnostics: its registers and counters, the 24 voices, bytes
// of sound RAM and the key event ring, which one command empties. Masks
// are cut to the 24 voices and addresses to sound RAM's 20 bits.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "debug/command_keys.h"
#include "debug/debug_json.h"
#include "debug/debug_server_io.h"
#include "debug/reply_text.h"
#include "debug/sound_commands.h"
#include "devices/spu.h"

namespace {

// Answers sound queries by copying the SPU's state into local structures and printing them as
// JSON. The status reply is formatted in a single send, the voice and event lists are first
// assembled in heap buffers, and the sound RAM dump goes through fixed arrays on the stack.
// Nothing is kept here between requests, and a failed allocation is reported before any part of a
// reply goes out.
constexpr uint32_t kVoiceMask = 0xFFFFFFu;  // 24 voices
constexpr uint32_t kAddrMask = 0xFFFFFu;    // 20-bit sound RAM addresses
constexpr int kVoices = 24;
// A voice entry runs to about 300 characters, so 24 of them and the head take roughly half of
// this.
constexpr size_t kVoicesReply = 16384;
constexpr int kRamDefault = 16, kRamMax = 4096;
constexpr int kEventsDefault = 256, kEventsMax = 4096;
// Serves both as the scratch size for one event and as its share of the list buffer; the longest
// entry is about 180 characters.
constexpr size_t kEventRoom = 256;

// The buffers come from malloc, so unique_ptr must release them with free and not with its default
// delete.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

// Kind 0 and kinds above 5 read as "?". A new name needs the bound raised along with the table.
const char *spu_event_kind(unsigned kind) {
    static const char *const kNames[] = {"?", "KEYON", "KEYOFF", "END_STOP", "END_LOOP", "IRQ"};
    return kind <= 5 ? kNames[kind] : "?";
}

}  // namespace

extern "C" {

// Merges two snapshots: the counters, volumes and active mask come from spu_debug_info, the voice
// masks, reverb, noise and sweep state from spu_get_global_state. reverb_on is bit 7 of the second
// one's spucnt, so 0xC080 gives 1. PRIu64 is spliced into the format because the printf length of
// uint64_t differs between platforms.
void cmd_spu_status(int id, const char *) {
    SpuDebugInfo d{};
    SpuGlobalState g{};
    spu_debug_info(&d);
    spu_get_global_state(&g);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"ctrl\":\"0x%04X\",\"active_mask\":\"0x%06X\",\"main_l\":%d,\"main_r\":%d,"
        "\"cd_l\":%u,\"cd_r\":%u,\"key_on_count\":%u,\"render_frames\":%" PRIu64 ",\"nonzero_frames\":%" PRIu64
        ",\"last_peak\":%u,\"peak\":%u,\"cd_frames\":%u,\"cd_push_frames\":%" PRIu64
        ",\"cd_overflow_frames\":%" PRIu64 ",\"cd_underflow_frames\":%" PRIu64
        ",\"pmon\":\"0x%06X\",\"non\":\"0x%06X\",\"eon\":\"0x%06X\",\"endx\":\"0x%06X\",\"irq_flag\":%u,"
        "\"irq_addr\":\"0x%05X\",\"reverb_on\":%u,\"reverb_mbase\":\"0x%05X\",\"reverb_cur\":\"0x%05X\","
        "\"capture_pos\":\"0x%03X\",\"noise_lfsr\":\"0x%04X\",\"sweep_l_mask\":\"0x%06X\",\"sweep_r_mask\":\"0x%06X\","
        "\"sweep_main\":%u}",
        id, d.spucnt & 0xFFFFu, d.active_mask & kVoiceMask, int(d.main_vol_l), int(d.main_vol_r), unsigned(d.cd_vol_l),
        unsigned(d.cd_vol_r), d.key_on_count, d.frames_rendered, d.frames_with_sound, d.last_peak, d.peak,
        d.cd_ring_frames, d.cd_pushed, d.cd_overflow, d.cd_underflow, g.pitch_mod & kVoiceMask,
        g.noise_mask & kVoiceMask, g.reverb_mask & kVoiceMask, g.endx & kVoiceMask, unsigned(g.irq_flag),
        g.irq_addr & kAddrMask, (unsigned(g.spucnt) >> 7) & 1u, g.reverb_base & kAddrMask, g.reverb_pos & kAddrMask,
        g.capture_pos & kAddrMask, unsigned(g.noise), g.sweep_l_mask & kVoiceMask, g.sweep_r_mask & kVoiceMask,
        unsigned(g.main_sweep) & 3u);
}

void cmd_spu_voices(int id, const char *) {
    std::unique_ptr<char, FreeDeleter> text(static_cast<char *>(std::malloc(kVoicesReply)));
    if (!text) return sound_reply_err(id, "alloc");
    char *out = text.get();
    size_t pos = 0;
    SpuGlobalState g{};
    spu_get_global_state(&g);
    reply_text_put(out, kVoicesReply, &pos,
                   "{\"id\":%d,\"ok\":true,\"ctrl\":\"0x%04X\",\"main_l\":\"0x%04X\",\"main_r\":\"0x%04X\","
                   "\"kon\":\"0x%06X\",\"koff\":\"0x%06X\",\"pmon\":\"0x%06X\",\"non\":\"0x%06X\",\"eon\":\"0x%06X\","
                   "\"endx\":\"0x%06X\",\"active_mask\":\"0x%06X\",\"voices\":[",
                   id, unsigned(g.spucnt), unsigned(g.main_vol_l), unsigned(g.main_vol_r), g.kon_latch & kVoiceMask,
                   g.koff_latch & kVoiceMask, g.pitch_mod & kVoiceMask, g.noise_mask & kVoiceMask,
                   g.reverb_mask & kVoiceMask, g.endx & kVoiceMask, g.active_mask & kVoiceMask);
    for (int v = 0; v < kVoices; ++v) {
        // index_flags packs two values: 0x1B02 prints as flags 0x02 and sample_idx 27. A start
        // register of 0x0200 prints as 0x01000, while cur_addr and repeat_addr are printed without
        // scaling.
        SpuVoiceState s{};
        spu_get_voice_state(v, &s);
        // Start and repeat registers count 8-byte units.
        reply_text_put(out, kVoicesReply, &pos,
                       "%s{\"v\":%d,\"active\":%u,\"vol_l\":\"0x%04X\",\"vol_r\":\"0x%04X\",\"pitch\":\"0x%04X\","
                       "\"start\":\"0x%05X\",\"loop\":\"0x%05X\",\"adsr_lo\":\"0x%04X\",\"adsr_hi\":\"0x%04X\","
                       "\"cur_addr\":\"0x%05X\",\"repeat_addr\":\"0x%05X\",\"flags\":\"0x%02X\",\"sample_idx\":%u,"
                       "\"phase\":\"0x%04X\",\"env\":\"0x%04X\",\"env_phase\":%u,\"vol_cur_l\":%d,\"vol_cur_r\":%d}",
                       v ? "," : "", v, s.active, unsigned(s.vol_l), unsigned(s.vol_r), unsigned(s.pitch),
                       (uint32_t(s.start) * 8u) & kAddrMask, (uint32_t(s.repeat) * 8u) & kAddrMask,
                       unsigned(s.adsr_lo), unsigned(s.adsr_hi), s.current_addr & kAddrMask, s.repeat_addr & kAddrMask,
                       unsigned(s.index_flags) & 0xFFu, unsigned(s.index_flags) >> 8, unsigned(s.pitch_counter),
                       unsigned(s.envelope), unsigned(s.phase), int(s.vol_l_now), int(s.vol_r_now));
    }
    reply_text_put(out, kVoicesReply, &pos, "]}");
    debug_server_send_line(out);
}

// Dumps up to 4096 bytes as uppercase hex. The reply's len is the number of bytes read, which can
// be below the len asked for, so a client must go by the reply.
void cmd_spu_ram(int id, const char *request) {
    const uint32_t addr = uint32_t(json_get_int(request, "addr", 0));
    const int len = command_clamp(json_get_int(request, "len", kRamDefault), 1, kRamMax);
    uint8_t bytes[kRamMax];
    // Nothing above 0x7FFFF; a read past the end stops there.
    const unsigned n = spu_ram_peek(addr, bytes, unsigned(len));
    // Two digits a byte and the terminator, 8193 characters in total.
    char hex[kRamMax * 2 + 1];
    static const char kDigits[] = "0123456789ABCDEF";
    for (unsigned i = 0; i < n; ++i) {
        hex[2 * i] = kDigits[bytes[i] >> 4];
        hex[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    // Needed for n = 0 too, as the array starts uninitialised.
    hex[2 * n] = '\0';
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"addr\":\"0x%05X\",\"len\":%u,\"hex\":\"%s\"}", id, addr, n, hex);
}

void cmd_spu_events(int id, const char *request) {
    const int count = command_clamp(json_get_int(request, "count", kEventsDefault), 1, kEventsMax);
    std::unique_ptr<SpuEvent, FreeDeleter> events(static_cast<SpuEvent *>(std::malloc(sizeof(SpuEvent) * size_t(count))));
    // One share more than the events asked for leaves space for the terminator: 256 events give
    // 65792 bytes.
    const size_t size = size_t(count + 1) * kEventRoom;
    std::unique_ptr<char, FreeDeleter> text(static_cast<char *>(std::malloc(size)));
    // The two allocations are tested together; if just one succeeded, its unique_ptr frees it on
    // return.
    if (!events || !text) return sound_reply_err(id, "alloc");
    const uint64_t total = spu_event_total();
    const uint32_t got = spu_event_get(events.get(), uint32_t(count));
    // The list first, so that "count" says what it holds.
    char *list = text.get();
    size_t pos = 0;
    uint32_t listed = 0;
    for (uint32_t i = 0; i < got; ++i) {
        const SpuEvent &e = events.get()[i];
        // An event is formatted apart first, so that one cut short by the size limit does not
        // reach the list as broken JSON.
        char one[kEventRoom];
        // The separator depends on listed and not on i, so leaving out the first event puts no
        // comma at the head of the list. An adsr of 0x1234ABCD prints as adsr_lo 0xABCD and
        // adsr_hi 0x1234.
        const int n = std::snprintf(one, sizeof one,
                                    "%s{\"seq\":%" PRIu64 ",\"frame\":%u,\"kind\":\"%s\",\"v\":%u,\"pitch\":\"0x%04X\","
                                    "\"addr\":\"0x%05X\",\"adsr_lo\":\"0x%04X\",\"adsr_hi\":\"0x%04X\","
                                    "\"vol_l\":\"0x%04X\",\"vol_r\":\"0x%04X\"}",
                                    listed ? "," : "", e.seq, e.frame, spu_event_kind(e.kind), unsigned(e.voice),
                                    unsigned(e.pitch), e.value & kAddrMask, e.adsr & 0xFFFFu, e.adsr >> 16,
                                    unsigned(e.vol_l), unsigned(e.vol_r));
        if (n <= 0 || size_t(n) >= sizeof one || pos + size_t(n) + 1 >= size) continue;  // left out
        reply_text_put(list, size, &pos, "%s", one);
        ++listed;
    }
    // With nothing listed the malloc'd buffer was never written, so an empty string is passed in
    // its place.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%" PRIu64 ",\"count\":%u,\"events\":[%s]}", id, total,
                          listed, pos ? list : "");
}

void cmd_spu_events_reset(int id, const char *) {
    spu_event_reset();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}\n", id);
}

}  // extern "C"
