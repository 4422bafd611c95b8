// Cue sheet reading (see cue_sheet.h).
#include "cdrom/cue_sheet.h"

#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace TolvaneV4 {

namespace {

// Turns the text of a cue sheet into file rows and track rows, one line at a time. Keywords and
// numbers are read from an upper-cased copy of the line, while file names come from the line as
// written. Each line is tried as FILE, TRACK, PREGAP, POSTGAP and INDEX in that order. A TRACK
// line opens a pending state that later lines fill, and INDEX 01 turns that state into a row tied
// to the newest file row, so the order of the sheet's lines matters. File names are resolved
// against the disk during parsing, so the `exists` flags tell what was there at that moment.
constexpr int32_t kNoTrack = -1;
constexpr int64_t kFramesPerSecond = 75;
constexpr int64_t kSecondsPerMinute = 60;

// ASCII only and independent of the locale: bytes above 127 pass unchanged and no string changes
// length. read_file_line relies on this, since it applies an offset found in the upper-cased copy
// to the original line.
char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string upper_copy(std::string_view s) {
    std::string out(s);
    for (char &c : out) c = upper_ascii(c);
    return out;
}

bool equal_ci(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
    return true;
}

// White space as the C library's isspace knows it in the "C" locale.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The first white-space-delimited word at or after `pos`; empty when none.
// `end` becomes the position just after it.
std::string_view next_word(std::string_view line, size_t pos, size_t &end) {
    while (pos < line.size() && is_space(line[pos])) pos++;
    size_t start = pos;
    while (pos < line.size() && !is_space(line[pos])) pos++;
    end = pos;
    return line.substr(start, pos - start);
}

// A forward scanner over one upper-cased line, matching the way the sheet's
// fields are written: white space before a keyword or a number is skipped,
// a number is an optional sign and at least one digit.
class LineScan {
public:
    explicit LineScan(std::string_view text) : text_(text) {}

    bool keyword(std::string_view word) {
        // Nothing has to separate the keyword from what follows, so "TRACK01 AUDIO" reads as TRACK
        // with number 1. On a mismatch only the white space has been consumed.
        skip_space();
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    bool literal(char c) {
        // Unlike number(), this skips no white space: "00: 02:00" is a position, but "00 :02:00"
        // is not.
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        pos_++;
        return true;
    }

    // A number that fits a 32-bit int; none for a missing or longer one.
    std::optional<int32_t> number() {
        skip_space();
        bool negative = false;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) negative = text_[pos_++] == '-';
        size_t digits = 0;
        int64_t value = 0;
        bool too_long = false;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            // The test comes before the multiplication, so the value stays below about 21.5
            // billion and cannot overflow 64 bits. Digits beyond that are still consumed, but mark
            // the number as too long. 2147483648 gets through the loop and is refused by the range
            // check below, whereas -2147483648 is accepted.
            if (value <= std::numeric_limits<int32_t>::max())
                value = value * 10 + (text_[pos_] - '0');
            else
                too_long = true;
            pos_++;
            digits++;
        }
        if (digits == 0) return std::nullopt;
        if (negative) value = -value;
        if (too_long || value > std::numeric_limits<int32_t>::max() ||
            value < std::numeric_limits<int32_t>::min())
            return std::nullopt;
        return int32_t(value);
    }

    // mm:ss:ff as a frame count; none when a field is missing or negative
    // or the count passes 2,147,483,647.
    std::optional<int32_t> position() {
        std::optional<int32_t> mm = number();
        if (!mm || !literal(':')) return std::nullopt;
        std::optional<int32_t> ss = number();
        if (!ss || !literal(':')) return std::nullopt;
        std::optional<int32_t> ff = number();
        if (!ff || *mm < 0 || *ss < 0 || *ff < 0) return std::nullopt;
        // 02:03:04 gives (2 x 60 + 3) x 75 + 4 = 9,229 frames. The sum is made in 64 bits because
        // a large minute field would overflow 32. Seconds and frames have no upper limit of their
        // own: 00:90:00 counts as 6,750 frames.
        int64_t frames = (int64_t(*mm) * kSecondsPerMinute + *ss) * kFramesPerSecond + *ff;
        if (frames > std::numeric_limits<int32_t>::max()) return std::nullopt;
        return int32_t(frames);
    }

    // A word of 1 to `limit` characters (longer words are cut there).
    std::optional<std::string_view> word(size_t limit) {
        skip_space();
        size_t start = pos_;
        while (pos_ < text_.size() && !is_space(text_[pos_]) && pos_ - start < limit) pos_++;
        if (pos_ == start) return std::nullopt;
        return text_.substr(start, pos_ - start);
    }

private:
    void skip_space() {
        while (pos_ < text_.size() && is_space(text_[pos_])) pos_++;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

// The track being read: from its TRACK line up to its INDEX 01 line.
struct PendingTrack {
    // At most one of the two numbers is set at a time: `number` from TRACK to INDEX 01,
    // `last_number` after it. They decide whether a PREGAP or a POSTGAP line has a track to apply
    // to.
    int32_t number = kNoTrack;
    int32_t last_number = kNoTrack;  // the track whose INDEX 01 came last
    bool is_audio = false;
    bool has_index00 = false;
    int32_t index00 = 0;
    int32_t pregap = 0;

    void start(int32_t n, bool audio) {
        // Every field is reset here, so an INDEX 00 or PREGAP of a track that never reached INDEX
        // 01 cannot leak into the next one.
        number = n;
        is_audio = audio;
        last_number = kNoTrack;
        has_index00 = false;
        index00 = 0;
        pregap = 0;
    }
    // A FILE line: no pending track and none whose POSTGAP may follow.
    void end() { start(kNoTrack, false); }
};

bool path_status_known(const fs::path &p, fs::file_status &st) {
    std::error_code ec;
    // Symbolic links are followed, so a link whose target is gone counts as missing. The error
    // code overload keeps a failed lookup from throwing.
    st = fs::status(p, ec);
    return !ec && st.type() != fs::file_type::not_found;
}

// One FILE line: a row when a name can be read from it.
void read_file_line(CueSheet &sheet, const fs::path &folder, std::string_view line, size_t file_at) {
    // Skips the four letters of FILE. For FILE "Game.bin" BINARY the quotes stand at 5 and 14, the
    // name is the 8 characters between them, and the type word is looked for from 15 on.
    size_t scan = file_at + 4;
    std::string name;
    size_t quote = line.find('"', scan);
    if (quote != std::string_view::npos) {
        size_t close = line.find('"', quote + 1);
        if (close == std::string_view::npos || close == quote + 1) return;
        name = line.substr(quote + 1, close - quote - 1);
        scan = close + 1;
    } else {
        // The start position is passed by value, so `scan` can also receive the end of the word.
        // An unquoted name stops at the first white space.
        std::string_view word = next_word(line, scan, scan);
        if (word.empty()) return;
        name = word;
    }
    size_t unused;
    CueFileRef ref;
    ref.type = next_word(line, scan, unused);
    ref.is_binary = equal_ci(ref.type, "BINARY");
    ref.name = std::move(name);
    ref.path = resolve_cue_relative_file(folder, ref.name);
    fs::file_status st;
    // The path is kept even when nothing is there, so a missing file still gets a row and makes
    // usable() false.
    ref.exists = path_status_known(ref.path, st) && st.type() != fs::file_type::directory;
    sheet.files.push_back(std::move(ref));
}

} // namespace

bool CueSheet::usable() const {
    if (!parsed || files.empty()) return false;
    for (const CueFileRef &f : files)
        if (!f.is_binary || !f.exists) return false;
    return true;
}

bool CueSheet::has_non_binary_file() const {
    for (const CueFileRef &f : files)
        if (!f.is_binary) return true;
    return false;
}

size_t CueSheet::data_file_index() const {
    for (const CueTrackRef &t : tracks)
        if (!t.is_audio && t.file_index < files.size()) return t.file_index;
    // This is also the answer when `files` is empty, so a caller must check the list before using
    // the result as an index.
    return 0;
}

CueSheet parse_cue_sheet(const fs::path &cue_path) {
    CueSheet sheet;
    std::ifstream in(cue_path, std::ios::binary);
    if (!in) return sheet;
    // Set before any line is read: an empty file counts as parsed, and usable() turns it down for
    // having no file rows.
    sheet.parsed = true;
    const fs::path folder = cue_path.parent_path();

    PendingTrack pending;
    std::string line;
    while (std::getline(in, line)) {
        // The stream is binary and getline drops just the line feed, so the carriage return of a
        // CR LF sheet is removed here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string upper = upper_copy(line);

        if (size_t at = upper.find("FILE"); at != std::string::npos) {
            read_file_line(sheet, folder, line, at);
            pending.end();
            continue;
        }

        {
            LineScan scan(upper);
            if (scan.keyword("TRACK")) {
                std::optional<int32_t> number = scan.number();
                // Both a number and a type word are needed. Without them the line changes nothing
                // and the track before it stays pending.
                std::optional<std::string_view> type = number ? scan.word(31) : std::nullopt;
                if (type) {
                    pending.start(*number, type->find("AUDIO") != std::string_view::npos);
                    continue;
                }
            }
        }
        {
            LineScan scan(upper);
            if (scan.keyword("PREGAP")) {
                if (std::optional<int32_t> frames = scan.position()) {
                    // A TRACK line numbered 0 or less leaves no track that PREGAP or INDEX lines
                    // can fill. The line is still consumed.
                    if (pending.number > 0) pending.pregap = *frames;
                    continue;
                }
            }
        }
        {
            LineScan scan(upper);
            if (scan.keyword("POSTGAP")) {
                if (std::optional<int32_t> frames = scan.position()) {
                    // `last_number` is cleared by a TRACK or FILE line, so a POSTGAP after either
                    // of them cannot alter the finished row.
                    if (pending.last_number >= 0 && !sheet.tracks.empty() &&
                        sheet.tracks.back().number == pending.last_number)
                        sheet.tracks.back().postgap = *frames;
                    continue;
                }
            }
        }
        {
            LineScan scan(upper);
            if (scan.keyword("INDEX") && pending.number > 0 && !sheet.files.empty()) {
                std::optional<int32_t> index = scan.number();
                std::optional<int32_t> frames = index ? scan.position() : std::nullopt;
                if (frames && *index == 0) {
                    pending.has_index00 = true;
                    pending.index00 = *frames;
                } else if (frames && *index == 1) {
                    CueTrackRef t;
                    t.number = pending.number;
                    t.is_audio = pending.is_audio;
                    // The check above ensures there is at least one file row, so the subtraction
                    // cannot wrap.
                    t.file_index = sheet.files.size() - 1;
                    t.index01 = *frames;
                    t.index00 = pending.index00;
                    t.has_index00 = pending.has_index00;
                    t.pregap = pending.pregap;
                    sheet.tracks.push_back(t);
                    // Must be copied before `number` is cleared. Once cleared, a second INDEX 01
                    // for the same track adds no row.
                    pending.last_number = pending.number;
                    pending.number = kNoTrack;
                }
            }
        }
        // Anything else (REM, CATALOG, TITLE, PERFORMER, FLAGS, ISRC, blank
        // lines, malformed lines) is passed over.
    }
    return sheet;
}

fs::path resolve_cue_relative_file(const fs::path &base, const std::string &name) {
    std::string normal = name;
    for (char &c : normal)
        if (c == '\\') c = '/';
    const fs::path written(normal);
    const fs::path candidate = written.has_root_directory() ? written : base / written;

    fs::file_status st;
    if (path_status_known(candidate, st)) return candidate;

    // The sheet may name TRACK01.BIN for track01.bin.
    const fs::path parent = candidate.parent_path().empty() ? fs::path(".") : candidate.parent_path();
    std::error_code ec;
    if (!fs::is_directory(parent, ec)) return candidate;
    // Only the last component is compared without regard to case; the folders before it must match
    // as written.
    const std::string want = upper_copy(candidate.filename().string());
    fs::directory_iterator it(parent, ec), end;
    // A read error ends the search instead of throwing. If several names differ only in case, the
    // first one the directory yields wins, and that order is not specified.
    for (; !ec && it != end; it.increment(ec)) {
        if (upper_copy(it->path().filename().string()) == want) {
            // A bare name was searched for in ".", and is returned bare again rather than with
            // "./" in front.
            return candidate.parent_path().empty() ? it->path().filename() : it->path();
        }
    }
    return candidate;
}

bool path_has_extension_ci(const fs::path &path, std::string_view ext) {
    // `ext` must include the dot, as in ".cue", because extension() returns it.
    return equal_ci(path.extension().string(), ext);
}

} // namespace TolvaneV4
