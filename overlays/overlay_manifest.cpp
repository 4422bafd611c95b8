// The provenance manifest reader (see overlays/overlay_manifest.h).
#include "overlays/overlay_manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The line buffer is one byte larger, for the terminator. Longer lines are still counted in full
// but not stored, so read_line can reject them.
constexpr size_t kLineKeep = 159;     // bytes of a line before its LF
// A line without a CR is measured whole against this limit. So 130 bytes pass with the first CR
// after 120 of them, but fail with no CR at all.
constexpr size_t kLineBeforeCr = 128; // bytes before the first CR
constexpr int kFirstCapacity = 1024;
constexpr uint32_t kRamBytes = 0x800000; // 8 MiB of main RAM address space
constexpr uint32_t kSegKuseg = 0x00000000u, kSegKseg0 = 0x80000000u, kSegKseg1 = 0xA0000000u;
constexpr char kHeader[] = "# tolvane overlay provenance ";

// One buffer per thread, so a parse on one thread does not overwrite the message another thread is
// about to read.
thread_local char s_error[1024];

// LF is left out because lines are already split at it. CR is in, so the CR of a CRLF line end
// passes as trailing whitespace.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }
// Drops the three segment bits, so 0x80012340 and 0xA0012340 both give 0x00012340 and can be
// compared as the same place in RAM.
uint32_t physical(uint32_t address) { return address & 0x1FFFFFFFu; }
uint32_t segment_of(uint32_t address) { return address & 0xE0000000u; }

void set_error(const char *path, int line, const char *fmt, ...) {
    int n = line > 0 ? std::snprintf(s_error, sizeof s_error, "%s: line %d: ", path, line)
                     : std::snprintf(s_error, sizeof s_error, "%s: ", path);
    if (n < 0 || size_t(n) >= sizeof s_error) return;
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(s_error + n, sizeof s_error - size_t(n), fmt, args);
    va_end(args);
}

// What has been gathered so far from one file. There is no destructor: records belongs to
// parse_manifest, which frees it on failure or hands it to the caller. With no S line the segment
// stays 0x80000000, and F entries are held to that.
struct Manifest {
    const char *path;
    int line = 0;
    PsxOverlayManifestFunc *records = nullptr;
    int count = 0;
    int capacity = 0;
    uint64_t pair = 0;
    int has_pair = 0;
    int provenance = OVERLAY_MANIFEST_PROVENANCE_NONE;
    int headers = 0;
    uint32_t segment = kSegKseg0;
    int has_segment = 0;
};

// The fields of a record line after its letter, all of them followed only
// by whitespace.
bool read_fields(const char *p, const int *digits, uint64_t *values, int n) {
    for (int i = 0; i < n; i++) {
        // Values read before the failing field stay written, so callers must not use them after a
        // false.
        if (!manifest_hex_field(&p, digits[i], &values[i])) return false;
    }
    while (is_space(*p)) p++;
    return *p == '\0';
}

bool add_record(Manifest &m, uint32_t entry, uint32_t crc) {
    if (m.count == m.capacity) {
        // Capacity goes 1024, 2048, 4096 and so on. When doubling would overflow an int, grown
        // becomes 0 and the case is reported like a failed allocation.
        const int grown = m.capacity == 0 ? kFirstCapacity : m.capacity <= INT_MAX / 2 ? m.capacity * 2 : 0;
        void *more = grown ? std::realloc(m.records, size_t(grown) * sizeof *m.records) : nullptr;
        // A failed realloc leaves the old block alive and m.records still pointing to it, so
        // parse_manifest can free it.
        if (!more) {
            set_error(m.path, m.line, "no memory for %d function records", grown);
            return false;
        }
        m.records = static_cast<PsxOverlayManifestFunc *>(more);
        m.capacity = grown;
    }
    PsxOverlayManifestFunc &r = m.records[m.count++];
    // realloc does not clear new memory. The zeroed range_count is what the R lines count up from.
    std::memset(&r, 0, sizeof r);
    r.entry = entry;
    r.crc = crc;
    r.present = 1;
    return true;
}

// One record line, from just past its letter. False when malformed.
bool read_record(Manifest &m, char letter, const char *rest) {
    // These are the most digits a field may have, not the exact number: "S 0" is accepted like "S
    // 00000000".
    static const int kSeg[] = {8}, kPair[] = {16}, kTwo[] = {8, 8};
    uint64_t v[2] = {0, 0};
    switch (letter) {
    case 'S':
        if (!read_fields(rest, kSeg, v, 1)) return set_error(m.path, m.line, "bad S field"), false;
        if (m.has_segment) return set_error(m.path, m.line, "a second S line"), false;
        // Each F entry is checked against the segment in force when it is read, so a later S would
        // leave earlier records checked against the wrong one.
        if (m.count > 0) return set_error(m.path, m.line, "S after the first F line"), false;
        if (v[0] != kSegKuseg && v[0] != kSegKseg0 && v[0] != kSegKseg1)
            return set_error(m.path, m.line, "segment %08llX is not 0, 80000000 or A0000000",
                             (unsigned long long)v[0]),
                   false;
        m.segment = uint32_t(v[0]);
        m.has_segment = 1;
        return true;
    case 'P':
        if (!read_fields(rest, kPair, v, 1)) return set_error(m.path, m.line, "bad P field"), false;
        if (m.has_pair) return set_error(m.path, m.line, "a second P line"), false;
        m.pair = v[0];
        m.has_pair = 1;
        return true;
    case 'F':
        if (!read_fields(rest, kTwo, v, 2)) return set_error(m.path, m.line, "bad F fields"), false;
        // Under the default segment an entry 0xA0012340 is refused; it needs "S A0000000" before
        // it.
        if (segment_of(uint32_t(v[0])) != m.segment)
            return set_error(m.path, m.line, "entry %08X is outside segment %08X", unsigned(v[0]),
                             unsigned(m.segment)),
                   false;
        return add_record(m, uint32_t(v[0]), uint32_t(v[1]));
    case 'R': {
        // Such an R line is skipped before its fields are read, so even a malformed one passes
        // here.
        if (m.count == 0) return true;  // no function to add to yet
        if (!read_fields(rest, kTwo, v, 2)) return set_error(m.path, m.line, "bad R fields"), false;
        if (v[1] == 0) return set_error(m.path, m.line, "range of length 0"), false;
        // Ranges belong to the most recent F line, which makes the order of lines part of the
        // format.
        PsxOverlayManifestFunc &r = m.records[m.count - 1];
        // Tested before the store, which would otherwise write past the end of the range arrays.
        if (r.range_count == OVERLAY_MANIFEST_MAX_RANGES)
            return set_error(m.path, m.line, "more than %d ranges for entry %08X", OVERLAY_MANIFEST_MAX_RANGES,
                             unsigned(r.entry)),
                   false;
        // The address is kept as written, segment bits included; accept and man_structurally_valid
        // strip them when they compare.
        r.range_start[r.range_count] = uint32_t(v[0]);
        r.range_len[r.range_count] = uint32_t(v[1]);
        r.range_count++;
        return true;
    }
    }
    return true;
}

// One line without its LF (len bytes, of which the first kLineKeep are in
// text). False when malformed.
bool read_line(Manifest &m, char *text, size_t len, size_t before_cr, bool odd_byte) {
    // Must come first: the terminator is written at text[len] below, and only len up to 159 stays
    // inside the buffer.
    if (len > kLineKeep) return set_error(m.path, m.line, "line longer than %zu bytes", kLineKeep), false;
    // A NUL would end the text early for the string scans below and hide the rest of the line.
    if (odd_byte) return set_error(m.path, m.line, "NUL byte or byte above 127"), false;
    if (before_cr > kLineBeforeCr)
        return set_error(m.path, m.line, "more than %zu bytes before the line end", kLineBeforeCr), false;
    text[len] = '\0';

    size_t head_len = len;
    if (head_len > 0 && text[head_len - 1] == '\r') head_len--;
    if (head_len >= sizeof kHeader - 1 && std::memcmp(text, kHeader, sizeof kHeader - 1) == 0) {
        const char *word = text + sizeof kHeader - 1;
        const size_t word_len = head_len - (sizeof kHeader - 1);
        int value = OVERLAY_MANIFEST_PROVENANCE_INVALID;
        // The word must match exactly to the line end: "hosted-v1" followed by a space is 10 bytes
        // long and counts as invalid.
        if (word_len == 9 && std::memcmp(word, "hosted-v1", 9) == 0) value = OVERLAY_MANIFEST_PROVENANCE_HOSTED;
        if (word_len == 9 && std::memcmp(word, "orphan-v1", 9) == 0) value = OVERLAY_MANIFEST_PROVENANCE_ORPHAN;
        // A second header makes the provenance invalid even when both name the same word. This
        // does not fail the parse; the caller learns it from the provenance value.
        m.provenance = ++m.headers == 1 ? value : OVERLAY_MANIFEST_PROVENANCE_INVALID;
        return true;
    }

    const char *p = text;
    while (is_space(*p)) p++;
    const char letter = *p;
    // Blank lines, comments and unknown letters are skipped without an error.
    if (letter != 'S' && letter != 'P' && letter != 'F' && letter != 'R') return true;
    // The letter has to stand alone: "Foo" is ignored, while a bare "F" goes on to read_record and
    // fails for its missing fields.
    if (p[1] != '\0' && !is_space(p[1])) return true;
    return read_record(m, letter, p + 1);
}

// The rules over the whole manifest once every line was read.
bool accept(Manifest &m) {
    if (m.count == 0) return set_error(m.path, 0, "no F record"), false;
    const PsxOverlayManifestFunc &last = m.records[m.count - 1];
    if (!man_structurally_valid(&last))
        return set_error(m.path, 0, "function %08X: ranges or entry not valid", unsigned(last.entry)), false;
    for (int i = 0; i < m.count; i++) {
        const PsxOverlayManifestFunc &r = m.records[i];
        const uint32_t entry = physical(r.entry);
        if (r.range_count < 1) return set_error(m.path, 0, "function %08X has no range", unsigned(r.entry)), false;
        bool inside = false;
        for (int k = 0; k < r.range_count; k++) {
            // Summed in 64 bits so a huge length cannot wrap: 0x10000 + 0xFFFFFFFF would come out
            // as 0xFFFF in 32 bits and pass the limit.
            const uint64_t start = physical(r.range_start[k]);
            const uint64_t end = start + r.range_len[k];
            if (start >= kRamBytes || end > kRamBytes)
                return set_error(m.path, 0, "function %08X: range %08X+%X ends past 8 MiB", unsigned(r.entry),
                                 unsigned(r.range_start[k]), unsigned(r.range_len[k])),
                       false;
            inside = inside || (entry >= start && entry < end);
        }
        if (!inside) return set_error(m.path, 0, "function %08X: entry outside its ranges", unsigned(r.entry)), false;
        // Compares with every earlier record, so the work grows with the square of the count: 1000
        // functions take up to 499,500 comparisons.
        for (int j = 0; j < i; j++) {
            if (physical(m.records[j].entry) == entry)
                return set_error(m.path, 0, "function %08X: a second record for physical entry %08X",
                                 unsigned(r.entry), unsigned(entry)),
                       false;
        }
    }
    return true;
}

}  // namespace

extern "C" {

// Reads one hex field after optional whitespace. The cursor and the output change only on success,
// and the cursor then rests just past the last digit, so calls can be chained. With max_digits 8,
// "8001F000 40" gives 0x8001F000 and then 0x40. A prefix such as "0x" fails, since x is neither a
// digit nor whitespace.
int manifest_hex_field(const char **cursor, int max_digits, uint64_t *out_value) {
    if (!cursor || !*cursor) return 0;
    const char *p = *cursor;
    while (is_space(*p)) p++;
    uint64_t v = 0;
    int digits = 0;
    for (;; p++, digits++) {
        const char c = *p;
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        // Leading zeros count as digits, so "080012340" fails with a limit of 8.
        if (digits >= max_digits) return 0;
        v = v << 4 | uint64_t(d);
    }
    if (digits == 0 || (*p != '\0' && !is_space(*p))) return 0;
    if (out_value) *out_value = v;
    *cursor = p;
    return 1;
}

int man_structurally_valid(const PsxOverlayManifestFunc *r) {
    if (!r || !r->present || r->range_count < 1 || r->range_count > OVERLAY_MANIFEST_MAX_RANGES) return 0;
    // Of the eight values of the top three bits, 0 and 4 have both masked bits clear and 5 is let
    // through by name; 1, 2, 3, 6 and 7 are refused.
    const uint32_t top = r->entry >> 29;
    if ((r->entry & 0x60000000u) != 0 && top != 5) return 0;  // KUSEG, KSEG0 or KSEG1
    const uint32_t entry = physical(r->entry);
    if (entry >= kRamBytes || entry % 4 != 0) return 0;
    bool on_word = false;
    for (int k = 0; k < r->range_count; k++) {
        const uint32_t start = r->range_start[k], len = r->range_len[k];
        // This holds whatever segment the entry uses, so an entry at 0xA0012340 still needs ranges
        // written from 0x80000000; the two are compared by physical address.
        if ((start & 0xFF800000u) != 0x80000000u) return 0;  // written as KSEG0 below 0x80800000
        if (start % 4 != 0 || len % 4 != 0 || len < 4) return 0;
        const uint64_t lo = physical(start), hi = lo + len;
        if (hi > kRamBytes) return 0;
        for (int j = 0; j < k; j++) {
            const uint64_t olo = physical(r->range_start[j]), ohi = olo + r->range_len[j];
            // Ranges are half-open, so touching ones are allowed: 0x1000+0x10 ends at 0x1010,
            // where another may begin.
            if (lo < ohi && olo < hi) return 0;
        }
        // The whole first instruction word of the entry has to lie in a single range.
        on_word = on_word || (entry >= lo && entry + 4 <= hi);
    }
    return on_word;
}

// Reads the file line by line and stops at the first malformed one, then applies the whole-file
// rules. On success the caller owns the returned array and releases it with free. On failure it
// returns null, the outputs keep the defaults set here and overlay_manifest_last_error has the
// reason.
PsxOverlayManifestFunc *parse_manifest(const char *path, int *out_count, uint64_t *out_pair_id, int *out_has_pair,
                                       int *out_provenance, uint32_t *out_segment) {
    if (out_count) *out_count = 0;
    if (out_pair_id) *out_pair_id = 0;
    if (out_has_pair) *out_has_pair = 0;
    if (out_provenance) *out_provenance = OVERLAY_MANIFEST_PROVENANCE_NONE;
    if (out_segment) *out_segment = kSegKseg0;
    s_error[0] = '\0';
    if (!path) {
        std::snprintf(s_error, sizeof s_error, "no manifest path given");
        return nullptr;
    }
    // Opened without blocking and read only when it is a regular file: a
    // FIFO or device with a manifest's name would hang the loader.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        set_error(path, 0, "cannot open: %s", std::strerror(errno));
        return nullptr;
    }
    struct stat st;
    // Checks the open descriptor rather than the path, so the file examined is the same one that
    // is read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        set_error(path, 0, "not a regular file");
        return nullptr;
    }
    std::FILE *f = fdopen(fd, "rb");
    if (!f) {
        // The message is built before close, which could change errno. When fdopen succeeds the
        // stream owns the descriptor, and fclose closes both.
        set_error(path, 0, "cannot read: %s", std::strerror(errno));
        close(fd);
        return nullptr;
    }

    Manifest m;
    m.path = path;
    char text[kLineKeep + 1];
    size_t len = 0, before_cr = 0;
    bool odd_byte = false, cr_seen = false, ok = true;
    for (;;) {
        const int c = getc_unlocked(f);
        if (c == EOF || c == '\n') {
            // A last line without an LF is still read, but nothing after a final LF does not count
            // as a line.
            if (c == '\n' || len > 0) {
                m.line++;
                ok = read_line(m, text, len, cr_seen ? before_cr : len, odd_byte);
            }
            if (!ok || c == EOF) break;
            len = before_cr = 0;
            odd_byte = cr_seen = false;
            continue;
        }
        if (c == 0 || c >= 0x80) odd_byte = true;
        if (c == '\r' && !cr_seen) {
            cr_seen = true;
            before_cr = len;
        }
        // len goes on counting after the buffer is full, which is how read_line sees that the line
        // was too long.
        if (len < kLineKeep) text[len] = char(c);
        len++;
    }
    // getc_unlocked gives EOF for a read error as well as for the end of the file, so the stream
    // has to be asked before it is closed.
    const bool read_error = std::ferror(f) != 0;
    std::fclose(f);
    // An error already found in a line keeps its own message.
    if (ok && read_error) {
        set_error(path, 0, "read error");
        ok = false;
    }
    // accept runs only when all lines were read, and sets its own message. Freeing is fine even
    // with no record, since free ignores null.
    if (!ok || !accept(m)) {
        std::free(m.records);
        return nullptr;
    }
    if (out_count) *out_count = m.count;
    if (out_pair_id) *out_pair_id = m.pair;
    if (out_has_pair) *out_has_pair = m.has_pair;
    if (out_provenance) *out_provenance = m.provenance;
    if (out_segment) *out_segment = m.segment;
    return m.records;
}

// Points into the calling thread's buffer, so the text changes at that thread's next parse; it is
// empty after a success.
const char *overlay_manifest_last_error(void) { return s_error; }

}  // extern "C"
