// The look at every guest function dispatch: servicing of the fixed rows
// (glyph labels, in-place messages, separators) every 512th call, then the
// argument registers a0-a3: records read, captured while capture is on and
// redirected to a translated copy below the stack while a table is armed.
#include <cstdlib>
#include <cstring>

#include "core/dirty_ram_interp.h"
#include "core/memory.h"
#include "core/psx_neighbours.h"
#include "modrt/text_xlate.h"
#include "modrt/text_xlate_internal.h"

namespace text_xlate {

// Start addresses of the last 32 translated copies, as redirect writes them. A zero slot is empty,
// and in_scratch_copy passes over it.
uint32_t g_scratch_ring[32] = {};
std::atomic<uint32_t> g_scratch_pos{0};
int s_allow_nul_env = -1;

namespace {

constexpr size_t kMaxCaptures = 60000;

// Guest RAM as this module sees it: an address is usable inside the first
// 8 MiB of the physical space (any segment); other bytes read as 0 and are
// not written.
struct GuestRam {
    uint8_t *ram;
    uint32_t mask;

    // Tests address bits 23 to 28 only, so the segment in the top three bits does not matter:
    // 0x80010000 and 0x00010000 pass, 0x1F800000 and 0x80800000 do not.
    static bool usable(uint32_t a) { return (a & 0x1F800000u) == 0; }
    uint32_t offset(uint32_t a) const { return a & mask & 0x1FFFFFFFu; }
    uint8_t read(uint32_t a) const { return usable(a) ? ram[offset(a)] : 0; }
    void write(uint32_t a, uint8_t b) const {
        if (usable(a)) ram[offset(a)] = b;
    }
    // Every byte of [a, a + n) usable, without wrapping past 4 GiB (the
    // ends in one 8 MiB window).
    static bool span_usable(uint32_t a, uint64_t n) {
        // The last address is computed in 64 bits so that a wrap shows: a = 0xFFFFFFFF with n = 2
        // gives 0x100000000 and is refused. The shift comparison refuses a span whose two ends are
        // usable but lie in different segments, with unusable addresses between them.
        if (n == 0) return false;
        const uint64_t last = uint64_t(a) + n - 1;
        return last <= 0xFFFFFFFFu && usable(a) && usable(uint32_t(last)) && (a >> 23) == (uint32_t(last) >> 23);
    }
    bool equals(uint32_t a, const std::vector<uint8_t> &bytes) const {
        for (size_t i = 0; i < bytes.size(); ++i)
            if (read(uint32_t(a + i)) != bytes[i]) return false;
        return true;
    }
    void put(uint32_t a, const uint8_t *bytes, size_t n) const {
        for (size_t i = 0; i < n; ++i) write(uint32_t(a + i), bytes[i]);
    }
    // The code tracker told that [a, a + n) holds the game's text now, one
    // call per run of contiguous host bytes.
    void bless(uint32_t a, uint32_t n) const {
        // A run ends at an unusable address or where the mask folds the offset back, because the
        // tracker gets one host pointer and a length that must be contiguous. Unusable bytes are
        // stepped over one at a time.
        uint32_t i = 0;
        while (i < n) {
            const uint32_t start = a + i;
            if (!usable(start)) {
                ++i;
                continue;
            }
            uint32_t run = 1;
            while (i + run < n && usable(start + run) && offset(start + run) == offset(start) + run) ++run;
            dirty_ram_text_bless(offset(start), ram + offset(start), run);
            i += run;
        }
    }
};

bool lead_byte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool trail_byte(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

bool allow_nul() {
    // The environment is read on the first call and the answer kept, so a later change of the
    // variable has no effect. Only the first character counts.
    if (s_allow_nul_env < 0) {
        const char *v = std::getenv("PSX_XLATE_ALLOW_NUL");
        s_allow_nul_env = (v && v[0] == '1') ? 1 : 0;
    }
    return s_allow_nul_env == 1;
}

// A label is written once its source bytes are found at its address; until then it stays pending
// and is tried again on a later pass. Rows without a translation or a width are not counted, so
// they cannot keep the pass running.
void service_glyph_labels(const GuestRam &m) {
    int pending = 0;
    for (GlyphLabel &g : g_glyph_labels) {
        if (g.patched || g.en.empty() || g.width == 0) continue;
        if (!GuestRam::span_usable(g.addr, g.width) || g.src.size() > g.width || !m.equals(g.addr, g.src)) {
            ++pending;
            continue;
        }
        // The budget is rounded down to an even number because full-width codes take two bytes: a
        // width of 7 offers 6.
        const std::vector<uint8_t> bytes = sj_encode_glyph_label(g.en, g.width & ~1u);
        if (bytes.empty() || bytes.size() > g.width) {
            ++pending;
            continue;
        }
        m.put(g.addr, bytes.data(), bytes.size());
        m.bless(g.addr, uint32_t(bytes.size()));
        g.patched = true;
    }
    g_glyph_pending = pending;
}

// Works like service_glyph_labels, but a message is fitted to the length of its source: longer
// text is cut, shorter text is padded unless the row has no terminator.
void service_messages(const GuestRam &m) {
    int pending = 0;
    for (MsgInplace &msg : g_msg_inplace) {
        if (msg.patched || msg.xl.empty() || msg.src.empty()) continue;
        const size_t length = msg.src.size();
        if (!GuestRam::span_usable(msg.ram_addr, length) || !m.equals(msg.ram_addr, msg.src)) {
            ++pending;
            continue;
        }
        // Text that is too long loses two bytes at a time, which keeps the two-byte codes whole:
        // 12 bytes for a length of 9 end up as 8.
        std::vector<uint8_t> bytes = sj_encode_message(msg.xl);
        while (bytes.size() > length) bytes.resize(bytes.size() >= 2 ? bytes.size() - 2 : 0);
        if (bytes.empty()) {
            // Nothing is left to write, so the row is closed here; otherwise it would stay pending
            // and be encoded again on every pass.
            msg.patched = true;
            continue;
        }
        // The padding is the full-width space 0x8140, low byte first. Four encoded bytes in a
        // length of 10 receive three spaces, and the terminator then falls directly behind the
        // source's length.
        if (msg.term != Term::none)
            while (bytes.size() + 2 <= length) {
                bytes.push_back(0x40);
                bytes.push_back(0x81);
            }
        m.put(msg.ram_addr, bytes.data(), bytes.size());
        const uint32_t end = uint32_t(msg.ram_addr + bytes.size());
        if (msg.term == Term::ffff) {
            m.write(end, 0xFF);
            m.write(end + 1, 0xFF);
        } else if (msg.term == Term::nul) {
            m.write(end, 0x00);
        }
        m.bless(msg.ram_addr, uint32_t(bytes.size() + 2));
        msg.patched = true;
    }
    g_msg_inplace_pending = pending;
}

// Turns a full-width space (bytes 40 81) at a listed address into the terminator FF FF. A row
// whose address does not hold the space yet stays pending.
void service_separators(const GuestRam &m) {
    int pending = 0;
    for (NulSep &s : g_msg_seps) {
        if (s.done) continue;
        if (GuestRam::usable(s.addr) && GuestRam::usable(s.addr + 1) && m.read(s.addr) == 0x40 &&
            m.read(s.addr + 1) == 0x81) {
            m.write(s.addr, 0xFF);
            m.write(s.addr + 1, 0xFF);
            m.bless(s.addr, 2);
            s.done = true;
        } else {
            ++pending;
        }
    }
    g_msg_sep_pending = pending;
}

// Each counter holds the rows its last pass left waiting, so a list that is finished is not walked
// again. The lock covers all three passes, since they change rows the report reads.
void service(const GuestRam &m) {
    XlateLock lock;
    if (g_glyph_pending > 0) service_glyph_labels(m);
    if (g_msg_inplace_pending > 0) service_messages(m);
    if (g_msg_sep_pending > 0) service_separators(m);
}

// The game may hand a redirected pointer, or one into the middle of the copy, on to another
// function; without this test the copy would be read as a new record. The longest copy is 512
// bytes plus a two-byte terminator, which the range of 0x204 bytes covers.
bool in_scratch_copy(uint32_t p) {
    for (uint32_t e : g_scratch_ring)
        if (e != 0 && p >= e && p - e <= 0x203u) return true;
    return false;
}

// Keeps pointers into the middle of a text from being captured as records of their own: the bytes
// before p must end another string. At 0x80000000 the byte before is outside usable RAM, which
// counts as a start.
bool starts_string(const GuestRam &m, uint32_t p) {
    const uint32_t before = p - 1;
    if (!GuestRam::usable(before)) return true;
    if (m.read(before) == 0x00) return true;
    return m.read(before) == 0xFF && m.read(p - 2) == 0xFF;
}

void capture(const GuestRam &m, CPUState *cpu, uint32_t pc, uint32_t p, uint64_t key, const uint8_t *bytes,
             uint32_t length, Term term) {
    if (!starts_string(m, p) || !sj_capture_worthy(bytes, length)) return;
    XlateLock lock;
    auto it = g_inv.find(key);
    if (it != g_inv.end()) {
        // A known record takes over the latest address, caller and pc, while frame and the
        // translated flag stay as they were at first sight.
        CapRec &r = it->second;
        r.addr = p;
        r.pc = pc;
        r.ra = cpu->gpr[31];
        ++r.count;
        return;
    }
    // At the limit new records are dropped, but those already known go on being counted above.
    if (g_inv.size() >= kMaxCaptures) return;
    CapRec r;
    // At most 96 bytes are kept, while len holds the full length: a record of 200 bytes has stored
    // 96 and len 200.
    r.stored = uint8_t(length < sizeof r.bytes ? length : sizeof r.bytes);
    std::memcpy(r.bytes, bytes, r.stored);
    r.len = uint16_t(length);
    r.addr = p;
    r.pc = pc;
    r.ra = cpu->gpr[31];
    r.frame = uint32_t(s_frame_count);
    r.count = 1;
    r.term = term;
    r.xl = g_table.count(key) != 0;
    g_inv.emplace(key, r);
}

// Control bytes other than a line feed and 0x10 make a record something
// else than text (unless it ended FF FF or PSX_XLATE_ALLOW_NUL says so).
bool redirect_eligible(const uint8_t *bytes, uint32_t length, Term term) {
    if (term == Term::ffff || allow_nul()) return true;
    // Valid double-byte pairs are skipped whole, so only single bytes are held against the control
    // range.
    for (uint32_t i = 0; i < length;) {
        if (lead_byte(bytes[i]) && i + 1 < length && trail_byte(bytes[i + 1])) {
            i += 2;
            continue;
        }
        if (bytes[i] < 0x20 && bytes[i] != 0x0A && bytes[i] != 0x10) return false;
        ++i;
    }
    return true;
}

void redirect(const GuestRam &m, CPUState *cpu, int reg, uint32_t sp, uint64_t key, const uint8_t *bytes,
              uint32_t length, Term record_term) {
    TableEntry entry;
    {
        // The row is copied so that the encoding below runs without the lock, and a reload cannot
        // pull the text away meanwhile.
        XlateLock lock;
        auto it = g_table.find(key);
        if (it == g_table.end()) return;
        entry = it->second;
    }
    if (!redirect_eligible(bytes, length, record_term)) return;
    std::vector<uint8_t> out;
    sj_transcode(entry.xl, out);
    if (out.empty()) return;
    // A table row marked nul, which is also the default, leaves the choice to the record's own
    // ending; another value overrides it.
    const Term term = entry.term != Term::nul ? entry.term : record_term;
    std::vector<uint8_t> built;
    built.reserve(out.size() + 8);
    for (uint8_t b : out) {
        // A line feed becomes the halfword 0xFFFE, low byte first, in text ending FF FF and is
        // dropped otherwise. Form feed and carriage return become 0xFC30 and 0xFC10. These codes
        // double in size, so the 512-byte limit is tested on the built text.
        if (b == 0x0A) {
            if (term == Term::ffff) {
                built.push_back(0xFE);
                built.push_back(0xFF);
            }
        } else if (b == 0x0C) {
            built.push_back(0x30);
            built.push_back(0xFC);
        } else if (b == 0x0D) {
            built.push_back(0x10);
            built.push_back(0xFC);
        } else {
            built.push_back(b);
        }
    }
    if (built.empty() || built.size() > 512 || sp < 0x80001000u || !GuestRam::usable(sp - 0x900u)) return;
    // The copy starts at least 0x900 (2,304) bytes below the stack pointer, rounded down to 8: sp
    // 0x801FFFF4 gives 0x801FF6F0. The lower bound on sp keeps the subtraction inside the segment.
    const uint32_t d = (sp - 0x900u) & ~7u;
    if (!GuestRam::usable(uint32_t(d + built.size() + 2))) return;
    m.put(d, built.data(), built.size());
    const uint32_t end = uint32_t(d + built.size());
    if (term == Term::ffff) {
        m.write(end, 0xFF);
        m.write(end + 1, 0xFF);
    } else {
        m.write(end, 0x00);
    }
    g_scratch_ring[g_scratch_pos.fetch_add(1) % 32] = d;
    // Only the register changes. The game's own record stays in RAM untouched, so the next call
    // with it yields the same key and finds the row again.
    cpu->gpr[reg] = d;
    g_hits.fetch_add(1);
}

}  // namespace

// A cheap test of one byte that lets the dispatch drop most non-text pointers before a record is
// copied.
bool sj_first_byte_textish(uint8_t b) {
    return (b >= 0x20 && b <= 0x7E) || (b >= 0x81 && b <= 0x9F) || (b >= 0xA1 && b <= 0xFC);
}

// Copies the record up to its terminator, which is not stored. The outputs are set only on
// success, though the buffer may already be partly filled on a refusal. Running out of usable RAM
// ends the record as if by a NUL.
bool sj_read_record(const uint8_t *ram, uint32_t p, uint8_t buffer[512], uint32_t *length, Term *term) {
    const GuestRam m{const_cast<uint8_t *>(ram), g_psx_ram_mask};
    if (!GuestRam::usable(p)) return false;
    const uint8_t first = m.read(p);
    if (!((first >= 0x20 && first <= 0x7E) || (first >= 0xA1 && first <= 0xFC) || (first >= 0x81 && first <= 0x9F)))
        return false;
    uint32_t n = 0, doubles = 0, chars = 0;
    Term end = Term::nul;
    for (;;) {
        const uint32_t a = p + n;
        if (!GuestRam::usable(a)) break;
        const uint8_t b = m.read(a);
        if (b == 0x00) break;
        if (b == 0xFF && GuestRam::usable(a + 1) && m.read(a + 1) == 0xFF) {
            end = Term::ffff;
            break;
        }
        uint32_t take = 1;
        // A pair is taken in one step so that its trail byte is not judged as a character of its
        // own.
        if (lead_byte(b) && GuestRam::usable(a + 1) && trail_byte(m.read(a + 1))) {
            take = 2;
            ++doubles;
        } else if ((b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF)) {
            ++chars;
        }
        if (n + take > 511) return false;  // the record would grow past 511 bytes
        for (uint32_t k = 0; k < take; ++k) buffer[n + k] = m.read(a + k);
        n += take;
    }
    // Two double-byte characters are enough, otherwise three characters in total: "OK" is refused,
    // one pair with two ASCII letters passes.
    if (doubles < 2 && doubles + chars < 3) return false;
    *length = n;
    *term = end;
    return true;
}

bool sj_capture_worthy(const uint8_t *bytes, uint32_t length) {
    if (length < 4) return false;
    uint32_t pairs = 0, common = 0, kana = 0;
    // The index moves by two only when two bytes remain, so it stays within length and the
    // unsigned difference cannot wrap.
    for (uint32_t i = 0; length - i >= 2;) {
        const uint8_t lead = bytes[i], trail = bytes[i + 1];
        if (lead_byte(lead) && trail_byte(trail)) {
            ++pairs;
            if ((lead >= 0x81 && lead <= 0x83) || (lead >= 0x88 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEA))
                ++common;
            if (lead == 0x83 || (lead == 0x82 && trail > 0x4E)) ++kana;
            i += 2;
        } else {
            ++i;
        }
    }
    // Besides two kana, four fifths of the pairs must have common lead bytes, and those pairs must
    // fill half the record. Five common pairs in 10 bytes pass (25 >= 20, 20 >= 10); the same five
    // in 24 bytes fail (20 < 24).
    return pairs > 0 && kana >= 2 && 5 * common >= 4 * pairs && 4 * common >= length;
}

}  // namespace text_xlate

using namespace text_xlate;

extern "C" void text_xlate_on_dispatch(CPUState *cpu, uint32_t pc) {
    const bool capture_on = g_capture_on.load(std::memory_order_relaxed);
    const bool armed = g_apply_armed.load(std::memory_order_relaxed);
    if (!capture_on && !armed) return;
    uint8_t *ram = memory_get_ram_ptr();
    if (!ram) return;
    // Counts only dispatches that get past the gates above. The old value is used, so the very
    // first one, number 0, already services the rows if a table is armed.
    const uint64_t n = g_calls.fetch_add(1);
    const GuestRam m{ram, g_psx_ram_mask};
    if (armed && n % 512 == 0) service(m);

    const uint32_t sp = cpu->gpr[29];
    uint8_t buffer[512];
    for (int reg = 4; reg <= 7; ++reg) {
        const uint32_t p = cpu->gpr[reg];
        if (!GuestRam::usable(p) || !sj_first_byte_textish(m.read(p))) continue;
        if (in_scratch_copy(p)) continue;
        uint32_t length = 0;
        Term term = Term::nul;
        if (!sj_read_record(ram, p, buffer, &length, &term)) continue;
        // The key covers the text bytes without address or terminator, so the same text at another
        // place finds the same table row.
        const uint64_t key = key_hash(buffer, length);
        if (capture_on) capture(m, cpu, pc, p, key, buffer, length, term);
        if (armed) redirect(m, cpu, reg, sp, key, buffer, length, term);
    }
}
