// The save panel's memory-card slots in the page frame: the titles from
// the slots' paths, the used blocks of a card formatted by the launcher's
// formatter and written by the memory-card code (read through the host's
// inspection) with the accent squares in the screenshot, a full mask, a
// disabled slot's squares at 40 % alpha with its Browse still working, a
// profile declaring three slots, and Browse and New finished by the
// built-in browser.
#include <stdlib.h>

#include <cstring>

#include "devices/memcard.h"
#include "launcher/launcher_pick.h"
#include "launcher/memcard_format.h"
#include "tests/launcher-dashboard/dashboard_world.h"

namespace dash_test {
namespace {

class MemcardSlots : public FrameWorld {
protected:
    void TearDown() override {
        unsetenv("VORLIN_UI_BUILTIN_FILE_PICKER");
        FrameWorld::TearDown();
    }
};

const char *slot_path(LauncherModel *m, int s) { return s ? m->settings.memcard_path_2 : m->settings.memcard_path_1; }

void set_slot_path(LauncherModel *m, int s, const std::string &path) {
    std::snprintf(s ? m->settings.memcard_path_2 : m->settings.memcard_path_1, 512, "%s", path.c_str());
}

// The slot's item with that label.
const UiProbeItem *slot_item(const std::string &label, int s) {
    const std::string inner = "/mcp" + std::to_string(s) + "_";
    for (const UiProbeItem &item : ui_probe_last().items)
        if (item.label == label && item.window.find(inner) != std::string::npos) return &item;
    return nullptr;
}

bool click_item(const UiProbeItem *item) {
    if (!item) return false;
    const UiProbeWindow *w = window_named(item->window);
    return w && page_input::button(w->x + item->x + item->w / 2, w->y + item->y + item->h / 2);
}

// The squares' strip of slot s: its left top and side.
bool strip(int s, float *x, float *y, float *b) {
    const std::string n = note_after("blocks:" + std::to_string(s) + ":");
    return std::sscanf(n.c_str(), "%f,%f,%f", x, y, b) == 3;
}

TEST_F(MemcardSlots, TitlesCountsAndSlots) {
    const std::string fifty(50, 'x');
    LauncherSystemProfile three = kSystemProfilePsx;
    three.memcard_slot_count = 3;
    const ChildEnd end = run_steps(
        [](LauncherModel *m) { m->view = 0; },
        {
            [](LauncherModel *m, Checks &) {
                resize(1100, 900);
                set_slot_path(m, 0, "/some/where/card1.mcd");
                set_slot_path(m, 1, "/some/where/");
                m->memcard[1].inspected = 1;
                m->memcard[1].block_mask = 0x7FFF;
            },
            [&](LauncherModel *m, Checks &c) {
                c.yes(has_text_part("card1.mcd"), "title card1.mcd: " + all_texts());
                c.yes(has_text_part("Memory Card 2"), "title of a path ending in /");
                c.yes(has_text_part("15 / 15"), "full mask");
                c.yes(child_window("mcc0") && child_window("mcc1") && !child_window("mcc2"), "two slots");
                set_slot_path(m, 0, "C:\\cards\\" + fifty + ".mcd");
                set_slot_path(m, 1, "");
            },
            [&](LauncherModel *m, Checks &c) {
                c.yes(has_text_part(fifty.substr(0, 39)) && !has_text_part(fifty.substr(0, 40)),
                      "long name not cut to 39: " + all_texts());
                c.yes(has_text_part("Memory Card 2"), "empty path");
                m->profile = &three;
            },
            [&](LauncherModel *m, Checks &c) {
                c.yes(child_window("mcc0") && child_window("mcc1") && !child_window("mcc2"), "three declared, two shown");
                m->profile = &kSystemProfilePsx;
            },
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// A card formatted by the launcher with blocks 1 to 3 written through the
// memory-card code's sector writes (a directory frame in use each).
std::string three_block_card(const std::string &path) {
    if (vorlinui_memcard_format_file(path.c_str()) != 0) return "format failed";
    MemcardSlotConfig cfg{path.c_str(), 1, nullptr, 0};
    memcard_init_slots(nullptr, &cfg);
    for (int sector = 1; sector <= 3; ++sector) {
        uint8_t frame[MEMCARD_SECTOR_BYTES] = {};
        if (memcard_read_sector(0, sector, frame) != 0) return "read failed";
        frame[0] = 0x51; // in use, first block of a save
        frame[8] = 0xFF, frame[9] = 0xFF; // no next block
        uint8_t x = 0;
        for (int i = 0; i < 127; ++i) x ^= frame[i];
        frame[127] = x;
        if (memcard_write_sector(0, sector, frame) != 0) return "write failed";
    }
    memcard_flush(0);
    return "";
}

TEST_F(MemcardSlots, UsedBlocksAndDisabledAlpha) {
    const std::string card = scratch.file("three.mcd");
    ASSERT_EQ(three_block_card(card), "");
    VorlinLauncherCMemcard seen{};
    ASSERT_NE(ae_memcard_inspect(card.c_str(), &seen), 0);
    int used = 0;
    for (unsigned char u : seen.in_use) used += u != 0;
    ASSERT_EQ(used, 3);
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    setenv("VORLIN_UI_BUILTIN_FILE_PICKER", "1", 1);
    const std::string shot = kept_shot("memcard_blocks.png");
    std::remove(shot.c_str());
    setenv("LNG_SCRIPT", shot_script(16, shot).c_str(), 1);
    static float s0[3], s1[3];
    static std::string slot2;
    const LauncherTheme th = launcher_theme_from_key(config.theme_key);
    const ChildEnd end = run_steps(
        [&](LauncherModel *m) {
            m->view = 0;
            launcher_model_set_memcard_path(m, 0, card.c_str());
            m->settings.memcard_flags[0] = 1;
            m->settings.memcard_flags[1] = 0;
            m->memcard[1].inspected = 1;
            m->memcard[1].block_mask = 0;
        },
        {
            [](LauncherModel *, Checks &) { resize(1100, 900); },
            [&](LauncherModel *, Checks &c) {
                c.yes(has_text_part("3 / 15"), "3 / 15: " + all_texts());
                c.yes(strip(0, &s0[0], &s0[1], &s0[2]) && strip(1, &s1[0], &s1[1], &s1[2]), "no strips");
            },
            [](LauncherModel *m, Checks &c) {
                slot2 = slot_path(m, 1);
                c.yes(click_item(slot_item("Browse", 1)), "no Browse in slot 2");
            },
            [](LauncherModel *, Checks &c) {
                c.yes(g_picker.open, "Browse of the disabled slot opened nothing");
                c.eq(std::string(g_picker.title), std::string("Select memory card image"), "picker title");
                builtin_picker_finish(nullptr);
            },
        },
        [&](LauncherModel *m, int) -> std::string {
            std::string out;
            if (slot2 != slot_path(m, 1)) out += "cancelled pick changed slot 2\n";
            for (int i = 0; i < 15; ++i) {
                unsigned char px[3];
                const int x = int(s0[0] + float(i) * (s0[2] + 4.0f) + s0[2] / 2), y = int(s0[1] + s0[2] / 2);
                if (!pixel_at(shot, x, y, px)) return out + "no screenshot\n";
                out += pixel_near(px, i < 3 ? th.accent : th.bg_frame, 6, "slot 1 square " + std::to_string(i + 1));
            }
            // The disabled slot: the free squares' colour at 40 % over what is behind them (the
            // 4-pixel gap after the first square shows it).
            unsigned char under[3], px[3];
            const int y = int(s1[1] + s1[2] / 2);
            if (!pixel_at(shot, int(s1[0] + s1[2] + 2.0f), y, under) ||
                !pixel_at(shot, int(s1[0] + s1[2] / 2), y, px))
                return out + "no screenshot\n";
            const LauncherColor behind{under[0] / 255.0f, under[1] / 255.0f, under[2] / 255.0f, 1.0f};
            out += pixel_near(px, mix(th.bg_frame, 0.4f, behind, 0.6f), 3, "disabled square at 40 %");
            return out;
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace dash_test
