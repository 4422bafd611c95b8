// What the run command's demo (guest/demo) plays, draws and saves, as its
// tests check it from outside: the tune's first note, the CD track's tone,
// the save on the card and the demo's text on screen.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "devices/memcard.h"
#include "guest/demo/demo_save.h"
#include "guest/demo/demo_tune.h"
#include "tests/support/audio_spectrum.h"

namespace demo_checks {

// The first note's frequency from its voice pitch: a 28-sample period
// played at pitch / 4096 samples an output frame.
constexpr double kFirstNoteHz = double(DEMO_OUTPUT_RATE) * DEMO_FIRST_PITCH / 4096.0 / DEMO_WAVE_PERIOD;
constexpr double kStepSeconds = DEMO_STEP_FRAMES / 59.94;

// The first sample that is not silent, from `from` on; x.size() when none.
inline size_t first_sound(const std::vector<double> &x, size_t from = 0) {
    while (from < x.size() && std::fabs(x[from]) < 1.0) ++from;
    return from;
}

// The period, in samples, of the wave from `at`: the lag within a quarter
// of `guess` over which its next `guess` samples best repeat (the least
// squared difference), refined by a parabola through its neighbours. 0
// where there is no such lag: the stretch runs past the sound, is held or
// silent (an output that ran dry holds its last value while it fades), or
// repeats nowhere within a tenth of its energy.
inline double period_at(const std::vector<double> &x, size_t at, double guess) {
    const int width = int(std::lround(guess)), lo = int(guess * 0.75), hi = int(guess * 1.25) + 1;
    if (at + size_t(width + hi + 1) > x.size()) return 0;
    double mean = 0, energy = 0;
    for (int k = 0; k < width; ++k) mean += x[at + size_t(k)] / width;
    for (int k = 0; k < width; ++k) energy += (x[at + size_t(k)] - mean) * (x[at + size_t(k)] - mean);
    if (energy < width * 100.0 * 100.0) return 0;  // quieter than 100 (of 32,768) around its mean
    auto difference = [&](int lag) {
        double d = 0;
        for (int k = 0; k < width; ++k) {
            const double e = x[at + size_t(k)] - x[at + size_t(k + lag)];
            d += e * e;
        }
        return d;
    };
    int best = lo;
    double best_d = difference(lo);
    for (int lag = lo + 1; lag <= hi; ++lag) {
        const double d = difference(lag);
        if (d < best_d) best = lag, best_d = d;
    }
    if (best == lo || best == hi || best_d > 0.1 * energy) return 0;
    const double before = difference(best - 1), after = difference(best + 1);
    const double bend = before - 2 * best_d + after;
    return bend > 0 ? best + 0.5 * (before - after) / bend : 0;
}

// The first note's frequency, over the part of it that the lead plays
// alone, from 50 ms after the sound begins (past the output's fade-in) to
// 40 ms before the note's steps end: the median of its periods, one from
// each cycle, looked for within a quarter of the note's own (a note that
// far off measures as none, 0). A loaded host's output drops or repeats
// sound at a few instants (a slow device fills the output's buffer, which
// then drops its oldest frames at each push), or holds it where the host
// fell behind (the output ran dry); the cycles across such an instant are
// off or left out, the median is not.
inline double first_note_hz(const std::vector<double> &x, size_t onset, double rate) {
    const size_t from = onset + size_t(0.05 * rate);
    const size_t to = onset + size_t((DEMO_FIRST_NOTE_STEPS * kStepSeconds - 0.04) * rate);
    if (to > x.size()) return 0;
    const double guess = rate / kFirstNoteHz;
    std::vector<double> periods;
    for (size_t at = from; at + size_t(2.5 * guess) <= to; at += size_t(guess)) {
        const double p = period_at(x, at, guess);
        if (p > 0) periods.push_back(p);
    }
    if (periods.empty()) return 0;
    std::sort(periods.begin(), periods.end());
    return rate / periods[periods.size() / 2];
}

// A tone's amplitude over a tenth of a second from `from`: the largest
// within 1% of hz (the program's output bends the pitch by up to half a
// percent while it steers its fill, which would turn a longer or sharper
// look away from the tone).
inline double tone_level(const std::vector<double> &x, size_t from, double rate, double hz) {
    const size_t to = from + size_t(0.1 * rate);
    if (to > x.size()) return 0;
    double most = 0;
    for (int k = -5; k <= 5; ++k) most = std::max(most, spectrum_level(x, from, to, rate, hz * (1 + 0.002 * k)));
    return most;
}

// ---- the card ---------------------------------------------------------------------

// The sectors of `card` that differ from a freshly formatted card.
inline std::vector<int> changed_sectors(const std::vector<uint8_t> &card) {
    std::vector<int> changed;
    if (card.size() != MEMCARD_IMAGE_BYTES) return {-1};
    std::vector<uint8_t> fresh(MEMCARD_IMAGE_BYTES);
    memcard_format(fresh.data());
    for (int s = 0; s < int(MEMCARD_SECTORS); ++s)
        if (std::memcmp(&card[size_t(s) * 128], &fresh[size_t(s) * 128], 128) != 0) changed.push_back(s);
    return changed;
}

// The state frame of the save in directory entry `entry` (its block's
// third sector): "CUBE", version 1, six little-endian words from byte 8.
inline bool saved_state(const std::vector<uint8_t> &card, int entry, DemoState *s) {
    if (card.size() != MEMCARD_IMAGE_BYTES) return false;
    const uint8_t *f = &card[size_t(entry * 64 + 2) * 128];
    if (std::memcmp(f, "CUBE", 4) != 0 || f[4] != 1) return false;
    auto word = [f](int at) { return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 |
                                         uint32_t(f[at + 3]) << 24; };
    *s = DemoState{word(8), word(12), word(16), int32_t(word(20)), int32_t(word(24)), word(28)};
    return true;
}

// Whether `card` holds the demo's save and nothing else new: only its
// directory entry (the first) and its block's three frames differ from a
// formatted card, the entry names the save; its state in *s. why says
// what is off.
inline bool save_alone(const std::vector<uint8_t> &card, DemoState *s, std::string *why) {
    const std::vector<int> changed = changed_sectors(card), expected = {1, 64, 65, 66};
    if (changed != expected) {
        *why = "changed sectors:";
        for (int sector : changed) *why += " " + std::to_string(sector);
        return false;
    }
    const uint8_t *entry = &card[128];
    if (entry[0] != 0x51 || std::memcmp(entry + 10, DEMO_SAVE_NAME, sizeof DEMO_SAVE_NAME) != 0) {
        *why = "the directory entry is not the demo's";
        return false;
    }
    if (!saved_state(card, 1, s)) {
        *why = "no state frame";
        return false;
    }
    return true;
}

// The TTY's words for a state: "ax ay az sx sy look" in hexadecimal.
inline std::string state_words(const DemoState &s) {
    char text[96];
    std::snprintf(text, sizeof text, "%x %x %x %x %x %x", s.ax, s.ay, s.az, uint32_t(s.speed_x),
                  uint32_t(s.speed_y), s.look);
    return text;
}

}  // namespace demo_checks
