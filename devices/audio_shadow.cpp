// The shadow verifier: envelopes of the canonical and the shadow mix,
// judged a window (65,536 samples) at a time.
#include "devices/audio_shadow.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kPoints = SHADOW_VERIFIER_POINTS;
// Each smoothed level moves this share of the way to the sample's magnitude.
constexpr float kSmoothing = 0.0075f;
// Below this mean canonical level a window is silence and says nothing.
constexpr double kSilence = 0.002;
// An envelope whose mean squared deviation is at most this is flat.
constexpr double kFlat = 1e-10;
// A channel takes part in a lag's correlation only above this variance.
constexpr double kMinVariance = 1e-12;
// The shadow may lead the canonical envelope by up to 56 points: lags
// 56, 54, ..., 0 compare canonical points 56-1,023 with shadow points
// lag..lag+967.
constexpr int kMaxLag = 56;
constexpr int kSpan = kPoints - kMaxLag;
// Strikes that degrade a trusted shadow; the cap of the good windows
// required after degradations.
constexpr uint32_t kStrikes = 3;
constexpr uint32_t kMaxRequired = 16;
// Calibration: ratio samples taken at most, the spread of the last three.
constexpr uint32_t kCalibrationLimit = 6;
constexpr double kCalibrationSpread = 0.10;
constexpr float kMinGain = 0.25f, kMaxGain = 4.0f;

double mean(const float *x, int n) {
    double s = 0;
    for (int i = 0; i < n; ++i) s += x[i];
    return s / n;
}

double mean_square_deviation(const float *x, int n) {
    const double m = mean(x, n);
    double s = 0;
    for (int i = 0; i < n; ++i) s += (x[i] - m) * (x[i] - m);
    return s / n;
}

// Pearson correlation of a and b over n points; false when either barely
// moves.
bool correlation(const float *a, const float *b, int n, double &r) {
    const double ma = mean(a, n), mb = mean(b, n);
    double saa = 0, sbb = 0, sab = 0;
    for (int i = 0; i < n; ++i) {
        const double da = a[i] - ma, db = b[i] - mb;
        saa += da * da;
        sbb += db * db;
        sab += da * db;
    }
    if (saa / n <= kMinVariance || sbb / n <= kMinVariance) return false;
    r = sab / std::sqrt(saa * sbb);
    return true;
}

struct Window {
    double ratio;        // mean shadow level / mean canonical level
    double correlation;  // best lag's, 1.0 for a flat canonical envelope
    bool flat;
    bool missing;        // no lag had a channel that moved
};

// The best correlation over the lags, each lag the mean over the channels
// that move.
void correlate(const ShadowVerifier &v, Window &w) {
    w.flat = mean_square_deviation(v.canon_history[0], kPoints) <= kFlat &&
             mean_square_deviation(v.canon_history[1], kPoints) <= kFlat;
    w.missing = false;
    if (w.flat) {
        w.correlation = 1.0;
        return;
    }
    bool found = false;
    double best = 0;
    for (int lag = kMaxLag; lag >= 0; lag -= 2) {
        double sum = 0;
        int channels = 0;
        for (int ch = 0; ch < 2; ++ch) {
            double r;
            if (correlation(v.canon_history[ch] + kMaxLag, v.shadow_history[ch] + lag, kSpan, r)) {
                sum += r;
                ++channels;
            }
        }
        if (channels == 0) continue;
        const double value = sum / channels;
        if (!found || value > best) best = value;
        found = true;
    }
    w.missing = !found;
    w.correlation = found ? best : 0.0;
}

// Before calibration, a steady level ratio within 0.2-5.0 and outside the
// good band is taken as a calibration sample (no verdict); the last three,
// once they agree within 10 % of their mean, set the gain that brings the
// shadow's level to the canonical one.
int calibrate(ShadowVerifier &v, double ratio) {
    v.calibration[v.calibration_count % 3] = float(ratio);
    ++v.calibration_count;
    if (v.calibration_count < 3) return SHADOW_VERDICT_NONE;
    const double m = (double(v.calibration[0]) + v.calibration[1] + v.calibration[2]) / 3.0;
    for (float c : v.calibration)
        if (std::fabs(c - m) > kCalibrationSpread * m) return SHADOW_VERDICT_NONE;
    float gain = float(v.gain / m);
    v.gain = gain < kMinGain ? kMinGain : gain > kMaxGain ? kMaxGain : gain;
    v.calibrated = 1;
    return SHADOW_VERDICT_NONE;
}

int verdict(ShadowVerifier &v, const Window &w) {
    const double r = w.ratio, q = w.correlation;
    const bool correlated = w.flat || (!w.missing && q >= 0.7);
    if (!v.calibrated && correlated) {
        if (r >= 0.85 && r <= 1.15) return SHADOW_VERDICT_GOOD;
        if (r < 0.2 || r > 5.0) return SHADOW_VERDICT_BAD;
        if (v.calibration_count < kCalibrationLimit) return calibrate(v, r);
        return (r >= 0.55 && r <= 1.6) ? SHADOW_VERDICT_GOOD : SHADOW_VERDICT_BAD;
    }
    if (r < 0.55 || r > 1.6) return SHADOW_VERDICT_BAD;
    return (!w.missing && q >= 0.5) ? SHADOW_VERDICT_GOOD : SHADOW_VERDICT_BAD;
}

// Trust comes after the required good windows in a row; while trusted a
// good window takes a strike away and the third strike degrades.
void apply(ShadowVerifier &v, int result, const Window &w) {
    if (result == SHADOW_VERDICT_GOOD) {
        if (v.trusted) {
            if (v.strikes) --v.strikes;
        } else if (++v.good_count >= v.good_required) {
            v.trusted = 1;
            v.strikes = 0;
        }
    } else if (result == SHADOW_VERDICT_BAD) {
        if (!v.trusted) {
            v.good_count = 0;
        } else if (++v.strikes >= kStrikes) {
            std::snprintf(v.reason, sizeof v.reason,
                          "shadow/canon correlation %.2f, level ratio %.2f (driver variant or unsupported feature)",
                          w.correlation, w.ratio);
            v.good_required = v.good_required * 2 > kMaxRequired ? kMaxRequired : v.good_required * 2;
            v.trusted = 0;
            v.good_count = 0;
            v.strikes = 0;
            ++v.degradations;
        }
    }
}

int judge_window(ShadowVerifier &v) {
    const double canon = (mean(v.canon_history[0], kPoints) + mean(v.canon_history[1], kPoints)) / 2.0;
    if (canon < kSilence) return SHADOW_VERDICT_NONE;
    Window w{};
    w.ratio = (mean(v.shadow_history[0], kPoints) + mean(v.shadow_history[1], kPoints)) / 2.0 / canon;
    correlate(v, w);
    v.last_correlation = float(w.correlation);
    v.last_ratio = float(w.ratio);
    const int result = verdict(v, w);
    apply(v, result, w);
    return result;
}

}  // namespace

extern "C" {

void shadow_verifier_init(ShadowVerifier *verifier) {
    if (!verifier) return;
    std::memset(verifier, 0, sizeof *verifier);
    verifier->gain = 1.0f;
    verifier->good_required = 1;
}

int shadow_verifier_judge(ShadowVerifier *verifier, float canon_left, float canon_right, float shadow_left,
                          float shadow_right) {
    ShadowVerifier &v = *verifier;
    const float x[4] = {std::fabs(canon_left), std::fabs(canon_right), std::fabs(shadow_left), std::fabs(shadow_right)};
    for (int i = 0; i < 4; ++i) v.level[i] += kSmoothing * (x[i] - v.level[i]);
    if (++v.decimation < SHADOW_VERIFIER_DECIMATION) return SHADOW_VERDICT_NONE;
    v.decimation = 0;
    const uint32_t p = v.points;
    v.canon_history[0][p] = v.level[0];
    v.canon_history[1][p] = v.level[1];
    v.shadow_history[0][p] = v.level[2];
    v.shadow_history[1][p] = v.level[3];
    if (++v.points < kPoints) return SHADOW_VERDICT_NONE;
    v.points = 0;
    return judge_window(v);
}

}  // extern "C"
