// The CHD track layout (see chd_image.h): the metadata texts read as
// chdman writes them, tracks laid end to end, frames found in their hunks.
//
//   CHT2: "TRACK:%d TYPE:%s SUBTYPE:%s FRAMES:%d PREGAP:%d PGTYPE:%s PGSUB:%s POSTGAP:%d"
//   CHTR: "TRACK:%d TYPE:%s SUBTYPE:%s FRAMES:%d"
//
// Words are at most 63 characters. SUBTYPE, PGSUB and POSTGAP are read and
// change nothing: subcode is never read, and a postgap in the file is part
// of its track's frames.
#include "cdrom/chd_image.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

namespace PS1 {

namespace {

constexpr uint64_t kMaxLba = 0xFFFFFFFFu;
constexpr size_t kMaxWord = 63;
constexpr uint64_t kTrackFrameAlign = 4;

struct TypeName {
    const char *name;
    CHDTrackMode mode;
};
constexpr TypeName kTypes[] = {
    {"MODE1", CHDTrackMode::Mode1},
    {"MODE1_RAW", CHDTrackMode::Mode1Raw},
    {"MODE2", CHDTrackMode::Mode2},
    {"MODE2_FORM1", CHDTrackMode::Mode2Form1},
    {"MODE2_FORM2", CHDTrackMode::Mode2Form2},
    {"MODE2_FORM_MIX", CHDTrackMode::Mode2FormMix},
    {"MODE2_RAW", CHDTrackMode::Mode2Raw},
    {"AUDIO", CHDTrackMode::Audio},
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads a metadata text the way its scanf format does: a space matches any
// run of white space (also none), a number or word skips white space before
// it. A number is an optional sign and digits, and must fit 32 bits.
class MetadataScanner {
public:
    explicit MetadataScanner(std::string_view text) : s_(text) {}

    bool literal(std::string_view lit) {
        for (char c : lit) {
            if (c == ' ') {
                skip_space();
                continue;
            }
            if (at_ >= s_.size() || s_[at_] != c) return false;
            at_++;
        }
        return true;
    }

    bool number(int32_t &value) {
        skip_space();
        size_t p = at_;
        bool negative = false;
        if (p < s_.size() && (s_[p] == '+' || s_[p] == '-')) negative = s_[p++] == '-';
        const size_t first_digit = p;
        int64_t v = 0;
        for (; p < s_.size() && s_[p] >= '0' && s_[p] <= '9'; p++) {
            v = v * 10 + (s_[p] - '0');
            if (v > int64_t(INT32_MAX) + 1) return false;
        }
        if (p == first_digit) return false;
        if (negative) v = -v;
        if (v > INT32_MAX || v < INT32_MIN) return false;
        value = int32_t(v);
        at_ = p;
        return true;
    }

    bool word(std::string &out) {
        skip_space();
        const size_t start = at_;
        while (at_ < s_.size() && !is_space(s_[at_]) && at_ - start < kMaxWord) at_++;
        if (at_ == start) return false;
        out.assign(s_.substr(start, at_ - start));
        return true;
    }

private:
    void skip_space() {
        while (at_ < s_.size() && is_space(s_[at_])) at_++;
    }

    std::string_view s_;
    size_t at_ = 0;
};

struct TrackEntry {
    int32_t track = 0;
    std::string type, subtype;
    int32_t frames = 0;
    int32_t pregap = 0;  // 0 for a CHTR entry
    std::string pgtype, pgsub;
    int32_t postgap = 0;
};

bool scan_entry(const CHDTrackMetadata &entry, TrackEntry &t) {
    MetadataScanner s(entry.text);
    const bool first_four = s.literal("TRACK:") && s.number(t.track) && s.literal(" TYPE:") && s.word(t.type) &&
                            s.literal(" SUBTYPE:") && s.word(t.subtype) && s.literal(" FRAMES:") &&
                            s.number(t.frames);
    if (!first_four) return false;
    if (entry.tag == CHDMetadataTag::Track) return true;
    return s.literal(" PREGAP:") && s.number(t.pregap) && s.literal(" PGTYPE:") && s.word(t.pgtype) &&
           s.literal(" PGSUB:") && s.word(t.pgsub) && s.literal(" POSTGAP:") && s.number(t.postgap);
}

bool mode_of(const std::string &type, CHDTrackMode &mode) {
    for (const TypeName &t : kTypes) {
        if (type == t.name) {
            mode = t.mode;
            return true;
        }
    }
    return false;
}

// The text as one printable line: other bytes as \xNN.
std::string printable(const std::string &text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            out += esc;
        }
    }
    return out;
}

uint64_t round_up(uint64_t v, uint64_t to) { return (v + to - 1) / to * to; }

} // namespace

bool chd_lay_out_tracks(const std::vector<CHDTrackMetadata> &entries, CHDLayout &layout, std::string &problem) {
    layout = {};
    CHDLayout built;
    if (entries.empty()) {
        problem = "the CHD holds no CD track metadata";
        return false;
    }
    uint64_t lba = 0;    // L: the next LBA of the layout
    uint64_t frame = 0;  // P: the next track's first CHD frame
    for (size_t i = 0; i < entries.size(); i++) {
        TrackEntry t;
        if (!scan_entry(entries[i], t)) {
            problem = "CHD track metadata " + std::to_string(i) + " does not parse: " + printable(entries[i].text);
            return false;
        }
        if (int64_t(t.track) != int64_t(i) + 1) {
            problem = "CHD track metadata " + std::to_string(i) + " names track " + std::to_string(t.track) +
                      ", expected " + std::to_string(i + 1);
            return false;
        }
        if (t.frames < 1) {
            problem = "CHD track " + std::to_string(t.track) + " has no frames";
            return false;
        }
        CHDTrackMode mode;
        if (!mode_of(t.type, mode)) {
            problem = "CHD track " + std::to_string(t.track) + " has type " + printable(t.type) +
                      ", which is not a CD track type";
            return false;
        }

        const uint64_t frames = uint64_t(t.frames);
        uint64_t in_track = 0;  // O: pregap frames stored at the head of the track's frames
        uint64_t data = lba;    // D: where the track's frames begin
        bool gap = false;       // a pregap that the file does not hold
        if (entries[i].tag == CHDMetadataTag::Track2 && t.pregap > 0) {
            if (t.pgtype[0] == 'V' || t.pgtype[0] == 'v') {
                in_track = std::min<uint64_t>(frames, uint64_t(t.pregap));
            } else {
                gap = true;
                data = lba + uint64_t(t.pregap);
            }
        }
        const uint64_t end = data + frames;
        if (end > kMaxLba) {
            problem = "the CHD tracks lay out more than 4,294,967,295 sectors";
            return false;
        }
        if (gap) built.spans.push_back({uint32_t(lba), uint32_t(t.pregap), 0, mode, false});
        built.spans.push_back({uint32_t(data), uint32_t(frames), frame, mode, true});
        built.tracks.push_back({t.track, mode == CHDTrackMode::Audio, uint32_t(data + in_track), uint32_t(lba)});
        frame += round_up(frames, kTrackFrameAlign);
        lba = end;
    }
    built.total_frames = uint32_t(lba);
    layout = std::move(built);
    return true;
}

const CHDSpan *chd_span_for_lba(const std::vector<CHDSpan> &spans, uint32_t lba) {
    for (const CHDSpan &s : spans)
        if (lba >= s.start_lba && lba - s.start_lba < s.count) return &s;
    return nullptr;
}

bool chd_frame_place(const CHDSpan &span, uint32_t lba, uint32_t frames_per_hunk, uint32_t &hunk,
                     uint32_t &offset) {
    if (frames_per_hunk == 0 || lba < span.start_lba) return false;
    const uint64_t f = span.frame + (lba - span.start_lba);
    const uint64_t h = f / frames_per_hunk;
    if (h > 0xFFFFFFFFu) return false;
    const uint64_t at = (f % frames_per_hunk) * kChdFrameSize;
    if (at > 0xFFFFFFFFu) return false;
    hunk = uint32_t(h);
    offset = uint32_t(at);
    return true;
}

uint32_t chd_user_data_offset(CHDTrackMode mode) {
    switch (mode) {
    case CHDTrackMode::Mode1Raw: return 16;
    case CHDTrackMode::Mode2:
    case CHDTrackMode::Mode2FormMix: return 8;
    case CHDTrackMode::Mode1:
    case CHDTrackMode::Mode2Form1:
    case CHDTrackMode::Mode2Form2: return 0;
    case CHDTrackMode::Mode2Raw:
    case CHDTrackMode::Audio: break;
    }
    return 24;
}

} // namespace PS1
