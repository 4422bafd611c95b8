// The launcher's BIOS check over a table of choices, the BIOS preparation
// with the builder's progress handed on, and the disc check's verdicts.
// Records are filled with 0xFF first, so a text that is not terminated or a
// field left alone shows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bios_choice_support.h"
#include "cdrom/launcher_callbacks.h"
#include "core/crc32.h"
#include "identity_fixtures.h"

using namespace bctest;

namespace {

// The array is taken by reference so that its length comes with it. The search ends at N bytes,
// where strlen would run past a field that has no terminator.
template <size_t N>
bool terminated(const char (&field)[N]) {
    return std::memchr(field, 0, N) != nullptr;
}

// Adds the executable's path, which the launcher's callbacks read from a global to resolve
// relative BIOS paths.
class LauncherChecks : public BiosTest {
protected:
    void SetUp() override {
        // The base goes first, since exe() names a file in the scratch tree.
        BiosTest::SetUp();
        argv0 = exe();
        // Points into the member string, which lives as long as the test. Changing argv0 later
        // would require setting this pointer again.
        g_lnch_argv0 = argv0.c_str();
    }

    // ae_bios_verify into a record filled with 0xFF.
    VorlinLauncherCBiosVerify verify(const char *path) {
        VorlinLauncherCBiosVerify out;
        std::memset(&out, 0xFF, sizeof out);
        // The return value says that the record was filled in, not that the BIOS is good: it is 1
        // even for a missing file, and the verdict is in the fields.
        EXPECT_EQ(ae_bios_verify(path, &out), 1);
        EXPECT_TRUE(terminated(out.message));
        EXPECT_EQ(out.not_applicable, 0);
        return out;
    }

    std::string argv0;
};

// One choice in the BIOS field and the launcher's whole answer to it.
struct BiosCase {
    const char *name;
    std::function<void()> lay;
    std::string path;  // relative ones are looked up from the executable
    // The flags are not exclusive. An image may be usable and still a mismatch, such as the
    // shipped one chosen by its path, and a mismatch may also need preparing when Generate &
    // rebuild is available.
    int usable, mismatch, needs_prepare;
    std::string message;
};

// The size is judged before the CRC: the files of 1 MiB and of one byte less carry the retail CRC
// and still get the size message. In a shipped-only build even a correct retail image is refused.
TEST_F(LauncherChecks, BiosVerifyTable) {
    const std::string wrong_size = "BIOS must be exactly 524288 bytes (got %s). Use SCPH1001.BIN.";
    // Puts the number in place of "%s", so "1048576" gives "(got 1048576)". It works on a copy,
    // which leaves the pattern whole for the next row.
    const auto sized = [&](const char *n) {
        std::string t = wrong_size;
        return t.replace(t.find("%s"), 2, n);
    };
    char shipped_text[96];
    std::snprintf(shipped_text, sizeof shipped_text, "CRC32 %08X (this build expects SCPH-1001, CRC32 37157331).",
                  kShippedCrc);
    // For a setup build, where an image of the right size is usable whatever its CRC and the text
    // merely names the difference.
    char unknown_text[96];
    std::snprintf(unknown_text, sizeof unknown_text, "CRC32 %08X (this build expects SCPH-1001, CRC32 37157331).",
                  kUnknownCrc);
    const BiosCase cases[] = {
        {"empty field, shipped image", [] {}, "", 1, 0, 0, "Using bundled OpenBIOS."},
        {"empty field, shipped image not allowed", [] { s_openbios_allowed = false; }, "", 0, 0, 0,
         "PlayStation BIOS required (SCPH1001.BIN)."},
        {"empty field, nothing shipped",
         [&] { psx_bios_registry_count = 0; psx_bios_register(retail_backend().get()); }, "", 0, 0, 0,
         "PlayStation BIOS required (SCPH1001.BIN)."},
        {"empty field, setup build", [&] { use(Registry::Setup); }, "", 1, 0, 0,
         "OpenBIOS will be emitted on Generate & rebuild (optional: pick SCPH1001.BIN). Play uses build-release/ "
         "after rebuild."},
        {"missing file", [] {}, at("missing.bin").string(), 0, 0, 0, "BIOS file not found."},
        {"a folder", [&] { fs::create_directories(at("folder/SCPH1001.BIN")); }, at("folder/SCPH1001.BIN").string(),
         0, 0, 0, "BIOS file not found."},
        {"1 MiB", [&] { write_image(at("dumps/big.bin"), kScph1001Crc, 1 << 20); }, at("dumps/big.bin").string(), 0,
         0, 0, sized("1048576")},
        {"one byte short", [&] { write_image(at("dumps/short.bin"), kScph1001Crc, kImage - 1); },
         at("dumps/short.bin").string(), 0, 0, 0, sized("524287")},
        {"2 GiB, sparse", [&] { ASSERT_TRUE(write_sparse(at("dumps/huge.bin"), 2ull << 30)); },
         at("dumps/huge.bin").string(), 0, 0, 0, sized("2147483648")},
        {"retail image", [&] { write_image(at("dumps/SCPH1001.BIN"), kScph1001Crc); },
         at("dumps/SCPH1001.BIN").string(), 1, 0, 0, "SCPH1001.BIN (CRC OK)."},
        {"retail image by a name beside the executable",
         [&] { write_image(at("bin/bios/SCPH1001.BIN"), kScph1001Crc); }, "bios/SCPH1001.BIN", 1, 0, 0, "SCPH1001.BIN (CRC OK)."},
        {"the shipped image chosen by path", [&] { lay_shipped(); }, at("bin/bios/openbios.bin").string(), 1, 1, 0,
         shipped_text},
        {"an image nothing was made from", [&] { write_image(at("dumps/u.bin"), kUnknownCrc); },
         at("dumps/u.bin").string(), 0, 1, 0,
         "This BIOS is not compiled into this build and cannot be added to it. Use one this build accepts, or clear "
         "the field for OpenBIOS."},
        {"an image nothing was made from, Generate & rebuild available",
         [&] { write_image(at("dumps/u.bin"), kUnknownCrc); g_lnch_can_regen = true; }, at("dumps/u.bin").string(), 0,
         1, 1, "This BIOS is not compiled into the current build. Generate & rebuild to switch (or use OpenBIOS)."},
        {"any 512 KiB image in a setup build",
         [&] { use(Registry::Setup); write_image(at("dumps/u.bin"), kUnknownCrc); }, at("dumps/u.bin").string(), 1, 1,
         0, unknown_text},
        {"shipped-only build", [&] { use(Registry::ShippedOnly); write_image(at("dumps/r.bin"), kScph1001Crc); },
         at("dumps/r.bin").string(), 0, 0, 0,
         "This build runs its bundled OpenBIOS only; a retail BIOS cannot be selected. Clear the BIOS field to "
         "play."},
        {"known image without modules", [&] { write_image(at("dumps/5552.bin"), kScph5552Crc); },
         at("dumps/5552.bin").string(), 0, 1, 0,
         "This BIOS is not compiled into this build and cannot be added to it. Use one this build accepts, or clear "
         "the field for OpenBIOS."},
    };
    for (const BiosCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Registry, permission and rebuild flag are set back before lay(), which may change them.
        // The files are not removed between rows, so rows use separate names or write the same
        // image again.
        use(Registry::Full);
        s_openbios_allowed = true;
        g_lnch_can_regen = false;
        c.lay();
        const VorlinLauncherCBiosVerify out = verify(c.path.c_str());
        EXPECT_EQ(out.usable, c.usable);
        EXPECT_EQ(out.mismatch, c.mismatch);
        EXPECT_EQ(out.needs_prepare, c.needs_prepare);
        EXPECT_STREQ(out.message, c.message.c_str());
    }
    // Runs in the state the last row leaves: full registry, shipped image allowed. A new last row
    // that changes either would change this text.
    const VorlinLauncherCBiosVerify null_path = verify(nullptr);
    EXPECT_STREQ(null_path.message, "Using bundled OpenBIOS.");
    // Without a record to fill the call returns 0.
    EXPECT_EQ(ae_bios_verify("x", nullptr), 0);
}

// Follows one image through its life: it can be prepared, it is built with progress reports, and
// from then on it is ready, including for a registry set up anew.
TEST_F(LauncherChecks, AKnownImageIsPreparedOnceAndThenReady) {
    use(Registry::ShippedOnly);
    const fs::path dump = at("dumps/SCPH5552.BIN");
    write_image(dump, kScph5552Crc);
    // Six lines that lead to eight reports, since one is added before the builder's first line and
    // one after its last. Some stages have their text replaced: "emit: 1,204 functions" is shown
    // as "Recompiling your BIOS image…".
    plan_scph5552_build({"dump: reading the image", "emit: 1,204 functions", "a line of no stage",
                         "compile: SCPH5552_full.c", "self-check: dispatch table", "PSX_BIOS_MODULE_PUBLISHED"});

    VorlinLauncherCBiosVerify out = verify(dump.c_str());
    EXPECT_EQ(out.usable, 0);
    EXPECT_EQ(out.mismatch, 0);
    // Not usable yet but no mismatch either, as the image is known and a build can supply its
    // backend.
    EXPECT_EQ(out.needs_prepare, 1);
    EXPECT_STREQ(out.message,
                 "SCPH-5552 (CRC OK). Prepare it once for this build (about a minute); then it is ready every launch.");

    std::vector<std::pair<float, std::string>> reports;
    // A closure without captures converts to a plain function pointer, so the list has to travel
    // through the user argument.
    auto record = [](void *user, float fraction, const char *text) {
        static_cast<std::vector<std::pair<float, std::string>> *>(user)->emplace_back(fraction, text);
    };
    char error[256];
    // Filled with a visible letter, so a success that leaves the buffer alone fails the check for
    // an empty text below.
    std::memset(error, 'Z', sizeof error);
    ASSERT_EQ(ae_bios_prepare(dump.c_str(), error, sizeof error, record, &reports), 1) << error;
    EXPECT_STREQ(error, "");
    // The builder's reports in order, its line of no stage as -1, then ours.
    const std::vector<std::pair<float, std::string>> expected = {
        {0.02f, "Starting the BIOS build\u2026"},
        {0.05f, "dump: reading the image"},
        {0.15f, "Recompiling your BIOS image\u2026"},
        {-1.0f, "a line of no stage"},
        {0.3f, "Compiling the BIOS backend (this is the long step)\u2026"},
        {0.9f, "Checking the built backend\u2026"},
        {1.0f, "BIOS backend ready."},
        {1.0f, "BIOS ready."},
    };
    // Compares order, texts and exact fractions. The fractions are float literals on both sides of
    // the comparison, so no tolerance is needed as long as they stay that way.
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(psx_bios_active, previous_backend().get()) << "preparing activates nothing";

    // Asks again about the same file with nothing else changed, so the new answer comes from the
    // finished build.
    out = verify(dump.c_str());
    EXPECT_EQ(out.usable, 1);
    EXPECT_EQ(out.mismatch, 0);
    EXPECT_EQ(out.needs_prepare, 0);
    EXPECT_STREQ(out.message, "SCPH-5552 (CRC OK, ready).");

    // A later process finds the module in the cache without building.
    use(Registry::ShippedOnly);
    // Clears the note that the builder ran, so the check at the end speaks for this second part
    // alone.
    modules().forget_run();
    out = verify(dump.c_str());
    EXPECT_EQ(out.usable, 1);
    EXPECT_STREQ(out.message, "SCPH-5552 (CRC OK, ready).");
    EXPECT_FALSE(modules().builder_ran());
}

// Separates the refusals made before a build starts, which report no progress, from a build that
// starts and fails.
TEST_F(LauncherChecks, BiosPrepareFailuresComeBackInTheErrorBuffer) {
    use(Registry::ShippedOnly);
    write_image(at("dumps/SCPH5552.BIN"), kScph5552Crc);
    write_image(at("dumps/unknown.bin"), kUnknownCrc);
    // The builder is set to fail from the outset, so if a refused row did start it, the error text
    // would be a different one.
    modules().plan("print compile: x\nexit 4\n");
    std::vector<float> fractions;
    auto record = [](void *user, float fraction, const char *) {
        static_cast<std::vector<float> *>(user)->push_back(fraction);
    };
    // The error texts depend on where the check stops: no path, an image that matches no profile,
    // or a file that cannot be found.
    const struct {
        const char *path;  // null for none
        bool in_scratch;   // relative to the scratch tree, else as given
        const char *error;
    } cases[] = {
        {"", false, "No BIOS selected."},
        {nullptr, false, "No BIOS selected."},
        {"dumps/unknown.bin", true, "no shipped profile matches this image (size/CRC)"},
        {"SCPH5552.BIN", false, "cannot read the BIOS file"},  // found nowhere near the executable
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        char error[256];
        std::memset(error, 'Z', sizeof error);
        // A null path becomes "" here because a std::string must not be made from null; the call
        // below still passes null for that row.
        const std::string path = !c.path ? "" : c.in_scratch ? at(c.path).string() : c.path;
        EXPECT_EQ(ae_bios_prepare(c.path ? path.c_str() : nullptr, error, sizeof error, record, &fractions), 0);
        EXPECT_STREQ(error, c.error);
    }
    // One list serves the four rows, so it being empty shows that none of them got as far as a
    // progress report.
    EXPECT_TRUE(fractions.empty());

    char error[256];
    EXPECT_EQ(ae_bios_prepare(at("dumps/SCPH5552.BIN").c_str(), error, sizeof error, record, &fractions), 0);
    EXPECT_STREQ(error, "bios_module_build.py exited 4 (see log above)");
    EXPECT_EQ(fractions, (std::vector<float>{0.02f, 0.3f})) << "no \"BIOS ready.\"";
    // With no error buffer and no progress function the call must still just return 0.
    EXPECT_EQ(ae_bios_prepare("", nullptr, 0, nullptr, nullptr), 0);
}

// ae_disc_verify over cooked images with a SYSTEM.CNF of our own.
class DiscVerify : public LauncherChecks {
protected:
    // Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a
    // function that returns one.
    fs::path disc(const std::string &name, const discfix::Bytes &bytes) {
        EXPECT_TRUE(discfix::write_file(at(name), bytes));
        return at(name);
    }
    VorlinLauncherCDiscVerify check(const fs::path &path) {
        VorlinLauncherCDiscVerify out;
        std::memset(&out, 0xFF, sizeof out);
        // Old values from an earlier disc, which the check has to replace even when the new one is
        // not identified.
        g_session_disc_fp = "stale";
        g_session_netplay_disc_ok = true;
        // Returns 1 for a missing disc as well; the verdict field tells how the check went.
        EXPECT_EQ(ae_disc_verify(path.c_str(), &out), 1);
        EXPECT_TRUE(terminated(out.serial));
        EXPECT_TRUE(terminated(out.region));
        EXPECT_TRUE(terminated(out.fingerprint));
        EXPECT_TRUE(terminated(out.message));
        return out;
    }
};

// Expects verdict 1 for the right serial, 2 for the right serial with another CRC, and 3 for
// another serial or none. The CRC counts only where the row says one is known.
TEST_F(DiscVerify, Verdicts) {
    // The boot name "SLUS_900.01" is read as the serial "SLUS-90001": the underscore becomes a
    // dash and the dot goes.
    const discfix::Bytes game = idfix::cnf_volume(24, idfix::boot_line("SLUS_900.01"));
    const fs::path good = disc("good.iso", game);
    const fs::path other = disc("other.iso", idfix::cnf_volume(24, idfix::boot_line("SLES_900.02")));
    // 49152 zero bytes, the length of 24 sectors of 2048, so the file can be read but holds no
    // volume.
    const fs::path blank = disc("blank.iso", discfix::Bytes(24 * 2048, 0));
    // Taken over the whole image. The mismatching row flips its lowest bit, which makes it certain
    // to differ.
    const uint32_t crc = crc32_compute(game.data(), game.size());
    g_lnch_expected_serial = "SLUS-90001";
    const struct {
        const char *name;
        fs::path path;
        bool has_crc;
        uint32_t crc;
        int identified, verdict;
        const char *serial, *region;
    } cases[] = {
        {"the game", good, false, 0, 1, 1, "SLUS-90001", "NTSC-U"},
        {"the game with its CRC", good, true, crc, 1, 1, "SLUS-90001", "NTSC-U"},
        {"the game with another CRC", good, true, crc ^ 1u, 1, 2, "SLUS-90001", "NTSC-U"},
        {"another game", other, false, 0, 1, 3, "SLES-90002", "PAL"},
        // Without a file system the region is the expected serial's.
        {"no file system", blank, false, 0, 0, 3, "SLUS-90001", "NTSC-U"},
        {"missing", at("missing.iso"), false, 0, 0, 3, "SLUS-90001", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        g_lnch_has_crc = c.has_crc;
        g_lnch_expected_crc = c.crc;
        const VorlinLauncherCDiscVerify out = check(c.path);
        EXPECT_EQ(out.identified, c.identified);
        EXPECT_EQ(out.verdict, c.verdict);
        EXPECT_STREQ(out.serial, c.serial);
        EXPECT_STREQ(out.region, c.region);
        // Netplay is not offered in this build.
        EXPECT_EQ(out.tracks, 0);
        // The record says 1, so the launcher sees no netplay complaint, while the session's own
        // flag below must be false because nothing was checked.
        EXPECT_EQ(out.netplay_ok, 1);
        EXPECT_STREQ(out.fingerprint, "");
        EXPECT_STREQ(out.message, "");
        EXPECT_EQ(g_session_disc_fp, "");
        EXPECT_FALSE(g_session_netplay_disc_ok);
    }
    VorlinLauncherCDiscVerify untouched;
    // An empty or null path must return 0 before anything is written, and this pattern lets the
    // first byte show it.
    std::memset(&untouched, 0xAB, sizeof untouched);
    EXPECT_EQ(ae_disc_verify("", &untouched), 0);
    EXPECT_EQ(ae_disc_verify(nullptr, &untouched), 0);
    EXPECT_EQ(reinterpret_cast<unsigned char *>(&untouched)[0], 0xAB);
    EXPECT_EQ(ae_disc_verify(good.c_str(), nullptr), 0);
}

// The same image as in the table, now with netplay on: the track count and the fingerprint are
// filled in and the session receives them.
TEST_F(DiscVerify, WithNetplayOfferedTheFingerprintIsPublished) {
    const fs::path good = disc("good.iso", idfix::cnf_volume(24, idfix::boot_line("SLUS_900.01")));
    g_lnch_expected_serial = "SLUS-90001";
    g_lnch_netplay_available = true;
    VorlinLauncherCDiscVerify out = check(good);
    EXPECT_EQ(out.verdict, 1);
    EXPECT_EQ(out.tracks, 1);
    EXPECT_EQ(out.netplay_ok, 1);
    EXPECT_EQ(std::strlen(out.fingerprint), 64u);
    // The session must hold the same text as the record, not the "stale" value that check() put
    // there.
    EXPECT_EQ(g_session_disc_fp, out.fingerprint);
    EXPECT_TRUE(g_session_netplay_disc_ok);

    // A disc that fails the netplay expectation is usable with a warning.
    g_netplay_disc_expect = {};
    // The image has one track, so a requirement of two cannot be met. The disc is still the right
    // game, which is why the verdict drops to 2 and not to 3.
    g_netplay_disc_expect.required_tracks = 2;
    out = check(good);
    // Set back before the checks, so the requirement does not reach later tests whatever the
    // result.
    g_netplay_disc_expect = {};
    EXPECT_EQ(out.verdict, 2);
    EXPECT_EQ(out.netplay_ok, 0);
    EXPECT_STRNE(out.message, "");
    EXPECT_FALSE(g_session_netplay_disc_ok);
}

}  // namespace
