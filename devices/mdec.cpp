// The MDEC's registers and DMA ports: command and parameter intake, the
// output reads, status and control, start-up, the activity queries and the
// debug record.
#include <cstdlib>
#include <cstring>

#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "devices/dma_neighbours.h"
#include "devices/mdec.h"
#include "devices/mdec_kernels.h"
#include "devices/mdec_state.h"

// Data words enter through the register or the DMA port: the first starts a command, the following
// ones fill the parameter buffer, and the last one runs mdec_execute, which decodes or loads a
// table. Pending output is then drained by register or DMA reads, and the DMA port takes no more
// input until it is gone. All of it works on this one record. The parameter and output buffers in
// it are heap blocks that grow on demand and are carried over every reset instead of being freed.
MdecState g_mdec;

extern "C" {
uint32_t g_mdec_decode_count = 0;
int64_t mdec_last_color_decode_cycle = -1000;
// A ring indexed with seq & (MDEC_TRACE_ENTRIES - 1), which needs the entry count to be a power of
// two.
MdecTraceEvent mdec_trace[MDEC_TRACE_ENTRIES];
uint64_t mdec_trace_seq = 0;
}

static_assert(sizeof(MdecTraceEvent) == 56, "trace records are 56 bytes");
static_assert(sizeof(MdecDebugState) == 21 * 4, "the debug record is 21 words");

namespace {

// Must equal the starting value of mdec_last_color_decode_cycle, since mdec_color_age_cycles tests
// for it exactly.
constexpr int64_t kNeverDecoded = -1000;
// The activity window: n hundredths of a second of guest time (338,688
// cycles each) and half of one more.
constexpr uint64_t kWindowStep = 338688;
// For n = 1 the window is 338,688 + 169,344 = 508,032 cycles.
constexpr uint64_t kWindowSlack = 169344;

// Status bits.
constexpr uint32_t kStatusFifoEmpty = 1u << 31;
constexpr uint32_t kStatusFifoFull = 1u << 30;
constexpr uint32_t kStatusBusy = 1u << 29;
constexpr uint32_t kStatusDataInRequest = 1u << 28;
constexpr uint32_t kStatusDataOutRequest = 1u << 27;

// Control bits.
constexpr uint32_t kControlReset = 1u << 31;
constexpr uint32_t kControlDmaIn = 1u << 30;
constexpr uint32_t kControlDmaOut = 1u << 29;

// A fresh record with the buffers, their capacities and the tables of the
// current one: what a control reset leaves.
MdecState reset_record(const MdecState &m) {
    // Whatever is not copied below becomes zero, so a reset also drops the open command, unread
    // output and the counters. The buffer pointers move to the new record, which must then replace
    // the old one so that each block keeps one owner.
    MdecState r{};
    r.params = m.params;
    r.params_capacity = m.params_capacity;
    r.out = m.out;
    r.out_capacity = m.out_capacity;
    std::memcpy(r.luma_quant, m.luma_quant, sizeof r.luma_quant);
    std::memcpy(r.chroma_quant, m.chroma_quant, sizeof r.chroma_quant);
    std::memcpy(r.scale, m.scale, sizeof r.scale);
    r.depth = 3;
    r.current_block = 4;
    return r;
}

// Returns to idle, so the next data word is taken as a command. The fields taken from the command
// word stay visible in the status.
void drop_command(MdecState &m) {
    m.expected = m.received = 0;
    m.busy = 0;
}

// A word written while no command collects parameters.
void start_command(uint32_t word) {
    MdecState &m = g_mdec;
    m.command = word;
    m.reserved = 0;
    // These fields are set from the word even if the command is dropped at the end.
    m.bit15 = (word >> 25) & 1u;
    m.current_block = 4;
    m.busy = 1;
    m.received = 0;
    m.is_signed = (word >> 26) & 1u;
    m.depth = (word >> 27) & 3u;
    m.expected = mdec_command_halfwords(word);
    // A command without parameters ends here, as does one whose buffer cannot be grown. Past this
    // line the buffer holds at least expected halfwords, which the writers rely on without
    // checking.
    if (m.expected == 0 || !mdec_grow_params(m.expected)) drop_command(m);
}

// While this is false the next data word is read as a command, not as a parameter.
inline bool collecting() { return g_mdec.busy && g_mdec.received < g_mdec.expected; }

void write_data(uint32_t word) {
    MdecState &m = g_mdec;
    if (!collecting()) {
        start_command(word);
        return;
    }
    m.params[m.received++] = int16_t(word);
    // With an odd count the last word gives only its low halfword; storing the high one would pass
    // expected and the equality test below would miss the end.
    if (m.received < m.expected) m.params[m.received++] = int16_t(word >> 16);
    if (m.received == m.expected) mdec_execute();
}

uint32_t read_data() {
    MdecState &m = g_mdec;
    // Counts every read, including those that find no output and return 0.
    ++m.out_words_read;
    if (!mdec_output_pending()) {
        ++m.out_underruns;
        return 0;
    }
    const uint32_t left = m.out_len - m.out_pos;
    uint32_t word = 0;
    // A short tail is padded with zero bytes. With 6 bytes of output the first read takes 4, and
    // the second takes 2 and moves the position to the end.
    std::memcpy(&word, m.out + m.out_pos, left < 4 ? left : 4);
    m.out_pos = left > 4 ? m.out_pos + 4 : m.out_len;
    // Both go back to 0 once the last byte is read, leaving the buffer empty.
    if (m.out_pos == m.out_len) m.out_pos = m.out_len = 0;
    return word;
}

uint32_t status() {
    const MdecState &m = g_mdec;
    // The low half is the number of parameter words still to come, minus one: 64 halfwords
    // expected and none received give (65 >> 1) - 1 = 31, and with 62 received it is 0. Adding 1
    // first rounds an odd halfword up to a whole word. When nothing is being collected the field
    // reads 0xFFFF.
    uint32_t s = collecting() ? (((m.expected + 1 - m.received) >> 1) - 1) & 0xFFFFu : 0xFFFFu;
    s |= uint32_t(m.current_block & 7u) << 16;
    s |= uint32_t(m.bit15 & 1u) << 23;
    s |= uint32_t(m.is_signed & 1u) << 24;
    s |= uint32_t(m.depth & 3u) << 25;
    // Pending output decides first: data-in is not requested while it waits, even with input DMA
    // enabled.
    if (mdec_output_pending()) {
        s |= kStatusFifoFull;
        if (m.dma_out_enable) s |= kStatusDataOutRequest;
        if (m.busy) s |= kStatusBusy;
    } else if (!m.busy) {
        s |= kStatusFifoEmpty;
        if (m.dma_in_enable) s |= kStatusDataInRequest;
    } else {
        s |= kStatusFifoEmpty | kStatusBusy;
        // Busy with all parameters in: no more input is requested.
        if (m.received >= m.expected)
            s |= kStatusFifoFull;
        else if (m.dma_in_enable)
            s |= kStatusDataInRequest;
    }
    return s;
}

void write_control(uint32_t value) {
    MdecState &m = g_mdec;
    // The reset comes first because it zeroes both DMA enables; the same word then sets them, so
    // 0xE0000000 resets and leaves both on.
    if (value & kControlReset) m = reset_record(m);
    m.dma_out_enable = (value & kControlDmaOut) ? 1 : 0;
    m.dma_in_enable = (value & kControlDmaIn) ? 1 : 0;
}

}  // namespace

// ---- shared steps -------------------------------------------------------------------

namespace {
// Doubles from first until it holds need; 0 when that passes limit.
uint64_t grown_capacity(uint64_t capacity, uint64_t first, uint64_t need, uint64_t limit) {
    // From an empty buffer with first = 256, a need of 300 gives 512. The sum is kept in 64 bits
    // so that passing the limit is seen and not wrapped away.
    uint64_t c = capacity ? capacity : first;
    while (c < need) c *= 2;
    return c > limit ? 0 : c;
}
}  // namespace

// On failure the old buffer and its capacity stay as they were, because realloc leaves the old
// block alone.
bool mdec_grow_params(uint32_t halfwords) {
    MdecState &m = g_mdec;
    if (halfwords <= m.params_capacity) return true;
    const uint64_t c = grown_capacity(m.params_capacity, 256, halfwords, 0x80000000u);
    void *p = c ? std::realloc(m.params, c * sizeof *m.params) : nullptr;
    if (!p) return false;
    m.params = static_cast<int16_t *>(p);
    m.params_capacity = uint32_t(c);
    return true;
}

// A successful growth may move m.out, so a pointer taken from it before the call must not be used
// afterwards.
bool mdec_grow_out(uint64_t bytes) {
    MdecState &m = g_mdec;
    if (bytes <= m.out_capacity) return true;
    const uint64_t c = grown_capacity(m.out_capacity, 4096, bytes, 0x80000000u);
    void *p = c ? std::realloc(m.out, c) : nullptr;
    if (!p) return false;
    m.out = static_cast<uint8_t *>(p);
    m.out_capacity = uint32_t(c);
    return true;
}

// Runs once all parameters are in, then returns the unit to idle. An opcode outside the three
// cases has its parameters consumed and changes no table.
void mdec_execute(void) {
    MdecState &m = g_mdec;
    switch (mdec_opcode(m.command)) {
    case 1:
        mdec_decode();
        break;
    case 2: {
        // Bytes low first out of the halfwords; chroma follows luma when
        // bit 0 asks for both, else it is a copy of luma.
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(m.params);
        std::memcpy(m.luma_quant, bytes, 64);
        std::memcpy(m.chroma_quant, (m.command & 1u) ? bytes + 64 : bytes, 64);
        break;
    }
    // Entry i = 10, row 1 and column 2, lands at 2 * 8 + 1 = 17. Each value loses its low 3 bits.
    case 3:
        // The guest sends the matrix row by row; it is kept transposed.
        for (int i = 0; i < 64; ++i) m.scale[(i & 7) * 8 + (i >> 3)] = int16_t(m.params[i] >> 3);
        break;
    }
    m.expected = m.received = 0;
    m.busy = 0;
    m.reserved = 0;
}

extern "C" {

// ---- life cycle and registers ------------------------------------------------------

void mdec_init(void) {
    MdecState &m = g_mdec;
    // Unlike a control reset, this does not keep the tables: the quantisers are refilled with 1
    // and the matrix with 0 below. The buffers are carried over so they do not leak.
    MdecState fresh{};
    fresh.params = m.params;
    fresh.params_capacity = m.params_capacity;
    fresh.out = m.out;
    fresh.out_capacity = m.out_capacity;
    m = fresh;
    mdec_debug_clear();
    mdec_last_color_decode_cycle = kNeverDecoded;
    std::memset(m.luma_quant, 1, sizeof m.luma_quant);
    std::memset(m.chroma_quant, 1, sizeof m.chroma_quant);
    m.depth = 3;
    m.current_block = 4;
    Tolvane::MDEC::self_check_or_halt(Tolvane::MDEC::kFastPaths);
    std::memset(m.scale, 0, sizeof m.scale);
    m.depth = 3;
    m.is_signed = 0;
}

// Only the low three address bits count, so offset 0 of each 8-byte block is data and the others
// are control.
void mdec_write(uint32_t address, uint32_t value) {
    if ((address & 7u) == 0)
        write_data(value);
    else
        write_control(value);
}

uint32_t mdec_read(uint32_t address) {
    if ((address & 7u) == 0) return read_data();
    // The value is also kept for the debug record, which thus shows the last status the guest saw.
    return g_mdec.last_status = status();
}

// ---- DMA ------------------------------------------------------------------------------

int mdec_dma_write_ready(void) {
    // The same condition stops the loop of mdec_dma_write_words.
    if (mdec_output_pending()) return 0;
    return !g_mdec.busy || g_mdec.received < g_mdec.expected;
}

void mdec_dma_write_word(uint32_t word) { write_data(word); }

// Takes words in bulk with the same result as write_data one by one. It stops early when an
// executed command leaves output, and returns the words used so that the caller can offer the rest
// later. A command may stay open between calls.
uint32_t mdec_dma_write_words(const uint32_t *words, uint32_t count) {
    MdecState &m = g_mdec;
    uint32_t used = 0;
    while (used < count && !mdec_output_pending()) {
        if (!collecting()) {
            start_command(words[used++]);
            continue;
        }
        // Whole halfword pairs; the last word of an odd count gives only
        // its low halfword.
        const uint32_t short_by = m.expected - m.received;
        // With 5 halfwords missing and 10 words left, take is 3 and only 5 of the 6 halfwords are
        // copied. With 2 words left, take is 2, 4 halfwords go in and the command waits for more.
        const uint32_t take = ((short_by + 1) >> 1) < count - used ? (short_by + 1) >> 1 : count - used;
        const uint32_t halfwords = 2 * take < short_by ? 2 * take : short_by;
        std::memcpy(m.params + m.received, words + used, halfwords * sizeof *m.params);
        m.received += halfwords;
        used += take;
        if (m.received == m.expected) mdec_execute();
    }
    return used;
}

int mdec_dma_read_ready(void) { return mdec_output_pending(); }

uint32_t mdec_dma_read_word(void) { return read_data(); }

// Pending output is tested before each read, so running dry ends the loop without counting an
// underrun.
uint32_t mdec_dma_read_words(uint32_t *out, uint32_t count) {
    uint32_t n = 0;
    while (n < count && mdec_output_pending()) out[n++] = read_data();
    return n;
}

void mdec_debug_dma_in_start(uint32_t) {}
void mdec_debug_dma_out_start(uint32_t) {}
void mdec_debug_dma_in_end(uint32_t, uint32_t words) { g_mdec.dma_in_words += words; }
void mdec_debug_dma_out_end(uint32_t) {}

// ---- activity -------------------------------------------------------------------------

uint32_t mdec_get_decode_count(void) { return g_mdec_decode_count; }

int mdec_recently_active(uint32_t n) {
    const uint64_t last = uint64_t(mdec_last_color_decode_cycle);
    // The -1000 start value becomes a huge unsigned number, so "never decoded" ends here as
    // inactive, as does a clock that stands before the last decode.
    if (psx_cycle_count < last) return 0;
    return psx_cycle_count - last <= uint64_t(n) * kWindowStep + kWindowSlack;
}

int64_t mdec_color_age_cycles(void) {
    if (mdec_last_color_decode_cycle == kNeverDecoded) return -1;
    const int64_t now = int64_t(psx_cycle_count);
    // A clock behind the last decode gives -1, the same answer as never having decoded.
    return now < mdec_last_color_decode_cycle ? -1 : now - mdec_last_color_decode_cycle;
}

// ---- diagnostics ----------------------------------------------------------------------

void mdec_debug_get_state(MdecDebugState *out) {
    if (!out) return;
    // The initialiser is positional: its values must follow the member order of MdecDebugState.
    const MdecState &m = g_mdec;
    *out = MdecDebugState{m.command,        m.expected,       m.received,      m.out_len,      m.out_pos,
                          m.depth,          m.is_signed,      m.bit15,         m.busy,         m.reserved,
                          m.dma_in_enable,  m.dma_out_enable, m.last_status,   m.macroblocks,  m.blocks,
                          m.end_reason,     m.end_position,   m.input_halfwords, m.dma_in_words, m.out_words_read,
                          m.out_underruns};
}

uint64_t mdec_debug_get_event_total(void) { return mdec_trace_seq; }

// Copies the events numbered from up to but not including to. The range is first cut to what the
// ring still holds, so a from that is too old moves up to the oldest event and the result may
// start later than asked.
uint32_t mdec_debug_copy_events(uint64_t from, uint64_t to, MdecTraceEvent *out, uint32_t max) {
    if (!out || max == 0) return 0;
    const uint64_t total = mdec_trace_seq;
    const uint64_t oldest = total > MDEC_TRACE_ENTRIES ? total - MDEC_TRACE_ENTRIES : 0;
    if (from < oldest) from = oldest;
    if (to > total) to = total;
    uint32_t n = 0;
    for (uint64_t seq = from; seq < to && n < max; ++seq) out[n++] = mdec_trace[seq & (MDEC_TRACE_ENTRIES - 1)];
    return n;
}

void mdec_debug_clear(void) {
    std::memset(mdec_trace, 0, sizeof mdec_trace);
    mdec_trace_seq = 0;
}

void mdec_debug_append_event(const MdecTraceEvent *event) {
    if (!event) return;
    MdecTraceEvent &slot = mdec_trace[mdec_trace_seq & (MDEC_TRACE_ENTRIES - 1)];
    slot = *event;
    // The ring's own number replaces whatever seq the caller supplied, so each slot agrees with
    // its position.
    slot.seq = mdec_trace_seq++;
}

}  // extern "C"
