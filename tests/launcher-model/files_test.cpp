// The model's file utilities over a scratch tree, the memory cards the
// start-up inspects with the host's own inspection, and the password save
// reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/memcard.h"
#include "host/launcher_config.h"
#include "launcher/launcher_files.h"
#include "model_support.h"

namespace {

using namespace lmtest;

// Exercises the launcher's file helpers directly on small files in a scratch folder, then checks
// two start-up jobs that read files, the memory cards and the password. The helper tests call one
// function at a time and read the result back from disk. The start-up tests write their input
// first, run launcher_model_init once per table row and look at the fields it left in the model.
// The scratch folder is also the current directory, which the sidecar test relies on when it gives
// no folder.
class Files : public InScratch {};

TEST_F(Files, BoundedCopy) {
    char small[6];
    std::memset(small, 'x', sizeof small);
    // Six bytes hold five characters and the terminator, so "abcdefgh" becomes "abcde".
    launcher_files_copy_text(small, sizeof small, "abcdefgh");
    EXPECT_STREQ(small, "abcde");
    // A null source empties the target, so the text of an earlier copy cannot linger.
    launcher_files_copy_text(small, sizeof small, nullptr);
    EXPECT_STREQ(small, "");
    char unterminated[4] = {'w', 'x', 'y', 'z'};
    char out[4];
    // The source has no terminator, so the copy must be bounded by the target's size; measuring
    // the source with strlen first would read past its four bytes.
    launcher_files_copy_text(out, sizeof out, unterminated);
    EXPECT_STREQ(out, "wxy");
    // A null target and a size of zero must both be accepted without a write; the calls only have
    // to return.
    launcher_files_copy_text(nullptr, 4, "a");
    launcher_files_copy_text(out, 0, "a");
}

TEST_F(Files, CopyReadAndFirstLine) {
    // 16461 bytes are two blocks of 8192 and 77 more, so a copy that works in such blocks also has
    // to handle a short last piece.
    const std::vector<uint8_t> bytes = generated(8192 * 2 + 77, 21);
    write_bytes(at("src.bin"), bytes);
    ASSERT_EQ(launcher_files_copy(at("src.bin").c_str(), at("dst.bin").c_str()), 1);
    EXPECT_EQ(read_text(at("dst.bin")), read_text(at("src.bin")));
    // No temporary file may stay beside the target after a successful copy.
    EXPECT_FALSE(fs::exists(at("dst.bin.tmp")));
    EXPECT_EQ(launcher_files_copy(at("missing").c_str(), at("dst.bin").c_str()), 0);
    EXPECT_EQ(read_text(at("dst.bin")).size(), bytes.size()) << "a failed copy leaves the target";

    unsigned char *data = nullptr;
    size_t size = 0;
    // The buffer belongs to the caller, who releases it with std::free.
    ASSERT_EQ(launcher_files_read_all(at("src.bin").c_str(), &data, &size), 1);
    ASSERT_EQ(size, bytes.size());
    EXPECT_EQ(std::memcmp(data, bytes.data(), size), 0);
    std::free(data);
    write_bytes(at("empty"), {});
    // An empty file is a success with size 0, unlike a missing file, which returns 0.
    ASSERT_EQ(launcher_files_read_all(at("empty").c_str(), &data, &size), 1);
    EXPECT_EQ(size, 0u);
    std::free(data);
    // data still holds the pointer from the previous call, so the null check below shows that a
    // failed read clears it.
    EXPECT_EQ(launcher_files_read_all(at("missing").c_str(), &data, &size), 0);
    EXPECT_EQ(data, nullptr);

    struct Line {
        const char *text, *first;
    };
    // The line ends at the first newline and loses every carriage return before it, so "cr
    // only\r\r\n" gives "cr only". An empty first line or an empty file is still a success, with
    // empty text.
    for (const Line &l : {Line{"one\r\ntwo\n", "one"}, Line{"solo", "solo"}, Line{"\nlater", ""},
                          Line{"cr only\r\r\n", "cr only"}, Line{"", ""}}) {
        write_text(at("line.txt"), l.text);
        char first[64];
        ASSERT_EQ(launcher_files_read_first_line(at("line.txt").c_str(), first, sizeof first), 1);
        EXPECT_STREQ(first, l.first);
    }
    char first[8];
    EXPECT_EQ(launcher_files_read_first_line(at("missing").c_str(), first, sizeof first), 0);
    write_text(at("line.txt"), "a long first line\n");
    launcher_files_read_first_line(at("line.txt").c_str(), first, sizeof first);
    // Eight bytes hold seven characters, and the seventh is the space after "long": the line is
    // cut, not trimmed.
    EXPECT_STREQ(first, "a long ");
}

// Covers the three things a sidecar write can do: replace the file with the text and a newline,
// remove it when there is no text, or fail.
TEST_F(Files, SidecarWriter) {
    fs::create_directories(at("d"));
    ASSERT_EQ(launcher_files_write_sidecar(at("d").c_str(), "rom.cfg", "/games/x.cue"), 1);
    EXPECT_EQ(read_text(at("d/rom.cfg")), "/games/x.cue\n");
    EXPECT_FALSE(fs::exists(at("d/rom.cfg.tmp")));
    // A folder given with a trailing slash leads to the same file.
    ASSERT_EQ(launcher_files_write_sidecar((at("d") + "/").c_str(), "rom.cfg", "y"), 1);
    EXPECT_EQ(read_text(at("d/rom.cfg")), "y\n");
    // Without a folder the name is relative to the current directory, so the file turns up in the
    // scratch folder.
    ASSERT_EQ(launcher_files_write_sidecar(nullptr, "here.cfg", "z"), 1);
    EXPECT_EQ(read_text(at("here.cfg")), "z\n");
    // Empty text means "forget this path": the file is removed, not left with a blank line.
    ASSERT_EQ(launcher_files_write_sidecar(at("d").c_str(), "rom.cfg", ""), 1);
    EXPECT_FALSE(fs::exists(at("d/rom.cfg")));
    EXPECT_EQ(launcher_files_write_sidecar(at("d").c_str(), "rom.cfg", nullptr), 1) << "already gone";
    // A missing folder is an error; the writer does not create it.
    EXPECT_EQ(launcher_files_write_sidecar(at("no/such/dir").c_str(), "rom.cfg", "x"), 0);
    EXPECT_EQ(launcher_files_write_sidecar(at("d").c_str(), "", "x"), 0);
}

// The stem is lower-cased and loses its extension, while the name part keeps its spelling. Both
// slash styles separate folders on every platform, and the dot in "dir.d/file" belongs to the
// folder, so that name has no extension to drop.
TEST_F(Files, StemsAndNames) {
    struct Case {
        const char *path, *stem, *name;
    };
    const Case cases[] = {
        {"/games/GAME (Disc 1).CUE", "game (disc 1)", "GAME (Disc 1).CUE"},
        {"C:\\Games\\Quest.Bin", "quest", "Quest.Bin"},
        {"noext", "noext", "noext"},
        {"dir.d/file", "file", "file"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        char stem[128];
        launcher_files_stem_lower(c.path, stem, sizeof stem);
        EXPECT_STREQ(stem, c.stem) << c.path;
        EXPECT_STREQ(launcher_files_name_part(c.path), c.name) << c.path;
    }
    const std::string long_name = "/x/" + std::string(200, 'A') + ".cue";
    char stem[256];
    launcher_files_stem_lower(long_name.c_str(), stem, sizeof stem);
    // The buffer has room for all 200 letters, yet 127 come back: the function has a limit of its
    // own besides the size it is given.
    EXPECT_EQ(std::string(stem), std::string(127, 'a'));
}

TEST_F(Files, MemoryCardsAtStartup) {
    std::vector<uint8_t> image(MEMCARD_IMAGE_BYTES);
    memcard_format(image.data());
    // Directory entries are 128 bytes each and entry n describes block n. The mask has bit n - 1
    // for block n, so blocks 1, 2 and 7 give 1 + 2 + 64 = 67, the 0x43 in the table.
    for (int block : {1, 2, 7}) image[size_t(block) * 128] = 0x51;  // first block of a save
    write_bytes(at("card1.mcd"), image);
    struct Case {
        const char *name;
        std::string path1, path2;
        bool inspect;
        LauncherMemcardSlot want[2];
    };
    // An empty path is not inspected at all, while a missing file is inspected and found
    // unformatted, so the two can be told apart.
    const Case cases[] = {
        {"a formatted card and an empty slot", at("card1.mcd"), "", true, {{1, 1, 0, 0x43}, {0, 0, 0, 0}}},
        {"a missing card", "", at("missing.mcd"), true, {{0, 0, 0, 0}, {1, 0, 0, 0}}},
        {"no inspection", at("card1.mcd"), at("card1.mcd"), false, {{0, 0, 0, 0}, {0, 0, 0, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VorlinLauncherCSettings settings = valid_settings();
        std::snprintf(settings.memcard_path_1, sizeof settings.memcard_path_1, "%s", c.path1.c_str());
        std::snprintf(settings.memcard_path_2, sizeof settings.memcard_path_2, "%s", c.path2.c_str());
        VorlinLauncherCConfig config = psx_config();
        // Without the callback both slots stay uninspected even though both paths name a good
        // card.
        if (c.inspect) config.memcard_inspect = ae_memcard_inspect;
        auto model = new_model();
        launcher_model_init(model.get(), &settings, &config, nullptr);
        for (int slot = 0; slot < 2; ++slot) {
            EXPECT_EQ(model->memcard[slot].inspected, c.want[slot].inspected) << slot;
            EXPECT_EQ(model->memcard[slot].formatted, c.want[slot].formatted) << slot;
            EXPECT_EQ(model->memcard[slot].block_mask, c.want[slot].block_mask) << slot;
        }
    }
}

// A password record: magic, version 1, twelve digits, check byte.
std::vector<uint8_t> password_record(const uint8_t (&digits)[12]) {
    // Eight magic bytes and the version come first, so the digits are at 9 to 20 and the check
    // byte at 21, 22 bytes in all.
    std::vector<uint8_t> r = {'V', 'O', 'R', 'L', 'I', 'N', 'P', 0, 1};
    unsigned h = 0;
    for (int i = 0; i < 12; ++i) {
        r.push_back(digits[i]);
        // The first digit starts the value and each later one multiplies by 33 and mixes itself
        // in, kept to one byte. Digits 1 and 2 give 0x9A ^ 1 = 155, then 155 * 33 = 5115, which is
        // 0x13FB; with ^ 2 and the mask that is 0xF9.
        h = i == 0 ? (0x9Au ^ digits[0]) : (((h * 33u) ^ digits[i]) & 0xFFu);
    }
    r.push_back(uint8_t(h));
    return r;
}

TEST_F(Files, PasswordSaves) {
    const uint8_t digits[12] = {1, 2, 3, 4, 5, 6, 7, 8, 8, 7, 6, 5};
    std::vector<uint8_t> save(64, 0);
    const std::vector<uint8_t> record = password_record(digits);
    // The record starts at byte 10, not 0, so the configured offset has to be used to find it.
    std::copy(record.begin(), record.end(), save.begin() + 10);
    write_bytes(at("good.sav"), save);
    std::vector<uint8_t> bad = save;
    // Byte 21 of the record is its check byte; one flipped bit must be enough to refuse it.
    bad[10 + 21] ^= 1;
    write_bytes(at("bad.sav"), bad);
    std::vector<uint8_t> nine = save;
    nine[10 + 9 + 4] = 9;
    write_bytes(at("nine.sav"), nine);
    write_text(at("password.txt"), "4444-1111-2222\r\nsecond\n");
    struct Case {
        const char *name;
        std::string text_path, save_path;
        intptr_t offset;
        const char *want;
    };
    // The second row configures both sources, and the record that checks wins over the text file.
    // Its twelve digits are shown in groups of four. Where the save cannot be used and there is no
    // text file, the password is empty.
    const Case cases[] = {
        {"the text file's first line", at("password.txt"), "", 0, "4444-1111-2222"},
        {"a record that checks", at("password.txt"), at("good.sav"), 10, "1234-5678-8765"},
        {"a wrong check byte", "", at("bad.sav"), 10, ""},
        {"a digit 9", "", at("nine.sav"), 10, ""},
        {"the wrong offset", "", at("good.sav"), 11, ""},
        {"a missing save", "", at("missing.sav"), 10, ""},
        {"nothing configured", "", "", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VorlinLauncherCConfig config;
        std::memset(&config, 0, sizeof config);
        config.platform_name = "NINTENDO";
        // An empty path in the table is passed as null, the way a host leaves an entry unset.
        config.password_paths[0] = c.text_path.empty() ? nullptr : c.text_path.c_str();
        config.password_paths[1] = c.save_path.empty() ? nullptr : c.save_path.c_str();
        // The last two entries are numbers carried in pointers and must not be dereferenced: 64,
        // the length of the save, and then the offset of the record.
        config.password_paths[2] = reinterpret_cast<const char *>(intptr_t(64));
        config.password_paths[3] = reinterpret_cast<const char *>(c.offset);
        auto model = new_model();
        // Null settings are accepted here; the password is already read when the start-up returns.
        launcher_model_init(model.get(), nullptr, &config, nullptr);
        EXPECT_STREQ(model->password_text, c.want);
    }
}

}  // namespace
