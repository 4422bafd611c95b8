// The diagnostic environment switches that start-up reads before the
// first guest instruction: the frame to record, the RAM read window, the
// probe list with its presets, the cycle watch, the function filter and
// the extra boot write-ring ranges.
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/psx_neighbours.h"
#include "debug/debug_stores.h"

namespace {

// Treats a variable set to nothing like an unset one, so callers need only a null test. The text
// belongs to the environment and must not be written to.
const char *env_text(const char *name) {
    const char *v = std::getenv(name);
    return v && *v ? v : nullptr;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The terminating zero is not a blank, so the scan cannot run past the end of the string.
const char *skip_blanks(const char *p) {
    while (is_blank(*p)) ++p;
    return p;
}

}  // namespace

extern "C" {

// Base 0 reads 0x as hexadecimal, a leading 0 as octal and the rest as decimal; text with no
// number gives 0. text must not be null.
uint64_t debug_env_number(const char *text) { return std::strtoull(text, nullptr, 0); }

// Recording starts from an empty buffer, so count and overflow are cleared with the frame number;
// when the variable is unset nothing is touched.
void debug_env_arm_record_frame(void) {
    const char *v = env_text("PSX_RECORD_FRAME");
    if (!v) return;
    s_rec_frame = std::strtoll(v, nullptr, 0);
    s_rec_count = 0;
    s_rec_overflow = 0;
}

void debug_env_arm_read_watch(void) {
    const char *v = env_text("PSX_READ_WATCH");
    if (!v) return;
    // Split in a copy, because the string from getenv must not be modified. Text past 63
    // characters is cut.
    char text[64];
    std::snprintf(text, sizeof text, "%s", v);
    char *comma = std::strchr(text, ',');
    if (!comma) return;
    *comma = '\0';
    s_rwatch_lo = uint32_t(std::strtoul(text, nullptr, 0));
    s_rwatch_hi = uint32_t(std::strtoul(comma + 1, nullptr, 0));
    // The bounds are stored even when they are empty or reversed, but only lo < hi turns the watch
    // on; nothing here turns it off.
    if (s_rwatch_lo < s_rwatch_hi) g_ram_read_watch_active = 1;
}

// Answers 1 when a slot was taken and 0 for address 0, a full table or a PC already present.
// Duplicates are judged after masking, so 0x80044580 and 0xA0044580 share one slot.
int pc_probe_add(uint32_t address) {
    const uint32_t pc = address & 0x1FFFFFFFu;
    if (!pc || s_pc_probe_n >= DEBUG_PC_PROBES) return 0;
    for (int i = 0; i < s_pc_probe_n; ++i)
        if (s_pc_probe[i].pc == pc) return 0;
    // Clears the counters left by an earlier use before the PC goes in.
    s_pc_probe[s_pc_probe_n] = DebugPcProbeSlot{};
    s_pc_probe[s_pc_probe_n++].pc = pc;
    return 1;
}

// Takes PCs separated by commas or white space and answers how many were newly added. On an empty
// table, "0x80044580, foo, 0xA0044580" gives 1: foo is skipped and the last one is a duplicate
// once masked.
int pc_probe_parse_list(const char *text) {
    if (!text) return 0;
    int added = 0;
    const char *p = text;
    while (*p) {
        while (*p == ',' || *p == ' ' || *p == '\t' || *p == '\n') ++p;
        if (!*p) break;
        char *end = nullptr;
        // Base 0 means hexadecimal addresses need their 0x; bare digits are read as decimal.
        const unsigned long long v = std::strtoull(p, &end, 0);
        if (end == p) {
            // not a number: skip this token
            while (*p && *p != ',' && *p != ' ' && *p != '\t' && *p != '\n') ++p;
            continue;
        }
        added += pc_probe_add(uint32_t(v));
        p = end;
    }
    return added;
}

// Adds one of the fixed PC sets; 0 adds none, and a number other than 2 to 5 selects the default
// set. The answer can be less than the set's size, since the sets overlap and the table may fill
// up.
int pc_probe_add_preset(int which) {
    static const uint32_t kPreset2[] = {0x80044580, 0x800440A0, 0x80044120, 0x80044154,
                                        0x800441A8, 0x800441C0, 0x80044268, 0x80044DA4};
    static const uint32_t kPreset3[] = {0x8006A52C, 0x8006A564, 0x8006A57C, 0x8006A590,
                                        0x8006A5B4, 0x8006A610, 0x8006A69C, 0x8006A6B8};
    static const uint32_t kPreset4[] = {0x8006A608, 0x80023094, 0x80053E10, 0x800440A0, 0x80044580,
                                        0x800441A8, 0x80052F98, 0x800444EC, 0x80044DA4};
    static const uint32_t kPreset5[] = {0x8006AAF0, 0x8006AB58, 0x8006ACE0, 0x8006A52C,
                                        0x8006A608, 0x8006AE90, 0x8006AD20, 0x80044580};
    static const uint32_t kPresetDefault[] = {0x80044580, 0x80044C80, 0x80044CB0, 0x80044CDC, 0x80044D10,
                                              0x80044D18, 0x80044DA4, 0x80044E58, 0x80044EC8};
    if (which == 0) return 0;
    const uint32_t *preset = kPresetDefault;
    // Has to equal the chosen array's length, because the pointer carries no size; a PC added to a
    // set needs its count changed in the switch as well.
    int n = 9;
    switch (which) {
    case 2: preset = kPreset2, n = 8; break;
    case 3: preset = kPreset3, n = 8; break;
    case 4: preset = kPreset4, n = 9; break;
    case 5: preset = kPreset5, n = 8; break;
    default: break;
    }
    int added = 0;
    for (int i = 0; i < n; ++i) added += pc_probe_add(preset[i]);
    return added;
}

// Builds the probe from a preset, a list or both, and leaves the state alone when neither is
// given.
void debug_env_arm_pc_probe(void) {
    const char *intro = env_text("PSX_QV_INTRO_PROBE");
    // Any value beginning with 0 switches the preset off, so even "0x2" counts as off.
    if (intro && intro[0] == '0') intro = nullptr;
    const char *list = env_text("PSX_PC_PROBE");
    if (!intro && !list) return;
    std::memset(s_pc_probe, 0, sizeof s_pc_probe);
    std::memset(s_pc_probe_samples, 0, sizeof s_pc_probe_samples);
    s_pc_probe_n = 0;
    s_pc_probe_sample_n = 0;
    s_pc_probe_armed = 0;
    s_pc_probe_sample_max = 48;
    if (intro) {
        const uint64_t which = debug_env_number(intro);
        // Numbers outside 2 to 5, and text that is no number, select the default set.
        pc_probe_add_preset(which >= 2 && which <= 5 ? int(which) : 1);
    }
    if (list) pc_probe_parse_list(list);
    if (s_pc_probe_n > 0) {
        s_pc_probe_armed = 1;
        std::printf("tolvane: pc_probe armed (%d pcs)\n", s_pc_probe_n);
    }
}

// Reads "anchor" or "anchor-end", where the dash has to follow the first number directly. Without
// an end, stop stays 0 and arrivals are logged one by one; with one, the time between the two is
// measured.
void debug_env_arm_cyc_watch(void) {
    const char *v = env_text("PSX_CYC_WATCH");
    if (!v) return;
    char *end = nullptr;
    const uint32_t anchor = uint32_t(std::strtoul(v, &end, 0));
    uint32_t stop = 0;
    if (end && *end == '-') stop = uint32_t(std::strtoul(end + 1, nullptr, 0));
    long long n = 16;
    if (const char *nv = env_text("PSX_CYC_WATCH_N")) n = std::strtoll(nv, nullptr, 0);
    // Clamped while still 64 bits wide, so a negative or huge count cannot wrap when it is
    // narrowed below.
    if (n < 1) n = 1;
    if (n > DEBUG_CYC_WATCH_HITS) n = DEBUG_CYC_WATCH_HITS;
    s_cyc_watch_max_hits = uint32_t(n);
    s_cyc_watch_anchor_raw = anchor;
    s_cyc_watch_anchor_phys = anchor & 0x1FFFFFFFu;
    s_cyc_watch_end_raw = stop;
    s_cyc_watch_end_phys = stop & 0x1FFFFFFFu;
    s_cyc_watch_armed = 0;
    s_cyc_watch_in_region = 0;
    s_cyc_watch_region_start = 0;
    s_cyc_watch_hits = 0;
    s_cyc_watch_last_phys = 0xFFFFFFFFu;
    s_cyc_watch_last_cycle = ~0ull;
    std::memset(s_cyc_watch_ring, 0, sizeof s_cyc_watch_ring);
    s_cyc_watch_armed = 1;
    std::printf("tolvane: cyc_watch armed from boot pc=0x%08X end=0x%08X n=%u\n", anchor, stop, s_cyc_watch_max_hits);
}

// Accepts lo and hi separated by a colon, semicolon, comma or dash, with blanks around it, as in
// "0x80010000 : 0x80020000". A missing number, another separator or lo >= hi leaves the filter as
// it was. The bounds are kept unmasked.
void debug_env_arm_fn_filter(void) {
    const char *v = env_text("PSX_FN_FILTER");
    if (!v) return;
    char *end = nullptr;
    const unsigned long long lo = std::strtoull(v, &end, 0);
    if (end == v) return;
    const char *p = skip_blanks(end);
    if (*p != ':' && *p != ';' && *p != ',' && *p != '-') return;
    p = skip_blanks(p + 1);
    const unsigned long long hi = std::strtoull(p, &end, 0);
    if (end == p) return;
    if (uint32_t(lo) < uint32_t(hi)) {
        s_fn_trace_filter_lo = uint32_t(lo);
        s_fn_trace_filter_hi = uint32_t(hi);
        s_fn_trace_active = 1;
    }
}

void debug_env_arm_boot_ranges(void) {
    // An empty message is the sign of success tested after the loop, so it has to be cleared
    // before parsing.
    s_wtrace_env_error[0] = '\0';
    s_wtrace_env_ranges = 0;
    const char *v = env_text("PSX_WTRACE_BOOT_RANGES");
    if (!v) return;
    int count = 0;
    const char *p = v;
    for (;;) {
        const int number = count + 1;
        p = skip_blanks(p);
        char *end = nullptr;
        // Checked by hand because strtoull would accept a sign, or answer 0 for no digits at all.
        // The cast is needed since isxdigit is undefined for negative char values.
        if (!std::isxdigit(static_cast<unsigned char>(*p))) {
            std::snprintf(s_wtrace_env_error, sizeof s_wtrace_env_error, "range %d: expected hex lo-hi", number);
            break;
        }
        const unsigned long long lo = std::strtoull(p, &end, 16);
        p = skip_blanks(end);
        if (*p != '-') {
            std::snprintf(s_wtrace_env_error, sizeof s_wtrace_env_error, "range %d: expected hex lo-hi", number);
            break;
        }
        p = skip_blanks(p + 1);
        if (!std::isxdigit(static_cast<unsigned char>(*p))) {
            std::snprintf(s_wtrace_env_error, sizeof s_wtrace_env_error, "range %d: expected hex lo-hi", number);
            break;
        }
        const unsigned long long hi = std::strtoull(p, &end, 16);
        // Compared after masking, so mixed segments are fine: 80001000-A0002000 becomes 0x1000 to
        // 0x2000.
        if ((uint32_t(lo) & 0x1FFFFFFFu) >= (uint32_t(hi) & 0x1FFFFFFFu)) {
            std::snprintf(s_wtrace_env_error, sizeof s_wtrace_env_error, "range %d: hi must exceed lo (physical)",
                          number);
            break;
        }
        ++count;
        p = skip_blanks(end);
        if (!*p) break;
        if (*p != ',') {
            std::snprintf(s_wtrace_env_error, sizeof s_wtrace_env_error, "range %d: expected hex lo-hi", number);
            break;
        }
        // Reached only after a comma, so exactly the maximum number of ranges passes, while a
        // comma behind the last one is refused.
        if (count == DEBUG_WTRACE_ENV_MAX) {
            std::snprintf(s_wtrace_env_error, sizeof s_wtrace_env_error, "more than %d ranges", DEBUG_WTRACE_ENV_MAX);
            break;
        }
        ++p;
    }
    // One bad range refuses the whole list: "1000-2000,3000-2000" fails at range 2, and the counts
    // below stay untouched although range 1 was valid.
    if (s_wtrace_env_error[0]) {
        std::printf("tolvane: PSX_WTRACE_BOOT_RANGES refused (%s); no extra write-ring ranges armed\n",
                    s_wtrace_env_error);
        std::fflush(stdout);
        return;
    }
    s_wtrace_env_ranges = count;
    s_wtrace_boot_range_count += count;
    s_wtrace_trans_range_count += count;
}

}  // extern "C"
