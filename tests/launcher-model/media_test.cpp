// Choosing and selecting the image: the start-up's choice over sidecars
// in a scratch tree, the display name and size text, a cartridge's
// digests against Python's over the same bytes, the disc set, and the disc
// verdict with and without a check.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "cdrom/launcher_callbacks.h"
#include "model_support.h"

namespace {

using namespace lmtest;

// Follows an image from the start-up's choice to what the model says about it: path, name, size,
// digests, place in a disc set and the verdict of a disc check. The tests write small files into a
// scratch tree, start a model through start() or launcher_model_init, and often select another
// image with launcher_model_set_rom to see that the derived fields follow. Expected values come
// from tables, from Python's digests or from a direct call of the host's check. The recording disc
// check shares two globals with its test, which have to be set before the model is started or
// changed.
class Media : public InScratch {
protected:
    // Starts with null settings, so what the model shows comes from the config, the given image
    // and the files on disk. The config is passed by address and has to outlive the model.
    std::unique_ptr<LauncherModel> start(const VorlinLauncherCConfig *config, const char *image = nullptr) {
        auto model = new_model();
        launcher_model_init(model.get(), nullptr, config, image);
        return model;
    }
};

// The rows spell out the order of choice: the given path if it opens, then the host's cache name,
// then rom.cfg, then disc.cfg, and last the given path even though it does not open.
TEST_F(Media, StartupImageChoice) {
    struct Case {
        const char *name;
        std::vector<std::pair<const char *, const char *>> files;  // relative path, text
        const char *given;
        const char *cache_name;
        const char *selected;  // relative to the scratch folder; "" none
    };
    // In the disc.cfg row the sidecar has two lines and only the first, b.cue, counts. In the row
    // before the last the missing gone.cue is still selected, so the user's choice is shown even
    // when the file is not there.
    const Case cases[] = {
        {"a given path that opens wins", {{"given.cue", "x"}, {"other.cue", "x"}, {"rom.cfg", "@other.cue\n"}},
         "given.cue", nullptr, "given.cue"},
        {"rom.cfg names an existing file", {{"a.cue", "x"}, {"rom.cfg", "@a.cue\r\n"}}, nullptr, nullptr, "a.cue"},
        {"a given path that does not open falls to rom.cfg", {{"a.cue", "x"}, {"rom.cfg", "@a.cue\n"}}, "gone.cue",
         nullptr, "a.cue"},
        {"rom.cfg names a missing file: disc.cfg",
         {{"b.cue", "x"}, {"rom.cfg", "@missing.cue\n"}, {"disc.cfg", "@b.cue\n@other.cue\n"}}, nullptr, nullptr,
         "b.cue"},
        {"the host's cache name first",
         {{"c.cue", "x"}, {"d.cue", "x"}, {"game.cfg", "@c.cue\n"}, {"rom.cfg", "@d.cue\n"}},
         nullptr, "game.cfg", "c.cue"},
        {"the host's cache name misses: rom.cfg", {{"d.cue", "x"}, {"rom.cfg", "@d.cue\n"}}, nullptr, "game.cfg",
         "d.cue"},
        {"nothing names a file: the given path", {{"rom.cfg", "@missing.cue\n"}}, "gone.cue", nullptr, "gone.cue"},
        {"nothing at all", {}, nullptr, nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is rebuilt for each case, since a sidecar left by an earlier row would change
        // the choice.
        fs::remove_all(at("t"));
        fs::create_directories(at("t"));
        fs::current_path(at("t"));
        for (const auto &[rel, text] : c.files) {
            std::string body = text;
            // Sidecars hold full paths, which are not known when the table is written, so each "@"
            // is replaced by the case folder: "@a.cue" becomes the path of a.cue in t.
            for (size_t p; (p = body.find('@')) != std::string::npos;) body.replace(p, 1, at("t") + "/");
            write_text(at("t/") + rel, body);
        }
        VorlinLauncherCConfig config = psx_config();
        config.rom_cache_name = c.cache_name;
        const std::string given = c.given ? at("t/") + c.given : "";
        // A case without a given path passes null and not an empty string.
        auto model = start(&config, c.given ? given.c_str() : nullptr);
        const std::string want = *c.selected ? at("t/") + c.selected : "";
        EXPECT_STREQ(launcher_model_rom_path(model.get()), want.c_str());
        EXPECT_EQ(model->rom_selected, *c.selected ? 1 : 0);
        // Leaves the case folder before the next round deletes it, since some systems refuse to
        // remove the current directory.
        fs::current_path(scratch.path());
    }
}

TEST_F(Media, DisplayNameAndSize) {
    write_bytes(at("one_mib.bin"), std::vector<uint8_t>(1 << 20, 0x11));
    // 3 MiB and 512 KiB are 3.5 MiB, shown as 3.50 MB, and eight times that is 28 Mbit.
    write_bytes(at("three.bin"), std::vector<uint8_t>(3 * 1024 * 1024 + 512 * 1024, 0));
    write_bytes(at("empty.bin"), {});
    // A folder named like an image has a display name but no size.
    fs::create_directories(at("folder.cue"));
    struct Case {
        std::string path;
        const char *display, *size;
    };
    const Case cases[] = {
        {"games\\x.cue", "x.cue", "--"},
        {"games/y/z.cue", "z.cue", "--"},
        {"plain.cue", "plain.cue", "--"},
        {"", "(none)", "--"},
        {at("one_mib.bin"), "one_mib.bin", "1.00 MB (8 Mbit)"},
        {at("three.bin"), "three.bin", "3.50 MB (28 Mbit)"},
        {at("empty.bin"), "empty.bin", "--"},
        {at("missing.bin"), "missing.bin", "--"},
        {at("folder.cue"), "folder.cue", "--"},
    };
    VorlinLauncherCConfig config = psx_config();
    auto model = start(&config);
    // One model serves all rows, so each selection must replace the last one's texts: empty.bin
    // has to go back to "--" after the 3.50 MB of three.bin.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        launcher_model_set_rom(model.get(), c.path.c_str());
        EXPECT_STREQ(model->rom_display_name, c.display);
        EXPECT_STREQ(model->rom_size_text, c.size);
        // Any path that is not empty counts as selected, whether or not the file exists.
        EXPECT_EQ(model->rom_selected, c.path.empty() ? 0 : 1);
    }
    // Null clears the selection just as the empty path does.
    launcher_model_set_rom(model.get(), nullptr);
    EXPECT_STREQ(model->rom_display_name, "(none)");
    EXPECT_STREQ(launcher_model_effective_rom_path(model.get()), "");
}

// Hashes each file with Python, minus its header, and configures the results as the expected
// digests. The model matches only if it skips the same header.
TEST_F(Media, CartridgeDigests) {
    std::vector<uint8_t> nes = generated(16 + 40960, 3);
    std::memcpy(nes.data(), "NES\x1a", 4);
    // Differs from an iNES header in its fourth byte alone, 0x1b for 0x1a, so the 16-byte rule
    // must not apply. With 512 bytes over 40960 the file is treated as one with a copier header
    // instead.
    std::vector<uint8_t> almost_nes = generated(40960 + 512, 4);
    std::memcpy(almost_nes.data(), "NES\x1b", 4);
    struct Case {
        const char *file;
        std::vector<uint8_t> bytes;
        // Bytes at the front that are left out of the digests; python_digests gets the number
        // together with the path.
        size_t skip;
    };
    // 1049088 is 1 MiB plus 512, so the first file has a header to skip, while the second is
    // exactly 1 MiB and is hashed whole.
    const Case cases[] = {
        {"copier.sfc", generated(1049088, 1), 512},
        {"whole.sfc", generated(1048576, 2), 0},
        {"game.nes", nes, 16},
        {"copier_not_ines.nes", almost_nes, 512},
        {"tiny.bin", generated(17, 5), 0},
    };
    std::vector<std::pair<std::string, size_t>> files;
    for (const Case &c : cases) {
        write_bytes(at(c.file), c.bytes);
        files.push_back({at(c.file), c.skip});
    }
    // All files go to Python in one call, and the answers are matched to the cases by position.
    const std::vector<PyDigests> py = python_digests(files);
    ASSERT_EQ(py.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].file);
        const std::vector<uint8_t> sha256 = unhex(py[i].sha256);
        ASSERT_EQ(sha256.size(), 32u);
        uint8_t digests[2][32] = {};
        // The right digest stands second in both lists, so a model that compares only the first
        // entry fails.
        std::memcpy(digests[1], sha256.data(), 32);
        std::string upper = py[i].sha1;
        // The expected SHA-1 is given in capitals to show that the comparison ignores case;
        // rom_sha1 itself is compared with Python's own spelling.
        for (char &ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        const char *sha1s[] = {"0000000000000000000000000000000000000000", upper.c_str()};

        VorlinLauncherCConfig config;
        std::memset(&config, 0, sizeof config);
        config.platform_name = "SUPER NINTENDO";
        config.expected_crc32 = py[i].crc32;
        // Any 32-bit number can be a real CRC-32, so a separate flag says that one is configured;
        // the two lists use their counts.
        config.has_expected_crc32 = 1;
        config.expected_sha256 = digests;
        config.expected_sha256_count = 2;
        config.expected_sha1 = sha1s;
        config.expected_sha1_count = 2;
        auto model = start(&config, files[i].first.c_str());
        EXPECT_STREQ(model->rom_sha1, py[i].sha1.c_str());
        EXPECT_EQ(model->crc32_match, 1);
        EXPECT_EQ(model->sha256_match, 1);
        EXPECT_EQ(model->sha1_match, 1);
        EXPECT_EQ(launcher_model_rom_verified(model.get()), 1);

        // One changed bit in the CRC-32 is enough to lose the verified state although both SHA
        // digests still match: every configured digest has to agree.
        config.expected_crc32 ^= 1;
        auto wrong = start(&config, files[i].first.c_str());
        EXPECT_EQ(wrong->crc32_match, 0);
        EXPECT_EQ(launcher_model_rom_verified(wrong.get()), 0);
    }
}

TEST_F(Media, RomVerifiedNeedsAConfiguredDigest) {
    write_bytes(at("a.sfc"), generated(2048, 9));
    VorlinLauncherCConfig config;
    std::memset(&config, 0, sizeof config);
    config.platform_name = "SUPER NINTENDO";
    auto model = start(&config, at("a.sfc").c_str());
    EXPECT_EQ(model->rom_selected, 1);
    // With nothing to compare against, the image is not verified, yet its SHA-1 is still worked
    // out and fills 40 hex digits.
    EXPECT_EQ(launcher_model_rom_verified(model.get()), 0);
    EXPECT_EQ(std::strlen(model->rom_sha1), 40u);
}

TEST_F(Media, DiscSets) {
    write_text(at("dir1/Game (Disc 1).cue"), "x");
    write_text(at("dir2/Game (Disc 2).cue"), "x");
    // The set lists disc 2 in a folder other than the one it was written to, so only its name can
    // connect the two.
    const std::string d1 = at("dir1/Game (Disc 1).cue"), d2 = "/elsewhere/Game (Disc 2).cue";
    // The third entry has an empty path and is left out, which makes the count 2. The second has
    // neither number nor label and comes back as number 2, "Disc 2".
    const VorlinLauncherCDisc three[] = {{1, "First", d1.c_str()}, {0, nullptr, d2.c_str()}, {3, nullptr, ""}};
    VorlinLauncherCConfig config = psx_config();
    config.discs = three;
    config.disc_count = 3;
    VorlinLauncherCSettings settings = valid_settings();
    // The setting counts discs from 1, while launcher_model_disc_selected counts from 0, so disc 1
    // here is index 0 below.
    settings.selected_disc = 1;
    auto model = new_model();
    launcher_model_init(model.get(), &settings, &config, nullptr);

    EXPECT_EQ(launcher_model_disc_count(model.get()), 2);
    EXPECT_EQ(launcher_model_disc_number(model.get(), 1), 2);
    EXPECT_STREQ(launcher_model_disc_label(model.get(), 0), "First");
    EXPECT_STREQ(launcher_model_disc_label(model.get(), 1), "Disc 2");
    // An index past the end gives an empty label, and number 0 for the next such call, not an
    // error.
    EXPECT_STREQ(launcher_model_disc_label(model.get(), 2), "");
    EXPECT_EQ(launcher_model_disc_number(model.get(), 5), 0);
    EXPECT_STREQ(launcher_model_disc_suggested_name(model.get(), 1), "Game (Disc 2).cue");
    EXPECT_EQ(launcher_model_disc_selected(model.get()), 0);
    // Only disc 1 exists at its listed path, so one of the two is ready.
    EXPECT_EQ(launcher_model_discs_ready_count(model.get()), 1);

    // The second disc, found elsewhere, is disc 2 by its stem.
    launcher_model_set_rom(model.get(), at("dir2/Game (Disc 2).cue").c_str());
    EXPECT_EQ(launcher_model_disc_selected(model.get()), 1);
    EXPECT_EQ(model->settings.selected_disc, 2);
    EXPECT_STREQ(launcher_model_disc_path(model.get(), 1), d2.c_str()) << "a stem match locates nothing";

    // An image that is no disc of the set is located as the selected disc.
    write_text(at("other.cue"), "x");
    launcher_model_set_rom(model.get(), at("other.cue").c_str());
    EXPECT_EQ(launcher_model_disc_selected(model.get()), 1);
    EXPECT_STREQ(launcher_model_disc_path(model.get(), 1), at("other.cue").c_str());
    // Disc 2 now points to other.cue, which exists, so both discs are ready.
    EXPECT_EQ(launcher_model_discs_ready_count(model.get()), 2);

    // No entry with a path: no set.
    const VorlinLauncherCDisc none[] = {{1, nullptr, nullptr}, {2, nullptr, "x.cue"}};
    config.discs = none;
    config.disc_count = 2;
    auto bare = new_model();
    launcher_model_init(bare.get(), &settings, &config, nullptr);
    EXPECT_EQ(launcher_model_disc_count(bare.get()), 0);
    EXPECT_EQ(launcher_model_disc_selected(bare.get()), -1);
}

// A disc check that answers as the test says, with every text field full
// and unterminated.
int s_answer = 1;
int s_disc_calls = 0;
// Fills the whole structure with 'A' first and then sets the numbers the test compares, so the
// order matters. The answer is written even when 0 is returned, which lets the test show that the
// model ignores it.
int full_fields_check(const char *path, VorlinLauncherCDiscVerify *out) {
    ++s_disc_calls;
    std::memset(out, 'A', sizeof *out);
    out->identified = 1;
    out->verdict = 1;
    out->tracks = 2;
    out->netplay_ok = 1;
    return s_answer;
}

TEST_F(Media, DiscVerdict) {
    write_text(at("game.cue"), "not a cue sheet");
    VorlinLauncherCConfig config = psx_config();

    // No check at all: an empty serial, the configured region, verdict 2,
    // and the disc may still be played.
    auto unchecked = start(&config, at("game.cue").c_str());
    // This refers into the model, so it is valid only as long as unchecked lives.
    const VorlinLauncherCDiscVerify &k = unchecked->disc_check;
    EXPECT_STREQ(k.serial, "");
    // The closing parenthesis is missing because the region field has room for seven characters,
    // as the 'A' answer below also shows.
    EXPECT_STREQ(k.region, "(Europe");
    EXPECT_EQ(k.identified, 0);
    EXPECT_EQ(k.verdict, 2);
    EXPECT_STREQ(k.message, "No disc check is available; this disc was not verified.");
    EXPECT_NE(k.verdict, 0);
    EXPECT_NE(k.verdict, 3);

    // A check that answers 0 is no answer.
    config.disc_verify = full_fields_check;
    s_answer = 0;
    auto refused = start(&config, at("game.cue").c_str());
    // The check had written verdict 1 and a serial full of 'A'; because it returned 0 the model
    // falls back to what it says without a check.
    EXPECT_EQ(refused->disc_check.verdict, 2);
    EXPECT_STREQ(refused->disc_check.serial, "");

    // An answer is kept with each text cut to its field.
    s_answer = 1;
    auto kept = start(&config, at("game.cue").c_str());
    // Each length is what the field holds beside its terminator: 15, 7, 64 and 159.
    EXPECT_EQ(std::string(kept->disc_check.serial), std::string(15, 'A'));
    EXPECT_EQ(std::string(kept->disc_check.region), std::string(7, 'A'));
    EXPECT_EQ(std::string(kept->disc_check.fingerprint), std::string(64, 'A'));
    EXPECT_EQ(std::string(kept->disc_check.message), std::string(159, 'A'));
    EXPECT_EQ(kept->disc_check.verdict, 1);
    EXPECT_EQ(kept->disc_check.tracks, 2);
    EXPECT_EQ(kept->disc_check.netplay_ok, 1);

    // No image: no check, no verdict.
    s_disc_calls = 0;
    // The counter was reset just before, because the start-ups above had already asked the check.
    launcher_model_set_rom(kept.get(), "");
    EXPECT_EQ(s_disc_calls, 0);
    // Verdict 0 means that there is no image, as opposed to 2 for an image nobody checked; the
    // earlier 1 must not stay behind.
    EXPECT_EQ(kept->disc_check.verdict, 0);

    // The host's own check over a real file: the model keeps its answer.
    config.disc_verify = ae_disc_verify;
    auto host = start(&config, at("game.cue").c_str());
    VorlinLauncherCDiscVerify direct;
    std::memset(&direct, 0, sizeof direct);
    // The direct call returns 1 although the file is no cue sheet, so the model has an answer to
    // keep.
    ASSERT_EQ(ae_disc_verify(at("game.cue").c_str(), &direct), 1);
    EXPECT_STREQ(host->disc_check.serial, direct.serial);
    EXPECT_EQ(host->disc_check.verdict, direct.verdict);
    EXPECT_STREQ(host->disc_check.message, direct.message);
    // Differs from the text used without a check, which shows that the model really asked the
    // host.
    EXPECT_NE(std::string(host->disc_check.message), "No disc check is available; this disc was not verified.");
}

}  // namespace
