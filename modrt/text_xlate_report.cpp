// VRAM text patches (applied at the end of every CPU-to-VRAM upload) and
// the module's JSON report. Every text value of the report is escaped as a
// JSON string, and the answer is built by one bounded appender: a list
// entry that would not fit whole is left out, so what the caller gets is
// always complete JSON.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "gpu/gpu_render.h"
#include "modrt/text_xlate.h"
#include "modrt/text_xlate_internal.h"

namespace text_xlate {

// A patch is written only when every texel of its area still equals src, so half-loaded or foreign
// graphics stay untouched. After that VRAM holds dst, and a patch whose dst differs from src waits
// until the game uploads the original again. With force the rectangle is ignored, but the
// comparison still decides.
int vram_patches_apply_locked(int x, int y, int w, int h, bool force) {
    int applied = 0;
    for (VramPatch &p : g_vram_patches) {
        // The patch must lie whole inside the upload; the sums are 64-bit so they cannot overflow.
        // For an upload at x 320 of width 64, a patch at 376 of width 8 fits (384 <= 384), one of
        // width 9 does not.
        if (!force && (p.x < x || p.y < y || int64_t(p.x) + p.w > int64_t(x) + w || int64_t(p.y) + p.h > int64_t(y) + h))
            continue;
        bool match = true;
        for (int row = 0; row < p.h && match; ++row)
            for (int col = 0; col < p.w; ++col)
                if (gr_vram_read(p.x + col, p.y + row) != p.src[size_t(row) * p.w + col]) {
                    match = false;
                    break;
                }
        if (!match) continue;
        for (int row = 0; row < p.h; ++row)
            for (int col = 0; col < p.w; ++col) gr_vram_write(p.x + col, p.y + row, p.dst[size_t(row) * p.w + col]);
        ++p.applied;
        ++applied;
    }
    return applied;
}

namespace {

// Text as the inside of a JSON string: quote, backslash and control bytes
// escaped; well-formed UTF-8 kept, any other byte as the code point of its
// value.
std::string json_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    char esc[8];
    for (size_t i = 0; i < text.size();) {
        const uint8_t b = uint8_t(text[i]);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += char(b);
            ++i;
        } else if (b < 0x20 || b == 0x7F) {
            std::snprintf(esc, sizeof esc, "\\u%04x", b);
            out += esc;
            ++i;
        } else if (b < 0x80) {
            out += char(b);
            ++i;
        } else {
            // The length of a well-formed sequence from i, or 0.
            size_t n = 0;
            uint32_t c = 0, min = 0;
            if ((b & 0xE0) == 0xC0) n = 2, c = b & 0x1F, min = 0x80;
            else if ((b & 0xF0) == 0xE0) n = 3, c = b & 0x0F, min = 0x800;
            else if ((b & 0xF8) == 0xF0) n = 4, c = b & 0x07, min = 0x10000;
            bool ok = n != 0 && i + n <= text.size();
            for (size_t k = 1; ok && k < n; ++k) {
                const uint8_t t = uint8_t(text[i + k]);
                if ((t & 0xC0) != 0x80) ok = false;
                c = c << 6 | (t & 0x3F);
            }
            // Surrogates are refused too: ED A0 80 decodes to 0xD800.
            ok = ok && c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
            if (ok) {
                out.append(text.substr(i, n));
                i += n;
            } else {
                // Only this one byte is consumed, so the bytes after it are examined afresh and a
                // valid sequence following a broken one survives.
                std::snprintf(esc, sizeof esc, "\\u%04x", b);
                out += esc;
                ++i;
            }
        }
    }
    return out;
}

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Tries the stack buffer first; vsnprintf reports the full length even when it cuts the text, and
// that length sizes the second attempt. A formatting error gives an empty string.
std::string format(const char *fmt, ...) {
    char small[512];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) return {};
    if (size_t(n) < sizeof small) return std::string(small, size_t(n));
    std::string big(size_t(n) + 1, '\0');
    // The first vsnprintf used up the argument list, so it has to be started again.
    va_start(ap, fmt);
    std::vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    big.resize(size_t(n));
    return big;
}

// The answer in the caller's buffer, never past capacity - 1 characters.
class Answer {
public:
    // Capacity must be at least 1, which text_xlate_debug_json checks beforehand: one character is
    // set aside for the NUL, and a capacity of 0 would wrap the limit.
    Answer(char *out, int capacity) : out_(out), limit_(size_t(capacity) - 1) { out_[0] = '\0'; }

    size_t used() const { return used_; }
    // Characters written so far below a room mark (capacity - reserve).
    bool room_below(int64_t capacity_minus) const { return int64_t(used_) < capacity_minus; }
    // A fixed part of the answer; when it does not fit the answer fails.
    void put(std::string_view text) {
        if (!fits(text.size())) {
            // The failure sticks: later parts are refused as well, so no answer with a hole in it
            // can come out.
            failed_ = true;
            return;
        }
        write(text);
    }
    // A list entry, when it and the tail still to come fit.
    bool put_entry(std::string_view text, size_t tail) {
        // Unlike put, a refusal here does not fail the answer. The tail is the closing text the
        // caller still has to add, so the brackets fit after the last accepted entry.
        if (failed_ || !fits(text.size() + tail)) return false;
        write(text);
        return true;
    }
    // The characters of the answer, 0 (an empty text) when a fixed part did
    // not fit.
    int finish() {
        if (failed_) used_ = 0;
        out_[used_] = '\0';
        return int(used_);
    }

private:
    // Compares with the space left rather than adding to used_, which cannot overflow because
    // used_ stays at or below limit_.
    bool fits(size_t n) const { return !failed_ && n <= limit_ - used_; }
    void write(std::string_view text) {
        std::memcpy(out_ + used_, text.data(), text.size());
        used_ += text.size();
    }

    char *out_;
    size_t limit_;
    size_t used_ = 0;
    bool failed_ = false;
};

const char *flag(bool b) { return b ? "true" : "false"; }

// The patched counts are taken from the rows now, the pending counts from the last servicing pass.
// The two need not add up to the total, as a label without a translation is in neither.
void answer_stats(Answer &a) {
    size_t glyph_patched = 0, msg_patched = 0;
    uint64_t vram_applied = 0;
    for (const GlyphLabel &g : g_glyph_labels) glyph_patched += g.patched;
    for (const MsgInplace &m : g_msg_inplace) msg_patched += m.patched;
    for (const VramPatch &p : g_vram_patches) vram_applied += p.applied;
    a.put("{\"lang\":\"");
    a.put(json_escape(g_lang));
    a.put(format("\",\"apply\":%s,\"capture\":%s,\"table_entries\":%zu,\"distinct_captured\":%zu,\"calls\":%" PRIu64
                 ",\"hits\":%" PRIu64 ",\"glyph_labels\":%zu,\"glyph_patched\":%zu,\"glyph_pending\":%d,"
                 "\"vram_patches\":%zu,\"vram_applied\":%" PRIu64 ",\"msg_inplace\":%zu,\"msg_inplace_patched\":%zu,"
                 "\"msg_inplace_pending\":%d}",
                 flag(g_apply_armed.load()), flag(g_capture_on.load()), g_table.size(), g_inv.size(), g_calls.load(),
                 g_hits.load(), g_glyph_labels.size(), glyph_patched, g_glyph_pending, g_vram_patches.size(),
                 vram_applied, g_msg_inplace.size(), msg_patched, g_msg_inplace_pending));
}

void answer_vpatch(Answer &a, int capacity) {
    // The command also acts: while armed it tries all patches at once, whatever their position,
    // and reports how many matched. The zeros are unused because of force.
    const int applied = g_apply_armed.load() ? vram_patches_apply_locked(0, 0, 0, 0, true) : 0;
    a.put(format("{\"applied_now\":%d,\"patches\":[", applied));
    bool first = true;
    for (const VramPatch &p : g_vram_patches) {
        // An entry is begun only with this much room left: at capacity 400 the list stops once 241
        // characters are written.
        if (!a.room_below(int64_t(capacity) - 159)) break;
        const std::string entry = format("%s{\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"applied\":%" PRIu64 "}",
                                         first ? "" : ",", p.x, p.y, p.w, p.h, p.applied);
        if (!a.put_entry(entry, 2)) break;
        first = false;
    }
    a.put("]}");
}

void answer_glyph(Answer &a, int capacity) {
    a.put("[");
    bool first = true;
    for (const GlyphLabel &g : g_glyph_labels) {
        if (!a.room_below(int64_t(capacity) - 255)) break;
        const std::string entry = format("%s{\"addr\":\"%08x\",\"width\":%u,\"patched\":%s,\"en\":\"", first ? "" : ",",
                                         g.addr, g.width, flag(g.patched)) +
                                  json_escape(g.en) + "\"}";
        // The list ends at the first entry that does not fit, even if a shorter one follows. The
        // flag for the comma changes only after an entry is written, so no comma is left dangling.
        if (!a.put_entry(entry, 1)) break;
        first = false;
    }
    a.put("]");
}

void answer_captures(Answer &a, int capacity, bool untranslated_only) {
    a.put("[");
    bool first = true;
    // The map has no defined order, so a small buffer gets an arbitrary part of the captures.
    for (const auto &[key, r] : g_inv) {
        if (untranslated_only && r.xl) continue;
        if (!a.room_below(int64_t(capacity) - 511)) break;
        std::string entry = format("%s{\"hash\":\"%016" PRIx64 "\",\"addr\":\"%08x\",\"pc\":\"%08x\",\"ra\":\"%08x\","
                                   "\"len\":%u,\"count\":%" PRIu64 ",\"term\":\"%s\",\"xl\":%s,\"hex\":\"",
                                   first ? "" : ",", key, r.addr, r.pc, r.ra, unsigned(r.len), r.count,
                                   r.term == Term::ffff ? "ffff" : "nul", flag(r.xl));
        char hex[3];
        // Only the stored bytes are printed, at most 96 as 192 digits, so hex can be shorter than
        // len suggests.
        for (unsigned i = 0; i < r.stored; ++i) {
            std::snprintf(hex, sizeof hex, "%02x", r.bytes[i]);
            entry += hex;
        }
        entry += "\"}";
        if (!a.put_entry(entry, 1)) break;
        first = false;
    }
    a.put("]");
}

}  // namespace

}  // namespace text_xlate

using namespace text_xlate;

extern "C" void text_xlate_vram_upload(int x, int y, int w, int h) {
    // Both values are read without the lock, so uploads cost almost nothing while there is no
    // patch to apply.
    if (g_vram_patch_n.load(std::memory_order_relaxed) == 0 || !g_apply_armed.load(std::memory_order_relaxed)) return;
    XlateLock lock;
    vram_patches_apply_locked(x, y, w, h, false);
}

extern "C" int text_xlate_debug_json(const char *command, char *out, int capacity) {
    if (!out || capacity < 1) return 0;
    const std::string cmd = command ? command : "stats";
    // Held until the answer is complete, so counts and lists belong to one state of the tables.
    // The mutex is not recursive: whatever is called from here must not take an XlateLock itself,
    // hence the helpers that expect it held.
    XlateLock lock;
    Answer a(out, capacity);
    if (cmd == "reload") {
        load_tables_locked();
        a.put(format("{\"reloaded\":true,\"entries\":%zu}", g_table.size()));
    } else if (cmd == "stats") {
        answer_stats(a);
    } else if (cmd == "vpatch") {
        answer_vpatch(a, capacity);
    } else if (cmd == "glyph") {
        answer_glyph(a, capacity);
    } else {
        answer_captures(a, capacity, cmd == "todo");
    }
    return a.finish();
}
