// CHD files that are damaged or are no CD image: none crashes or takes much
// memory, each names the file and its problem, and a flipped hunk fails its
// own reads only.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <libchdr/chd.h>
#include <sys/resource.h>

#include "cdrom/iso_reader.h"
#include "chd_fixtures.h"
#include "shared_disc.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;
using chdfix::Bytes;
using discfix::kRaw;

namespace {

// A damaged header must not make the reader allocate what the header claims.
// AddressSanitizer's shadow and quarantine of freed blocks add to the
// process's own peak, so its build gets a wider bound that still catches a
// header-sized allocation.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakRssLimitKib = 256 * 1024;
#else
constexpr long kPeakRssLimitKib = 64 * 1024;
#endif

long peak_rss_kib() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_maxrss;
}

// "<path>: not a CHD image that can be opened (<one of libchdr's texts>)".
bool is_libchdr_refusal(const std::string &path, const std::string &reason) {
    for (int e = CHDERR_NO_INTERFACE; e <= CHDERR_UNSUPPORTED_FORMAT; e++)
        if (reason == path + ": not a CHD image that can be opened (" + chd_error_string(chd_error(e)) + ")")
            return true;
    return false;
}

struct Damage {
    const char *name;
    // Writes the bad file `out` in `dir` from the good CHD's bytes.
    std::function<bool(const fs::path &dir, const Bytes &good, const fs::path &out, std::string &error)> make;
    // After "<path>: ": "libchdr" for libchdr's refusal, a line of the
    // reader ("{hunk}" is the file's own hunk size), or empty for whichever
    // comes first: libchdr's refusal, a line of the reader, or an open whose
    // reads never give wrong bytes and fail beyond the damage.
    std::string want;
};
void PrintTo(const Damage &d, std::ostream *os) { *os << d.name; }

using Edit = std::function<void(Bytes &)>;
auto edited(Edit edit) {
    return [edit](const fs::path &, const Bytes &good, const fs::path &out, std::string &) {
        Bytes bytes = good;
        edit(bytes);
        return discfix::write_file(out, bytes);
    };
}
auto cut_to(std::function<size_t(size_t)> length) {
    return edited([length](Bytes &b) { b.resize(length(b.size())); });
}
auto hunk_size(uint32_t hunk_bytes, bool keep_hunk_count) {
    return edited([=](Bytes &b) {
        const uint64_t logical = chdfix::header_u64(b, chdfix::kHeaderLogicalBytes);
        const uint32_t old = chdfix::header_u32(b, chdfix::kHeaderHunkBytes);
        const uint64_t hunks = (logical + old - 1) / old;
        chdfix::set_header_u32(b, chdfix::kHeaderHunkBytes, hunk_bytes);
        if (keep_hunk_count) chdfix::set_header_u64(b, chdfix::kHeaderLogicalBytes, hunks * hunk_bytes);
    });
}
auto chdman(std::vector<std::string> args, size_t input_bytes = 0) {
    return [=](const fs::path &dir, const Bytes &, const fs::path &out, std::string &error) {
        std::vector<std::string> argv = args;
        if (input_bytes) {
            const fs::path input = dir / "input.dat";
            if (!discfix::write_pattern_file(input, input_bytes)) return false;
            argv.insert(argv.end(), {"-i", input.string()});
        }
        argv.insert(argv.end(), {"-o", out.string(), "-f"});
        return chdfix::run_chdman(argv, dir, error);
    };
}

class ChdDamage : public testing::TestWithParam<Damage> {
protected:
    void SetUp() override {
        disc = chdtest::shared_disc();
        ASSERT_NE(disc, nullptr);
        ASSERT_TRUE(scratch.ok());
        good = discfix::read_file(disc->chd);
        ASSERT_GT(good.size(), chdfix::kHeaderBytes);
        ASSERT_TRUE(cue.Open(disc->cue.string())) << cue.LastOpenError();
    }

    const chdfix::ThreeTrackDisc *disc = nullptr;
    ScratchDir scratch{"chd_damage"};
    Bytes good;
    PS1::ISOReader cue;
};

TEST_P(ChdDamage, NamesTheFileAndItsProblem) {
    const Damage &d = GetParam();
    const fs::path dir = scratch.path();
    const fs::path bad = dir / "bad.chd";
    std::string error;
    ASSERT_TRUE(d.make(dir, good, bad, error)) << error;
    const std::string path = bad.string();

    PS1::ISOReader reader;
    ASSERT_TRUE(reader.Open(disc->chd.string())) << reader.LastOpenError();
    const bool opened = reader.Open(path);
    const std::string reason = reader.LastOpenError();
    if (d.want == "libchdr") {
        EXPECT_FALSE(opened);
        EXPECT_TRUE(is_libchdr_refusal(path, reason)) << reason;
    } else if (!d.want.empty()) {
        std::string want = d.want;
        const size_t at = want.find("{hunk}");
        if (at != std::string::npos)
            want.replace(at, 6, std::to_string(chdfix::header_u32(discfix::read_file(bad), chdfix::kHeaderHunkBytes)));
        EXPECT_FALSE(opened);
        EXPECT_EQ(reason, path + ": " + want);
    } else if (!opened) {
        EXPECT_TRUE(chdfix::is_chd_refusal(path, reason)) << reason;
    } else {
        // What is left opens: no read gives wrong bytes, and the damage fails some.
        uint32_t failed = 0;
        for (uint32_t lba = 0; lba < reader.GetSectorCount(); lba++) {
            Bytes got(kRaw), want(kRaw);
            if (!reader.ReadRawSector(lba, got.data())) {
                failed++;
                continue;
            }
            ASSERT_TRUE(cue.ReadRawSector(lba, want.data())) << lba;
            ASSERT_EQ(got, want) << lba;
        }
        EXPECT_GT(failed, 0u);
    }
    if (!opened) {
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(reader.GetSectorCount(), 0u);
        EXPECT_EQ(reader.TrackCount(), 0u);
        EXPECT_EQ(reader.GetBinPath(), "");
    }
    EXPECT_LT(peak_rss_kib(), kPeakRssLimitKib);

    ASSERT_TRUE(reader.Open(disc->chd.string())) << reader.LastOpenError();
    EXPECT_EQ(reader.GetSectorCount(), cue.GetSectorCount());
}

const size_t kHunk = chdfix::kHunkFrames * chdfix::kFrame;

INSTANTIATE_TEST_SUITE_P(
    Files, ChdDamage,
    testing::Values(
        Damage{"random_bytes",
               [](const fs::path &, const Bytes &, const fs::path &out, std::string &) {
                   std::mt19937 rng(23);
                   Bytes b(65536);
                   for (uint8_t &x : b) x = uint8_t(rng());
                   return discfix::write_file(out, b);
               },
               "libchdr"},
        Damage{"cut_to_one_byte", cut_to([](size_t) { return 1; }), "libchdr"},
        Damage{"cut_to_its_header", cut_to([](size_t) { return chdfix::kHeaderBytes; }), ""},
        Damage{"cut_to_half", cut_to([](size_t n) { return n / 2; }), ""},
        Damage{"hunk_size_1000", hunk_size(1000, false), ""},
        Damage{"hunk_size_2448_x_10000", hunk_size(2448 * 10000, false), ""},
        // The same sizes with the logical size moved along, so that the
        // hunk map still decodes.
        Damage{"hunk_size_1000_hunk_count_kept", hunk_size(1000, true), ""},
        Damage{"hunk_size_2448_x_10000_hunk_count_kept", hunk_size(2448 * 10000, true),
               "CHD hunk size 24480000 is too large"},
        Damage{"hard_disk_image", chdman({"createhd", "-s", "1048576"}),
               "CHD hunk size {hunk} is not a whole number of 2,448-byte frames (not a CD image)"},
        Damage{"raw_image_of_1000_byte_hunks", chdman({"createraw", "-hs", "1000", "-us", "1000"}, 100 * 1000),
               "CHD hunk size 1000 is not a whole number of 2,448-byte frames (not a CD image)"},
        Damage{"raw_image_of_cd_hunks_without_tracks",
               chdman({"createraw", "-hs", std::to_string(kHunk), "-us", "2448"}, 16 * kHunk),
               "the CHD holds no CD track metadata"}));

// The map entry of a hunk as libchdr decodes it: 12 bytes, the compression
// type (0 to 3 a codec, 5 a copy of another hunk of this file), a 24-bit
// length, a 48-bit offset (the hunk copied, for type 5) and a CRC.
struct MapEntry {
    uint8_t type;
    uint32_t length;
    uint64_t offset;
};

std::vector<MapEntry> hunk_map(const fs::path &path) {
    std::vector<MapEntry> map;
    chd_file *file = nullptr;
    if (chd_open(path.c_str(), CHD_OPEN_READ, nullptr, &file) != CHDERR_NONE) return map;
    const chd_header *h = chd_get_header(file);
    if (h->version == 5 && h->mapentrybytes == 12 && h->rawmap) {
        for (uint32_t i = 0; i < h->hunkcount; i++) {
            const uint8_t *e = h->rawmap + size_t(i) * 12;
            MapEntry m{e[0], uint32_t(e[1]) << 16 | uint32_t(e[2]) << 8 | e[3], 0};
            for (int k = 4; k < 10; k++) m.offset = m.offset << 8 | e[k];
            map.push_back(m);
        }
    }
    chd_close(file);
    return map;
}

TEST(ChdFlippedHunk, FailsItsOwnReadsEveryTimeAndNoOthers) {
    const chdfix::ThreeTrackDisc *disc = chdtest::shared_disc();
    ASSERT_NE(disc, nullptr);
    ScratchDir scratch("chd_flipped");
    ASSERT_TRUE(scratch.ok());
    PS1::ISOReader cue;
    ASSERT_TRUE(cue.Open(disc->cue.string()));

    // Track 3's frames: after track 1's and track 2's, each rounded up to 4.
    const uint32_t n = disc->data_sectors;
    const uint32_t first_frame = (n + 3) / 4 * 4 + (chdfix::kTrack2Sectors + 3) / 4 * 4;
    const uint32_t first_lba = n + chdfix::kTrack2Sectors + chdfix::kTrack3Pregap;
    const uint32_t frames = chdfix::kTrack3Sectors;
    auto lba_of = [&](uint32_t frame) { return first_lba + (frame - first_frame); };

    // The last whole hunk of track 3 whose own bytes no other hunk copies,
    // with the hunk before it inside the track too.
    const std::vector<MapEntry> map = hunk_map(disc->chd);
    ASSERT_FALSE(map.empty());
    uint32_t target = (first_frame + frames) / chdfix::kHunkFrames - 1;
    ASSERT_GE((target - 1) * chdfix::kHunkFrames, first_frame);
    ASSERT_LT(target, map.size());
    ASSERT_LE(map[target].type, 3) << "hunk " << target << " is not compressed";
    ASSERT_LE(map[target - 1].type, 3);
    for (const MapEntry &m : map) ASSERT_FALSE(m.type == 5 && m.offset == target);
    ASSERT_GE(map[target].length, 16u);

    Bytes bytes = discfix::read_file(disc->chd);
    const uint64_t middle = map[target].offset + map[target].length / 2;
    ASSERT_LT(middle + 4, bytes.size());
    for (int k = 0; k < 4; k++) bytes[size_t(middle) + k] ^= 0x5A;
    const fs::path flipped = fs::path(scratch.path()) / "flipped.chd";
    ASSERT_TRUE(discfix::write_file(flipped, bytes));

    PS1::ISOReader reader;
    ASSERT_TRUE(reader.Open(flipped.string())) << reader.LastOpenError();
    ASSERT_EQ(reader.GetSectorCount(), cue.GetSectorCount());
    const uint32_t bad_first = lba_of(target * chdfix::kHunkFrames);
    const uint32_t bad_end = bad_first + chdfix::kHunkFrames;
    Bytes got(kRaw), want(kRaw);

    // The hunk before is cached, the flipped one fails twice, and the hunk
    // before is decoded anew, not taken from what the failed read left.
    const uint32_t before = bad_first - 1;
    ASSERT_TRUE(reader.ReadRawSector(before, got.data()));
    EXPECT_FALSE(reader.ReadRawSector(bad_first, got.data()));
    EXPECT_FALSE(reader.ReadRawSector(bad_first, got.data()));
    ASSERT_TRUE(reader.ReadRawSector(before, got.data()));
    ASSERT_TRUE(cue.ReadRawSector(before, want.data()));
    EXPECT_EQ(got, want);

    for (uint32_t lba = 0; lba < reader.GetSectorCount(); lba++) {
        const bool in_flipped_hunk = lba >= bad_first && lba < bad_end;
        ASSERT_EQ(reader.ReadRawSector(lba, got.data()), !in_flipped_hunk) << lba;
        if (in_flipped_hunk) {
            EXPECT_FALSE(reader.ReadSector(lba, got.data())) << lba;
            continue;
        }
        ASSERT_TRUE(cue.ReadRawSector(lba, want.data())) << lba;
        ASSERT_EQ(got, want) << lba;
    }
    EXPECT_LT(peak_rss_kib(), kPeakRssLimitKib);
}

} // namespace
