// Disc writes and overlays over the sectors the drive reads, on the
// sum1to1000 cue/bin and its 2,048-byte ISO and on a disc with XA audio:
// where a write lands in user and raw reads, never before the patches are
// armed, never across a sector's end, overlays sliced per sector and
// winning over writes, and a failing guard that turns disc patching off
// until the next netplay clear.
#include <gtest/gtest.h>

#include "plan_world.h"

using namespace plan_world;
using TolvaneV4::mod_runtime_state;

namespace {

uint32_t data_txt() { return disc_file(stock_iso(), "DATA.TXT").lba; }
uint64_t user_at(uint32_t sector, uint64_t offset = 0) { return uint64_t(sector) * 2048 + offset; }
uint64_t raw_at(uint32_t sector, uint64_t offset = 0) { return uint64_t(sector) * 2352 + offset; }

Bytes pattern(size_t length, uint8_t seed) {
    Bytes b(length);
    for (size_t i = 0; i < length; ++i) b[i] = uint8_t(seed + i * 7);
    return b;
}

}  // namespace

// DATA.TXT's first four bytes rewritten in user coordinates: the 2,048-byte
// read of its sector (cue/bin and ISO) and byte 24 of its raw read (the
// cue/bin's Form 1 sector) receive them once the patches are armed.
TEST(ModPlanSectors, AUserWriteLandsInUserAndRawReads) {
    const uint32_t lba = data_txt();
    for (const std::string &image : {stock_cue(), stock_iso()}) {
        SCOPED_TRACE(image);
        ScratchDir dir("mod_plan_sector");
        const Bytes stock = stock_user(image, lba);
        ASSERT_EQ(std::string(stock.begin(), stock.begin() + 4), "tolv");
        commit_package(dir, {patch("disc_user", user_at(lba), slice(stock, 0, 4), {'T', 'O', 'L', 'V'})}, image);
        const Drive drive(image);
        EXPECT_EQ(drive.user(lba), stock) << "not armed yet";
        TolvaneV4::mod_runtime_enable_disc_patches();
        EXPECT_EQ(drive.user(lba), with(stock, 0, {'T', 'O', 'L', 'V'}));
        EXPECT_EQ(drive.user(lba + 1), stock_user(image, lba + 1));
        if (image == stock_iso()) {
            EXPECT_TRUE(drive.raw(lba).empty()) << "no raw sectors in an ISO";
            continue;
        }
        const Bytes raw = stock_raw(image, lba);
        ASSERT_EQ(raw[15], 2);
        ASSERT_EQ(raw[18] & 0x20, 0) << "a Form 1 sector";
        EXPECT_EQ(drive.raw(lba), with(raw, 24, {'T', 'O', 'L', 'V'}));
    }
}

// An XA audio sector (Mode 2 Form 2) gets no user pass in its raw read;
// its 2,048-byte read is a user pass and is patched.
TEST(ModPlanSectors, AForm2SectorGetsNoUserPass) {
    const std::string cue = built_cue();
    const uint32_t lba = disc_file(cue, "AUDIO.XA").lba;
    const Bytes raw = stock_raw(cue, lba);
    ASSERT_EQ(raw[15], 2);
    ASSERT_NE(raw[18] & 0x20, 0) << "a Form 2 sector";
    const Bytes user = stock_user(cue, lba);
    ScratchDir dir("mod_plan_sector");
    commit_package(dir, {patch("disc_user", user_at(lba, 8), slice(user, 8, 2), {0xAB, 0xCD})}, cue);
    TolvaneV4::mod_runtime_enable_disc_patches();
    const Drive drive(cue);
    EXPECT_EQ(drive.raw(lba), raw);
    EXPECT_EQ(drive.user(lba), with(user, 8, {0xAB, 0xCD}));
}

// A write of 8 bytes starting 4 bytes before a sector's end lies in no
// sector whole: neither sector's reads receive any of it. The manifest
// reader refuses such a write, so it joins the committed record of a plan
// with one write elsewhere, and the sector maps are rebuilt from it.
TEST(ModPlanSectors, AWriteAcrossASectorsEndNeverLands) {
    const uint32_t lba = data_txt();
    ScratchDir dir("mod_plan_sector");
    const Bytes both = [&] {
        Bytes b = stock_user(stock_cue(), lba);
        const Bytes next = stock_user(stock_cue(), lba + 1);
        b.insert(b.end(), next.begin(), next.end());
        return b;
    }();
    const uint8_t later = stock_user(stock_cue(), lba + 3)[0];
    commit_package(dir, {patch("disc_user", user_at(lba + 3), {later}, {uint8_t(later ^ 1)})}, stock_cue());
    TolvaneV4::ModResolution::Write across = mod_runtime_state().committed.writes.at(0);
    across.address_or_offset = user_at(lba + 1) - 4;
    across.expected = slice(both, 2044, 8);
    across.replace = Bytes(8, '#');
    mod_runtime_state().committed.writes.push_back(across);
    TolvaneV4::mod_runtime_rebuild_sector_maps(mod_runtime_state());
    ASSERT_EQ(mod_runtime_state().user_write_sectors.at(lba), std::vector<size_t>{1});
    TolvaneV4::mod_runtime_enable_disc_patches();
    const Drive drive(stock_cue());
    for (uint32_t s : {lba, lba + 1}) {
        EXPECT_EQ(drive.user(s), stock_user(stock_cue(), s)) << s;
        EXPECT_EQ(drive.raw(s), stock_raw(stock_cue(), s)) << s;
    }
}

// A user overlay over three sectors: each read receives exactly its slice,
// the sector after none; in raw reads the slices sit at byte 24.
TEST(ModPlanSectors, AnOverlayOverThreeSectorsGivesEachItsSlice) {
    const uint32_t lba = data_txt();
    const Bytes payload = pattern(2 * 2048 + 100, 3);  // bytes 1000 of lba .. 1099 of lba + 2
    ScratchDir dir("mod_plan_sector");
    commit_package(dir, {overlay("disc_user", user_at(lba, 1000), "payload.bin", payload), {{"payload.bin", payload}},
                         hashlib(stock_bin())},
                   stock_cue());
    TolvaneV4::mod_runtime_enable_disc_patches();
    const Drive drive(stock_cue());
    const std::vector<Bytes> want = {
        with(stock_user(stock_cue(), lba), 1000, slice(payload, 0, 1048)),
        with(stock_user(stock_cue(), lba + 1), 0, slice(payload, 1048, 2048)),
        with(stock_user(stock_cue(), lba + 2), 0, slice(payload, 3096, 1100)),
        stock_user(stock_cue(), lba + 3),
    };
    for (uint32_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(drive.user(lba + i), want[i]);
        EXPECT_EQ(drive.raw(lba + i), with(stock_raw(stock_cue(), lba + i), 24, want[i]));
    }
}

// A raw read of a Form 1 sector receives the raw overlay and the user one;
// its 2,048-byte read only the user one.
TEST(ModPlanSectors, ARawReadReceivesRawAndUserOverlays) {
    const uint32_t lba = data_txt();
    const Bytes raw_payload = pattern(10, 40), user_payload = pattern(12, 90);
    ScratchDir dir("mod_plan_sector");
    commit_package(dir,
                   {overlay("disc_raw", raw_at(lba, 500), "raw.bin", raw_payload) +
                        overlay("disc_user", user_at(lba, 1000), "user.bin", user_payload),
                    {{"raw.bin", raw_payload}, {"user.bin", user_payload}}, hashlib(stock_bin())},
                   stock_cue());
    TolvaneV4::mod_runtime_enable_disc_patches();
    const Drive drive(stock_cue());
    EXPECT_EQ(drive.raw(lba), with(with(stock_raw(stock_cue(), lba), 500, raw_payload), 24 + 1000, user_payload));
    EXPECT_EQ(drive.user(lba), with(stock_user(stock_cue(), lba), 1000, user_payload));
}

// Where a write and an overlay touch the same bytes the overlay's are read.
// The resolver refuses that pair, so the overlay joins the committed record
// here and the sector maps are rebuilt from it.
TEST(ModPlanSectors, AnOverlayWinsOverAWrite) {
    const uint32_t lba = data_txt();
    const Bytes stock = stock_user(stock_cue(), lba);
    ScratchDir dir("mod_plan_sector");
    commit_package(dir, {patch("disc_user", user_at(lba, 8), slice(stock, 8, 4), {'W', 'W', 'W', 'W'})}, stock_cue());
    TolvaneV4::ModResolution::Overlay o;
    o.target = TolvaneV4::ModPatchTarget::disc_user;
    o.offset = user_at(lba, 10);
    o.bytes = {'O', 'O', 'O'};
    mod_runtime_state().committed.overlays.push_back(o);
    TolvaneV4::mod_runtime_rebuild_sector_maps(mod_runtime_state());
    TolvaneV4::mod_runtime_enable_disc_patches();
    const Drive drive(stock_cue());
    EXPECT_EQ(drive.user(lba), with(stock, 8, {'W', 'W', 'O', 'O', 'O'}));
    EXPECT_EQ(drive.raw(lba), with(stock_raw(stock_cue(), lba), 24 + 8, {'W', 'W', 'O', 'O', 'O'}));
}

// A guard that does not match: one line; that sector (whose other write
// matches) and every later read come through unpatched, also after a
// later successful commit; a netplay clear and a new commit arm the
// patches again.
TEST(ModPlanSectors, AFailingDiscGuardTurnsPatchingOff) {
    const uint32_t lba = data_txt();
    const Bytes stock = stock_user(stock_cue(), lba), next = stock_user(stock_cue(), lba + 1);
    const Bytes payload = pattern(16, 7);
    Bytes wrong = slice(stock, 100, 4);
    wrong[3] ^= 1;
    const Package pkg{patch("disc_user", user_at(lba), slice(stock, 0, 4), {'G', 'O', 'O', 'D'}) +
                          patch("disc_user", user_at(lba, 100), wrong, {'B', 'A', 'D', '!'}) +
                          overlay("disc_user", user_at(lba + 1), "p.bin", payload),
                      {{"p.bin", payload}}, hashlib(stock_bin())};
    ScratchDir dir("mod_plan_sector");
    const std::string fp = commit_package(dir, pkg, stock_cue());
    TolvaneV4::mod_runtime_enable_disc_patches();
    const Drive drive(stock_cue());
    const std::string line = "tolvane: disc mod plan " + fp + " rejected at LBA " + std::to_string(lba) +
                             "+100 (expected-byte guard failed; disc overlay disabled)\n";
    Printed p = printed([&] { EXPECT_EQ(drive.user(lba), stock); });
    EXPECT_EQ(p.err, line);
    EXPECT_TRUE(mod_runtime_state().disc_patches_disabled);
    p = printed([&] {
        EXPECT_EQ(drive.user(lba), stock);
        EXPECT_EQ(drive.raw(lba), stock_raw(stock_cue(), lba));
        EXPECT_EQ(drive.user(lba + 1), next);
    });
    EXPECT_EQ(p.out + p.err, "");

    std::string error;
    ASSERT_TRUE(TolvaneV4::mod_runtime_commit(stock_cue(), &error)) << error;
    EXPECT_EQ(drive.user(lba + 1), next) << "a commit does not arm the patches again";

    ASSERT_TRUE(printed([] { TolvaneV4::mod_runtime_clear_for_netplay(nullptr); }).err.empty());
    ASSERT_TRUE(TolvaneV4::mod_runtime_commit(stock_cue(), &error)) << error;
    TolvaneV4::mod_runtime_enable_disc_patches();
    EXPECT_EQ(drive.user(lba + 1), with(next, 0, payload));
}
