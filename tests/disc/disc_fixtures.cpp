// Test material for the disc image reader (see disc_fixtures.h).
#include "disc_fixtures.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/cd_sector.h"

extern char **environ;

namespace discfix {

namespace {

void put_both32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) {
        p[i] = uint8_t(v >> (8 * i));
        p[7 - i] = uint8_t(v >> (8 * i));
    }
}

void put_both16(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void put_padded(uint8_t *p, const std::string &text, size_t width) {
    std::memset(p, ' ', width);
    std::memcpy(p, text.data(), std::min(text.size(), width));
}

} // namespace

bool write_file(const fs::path &path, const Bytes &bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f.flush());
}

bool write_text(const fs::path &path, const std::string &text) {
    return write_file(path, Bytes(text.begin(), text.end()));
}

Bytes read_file(const fs::path &path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

int run_program(const std::vector<std::string> &args, const fs::path &log) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---- patterns ----

uint8_t pattern_byte(uint64_t offset) {
    return uint8_t(offset ^ (offset >> 8) * 29 ^ (offset >> 16) * 113 ^ 0x5A);
}

Bytes pattern_bytes(uint64_t offset, size_t length) {
    Bytes out(length);
    for (size_t i = 0; i < length; i++) out[i] = pattern_byte(offset + i);
    return out;
}

bool write_pattern_file(const fs::path &path, uint64_t size) {
    return write_file(path, pattern_bytes(0, size_t(size)));
}

bool write_sparse_pattern_file(const fs::path &path, uint64_t size, uint32_t sector_size,
                               uint32_t first_sector, uint32_t sector_count) {
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        if (!f) return false;
    }
    std::error_code ec;
    fs::resize_file(path, size, ec);
    if (ec) return false;
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    const uint64_t at = uint64_t(first_sector) * sector_size;
    const Bytes bytes = pattern_bytes(at, size_t(sector_count) * sector_size);
    f.seekp(std::streamoff(at));
    f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f.flush());
}

uint16_t audio_left(uint64_t frame) { return uint16_t(frame); }
uint16_t audio_right(uint64_t frame) { return uint16_t(frame + 0x8000); }

Bytes audio_track(uint32_t sectors, size_t extra_bytes) {
    Bytes out(size_t(sectors) * kRaw + extra_bytes);
    for (size_t at = 0; at + 4 <= out.size(); at += 4) {
        const uint64_t frame = at / 4;
        out[at] = uint8_t(audio_left(frame));
        out[at + 1] = uint8_t(audio_left(frame) >> 8);
        out[at + 2] = uint8_t(audio_right(frame));
        out[at + 3] = uint8_t(audio_right(frame) >> 8);
    }
    return out;
}

// ---- raw images ----

Bytes wrap_raw(const Bytes &cooked, uint32_t first_lba) {
    const size_t sectors = cooked.size() / kCooked;
    Bytes raw(sectors * kRaw);
    for (size_t i = 0; i < sectors; i++) {
        CdSubheader sh{0, 0, kCdSubmodeData, 0};
        if (i + 1 == sectors) sh.submode |= kCdSubmodeEor | kCdSubmodeEof;
        cd_sector_write_mode2_form1(&raw[i * kRaw], first_lba + uint32_t(i), sh, &cooked[i * kCooked]);
    }
    return raw;
}

void pad_to_sectors(Bytes &image, uint32_t sectors, uint32_t sector_size) {
    if (image.size() < size_t(sectors) * sector_size) image.resize(size_t(sectors) * sector_size, 0);
}

// ---- crafted volumes ----

size_t record_length(const std::string &id) { return 33 + id.size() + (id.size() % 2 == 0 ? 1 : 0); }

size_t put_record(uint8_t *p, const Record &r) {
    const size_t length = record_length(r.id);
    std::memset(p, 0, length);
    p[0] = uint8_t(length);
    put_both32(p + 2, r.lba);
    put_both32(p + 10, r.size);
    // 18-24: recorded 2000-01-01 00:00:00, GMT offset 0.
    p[18] = 100;
    p[19] = 1;
    p[20] = 1;
    p[25] = r.directory ? 0x02 : 0x00;
    put_both16(p + 28, 1);  // volume sequence number
    p[32] = uint8_t(r.id.size());
    std::memcpy(p + 33, r.id.data(), r.id.size());
    return length;
}

void Volume::descriptor(const std::string &volume_id, uint32_t root_lba, uint32_t root_size) {
    uint8_t *pvd = sector(16);
    std::memset(pvd, 0, kCooked);
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    put_padded(pvd + 8, "PLAYSTATION", 32);
    put_padded(pvd + 40, volume_id, 32);
    put_both32(pvd + 80, sectors());
    put_both16(pvd + 120, 1);
    put_both16(pvd + 124, 1);
    put_both16(pvd + 128, kCooked);
    put_record(pvd + 156, {std::string(1, '\0'), root_lba, root_size, true});
    pvd[881] = 1;  // file structure version
    uint8_t *end = sector(17);
    std::memset(end, 0, kCooked);
    end[0] = 255;
    std::memcpy(end + 1, "CD001", 5);
    end[6] = 1;
}

void Volume::directory(uint32_t lba, uint32_t self_size, uint32_t parent_lba, const std::vector<Record> &records) {
    std::vector<Record> all = {{std::string(1, '\0'), lba, self_size, true},
                               {std::string(1, '\1'), parent_lba, kCooked, true}};
    all.insert(all.end(), records.begin(), records.end());
    size_t offset = size_t(lba) * kCooked;
    for (const Record &r : all) {
        const size_t length = record_length(r.id);
        if (offset % kCooked + length > kCooked) offset = (offset / kCooked + 1) * kCooked;
        offset += put_record(&bytes_[offset], r);
    }
}

void Volume::file(uint32_t lba, const Bytes &content) {
    std::memcpy(sector(lba), content.data(), content.size());
}

const char *const kSmallCnf = "BOOT = cdrom:\\TLVN_901.23;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n";
const char *const kSmallInner = "inner file of the small volume\n";

Volume small_volume() {
    Volume v(24);
    v.descriptor("SMALL", 18, kCooked);
    const std::string cnf = kSmallCnf, inner = kSmallInner;
    v.directory(18, kCooked, 18,
                {{"DIR", 19, kCooked, true},
                 {"SYSTEM.CNF;1", 20, uint32_t(cnf.size()), false},
                 {"DATA.BIN;1", 22, 3000, false}});
    v.directory(19, kCooked, 18, {{"INNER.TXT;1", 21, uint32_t(inner.size()), false}});
    v.file(20, Bytes(cnf.begin(), cnf.end()));
    v.file(21, Bytes(inner.begin(), inner.end()));
    v.file(22, pattern_bytes(0, 3000));
    return v;
}

Volume volume_with_huge_root() {
    Volume v = small_volume();
    v.descriptor("SMALL", 18, 0xFFFFFFFFu);
    return v;
}

Volume volume_with_overrunning_record() {
    Volume v = small_volume();
    uint8_t *root = v.sector(18);
    std::memset(root, 0, kCooked);
    const std::string cnf = kSmallCnf;
    size_t at = put_record(root, {std::string(1, '\0'), 18, kCooked, true});
    at += put_record(root + at, {std::string(1, '\1'), 18, kCooked, true});
    at += put_record(root + at, {"SYSTEM.CNF;1", 20, uint32_t(cnf.size()), false});
    // Records up to the end of the extent, then one whose length runs 60
    // bytes past it.
    for (int i = 0; at + record_length("PAD00.DAT;1") * 2 < kCooked; i++) {
        char id[24];
        std::snprintf(id, sizeof id, "PAD%02d.DAT;1", i % 100);
        at += put_record(root + at, {id, 22, 3000, false});
    }
    put_record(root + at, {"DATA.BIN;1", 22, 3000, false});
    root[at] = uint8_t(kCooked - at + 60);
    return v;
}

Volume volume_with_loop() {
    Volume v = small_volume();
    std::memset(v.sector(18), 0, kCooked);
    const std::string cnf = kSmallCnf;
    v.directory(18, kCooked, 18,
                {{"LOOP", 18, kCooked, true}, {"SYSTEM.CNF;1", 20, uint32_t(cnf.size()), false}});
    return v;
}

// ---- the xorriso tree ----

const char *const kSystemCnf = "BOOT = cdrom:\\TLVN_901.23;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n";
const char *const kInnerText = "one directory down\n";
const char *const kDeepText = "two directories down\n";

Bytes tree_exe() {
    Bytes exe(2048 + 3 * 2048, 0);
    std::memcpy(exe.data(), "PS-X EXE", 8);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) exe[at + i] = uint8_t(v >> (8 * i));
    };
    put32(0x10, 0x80010000u);  // pc0
    put32(0x18, 0x80010000u);  // t_addr
    put32(0x1C, 3 * 2048);     // t_size
    put32(0x30, 0x801FFFF0u);  // s_addr
    const char *region = "Sony Computer Entertainment Inc. for Europe area";
    std::memcpy(exe.data() + 0x4C, region, std::strlen(region));
    const Bytes payload = pattern_bytes(1000, 3 * 2048);
    std::copy(payload.begin(), payload.end(), exe.begin() + 2048);
    return exe;
}

std::string tree_data_txt() {
    std::string text;
    for (int i = 0; i < 250; i++) {
        char line[32];
        std::snprintf(line, sizeof line, "disc data line %04d\n", i);
        text += line;
    }
    return text;  // 5,000 bytes
}

std::string big_dir_file_name(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%02d.DAT", i);
    return name;
}

std::string big_dir_file_text(int i) { return "big directory file " + std::to_string(i) + "\n"; }

bool build_tree_disc(const std::string &disc_build_tool, const fs::path &work, TreeDisc &out, std::string &error) {
    const fs::path tree = work / "tree";
    std::error_code ec;
    fs::create_directories(tree / "BIGDIR", ec);
    fs::create_directories(tree / "SUBDIR" / "DEEPER", ec);
    if (ec) {
        error = tree.string() + ": " + ec.message();
        return false;
    }
    bool ok = write_text(tree / "SYSTEM.CNF", kSystemCnf) && write_file(tree / kExeName, tree_exe()) &&
              write_text(tree / "DATA.TXT", tree_data_txt()) &&
              write_text(tree / "SUBDIR" / "INNER.TXT", kInnerText) &&
              write_text(tree / "SUBDIR" / "DEEPER" / "DEEP.TXT", kDeepText);
    for (int i = 0; i < kBigDirFiles; i++)
        ok = ok && write_text(tree / "BIGDIR" / big_dir_file_name(i), big_dir_file_text(i));
    if (!ok) {
        error = tree.string() + ": cannot write the tree";
        return false;
    }
    const fs::path stem = work / "tree_disc";
    const fs::path log = work / "disc_build.log";
    int status = run_program({disc_build_tool, "--tree", tree.string(), "--out", stem.string(), "--volume-id", "TREE_DISC"}, log);
    if (status != 0) {
        const Bytes text = read_file(log);
        error = disc_build_tool + " failed (" + std::to_string(status) + "): " + std::string(text.begin(), text.end());
        return false;
    }
    out = {fs::path(stem.string() + ".iso"), fs::path(stem.string() + ".bin"), fs::path(stem.string() + ".cue")};
    return true;
}

// ---- the fuzz targets' material ----

bool write_cue_fuzz_tracks(const fs::path &dir) {
    std::error_code ec;
    fs::create_directories(dir / "data", ec);
    const Volume v = small_volume();
    return !ec && write_file(dir / "track01.bin", wrap_raw(v.bytes())) &&
           write_file(dir / "Track 02 (Audio).bin", audio_track(30)) && write_file(dir / "game.iso", v.bytes()) &&
           write_file(dir / "data" / "track03.bin", pattern_bytes(0, 20 * kRaw));
}

std::vector<std::string> cue_fuzz_seed_sheets() {
    return {
        "FILE \"track01.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n",
        "FILE \"track01.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n    POSTGAP 00:02:00\n"
        "FILE \"Track 02 (Audio).bin\" BINARY\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n",
        "FILE \"track01.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"
        "  TRACK 02 MODE2/2352\r\n    INDEX 00 00:00:10\r\n    INDEX 01 00:00:12\r\n    POSTGAP 00:00:05\r\n",
        "file game.iso binary\n  track 01 mode1/2048\n    index 01 00:00:00\n",
        "REM comment\nFILE data\\track03.bin BINARY\n  TRACK 01 MODE2/2352\n    FLAGS DCP\n    INDEX 01 00:00:00\n",
        "FILE \"TRACK01.BIN\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
        "FILE \"Track 02 (Audio).bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:20\n",
        "FILE \"Track 02 (Audio).bin\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
        "FILE \"absent.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n",
        "FILE \"track01.bin\" BINARY\n  TRACK 01 MODE2/2352\n    PREGAP 99999999:00:00\n"
        "    INDEX 01 -1:00:00\n    INDEX 01 123456789012345678901234567890:00:00\n    INDEX 01 00:00:01\n",
        "REM PROFILE x\nCATALOG 0000000000000\nFILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n"
        "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:00:20\n",
    };
}

std::vector<std::pair<std::string, Bytes>> image_fuzz_seed_images(const fs::path &tree_iso) {
    const Volume small = small_volume();
    std::vector<std::pair<std::string, Bytes>> seeds = {
        {"small.iso", small.bytes()},
        {"small_raw.bin", wrap_raw(small.bytes())},
        {"huge_root.iso", volume_with_huge_root().bytes()},
        {"overrun.iso", volume_with_overrunning_record().bytes()},
        {"loop.iso", volume_with_loop().bytes()},
        {"audio.bin", audio_track(8)},
    };
    Bytes cut = wrap_raw(small.bytes());
    cut.resize(cut.size() - 100);
    seeds.push_back({"small_raw_cut.bin", cut});
    if (!tree_iso.empty()) seeds.push_back({"tree.iso", read_file(tree_iso)});
    return seeds;
}

} // namespace discfix
