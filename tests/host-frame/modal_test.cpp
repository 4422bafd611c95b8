// The modal loops through doubles of the savestate and rewind calls and the
// host frame's tick and pause. The save-state menu: what closes it, the
// slot moves and their wrap, the gamepad's direction repeat, loads and
// saves, the input guard, freeze detection paused, the guest held, and a
// SIGINT while it is open. The rewind view: its navigation inputs and the
// key that closes it. Each pause of a loop moves the tick 8 ms on and lets
// the test act.
#include <signal.h>
#include <unistd.h>

#include "core/psx_cycles.h"
#include "host/crash_report.h"
#include "host/savestate_menu.h"
#include "tests/host-frame/frame_world.h"

namespace frame_test {
namespace {

class Menu : public FrameWorld {
protected:
    // The menu's slot as last published.
    int slot() const { return records().menu.empty() ? -1 : records().menu.back().slot; }
    bool open() const { return !records().menu.empty() && records().menu.back().open; }
    // The loop's passes, each given its step (null: none), counted from 0.
    void script(std::vector<std::function<void()>> steps) {
        g_passes = 0;
        g_between_passes = [steps](int pass) {
            if (size_t(pass) < steps.size() && steps[size_t(pass)]) steps[size_t(pass)]();
        };
    }
};

TEST_F(Menu, TheKeyThatOpenedItStillHeldDoesNotCloseItANewPressAfterReleaseDoes) {
    const uint64_t guest_clock = psx_get_cycle_count();
    int open_passes = 0;
    script({
        [] { push_key(kKeyMenu); },         // still held since opening
        [] { push_key(kKeyMenu, true, 0, true); },
        [] { push_key(kKeyMenu, false); },  // released
        nullptr,
        [] { push_key(kKeyMenu); },         // pressed again
    });
    push_key(kKeyMenu);
    frame();
    open_passes = g_passes;
    const Records &r = records();
    EXPECT_EQ(open_passes, 6) << "it closed in the sixth pass, on the new press";
    EXPECT_EQ(r.menu, (std::vector<MenuState>{{1, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(r.osd, (std::vector<Osd>{{"Save states closed", 800}}));
    EXPECT_EQ(r.freeze_paused, (std::vector<int>{1, 0}));
    EXPECT_EQ(g_savestate_input_guard_min_until, uint32_t(g_now_ms + 90));
    EXPECT_EQ(g_savestate_input_guard_max_until, uint32_t(g_now_ms + 700));
    EXPECT_EQ(psx_get_cycle_count(), guest_clock) << "the guest did not run while the menu was open";
}

TEST_F(Menu, TheGamepadChordHeldFromOpeningDoesNotCloseItASecondPressDoes) {
    use_gamepad();
    g_hotkey_pad_save_state_menu = 1000 + (1 << BACK) + (1 << RSHOULDER);
    VirtualPad &pad = *pad_;
    auto chord = [&pad](bool down) {
        pad.button(BACK, down);
        pad.button(RSHOULDER, down);
    };
    chord(true);
    script({nullptr, nullptr, [&] { chord(false); }, nullptr, [&] { chord(true); }, [&] { chord(false); }});
    frame();
    EXPECT_EQ(records().menu, (std::vector<MenuState>{{1, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(records().osd, (std::vector<Osd>{{"Save states closed", 800}}));
    EXPECT_EQ(g_passes, 6) << "closed by the second press, not while held from opening";

    // The chord still held into the next frame is no new press there: the
    // menu stays shut.
    g_between_passes = nullptr;
    chord(true);
    frame();
    chord(false);
    frame();
    EXPECT_EQ(records().menu.size(), 2u);
}

TEST_F(Menu, SlotsWrapAroundBothWaysAndDigitKeysSelect) {
    script({
        [] { push_key(SDLK_LEFT); },    // 0 -> 11
        [] { push_key(SDLK_RIGHT); },   // 11 -> 0
        [] { push_key(SDLK_UP); },      // 0 -> 11
        [] { push_key(SDLK_DOWN); },    // 11 -> 0
        [] { push_key(SDLK_3); },       // slot 2
        [] { push_key(SDLK_0); },       // slot 9
        [] { push_key(SDLK_MINUS); },   // slot 10
        [] { push_key(SDLK_EQUALS); },  // slot 11
        [] { push_key(SDLK_DOWN, true, 0, true); },  // a repeat: ignored
        [] { push_key(SDLK_BACKSPACE); },
    });
    push_key(kKeyMenu);
    frame();
    std::vector<int> slots;
    for (const MenuState &m : records().menu) slots.push_back(m.slot);
    EXPECT_EQ(slots, (std::vector<int>{0, 11, 0, 11, 0, 2, 9, 10, 11, 11}));
    EXPECT_FALSE(open());
    savestate_menu_move(-13);
    EXPECT_EQ(slot(), 10);
}

TEST_F(Menu, AHeldDirectionRepeatsEvery160MsAndAChangeOfDirectionStepsAtOnce) {
    use_gamepad();
    VirtualPad &pad = *pad_;
    std::vector<std::function<void()>> steps(80);
    steps[0] = [&pad] { pad.button(DRIGHT, true); };
    // Held from the second pass: steps at 8, 168 and 328 ms of the loop;
    // at 408 ms (80 ms after the last step) the stick goes left.
    steps[50] = [&pad] {
        pad.button(DRIGHT, false);
        pad.axis(0, -20000);
    };
    steps[60] = [&pad] { pad.axis(0, 0); };
    steps[70] = [] { push_key(SDLK_ESCAPE); };
    script(steps);
    push_key(kKeyMenu);
    frame();
    const std::vector<MenuState> &m = records().menu;
    ASSERT_EQ(m.size(), 6u);
    EXPECT_EQ(m[1].slot, 1);
    EXPECT_EQ(m[2].slot, 2);
    EXPECT_EQ(m[3].slot, 3);
    EXPECT_EQ(m[4].slot, 2);
    EXPECT_EQ(m[2].at_ms - m[1].at_ms, 160u);
    EXPECT_EQ(m[3].at_ms - m[2].at_ms, 160u);
    EXPECT_EQ(m[4].at_ms - m[3].at_ms, 80u) << "the new direction stepped at once";
    EXPECT_FALSE(m[5].open);
}

TEST_F(Menu, LoadsAndSavesOfTheSelectedSlot) {
    Records &r = records();
    r.slot_filled[4] = true;
    script({
        [] { push_key(SDLK_3); },
        [] { push_key(SDLK_L); },                         // slot 3 is empty
        [] { push_key(SDLK_5); },
        [] { push_key(SDLK_RETURN); },                    // loads slot 5: closes
    });
    push_key(kKeyMenu);
    frame();
    EXPECT_EQ(r.osd, (std::vector<Osd>{{"Slot 3 is empty", 1200}}));
    EXPECT_EQ(r.loads, (std::vector<int>{4}));
    EXPECT_EQ(r.menu.back(), (MenuState{0, 4, 0}));
    EXPECT_EQ(g_passes, 5);
    EXPECT_EQ(g_savestate_input_guard_min_until, uint32_t(g_now_ms + 90));
    EXPECT_EQ(g_savestate_input_guard_max_until, uint32_t(g_now_ms + 700));

    // A refused load keeps the menu open; Shift+Enter and s save, and the
    // staged save closes it without a message.
    r.load_answer = 0;
    r.save_answer = 0;
    script({
        [] { push_key(SDLK_RETURN); },
        [] { push_key(SDLK_RETURN, true, SDL_KMOD_LSHIFT); },
        [] {
            records().save_answer = 1;
            push_key(SDLK_S);
        },
    });
    push_key(kKeyMenu);
    frame();
    EXPECT_EQ(r.loads, (std::vector<int>{4, 4}));
    EXPECT_EQ(r.saves, (std::vector<int>{4, 4}));
    EXPECT_EQ(g_passes, 4);
    EXPECT_FALSE(open());
    EXPECT_EQ(r.osd.size(), 1u);
}

TEST_F(Menu, TheGamepadLoadsSavesAndCancels) {
    use_gamepad();
    VirtualPad &pad = *pad_;
    Records &r = records();
    r.slot_filled[0] = true;
    r.load_answer = 0;
    script({
        [&pad] { pad.button(SOUTH, true); },   // load, refused
        nullptr,                                // held: no second load
        [&pad] { pad.button(SOUTH, false); },
        [&pad] { pad.button(EAST, true); },    // cancel
    });
    push_key(kKeyMenu);
    frame();
    pad.button(EAST, false);
    EXPECT_EQ(r.loads, (std::vector<int>{0}));
    EXPECT_EQ(r.osd, (std::vector<Osd>{{"Save states closed", 800}}));

    script({[&pad] { pad.button(WEST, true); }});
    push_key(kKeyMenu);
    frame();
    pad.button(WEST, false);
    EXPECT_EQ(r.saves, (std::vector<int>{0}));
    EXPECT_FALSE(open());
}

TEST_F(Menu, ASigintWhileItIsOpenEndsTheProcessWithStatusZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DeathDir dir("host_frame_sigint");
    EXPECT_EXIT(
        {
            dir.enter();
            psx_crash_trace_install_handlers();
            script({nullptr, [] { raise(SIGINT); }});
            push_key(kKeyMenu);
            frame();
            std::_Exit(98);  // the menu closed without the soft exit
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_NE(dir.read("psx_last_run_report.json").find("\"exit_origin\": \"signal_sigint\""), std::string::npos);
}

TEST_F(FrameWorld, TheRewindViewHoldsTheGuestAndPassesItsNavigationOn) {
    use_gamepad();
    VirtualPad &pad = *pad_;
    Records &r = records();
    r.rewind_open = 1;
    std::vector<std::function<void()>> steps = {
        [] { g_keys[SDL_SCANCODE_LEFT] = true; },
        [&pad] {
            g_keys[SDL_SCANCODE_LEFT] = false;
            pad.axis(0, 20000);       // right
            pad.button(SOUTH, true);  // confirm
        },
        [&pad] {
            pad.axis(0, 0);
            pad.button(SOUTH, false);
            pad.button(RSTICK, true);  // cancel
        },
        [&pad] {
            pad.button(RSTICK, false);
            push_key(kKeyRewind, true, 0, true);  // a repeat: no toggle
        },
        [] { push_key(kKeyRewind); },
    };
    g_passes = 0;
    g_between_passes = [steps](int pass) {
        if (size_t(pass) < steps.size()) steps[size_t(pass)]();
    };
    frame();
    ASSERT_EQ(r.nav.size(), 6u);
    auto nav = [&r](size_t i) { return std::vector<int>{r.nav[i].left, r.nav[i].right, r.nav[i].confirm, r.nav[i].cancel}; };
    EXPECT_EQ(nav(0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(nav(1), (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(nav(2), (std::vector<int>{0, 1, 1, 0}));
    EXPECT_EQ(nav(3), (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(r.rewind_toggles, 1);
    EXPECT_EQ(r.rewind_open, 0);
    EXPECT_EQ(r.freeze_paused, (std::vector<int>{1, 0}));
    EXPECT_EQ(g_savestate_input_guard_min_until, uint32_t(g_now_ms + 90));
    EXPECT_EQ(g_savestate_input_guard_max_until, uint32_t(g_now_ms + 700));
}

}  // namespace
}  // namespace frame_test
