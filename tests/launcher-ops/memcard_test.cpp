// The blank memory card against an image a Python script builds from the
// card's frame table, read back by the host's own inspector; a failed
// write over an existing card through the shared writer's test seam; and
// the model's two card slots with the host's inspector over cards the
// memory-card module wrote.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "core/file_write.h"
#include "devices/memcard.h"
#include "host/launcher_config.h"
#include "launcher/memcard_format.h"
#include "ops_support.h"

namespace {

using opstest::OpsTest;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr size_t kCardBytes = 131072, kFrame = 128;

Bytes read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The script's image written to out, and its XOR of each checksummed
// frame of card.
std::map<int, int> python_image(const std::string &out, const std::string &card) {
    const std::string cmd = std::string(PSX_PYTHON3) + " '" + PSX_MEMCARD_SCRIPT + "' '" + out + "' '" + card + "'";
    std::map<int, int> xors;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return xors;
    int frame, x;
    while (std::fscanf(p, "%d %d", &frame, &x) == 2) xors[frame] = x;
    EXPECT_EQ(pclose(p), 0);
    return xors;
}

class MemcardFormat : public OpsTest {};

TEST_F(MemcardFormat, ImageIsTheFrameTablesAndReadsBackBlank) {
    const std::string card = at("new.mcd");
    ASSERT_EQ(vorlinui_memcard_format_file(card.c_str()), 0);
    const std::map<int, int> xors = python_image(at("table.mcd"), card);
    const Bytes written = read_file(card);
    ASSERT_EQ(written.size(), kCardBytes);
    EXPECT_TRUE(written == read_file(at("table.mcd")));
    ASSERT_EQ(xors.size(), 37u);
    for (const auto &[frame, x] : xors) EXPECT_EQ(written[size_t(frame) * kFrame + 127], x) << "frame " << frame;
    EXPECT_EQ(written[0], 0x4D);
    EXPECT_EQ(written[1], 0x43);
    EXPECT_EQ(written[127], 0x0E);

    VorlinLauncherCMemcard seen;
    std::memset(&seen, 0xAB, sizeof seen);
    ASSERT_EQ(ae_memcard_inspect(card.c_str(), &seen), 1);
    EXPECT_EQ(seen.formatted, 1);
    EXPECT_EQ(seen.blocks_used, 0);
    EXPECT_EQ(seen.block_count, 15);
    for (unsigned char used : seen.in_use) EXPECT_EQ(used, 0);

    // Over an existing file: the whole content is replaced.
    write_file(at("old.mcd"), Bytes(1000, 0x5A));
    ASSERT_EQ(vorlinui_memcard_format_file(at("old.mcd").c_str()), 0);
    EXPECT_TRUE(read_file(at("old.mcd")) == written);
}

TEST_F(MemcardFormat, NoPathCreatesNothing) {
    EXPECT_EQ(vorlinui_memcard_format_file(nullptr), -1);
    EXPECT_EQ(vorlinui_memcard_format_file(""), -1);
    EXPECT_TRUE(names_in(scratch.path()).empty());
    EXPECT_EQ(vorlinui_memcard_format_file(at("no/such/folder/card.mcd").c_str()), -1);
    EXPECT_TRUE(names_in(scratch.path()).empty());
}

// A failure at any step of the replacement keeps the player's old card
// byte for byte, with no temporary file left beside it.
TEST_F(MemcardFormat, FailedWriteKeepsTheOldCard) {
    Bytes saves(kCardBytes);
    for (size_t i = 0; i < saves.size(); ++i) saves[i] = uint8_t(i * 7 + (i >> 9));
    saves[0] = 'M';
    saves[1] = 'C';
    const std::string card = at("saves.mcd");
    const struct {
        const char *name;
        FileWriteStep step;
        int error;
    } failures[] = {
        {"short write", FILE_WRITE_STEP_WRITE, ENOSPC},
        {"failed close", FILE_WRITE_STEP_CLOSE, EIO},
        {"lost rename", FILE_WRITE_STEP_RENAME, EXDEV},
        {"no temporary file", FILE_WRITE_STEP_CREATE, EACCES},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.name);
        write_file(card, saves);
        file_write_inject_failure(f.step, f.error);
        EXPECT_EQ(vorlinui_memcard_format_file(card.c_str()), -1);
        file_write_inject_failure(FILE_WRITE_STEP_NONE, 0);
        EXPECT_TRUE(read_file(card) == saves);
        EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>({"saves.mcd"}));
    }
}

// ---- the model's slots ------------------------------------------------------------------------------

class MemcardSlots : public OpsTest {
protected:
    void TearDown() override {
        memcard_rebind_path(0, nullptr);  // the card module forgets the test's file
        OpsTest::TearDown();
    }

    // A card with save blocks in use, written by the memory-card module:
    // the directory frame of each block marked in use (0x51: first block
    // of a save) with its checksum.
    void card_with_blocks(const std::string &path, std::initializer_list<int> blocks) {
        MemcardSlotConfig slots{path.c_str(), 1, nullptr, 0};
        memcard_init_slots(scratch.path().c_str(), &slots);
        ASSERT_EQ(memcard_is_present(0), 1);
        for (int block : blocks) {
            uint8_t f[MEMCARD_SECTOR_BYTES];
            ASSERT_EQ(memcard_read_sector(0, block, f), 0);
            f[0] = 0x51;
            uint8_t x = 0;
            for (size_t i = 0; i + 1 < MEMCARD_SECTOR_BYTES; ++i) x ^= f[i];
            f[MEMCARD_SECTOR_BYTES - 1] = x;
            ASSERT_EQ(memcard_write_sector(0, block, f), 0);
        }
        memcard_flush(0);
    }
};

int s_inspector_calls = 0;
int refusing_inspector(const char *, VorlinLauncherCMemcard *out) {
    ++s_inspector_calls;
    out->formatted = 1;
    return 0;
}

TEST_F(MemcardSlots, SettingAPathInspectsTheCard) {
    const std::string card = at("cards/saves.mcd");
    fs::create_directories(at("cards"));
    card_with_blocks(card, {1, 2, 5});
    config.memcard_inspect = ae_memcard_inspect;
    LauncherModel *m = start();
    launcher_model_set_memcard_path(m, 0, card.c_str());
    EXPECT_STREQ(m->settings.memcard_path_1, card.c_str());
    EXPECT_EQ(m->memcard[0].inspected, 1);
    EXPECT_EQ(m->memcard[0].formatted, 1);
    EXPECT_EQ(m->memcard[0].block_mask, 0x13);  // blocks 1, 2 and 5
    EXPECT_EQ(m->memcard[0].created, 0);

    // A file that is not a card: inspected, not formatted.
    write_file(at("notes.txt"), Bytes(64, 'x'));
    launcher_model_set_memcard_path(m, 1, at("notes.txt").c_str());
    EXPECT_STREQ(m->settings.memcard_path_2, at("notes.txt").c_str());
    EXPECT_EQ(m->memcard[1].inspected, 1);
    EXPECT_EQ(m->memcard[1].formatted, 0);
    EXPECT_EQ(m->memcard[1].block_mask, 0);

    // No path: the marks cleared and nothing asked.
    launcher_model_set_memcard_path(m, 0, nullptr);
    EXPECT_STREQ(m->settings.memcard_path_1, "");
    EXPECT_EQ(m->memcard[0].inspected, 0);
    EXPECT_EQ(m->memcard[0].formatted, 0);

    const std::string long_path = "/" + std::string(600, 'c');
    launcher_model_set_memcard_path(m, 1, long_path.c_str());
    EXPECT_EQ(std::strlen(m->settings.memcard_path_2), 511u);
}

TEST_F(MemcardSlots, AnInspectorThatAnswersNothingLeavesTheSlotUninspected) {
    config.memcard_inspect = refusing_inspector;
    LauncherModel *m = start();
    m->memcard[1] = LauncherMemcardSlot{1, 1, 1, 0x7FFF};
    s_inspector_calls = 0;
    launcher_model_set_memcard_path(m, 1, "/cards/elsewhere.mcd");
    EXPECT_EQ(s_inspector_calls, 1);
    EXPECT_EQ(m->memcard[1].inspected, 0);
    EXPECT_EQ(m->memcard[1].formatted, 0);
    EXPECT_EQ(m->memcard[1].created, 0);

    // Without an inspector the path is kept uninspected.
    m->memcard_inspect = nullptr;
    launcher_model_set_memcard_path(m, 0, "/cards/a.mcd");
    EXPECT_STREQ(m->settings.memcard_path_1, "/cards/a.mcd");
    EXPECT_EQ(m->memcard[0].inspected, 0);
}

TEST_F(MemcardSlots, NewCardIsFormattedChosenAndMarkedCreated) {
    config.memcard_inspect = ae_memcard_inspect;
    LauncherModel *m = start();
    const std::string card = at("fresh.mcd");
    ASSERT_EQ(launcher_model_new_memcard(m, 1, card.c_str()), 1);
    EXPECT_STREQ(m->settings.memcard_path_2, card.c_str());
    EXPECT_EQ(m->memcard[1].created, 1);
    EXPECT_EQ(m->memcard[1].inspected, 1);
    EXPECT_EQ(m->memcard[1].formatted, 1);
    EXPECT_EQ(m->memcard[1].block_mask, 0);
    EXPECT_EQ(read_file(card).size(), kCardBytes);
    EXPECT_EQ(launcher_model_new_memcard(m, 0, ""), 0);
    EXPECT_EQ(launcher_model_new_memcard(m, 0, nullptr), 0);
}

// The card cannot be written: the slot keeps its old path and marks.
TEST_F(MemcardSlots, NewCardThatCannotBeWrittenKeepsTheSlot) {
    const std::string old_card = at("old.mcd");
    card_with_blocks(old_card, {3});
    const Bytes old_bytes = read_file(old_card);
    config.memcard_inspect = ae_memcard_inspect;
    LauncherModel *m = start();
    launcher_model_set_memcard_path(m, 0, old_card.c_str());
    m->memcard[0].created = 1;
    const LauncherMemcardSlot kept = m->memcard[0];
    ASSERT_EQ(kept.block_mask, 0x4);

    write_file(at("plain"), Bytes(10, 1));  // a file where a folder would have to be
    EXPECT_EQ(launcher_model_new_memcard(m, 0, at("plain/sub/card.mcd").c_str()), 0);
    file_write_inject_failure(FILE_WRITE_STEP_WRITE, ENOSPC);  // over the old card itself
    EXPECT_EQ(launcher_model_new_memcard(m, 0, old_card.c_str()), 0);
    file_write_inject_failure(FILE_WRITE_STEP_NONE, 0);
    EXPECT_STREQ(m->settings.memcard_path_1, old_card.c_str());
    EXPECT_EQ(std::memcmp(&m->memcard[0], &kept, sizeof kept), 0);
    EXPECT_TRUE(read_file(old_card) == old_bytes);
    EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>({"old.mcd", "plain"}));
}

TEST_F(MemcardSlots, OnlySlotsZeroAndOneExist) {
    config.memcard_inspect = ae_memcard_inspect;
    LauncherModel *m = start();
    m->settings.memcard_flags[0] = 1;
    const VorlinLauncherCSettings before = m->settings;
    for (int slot : {2, -1, 5}) {
        launcher_model_set_memcard_path(m, slot, at("x.mcd").c_str());
        EXPECT_EQ(launcher_model_new_memcard(m, slot, at("x.mcd").c_str()), 0);
        launcher_model_toggle_memcard(m, slot);
    }
    EXPECT_EQ(std::memcmp(&before, &m->settings, sizeof before), 0);
    EXPECT_TRUE(names_in(scratch.path()).empty());

    m->settings.memcard_flags[1] = 0;
    launcher_model_toggle_memcard(m, 0);
    launcher_model_toggle_memcard(m, 1);
    EXPECT_EQ(m->settings.memcard_flags[0], 0);
    EXPECT_EQ(m->settings.memcard_flags[1], 1);
    launcher_model_toggle_memcard(m, 1);
    EXPECT_EQ(m->settings.memcard_flags[1], 0);
}

}  // namespace
