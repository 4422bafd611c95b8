// psx-disc-build: makes a test disc from a folder.
//
//   psx-disc-build --tree DIR --out STEM [--volume-id ID] [--xa ENTRY]... [--cdda ENTRY]...
//       DIR's files become an ISO9660 volume (xorriso, else genisoimage;
//       level 1 names, system id "PLAYSTATION"), written as STEM.iso, then
//       as a raw Mode 2 image STEM.bin with its cue sheet STEM.cue.
//   psx-disc-build --iso FILE --out STEM [--cdda ENTRY]...
//       converts an existing ISO9660 image into STEM.bin and STEM.cue.
//
// Every 2,048-byte ISO sector becomes a Form 1 sector at the same LBA with
// the subheader file 0, channel 0, submode Data, coding 0; the volume's last
// sector also carries end of record and end of file.
//
// --xa NAME:KEY=VALUE:... adds an XA-ADPCM file NAME to the volume's root
// (--tree only): Form 2 real-time audio sectors (submode 0x64) with
//   sectors=N    audio sectors (required, 1 or more);
//   stride=S     one sector in S is audio, the ones between are Form 1 data
//                sectors of zeros (default 1, at most 32); the file spans
//                (N - 1) x S + 1 sectors (at most 100,000), its directory
//                record counting 2,048 bytes for each, and its last sector
//                ends the record and the file;
//   file=F, channel=C, coding=B   the subheader's bytes (defaults 1, 0 and
//                0x01: stereo, 37,800 Hz, 4-bit);
//   tone=HZ      a sine of HZ at half of full scale through our encoder
//                (filter 0; the default, at 440 Hz), or
//   random=SEED  sound groups of random bytes (any coding byte).
// STEM.iso holds zeros where the file's sectors are.
//
// --cdda SOURCE:seconds=S adds an audio track after the data track (tracks
// 2, 3, ... in the order given), preceded by a two-second pregap of
// silence (INDEX 00), of S seconds (at most 600, rounded up to whole
// sectors) of 16-bit stereo samples: SOURCE tone=HZ is a sine of HZ on
// both channels at half of full scale, counter gives frame k the samples
// left = k and right = k + 0x8000 (16 bits, counting from the track's
// first frame).
//
// Numbers are decimal, or hexadecimal after 0x. Outputs are written under a
// temporary name and renamed into place.
#include "core/file_write.h"
#include "tools/cd_sector.h"
#include "tools/xa_encoder.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace fs = std::filesystem;

namespace {

const char *s_prog = "psx-disc-build";

// The date of every file and of the volume: 2000-01-01 00:00:00 UTC.
constexpr const char *kFixedDate = "2000010100000000";
constexpr const char *kFixedEpoch = "946684800";

[[noreturn]] void fail(const std::string &file, const std::string &what) {
    std::fprintf(stderr, "%s: %s: %s\n", s_prog, file.c_str(), what.c_str());
    std::exit(1);
}

[[noreturn]] void usage(const std::string &what) {
    std::fprintf(stderr,
                 "%s: %s\nusage: %s --tree DIR --out STEM [--volume-id ID] [--xa NAME:KEY=VALUE...]...\n"
                 "                       [--cdda tone=HZ:seconds=S | counter:seconds=S]...\n"
                 "       %s --iso FILE --out STEM [--cdda ...]...\n",
                 s_prog, what.c_str(), s_prog, s_prog);
    std::exit(2);
}

// Temporary files removed at exit, whatever the outcome.
std::vector<std::string> s_temporaries;
void remove_temporaries() {
    for (const std::string &path : s_temporaries) std::remove(path.c_str());
}

// ---- the audio options ----

constexpr uint32_t kPregapSectors = 150;  // two seconds
constexpr double kHalfScale = 16384.0;
constexpr uint32_t kMaxXaSectors = 100000;  // in a file, audio and data together
constexpr uint32_t kMaxStride = 32;
constexpr double kMaxTrackSeconds = 600.0;  // ten minutes, 106 MB

struct XaFile {
    std::string name;  // as in the root directory, without ";1"
    uint32_t sectors = 0, stride = 1;
    uint8_t file = 1, channel = 0, coding = kXaCodingStereo;
    bool random = false;
    double hz = 440.0;
    uint32_t seed = 1;
    std::string placeholder;  // the zero file grafted into the volume
    uint32_t span() const { return (sectors - 1) * stride + 1; }
};

struct CddaTrack {
    bool counter = false;
    double hz = 0;
    uint32_t sectors = 0;
};

// "NAME:KEY=VALUE:..." split at the colons.
std::vector<std::string> split(const std::string &text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(sep, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

[[noreturn]] void bad_option(const std::string &option, const std::string &entry, const std::string &what) {
    usage(option + " " + entry + ": " + what);
}

// A whole number in [low, high], decimal or 0x hexadecimal.
uint32_t number(const std::string &option, const std::string &entry, const std::string &key,
                const std::string &text, uint32_t low, uint32_t high) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    bool ok = !digits.empty() && digits.size() <= 10;
    for (char c : digits) ok = ok && (hex ? std::isxdigit(uint8_t(c)) : std::isdigit(uint8_t(c)));
    const unsigned long long v = ok ? std::stoull(digits, nullptr, hex ? 16 : 10) : 0;
    if (!ok || v < low || v > high)
        bad_option(option, entry, key + " must be a whole number from " + std::to_string(low) + " to " +
                                     std::to_string(high));
    return uint32_t(v);
}

// A positive decimal number up to `high` (a frequency, seconds).
double positive(const std::string &option, const std::string &entry, const std::string &key,
                const std::string &text, double high) {
    char *end = nullptr;
    const double v = text.empty() ? 0 : std::strtod(text.c_str(), &end);
    if (text.empty() || *end != 0 || !(v > 0) || v > high)
        bad_option(option, entry, key + " must be a number above 0, at most " + std::to_string(int(high)));
    return v;
}

XaFile parse_xa(const std::string &entry) {
    const std::string opt = "--xa";
    const std::vector<std::string> parts = split(entry, ':');
    XaFile x;
    x.name = parts[0];
    bool name_ok = !x.name.empty() && x.name.size() <= 12;
    for (char c : x.name) name_ok = name_ok && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.');
    if (!name_ok) bad_option(opt, entry, "the name must be an ISO9660 level 1 file name (A-Z, 0-9, _ and .)");
    bool have_sectors = false, have_tone = false;
    for (size_t i = 1; i < parts.size(); ++i) {
        const size_t eq = parts[i].find('=');
        const std::string key = parts[i].substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : parts[i].substr(eq + 1);
        if (eq == std::string::npos) bad_option(opt, entry, "'" + parts[i] + "' is not KEY=VALUE");
        if (key == "sectors") {
            x.sectors = number(opt, entry, key, value, 1, kMaxXaSectors);
            have_sectors = true;
        } else if (key == "stride") {
            x.stride = number(opt, entry, key, value, 1, kMaxStride);
        } else if (key == "file") {
            x.file = uint8_t(number(opt, entry, key, value, 0, 255));
        } else if (key == "channel") {
            x.channel = uint8_t(number(opt, entry, key, value, 0, 255));
        } else if (key == "coding") {
            x.coding = uint8_t(number(opt, entry, key, value, 0, 255));
        } else if (key == "tone") {
            x.hz = positive(opt, entry, key, value, 9000);
            have_tone = true;
        } else if (key == "random") {
            x.seed = number(opt, entry, key, value, 1, 0xFFFFFFFFu);
            x.random = true;
        } else {
            bad_option(opt, entry, "unknown key '" + key + "'");
        }
    }
    if (!have_sectors) bad_option(opt, entry, "sectors=N is needed");
    if (uint64_t(x.sectors - 1) * x.stride + 1 > kMaxXaSectors)
        bad_option(opt, entry, "the file would span more than " + std::to_string(kMaxXaSectors) + " sectors");
    if (have_tone && x.random) bad_option(opt, entry, "give one of tone and random");
    if (!x.random && xa_coding_rate(x.coding) == 0)
        bad_option(opt, entry, "a tone needs a coding of 4-bit samples at 37,800 or 18,900 Hz");
    return x;
}

CddaTrack parse_cdda(const std::string &entry) {
    const std::string opt = "--cdda";
    const std::vector<std::string> parts = split(entry, ':');
    CddaTrack c;
    bool have_source = false, have_seconds = false;
    for (const std::string &part : parts) {
        const size_t eq = part.find('=');
        const std::string key = part.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : part.substr(eq + 1);
        if (part == "counter") {
            c.counter = true;
            have_source = true;
        } else if (key == "tone" && eq != std::string::npos) {
            c.hz = positive(opt, entry, key, value, 20000);
            have_source = true;
        } else if (key == "seconds" && eq != std::string::npos) {
            c.sectors = uint32_t(std::ceil(positive(opt, entry, key, value, kMaxTrackSeconds) * 75.0));
            have_seconds = true;
        } else {
            bad_option(opt, entry, "unknown part '" + part + "'");
        }
    }
    if (!have_source) bad_option(opt, entry, "give tone=HZ or counter");
    if (!have_seconds) bad_option(opt, entry, "seconds=S is needed");
    return c;
}

// The escape of a graft point's path: '=' and '\' are special there.
std::string graft_escape(const std::string &path) {
    std::string out;
    for (char c : path) {
        if (c == '=' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

bool on_path(const char *name) {
    const char *path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs = path;
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Runs a program with its arguments (no shell) and extra environment entries,
// its output going to `log`; returns its exit status.
int run(const std::vector<std::string> &args, const std::vector<std::string> &extra_env,
        const std::string &log) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp(extra_env.size());
    for (size_t i = 0; i < extra_env.size(); i++) envp[i] = const_cast<char *>(extra_env[i].c_str());
    for (char **e = environ; *e; e++) envp.push_back(*e);
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) fail(args[0], std::string("cannot start: ") + std::strerror(rc));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) fail(args[0], std::string("cannot wait: ") + std::strerror(errno));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// xorriso is preferred: with every date fixed its images are the same on
// every build. genisoimage stamps the current time. XA files go into the
// root as zero placeholders grafted beside the tree.
void make_iso(const fs::path &tree, const std::string &volume_id, const std::vector<XaFile> &xa,
              const std::string &out) {
    std::error_code ec;
    if (!fs::is_directory(tree, ec)) fail(tree.string(), "not a folder");
    std::vector<std::string> common = {"-quiet", "-iso-level", "1", "-no-pad", "-sysid",
                                       "PLAYSTATION", "-V", volume_id, "-o", out};
    if (xa.empty()) {
        common.push_back(tree.string());
    } else {
        common.push_back("-graft-points");
        common.push_back(graft_escape(tree.string()));
        for (const XaFile &x : xa) {
            if (fs::exists(tree / x.name, ec)) fail((tree / x.name).string(), "is in the tree and given with --xa");
            common.push_back("/" + x.name + "=" + graft_escape(x.placeholder));
        }
    }
    std::vector<std::string> args, env;
    if (on_path("xorriso")) {
        args = {"xorriso", "-as", "mkisofs"};
        args.insert(args.end(), common.begin(), common.end());
        for (const char *a : {"--", "-volume_date", "all_file_dates", kFixedDate}) args.push_back(a);
        env.push_back(std::string("SOURCE_DATE_EPOCH=") + kFixedEpoch);
    } else if (on_path("genisoimage")) {
        args = {"genisoimage"};
        args.insert(args.end(), common.begin(), common.end());
    } else {
        fail(tree.string(), "neither xorriso nor genisoimage is installed");
    }
    std::string log = out + ".log";
    int status = run(args, env, log);
    if (status != 0) {
        std::ifstream f(log);
        std::string line;
        while (std::getline(f, line)) std::fprintf(stderr, "%s: %s\n", args[0].c_str(), line.c_str());
        std::remove(log.c_str());
        std::remove(out.c_str());
        fail(tree.string(), args[0] + " failed with status " + std::to_string(status));
    }
    std::remove(log.c_str());
}

std::vector<uint8_t> read_all(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) fail(path, std::string("cannot open: ") + std::strerror(errno));
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    if (f.bad()) fail(path, "cannot read");
    return bytes;
}

void write_all(const std::string &path, const void *data, size_t size) {
    char error[256];
    if (!file_write_all(path.c_str(), data, size, 0, error, sizeof error))
        fail(path, std::string("cannot write: ") + error);
}

uint32_t le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The extent (LBA, bytes) of NAME;1 in the volume's root directory.
bool find_root_file(const std::vector<uint8_t> &iso, const std::string &name, uint32_t &lba, uint32_t &size) {
    const uint8_t *root = &iso[16 * kCdForm1DataSize + 156];
    const uint64_t start = uint64_t(le32(root + 2)) * kCdForm1DataSize, length = le32(root + 10);
    if (start + length > iso.size()) return false;
    const std::string id = name + ";1";
    for (uint64_t at = start; at < start + length;) {
        const uint8_t *r = &iso[at];
        const uint64_t in_sector = at % kCdForm1DataSize;
        if (r[0] == 0 || in_sector + r[0] > kCdForm1DataSize) {  // the rest of the sector is padding
            at += kCdForm1DataSize - in_sector;
            continue;
        }
        if (r[0] >= 33 && 33u + r[32] <= r[0] && r[32] == id.size() && std::memcmp(r + 33, id.data(), id.size()) == 0) {
            lba = le32(r + 2);
            size = le32(r + 10);
            return true;
        }
        at += r[0];
    }
    return false;
}

// The XA file's sectors, from `lba` on in the raw image.
void write_xa_file(const XaFile &x, uint8_t *bin, uint32_t lba) {
    const bool stereo = x.coding & kXaCodingStereo;
    const int rate = xa_coding_rate(x.coding);
    const int per_sector = stereo ? kXaStereoFrames : kXaMonoSamples;
    std::vector<int16_t> samples(size_t(stereo ? 2 : 1) * size_t(per_sector));
    std::vector<int16_t> channel(static_cast<size_t>(per_sector));
    uint32_t state = x.seed;
    uint8_t data[kXaSectorBytes];
    const uint8_t zeros[kCdForm1DataSize] = {};
    for (uint32_t k = 0; k < x.span(); ++k) {
        uint8_t *sector = bin + size_t(lba + k) * kCdRawSectorSize;
        if (k % x.stride != 0) {
            cd_sector_write_mode2_form1(sector, lba + k, CdSubheader{x.file, x.channel, kCdSubmodeData, 0}, zeros);
            continue;
        }
        if (x.random) {
            xa_random_sector(state, data);
        } else {
            // The tone runs on from one audio sector to the next.
            const uint64_t first = uint64_t(k / x.stride) * uint64_t(per_sector);
            xa_tone(x.hz, rate, kHalfScale, first, per_sector, channel.data());
            if (stereo) {
                for (int i = 0; i < per_sector; ++i) samples[2 * size_t(i)] = samples[2 * size_t(i) + 1] = channel[size_t(i)];
            } else {
                samples = channel;
            }
            xa_encode_sector(samples.data(), stereo, data);
        }
        uint8_t submode = kCdSubmodeRealTime | kCdSubmodeAudio | kCdSubmodeForm2;
        if (k + 1 == x.span()) submode |= kCdSubmodeEor | kCdSubmodeEof;
        cd_sector_write_mode2_form2(sector, lba + k, CdSubheader{x.file, x.channel, submode, x.coding}, data);
    }
}

// A track's samples, little-endian, left first.
void write_cdda_track(const CddaTrack &c, uint8_t *out) {
    const double pi = std::acos(-1.0);
    const uint64_t frames = uint64_t(c.sectors) * (kCdRawSectorSize / 4);
    for (uint64_t k = 0; k < frames; ++k) {
        uint16_t l, r;
        if (c.counter) {
            l = uint16_t(k);
            r = uint16_t(k + 0x8000);
        } else {
            l = r = uint16_t(int16_t(std::lround(kHalfScale * std::sin(2 * pi * c.hz * double(k) / 44100.0))));
        }
        out[4 * k] = uint8_t(l);
        out[4 * k + 1] = uint8_t(l >> 8);
        out[4 * k + 2] = uint8_t(r);
        out[4 * k + 3] = uint8_t(r >> 8);
    }
}

// mm:ss:ff of a frame count, as a cue sheet writes it.
std::string cue_msf(uint64_t frames) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned(frames / 4500), unsigned(frames / 75 % 60),
                  unsigned(frames % 75));
    return text;
}

void write_raw_image(const std::string &iso_path, const std::string &stem, const std::vector<XaFile> &xa,
                     const std::vector<CddaTrack> &cdda) {
    std::vector<uint8_t> iso = read_all(iso_path);
    if (iso.size() % kCdForm1DataSize != 0)
        fail(iso_path, "size " + std::to_string(iso.size()) + " is not a whole number of 2048-byte sectors");
    size_t sectors = iso.size() / kCdForm1DataSize;
    // The primary volume descriptor sits at LBA 16.
    if (sectors < 17 || std::memcmp(&iso[16 * kCdForm1DataSize + 1], "CD001", 5) != 0)
        fail(iso_path, "not an ISO9660 image (no volume descriptor at sector 16)");

    uint64_t total = sectors;
    for (const CddaTrack &c : cdda) total += kPregapSectors + c.sectors;
    std::vector<uint8_t> bin(size_t(total) * kCdRawSectorSize);
    for (size_t lba = 0; lba < sectors; lba++) {
        CdSubheader sh{0, 0, kCdSubmodeData, 0};
        if (lba + 1 == sectors) sh.submode |= kCdSubmodeEor | kCdSubmodeEof;
        cd_sector_write_mode2_form1(&bin[lba * kCdRawSectorSize], uint32_t(lba), sh,
                                    &iso[lba * kCdForm1DataSize]);
    }
    for (const XaFile &x : xa) {
        uint32_t lba = 0, size = 0;
        if (!find_root_file(iso, x.name, lba, size)) fail(iso_path, "no " + x.name + " in the root directory");
        if (size != uint64_t(x.span()) * kCdForm1DataSize || uint64_t(lba) + x.span() > sectors)
            fail(iso_path, x.name + " does not hold its " + std::to_string(x.span()) + " sectors");
        write_xa_file(x, bin.data(), lba);
    }

    std::string bin_path = stem + ".bin";
    std::string cue = "FILE \"" + fs::path(bin_path).filename().string() + "\" BINARY\n"
                      "  TRACK 01 MODE2/2352\n"
                      "    INDEX 01 00:00:00\n";
    uint64_t at = sectors;
    for (size_t i = 0; i < cdda.size(); ++i) {
        char track[32];
        std::snprintf(track, sizeof track, "  TRACK %02u AUDIO\n", unsigned(i + 2));
        cue += track;
        cue += "    INDEX 00 " + cue_msf(at) + "\n";
        at += kPregapSectors;  // the pregap's sectors stay zero: silence
        cue += "    INDEX 01 " + cue_msf(at) + "\n";
        write_cdda_track(cdda[i], &bin[size_t(at) * kCdRawSectorSize]);
        at += cdda[i].sectors;
    }
    write_all(bin_path, bin.data(), bin.size());
    write_all(stem + ".cue", cue.data(), cue.size());
}

} // namespace

int main(int argc, char **argv) {
    std::string tree, iso, out, volume_id;
    std::vector<XaFile> xa;
    std::vector<CddaTrack> cdda;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(a + " needs a value");
            return argv[++i];
        };
        if (a == "--tree") tree = value();
        else if (a == "--iso") iso = value();
        else if (a == "--out") out = value();
        else if (a == "--volume-id") volume_id = value();
        else if (a == "--xa") xa.push_back(parse_xa(value()));
        else if (a == "--cdda") cdda.push_back(parse_cdda(value()));
        else usage("unknown argument " + a);
    }
    if (out.empty()) usage("--out is needed");
    if (tree.empty() == iso.empty()) usage("give one of --tree and --iso");
    if (!xa.empty() && tree.empty()) usage("--xa needs --tree");
    if (cdda.size() > 98) usage("at most 98 --cdda tracks");
    for (size_t i = 0; i < xa.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (xa[i].name == xa[j].name) usage("--xa " + xa[i].name + " is given twice");
    fs::path out_dir = fs::path(out).parent_path();
    std::error_code ec;
    if (!out_dir.empty() && !fs::is_directory(out_dir, ec)) fail(out, "its folder does not exist");
    std::atexit(remove_temporaries);

    if (!tree.empty()) {
        if (volume_id.empty()) {
            for (char c : fs::path(out).filename().string())
                volume_id += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A')
                             : ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) ? c : '_';
        }
        if (volume_id.size() > 32) volume_id.resize(32);  // the descriptor's field size
        for (size_t i = 0; i < xa.size(); ++i) {
            xa[i].placeholder = out + ".xa" + std::to_string(i) + ".tmp";
            s_temporaries.push_back(xa[i].placeholder);
            std::vector<uint8_t> zeros(size_t(xa[i].span()) * kCdForm1DataSize);
            write_all(xa[i].placeholder, zeros.data(), zeros.size());
        }
        iso = out + ".iso";
        std::string tmp = iso + ".tmp";
        s_temporaries.push_back(tmp);
        make_iso(tree, volume_id, xa, tmp);
        if (std::rename(tmp.c_str(), iso.c_str()) != 0) fail(iso, std::string("cannot write: ") + std::strerror(errno));
    }
    write_raw_image(iso, out, xa, cdda);
    return 0;
}
