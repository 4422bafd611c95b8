// Test material for CHD images (see chd_fixtures.h).
#include "chd_fixtures.h"

#include <regex>
#include <system_error>

namespace chdfix {

// Each 4-byte step is one stereo frame, so `at / 4` is k and a sector holds 588 of them. The sum
// is cut to 16 bits, so the count wraps after 65,536 frames, about 111 sectors. With `first`
// 0x1234, frame 1 has left 0x1235 and right 0xEDCA, stored as 35 12 CA ED.
Bytes audio_counter(uint32_t sectors, uint32_t first) {
    Bytes out(size_t(sectors) * discfix::kRaw);
    for (size_t at = 0; at < out.size(); at += 4) {
        const uint16_t left = uint16_t(first + at / 4);
        const uint16_t right = uint16_t(~left);
        out[at] = uint8_t(left);
        out[at + 1] = uint8_t(left >> 8);
        out[at + 2] = uint8_t(right);
        out[at + 3] = uint8_t(right >> 8);
    }
    return out;
}

// `args` must hold at least the chdman verb, because the failure message reads `args.front()`. On
// success `error` is left untouched.
bool run_chdman(const std::vector<std::string> &args, const fs::path &work, std::string &error) {
    std::vector<std::string> argv = {PSX_CHDMAN};
    argv.insert(argv.end(), args.begin(), args.end());
    const fs::path log = work / "chdman.log";
    const int status = discfix::run_program(argv, log);
    if (status == 0) return true;
    const Bytes text = discfix::read_file(log);
    error = std::string(PSX_CHDMAN) + " " + args.front() + " failed (" + std::to_string(status) +
            "): " + std::string(text.begin(), text.end());
    return false;
}

bool make_cd_chd(const fs::path &input, const fs::path &chd, const fs::path &work, std::string &error) {
    // `-f` lets chdman overwrite an image left by an earlier run.
    return run_chdman({"createcd", "-i", input.string(), "-o", chd.string(), "-f"}, work, error);
}

bool build_three_track_disc(const std::string &disc_build_tool, const fs::path &work, ThreeTrackDisc &out,
                            std::string &error) {
    discfix::TreeDisc tree;
    if (!discfix::build_tree_disc(disc_build_tool, work, tree, error)) return false;
    out.data_bin = tree.bin;
    out.track2_bin = work / "track02.bin";
    out.track3_bin = work / "track03.bin";
    out.cue = work / "three.cue";
    out.chd = work / "three.chd";
    std::error_code ec;
    // The `error_code` overload does not throw; if the size cannot be read, this count is
    // meaningless until `ec` is checked below.
    out.data_sectors = uint32_t(fs::file_size(tree.bin, ec) / discfix::kRaw);
    // The sheet must agree with the header's constants: 00:02:00 is 2 * 75 = 150 sectors. Track
    // 2's file holds its gap, leaving 203 - 150 = 53 sectors from INDEX 01, while all 101 sectors
    // of track 3's file follow INDEX 01. Files are named without folders, so they belong beside
    // the sheet.
    const std::string sheet = "FILE \"" + tree.bin.filename().string() + "\" BINARY\n"
                              "  TRACK 01 MODE2/2352\n"
                              "    INDEX 01 00:00:00\n"
                              "FILE \"track02.bin\" BINARY\n"
                              "  TRACK 02 AUDIO\n"
                              "    INDEX 00 00:00:00\n"
                              "    INDEX 01 00:02:00\n"
                              "FILE \"track03.bin\" BINARY\n"
                              "  TRACK 03 AUDIO\n"
                              "    PREGAP 00:02:00\n"
                              "    INDEX 01 00:00:00\n";
    if (ec || !discfix::write_file(out.track2_bin, audio_counter(kTrack2Sectors, kTrack2FirstSample)) ||
        !discfix::write_file(out.track3_bin, audio_counter(kTrack3Sectors, kTrack3FirstSample)) ||
        !discfix::write_text(out.cue, sheet)) {
        error = work.string() + ": cannot write the three-track disc";
        return false;
    }
    return make_cd_chd(out.cue, out.chd, work, error);
}

bool build_small_chd(const fs::path &work, uint32_t sectors, fs::path &chd, std::string &error) {
    Bytes volume = discfix::small_volume().bytes();
    // Padding comes before `wrap_raw`, while the volume is still counted in `kCooked` units.
    discfix::pad_to_sectors(volume, sectors, discfix::kCooked);
    const fs::path bin = work / "small.bin", cue = work / "small.cue";
    chd = work / "small.chd";
    if (!discfix::write_file(bin, discfix::wrap_raw(volume)) ||
        !discfix::write_text(cue, "FILE \"small.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n")) {
        error = work.string() + ": cannot write the small disc";
        return false;
    }
    return make_cd_chd(cue, chd, work, error);
}

// `at` throws `std::out_of_range` if the image ends inside the field. The first byte ends up
// highest: 00 00 4C 80 gives 0x4C80, or 19,584.
uint32_t header_u32(const Bytes &chd, size_t offset) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; i++) v = v << 8 | chd.at(offset + i);
    return v;
}

uint64_t header_u64(const Bytes &chd, size_t offset) {
    return uint64_t(header_u32(chd, offset)) << 32 | header_u32(chd, offset + 4);
}

void set_header_u32(Bytes &chd, size_t offset, uint32_t value) {
    // The shifts run 24, 16, 8, 0, so the highest byte is written first.
    for (size_t i = 0; i < 4; i++) chd.at(offset + i) = uint8_t(value >> (24 - 8 * i));
}

void set_header_u64(Bytes &chd, size_t offset, uint64_t value) {
    set_header_u32(chd, offset, uint32_t(value >> 32));
    set_header_u32(chd, offset + 4, uint32_t(value));
}

bool is_chd_refusal(const std::string &path, const std::string &reason) {
    const std::string prefix = path + ": ";
    // The path is compared as plain text, so characters special to a regex need no escaping. A
    // reason shorter than the prefix fails here too, which keeps the iterator offset below within
    // the string.
    if (reason.compare(0, prefix.size(), prefix) != 0) return false;
    static const std::regex kLines(
        "not a CHD image that can be opened \\(.+\\)"
        "|CHD hunk size [0-9]+ is not a whole number of 2,448-byte frames \\(not a CD image\\)"
        "|CHD hunk size [0-9]+ is too large"
        "|CHD track metadata [0-9]+ cannot be read \\(.+\\)"
        "|CHD track metadata [0-9]+ does not parse: .*"
        "|CHD track metadata [0-9]+ names track -?[0-9]+, expected [0-9]+"
        "|CHD track -?[0-9]+ has type .+, which is not a CD track type"
        "|CHD track -?[0-9]+ has no frames"
        "|the CHD holds no CD track metadata"
        "|the CHD tracks lay out more than 4,294,967,295 sectors");
    // The whole remainder must match one alternative; extra text before or after a known line is
    // rejected.
    return std::regex_match(reason.begin() + std::ptrdiff_t(prefix.size()), reason.end(), kLines);
}

} // namespace chdfix
