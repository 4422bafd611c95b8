// Test material for disc identification (see identity_fixtures.h).
#include "identity_fixtures.h"

#include <cstdlib>

namespace idfix {

namespace {

// A one-line Python program's output over a file, without the line feed.
std::string python_line(const std::string &python, const std::string &program, const fs::path &file) {
    // The log is named after the file, so "crc.bin" gives "crc.bin.python.log" in the same folder.
    const fs::path log = file.parent_path() / (file.filename().string() + ".python.log");
    // The file name travels as an argument, not inside the program text, so it needs no Python
    // quoting.
    if (discfix::run_program({python, "-c", program, file.string()}, log) != 0) return std::string();
    const Bytes out = discfix::read_file(log);
    std::string text(out.begin(), out.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::error_code ec;
    // With an error code passed, a failed removal does not throw and the text is still returned.
    fs::remove(log, ec);
    return text;
}

}  // namespace

// SYSTEM.CNF has sectors 20 and 21 to itself, so its text must fit in 4,096 bytes. PAD.DAT's 3,000
// bytes fill sector 22 and part of 23, which is why 24 sectors are the least.
Bytes cnf_volume(uint32_t sectors, const std::string &cnf) {
    discfix::Volume v(sectors);
    v.descriptor(kVolumeId, 18, discfix::kCooked);
    std::vector<discfix::Record> root;
    if (!cnf.empty()) root.push_back({"SYSTEM.CNF;1", 20, uint32_t(cnf.size()), false});
    root.push_back({"PAD.DAT;1", 22, 3000, false});
    v.directory(18, discfix::kCooked, 18, root);
    if (!cnf.empty()) v.file(20, Bytes(cnf.begin(), cnf.end()));
    v.file(22, discfix::pattern_bytes(0, 3000));
    return v.bytes();
}

std::string boot_line(const std::string &boot_file) {
    return "BOOT = cdrom:\\" + boot_file + ";1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n";
}

// The sheet names its files without folders, so they are looked up beside it. INDEX 01 at 00:02:00
// is 2 * 75 = 150 sectors into the audio file, equal to kTwoTrackPregap. The paths in `out` are
// filled in even when a write fails.
bool write_two_track_set(const fs::path &dir, const std::string &stem, const std::string &cnf, TwoTrackSet &out) {
    out.cue = dir / (stem + ".cue");
    out.data_bin = dir / (stem + ".bin");
    out.audio_bin = dir / (stem + "_02.bin");
    const std::string sheet = "FILE \"" + out.data_bin.filename().string() + "\" BINARY\n"
                              "  TRACK 01 MODE2/2352\n"
                              "    INDEX 01 00:00:00\n"
                              "FILE \"" + out.audio_bin.filename().string() + "\" BINARY\n"
                              "  TRACK 02 AUDIO\n"
                              "    INDEX 00 00:00:00\n"
                              "    INDEX 01 00:02:00\n";
    return discfix::write_file(out.data_bin, discfix::wrap_raw(cnf_volume(kTwoTrackData, cnf))) &&
           discfix::write_file(out.audio_bin, discfix::audio_track(kTwoTrackAudio)) &&
           discfix::write_text(out.cue, sheet);
}

bool build_disc(const std::string &disc_build_tool, const fs::path &tree, const fs::path &stem,
                discfix::TreeDisc &out, std::string &error) {
    const fs::path log = stem.string() + ".build.log";
    const int status = discfix::run_program({disc_build_tool, "--tree", tree.string(), "--out", stem.string()}, log);
    // On failure the tool's own output becomes part of the reason, and `out` is left untouched.
    if (status != 0) {
        const Bytes text = discfix::read_file(log);
        error = disc_build_tool + " failed (" + std::to_string(status) + "): " + std::string(text.begin(), text.end());
        return false;
    }
    // The endings are appended, not substituted, so a stem that contains a dot keeps its full
    // name.
    out = {fs::path(stem.string() + ".iso"), fs::path(stem.string() + ".bin"), fs::path(stem.string() + ".cue")};
    return true;
}

std::string python_sha256(const std::string &python, const fs::path &file) {
    return python_line(python, "import hashlib,sys;print(hashlib.sha256(open(sys.argv[1],'rb').read()).hexdigest())",
                       file);
}

// The 64-bit result holds every CRC from 0 to 4,294,967,295, which leaves -1 free to mean failure.
int64_t python_crc32(const std::string &python, const fs::path &file) {
    const std::string text =
        python_line(python, "import zlib,sys;print(zlib.crc32(open(sys.argv[1],'rb').read()))", file);
    // strtoll turns empty text into 0 with `end` at the terminator, which would pass the test
    // below as a CRC of 0.
    if (text.empty()) return -1;
    char *end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // Anything left after the digits makes the whole output count as a failure.
    return end && *end == '\0' ? int64_t(v) : -1;
}

}  // namespace idfix
