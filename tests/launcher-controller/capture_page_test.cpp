// Captures completed by the frame loop's routing with real events in the
// Controller view: a clicked slot takes the next key, a mouse button
// while mouse buttons are accepted, Escape leaves it as it was, a click
// on "< Back" while a capture waits does not reach the page frame, and a
// window close during a capture ends the loop without binding anything.
#include "tests/launcher-controller/controller_world.h"

#include "input/launcher_binds.h"
#include "launcher/launcher_ops.h"

namespace controller_test {
namespace {

// Sends SDL events through the page's real loop and checks in a later step what the capture did
// with them. The first test arms its captures by clicking slots, and each of its stages builds on
// the binding left by the one before. The other two arm captures through model calls, because they
// are about what a click elsewhere or a closing window does while one is pending.
class CapturePage : public ControllerWorld {};

TEST_F(CapturePage, AClickedSlotTakesAKeyOrAMouseButton) {
    std::vector<Step> steps;
    // Row 0, column 1 is Cross; its primary slot is button 2 * (0 * 3 + 1) + 0 = 2 in drawing
    // order.
    steps.push_back([](LauncherModel *, Checks &c) { c.yes(click_item(key_slot_at(0, 1, 0)), "Cross's primary"); });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.yes(m->capture_active && m->capture_target == kCross && m->capture_slot == 0, "capture armed");
        c.eq(shown(key_slot_at(0, 1, 0)), std::string("[ press... ]"), "capturing slot");
        c.yes(has_text("Map a key to Cross (Esc cancels, Backspace unbinds)"), "prompt");
        page_input::key(SDLK_K, SDL_SCANCODE_K);
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.yes(!m->capture_active, "capture over");
        c.eq(std::string(m->key_labels[0][kCross]), std::string("K"), "Cross's primary");
        c.yes(click_item(key_slot_at(0, 1, 1)), "Cross's alternate");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.yes(has_text("Map an alternate key / mouse button to Cross (Esc cancels, Backspace unbinds)"), "alt prompt");
        c.yes(m->capture_mouse_ok, "mouse buttons accepted");
        const UiProbeItem *slot = key_slot_at(0, 1, 1);
        float x = 0, y = 0;
        // Button 3 is the right button, which on a bound slot outside a capture clears it; here it
        // must be bound instead. If the slot is not found, no press is sent at (0, 0).
        c.yes(centre_of(slot, &x, &y) && page_input::button(x, y, 3), "mouse button 3");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.yes(!m->capture_active, "capture over after the mouse button");
        c.eq(std::string(m->alt_key_labels[0][kCross]), std::string("Mouse3"), "Cross's alternate");
        // The primary slot is armed again while it holds K, so that Escape has a binding to
        // preserve.
        c.yes(click_item(key_slot_at(0, 1, 0)), "Cross's primary again");
    });
    steps.push_back([](LauncherModel *, Checks &) { page_input::key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE); });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.yes(!m->capture_active, "Escape ended the capture");
        c.eq(std::string(m->key_labels[0][kCross]), std::string("K"), "Cross's primary after Escape");
    });
    const ChildEnd end = run_view(nullptr, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(CapturePage, AClickOnBackWhileACaptureWaitsLeavesTheView) {
    struct Case {
        const char *name;
        void (*arm)(LauncherModel *);
    };
    static const Case cases[] = {
        {"key", [](LauncherModel *m) { launcher_model_begin_capture(m, kCross); }},
        {"hotkey", [](LauncherModel *m) { launcher_model_begin_hk_capture(m, 4); }},
        {"camera", [](LauncherModel *m) { launcher_model_begin_camera_capture(m, 1); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Static so that the steps, which capture nothing, can read it. It is set anew for each
        // case, and run_view returns before the next case replaces it.
        static const Case *s_case;
        s_case = &k;
        std::vector<Step> steps;
        steps.push_back([](LauncherModel *m, Checks &c) {
            // Back is looked for before the capture is armed, so a missing button is not mistaken
            // for an effect of the capture.
            c.yes(item_in("< Back") != nullptr, "Back drawn");
            s_case->arm(m);
        });
        steps.push_back([](LauncherModel *, Checks &c) { c.yes(click_item(item_in("< Back")), "Back clicked"); });
        steps.push_back([](LauncherModel *m, Checks &c) {
            // View 2 is the one set in the preparation below; had the click reached Back, the view
            // would have changed.
            c.eq(m->view, 2, "view after the click");
            // The step does not look at which kind was armed, so it cancels all three.
            launcher_model_cancel_capture(m);
            launcher_model_cancel_hk_capture(m);
            launcher_model_cancel_camera_capture(m);
        });
        const ChildEnd end = run_view(
            [](LauncherModel *m) {
                page_box().width = 0.0f;  // the shell's own Controller view
                m->view = 2;
            },
            steps);
        ASSERT_TRUE(end.exited && end.status == 0) << end.err;
        EXPECT_EQ(end.report, "") << end.err;
    }
}

TEST_F(CapturePage, AWindowCloseDuringACaptureEndsTheLoopAndBindsNothing) {
    // Shared by the first step, which saves the label before the capture starts, and the final
    // check after the loop.
    static std::string s_before;
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *m, Checks &) {
        s_before = m->key_labels[0][kCross];
        launcher_model_begin_capture(m, kCross);
    });
    steps.push_back([](LauncherModel *, Checks &) {
        SDL_Event e;
        // Clears the fields that are not set below, which would otherwise hold indeterminate
        // values.
        std::memset(&e, 0, sizeof e);
        e.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
        // The close request has to name the page's own window.
        e.window.windowID = SDL_GetWindowID(page_input::window());
        page_input::push(e);
    });
    // Never reached: the loop ends after the frame that took the close.
    steps.push_back([](LauncherModel *, Checks &) {});
    // run_steps is called directly because run_view takes no final check, so the page setup that
    // run_view would provide is done here.
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            page_box().width = 1500.0f;
            page_body() = controller_view;
            g_after = draw_players_page;
            m->view = 6;
            launcher_model_set_source(m, 0, 1, 0, nullptr, nullptr);
        },
        steps,
        [](LauncherModel *m, int) {
            std::string report;
            // The capture must still be pending after the loop: the close neither completes nor
            // cancels it.
            if (!m->capture_active) report += "the capture ended\n";
            if (s_before != m->key_labels[0][kCross]) report += "Cross's key changed\n";
            if (steps_run() != 2) report += "steps run: " + std::to_string(steps_run()) + "\n";
            return report;
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    // The harness reports the third step as not run: that is the point.
    EXPECT_EQ(end.report, "only 2 of 3 steps ran\n") << end.err;
}

}  // namespace
}  // namespace controller_test
