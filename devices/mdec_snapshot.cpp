// The MDEC's snapshot section (machine snapshot section 15), little-endian:
//
//   0    4  version, 1
//   4   44  command, expected, last_status, macroblocks, blocks, end_reason,
//           end_position, input_halfwords, dma_in_words, out_words_read,
//           out_underruns (u32 each)
//   48   4  out_pos
//   52   8  0 (ignored on read)
//   60   8  bit15, is_signed, depth, current_block, busy, reserved,
//           dma_in_enable, dma_out_enable (u8 each)
//   68  64  luma_quant, 132 64 chroma_quant, 196 128 scale (64 x i16)
//   324  4  received, 328 4 out_len
//   332  8  cycles since the last colour decode (1000 when there was none
//           or the clock is behind it)
//   340     the received parameter halfwords, then the output bytes
//
// A section is checked whole, and both buffers are grown, before any field
// changes; a refusal leaves its reason for mdec_snapshot_refusal.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/psx_runtime.h"
#include "devices/mdec_state.h"

namespace {

constexpr uint32_t kVersion = 1;
constexpr uint32_t kHeaderBytes = 340;
constexpr uint32_t kMaxReceived = 0x400000;
constexpr uint32_t kMaxOutLen = 0x800000;
constexpr uint64_t kNoColourAge = 1000;
constexpr uint64_t kMaxAge = uint64_t(1) << 40;

constexpr uint32_t kOffOutPos = 48, kOffFlags = 60, kOffLuma = 68, kOffChroma = 132, kOffScale = 196;
constexpr uint32_t kOffReceived = 324, kOffOutLen = 328, kOffAge = 332;

void put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The u32 fields at offsets 4-47, in record order.
uint32_t *const kWords[] = {&g_mdec.command,         &g_mdec.expected,     &g_mdec.last_status,
                            &g_mdec.macroblocks,     &g_mdec.blocks,       &g_mdec.end_reason,
                            &g_mdec.end_position,    &g_mdec.input_halfwords, &g_mdec.dma_in_words,
                            &g_mdec.out_words_read,  &g_mdec.out_underruns};
uint8_t *const kFlags[] = {&g_mdec.bit15, &g_mdec.is_signed,     &g_mdec.depth,        &g_mdec.current_block,
                           &g_mdec.busy,  &g_mdec.reserved,      &g_mdec.dma_in_enable, &g_mdec.dma_out_enable};

uint64_t section_bytes(uint32_t received, uint32_t out_len) {
    return uint64_t(kHeaderBytes) + 2u * uint64_t(received) + out_len;
}

char s_refusal_text[160];
const char *s_refusal = nullptr;

template <class... Args>
const char *say(const char *format, Args... args) {
    std::snprintf(s_refusal_text, sizeof s_refusal_text, format, args...);
    return s_refusal_text;
}

// Why a section cannot be restored, or null.
//
// Beyond the sizes and bounds: the flags are 0 or 1, reserved is 0, the
// depth has two bits and the block number three. An idle decoder has no
// parameters; a busy one collects the count its command word asks for and
// still lacks some of them (the parameter that completes a command runs
// it), so the next parameter word always lands inside a buffer grown to
// that count.
const char *check(const uint8_t *d, uint32_t size) {
    if (!d) return "no section was given";
    if (size < kHeaderBytes) return say("the section is %u bytes, shorter than its %u-byte header", size, kHeaderBytes);
    const uint32_t version = get32(d);
    if (version != kVersion) return say("the section's version is %u, not %u", version, kVersion);
    const uint32_t received = get32(d + kOffReceived), out_len = get32(d + kOffOutLen);
    const uint32_t out_pos = get32(d + kOffOutPos);
    if (received > kMaxReceived)
        return say("it holds %u parameter halfwords, above the limit of %u", received, kMaxReceived);
    if (out_len > kMaxOutLen) return say("it holds %u output bytes, above the limit of %u", out_len, kMaxOutLen);
    if (out_pos > out_len) return say("its output position %u lies past the %u output bytes", out_pos, out_len);
    if (size - uint64_t(kHeaderBytes) < 2u * uint64_t(received) + out_len)
        return say("the section is %u bytes, too short for %u parameter halfwords and %u output bytes", size,
                   received, out_len);

    static const char *const kFlagName[] = {"bit15",  "signed",   "depth",         "current block",
                                            "busy",   "reserved", "DMA-in enable", "DMA-out enable"};
    const uint8_t *f = d + kOffFlags;
    for (int i : {0, 1, 4, 6, 7})
        if (f[i] > 1) return say("the %s flag is %u, neither 0 nor 1", kFlagName[i], unsigned(f[i]));
    if (f[5] != 0) return say("the reserved byte is %u, not 0", unsigned(f[5]));
    if (f[2] > 3) return say("the depth is %u, above 3", unsigned(f[2]));
    if (f[3] > 7) return say("the current block is %u, above 7", unsigned(f[3]));

    const uint32_t command = get32(d + 4), expected = get32(d + 8);
    if (!f[4]) {
        if (expected != 0 || received != 0)
            return say("the idle decoder holds a count of %u with %u parameter halfwords", expected, received);
        return nullptr;
    }
    const uint32_t asked = mdec_command_halfwords(command);
    if (asked == 0) return say("the decoder is busy with command 0x%08X, which takes no parameters", command);
    if (expected != asked)
        return say("the decoder collects %u parameter halfwords, but its command 0x%08X asks for %u", expected,
                   command, asked);
    if (received >= expected)
        return say("the decoder has %u of its %u parameter halfwords and has not run the command", received,
                   expected);
    return nullptr;
}

}  // namespace

extern "C" {

uint32_t mdec_snapshot_bytes(void) {
    const uint64_t n = section_bytes(g_mdec.received, g_mdec.out_len);
    return n > 0xFFFFFFFFu ? 0 : uint32_t(n);
}

void mdec_snapshot_write(uint8_t *out) {
    const MdecState &m = g_mdec;
    const uint32_t size = mdec_snapshot_bytes();
    if (!out || size == 0) return;
    std::memset(out, 0, kHeaderBytes);
    put32(out, kVersion);
    for (size_t i = 0; i < std::size(kWords); ++i) put32(out + 4 + 4 * i, *kWords[i]);
    put32(out + kOffOutPos, m.out_pos);
    for (size_t i = 0; i < std::size(kFlags); ++i) out[kOffFlags + i] = *kFlags[i];
    std::memcpy(out + kOffLuma, m.luma_quant, 64);
    std::memcpy(out + kOffChroma, m.chroma_quant, 64);
    std::memcpy(out + kOffScale, m.scale, 128);
    put32(out + kOffReceived, m.received);
    put32(out + kOffOutLen, m.out_len);
    const uint64_t last = uint64_t(mdec_last_color_decode_cycle);
    const uint64_t age = last > psx_cycle_count ? kNoColourAge : psx_cycle_count - last;
    put32(out + kOffAge, uint32_t(age));
    put32(out + kOffAge + 4, uint32_t(age >> 32));
    if (m.received) std::memcpy(out + kHeaderBytes, m.params, 2u * size_t(m.received));
    if (m.out_len) std::memcpy(out + kHeaderBytes + 2u * size_t(m.received), m.out, m.out_len);
}

int mdec_snapshot_validate(const uint8_t *data, uint32_t size) {
    s_refusal = check(data, size);
    return s_refusal == nullptr;
}

int mdec_snapshot_read(const uint8_t *data, uint32_t size) {
    if (!mdec_snapshot_validate(data, size)) return 0;
    const uint32_t expected = get32(data + 8), received = get32(data + kOffReceived);
    const uint32_t out_len = get32(data + kOffOutLen);
    // The next parameter lands at index received of a buffer that holds
    // the whole command, as the command path grows it.
    if (!mdec_grow_params(expected > received ? expected : received) || !mdec_grow_out(out_len)) {
        s_refusal = "its buffers could not be allocated";
        return 0;
    }

    MdecState &m = g_mdec;
    for (size_t i = 0; i < std::size(kWords); ++i) *kWords[i] = get32(data + 4 + 4 * i);
    m.out_pos = get32(data + kOffOutPos);
    for (size_t i = 0; i < std::size(kFlags); ++i) *kFlags[i] = data[kOffFlags + i];
    std::memcpy(m.luma_quant, data + kOffLuma, 64);
    std::memcpy(m.chroma_quant, data + kOffChroma, 64);
    std::memcpy(m.scale, data + kOffScale, 128);
    m.received = received;
    m.out_len = out_len;
    if (received) std::memcpy(m.params, data + kHeaderBytes, 2u * size_t(received));
    if (out_len) std::memcpy(m.out, data + kHeaderBytes + 2u * size_t(received), out_len);

    uint64_t age = uint64_t(get32(data + kOffAge)) | uint64_t(get32(data + kOffAge + 4)) << 32;
    if (age > kMaxAge) age = kMaxAge;
    mdec_last_color_decode_cycle = age < psx_cycle_count ? int64_t(psx_cycle_count - age) : 0;
    return 1;
}

const char *mdec_snapshot_refusal(void) { return s_refusal; }

}  // extern "C"
