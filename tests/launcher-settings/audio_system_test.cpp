// The AUDIO and SYSTEM panels: the volume's steps with the value text of
// the frame's start, high-quality SPU, the language and device rows with
// and without their host lists; OpenBIOS, our BIOS picked through the
// built-in browser and "Use OpenBIOS", the FMV optimisation's states, the
// panel's absence when no BIOS applies, and the required-BIOS form.
#include <cstdio>
#include <cstring>

#include "launcher/launcher_choices.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_shell.h"
#include "tests/launcher-settings/settings_world.h"

namespace settings_test {
namespace {

// Drives the AUDIO and SYSTEM panels through run_page with a list of steps, each of which changes
// the model or sends input and leaves the result for a later step to read. What was drawn is read
// back from the probe's record of texts and items, and what was stored from the model. Values that
// must outlast one step sit in function statics, and the order of the steps matters, since a click
// or hover takes effect after the step that sent it. Failed checks gather in the child's report,
// which must end up empty.
class SettingsAudio : public SettingsWorld {};
class SettingsSystem : public SettingsWorld {
protected:
    void SetUp() override {
        SettingsWorld::SetUp();
        // The BIOS test works on g_picker and its modal window, so the built-in browser has to be
        // the one that opens. TearDown removes the variable again, or later tests in this process
        // would inherit it.
        setenv("VORLIN_UI_BUILTIN_FILE_PICKER", "1", 1);
    }
    void TearDown() override {
        unsetenv("VORLIN_UI_BUILTIN_FILE_PICKER");
        SettingsWorld::TearDown();
    }
};

// The two lists end differently: the language list goes with a separate count, while the device
// list is closed by nullptr and has no count set.
const char *const kLanguages[] = {"English", "Deutsch"};
const char *const kDevices[] = {"Speakers", "Headset", nullptr};

// The first line of this frame or of the last record starting with the
// label ("" when none).
std::string line_of(const std::vector<std::string> &lines, const std::string &label) {
    // The space after the label keeps a longer word from matching: "BIOS" finds "BIOS OpenBIOS [
    // Browse ]" but would not find "BIOSES".
    for (const std::string &line : lines)
        if (line == label || line.rfind(label + " ", 0) == 0) return line;
    return "";
}

TEST_F(SettingsAudio, VolumeStepsSpuLanguageAndDevices) {
    struct Row {
        int start;
        const char *button;
        int after;
    };
    // Both rows press against an end of the range: "+" at 100 stays at 100, and "-" at 3 stops at
    // 0 instead of going negative.
    static const Row kRows[] = {{100, "+", 100}, {3, "-", 0}};
    static int s_prev = -1;
    static std::string s_click_line;
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *, Checks &) {
        // Runs in each frame and compares the volume with that of the frame before. In the frame
        // where it changes, the minus button's line is kept; for 3 going to 0 that line must still
        // read 3%, because the text shows the value from the frame's start.
        page_box().every = [](LauncherModel *m) {
            if (s_prev >= 0 && m->settings.Volume != s_prev) s_click_line = line_of(frame_lines(), "[ - ]");
            s_prev = m->settings.Volume;
        };
    });
    for (const Row &row : kRows) {
        steps.push_back([row](LauncherModel *m, Checks &) {
            m->settings.Volume = row.start;
            // A negative s_prev switches off the comparison for one frame, so that setting the
            // start value is not taken for a click.
            s_prev = -1;
            s_click_line.clear();
        });
        steps.push_back([row](LauncherModel *, Checks &c) {
            c.yes(click_item(probe_item(item_id("audio", {"vol", row.button}))), "volume button not clicked");
        });
        steps.push_back([row](LauncherModel *m, Checks &c) {
            const std::string what = std::string(row.button) + " at " + std::to_string(row.start);
            c.eq(m->settings.Volume, row.after, what.c_str());
            // At 100 the "+" changes nothing, so the hook records no line and there is no click
            // frame to compare.
            if (row.after != row.start)
                c.eq(s_click_line, "[ - ] " + std::to_string(row.start) + "% [ + ]", ("click frame of " + what).c_str());
            c.eq(line_of(ui_probe_last().texts, "[ - ]"), "[ - ] " + std::to_string(row.after) + "% [ + ]",
                 ("value after " + what).c_str());
        });
    }
    steps.push_back([](LauncherModel *m, Checks &c) {
        // The hook has to go before s_prev is reused below for the SPU setting; otherwise it would
        // keep overwriting it with the volume.
        page_box().every = nullptr;
        c.yes(!has_text("LOCALIZATION") && line_of(ui_probe_last().texts, "Language").empty(),
              "language row without a list");
        c.yes(line_of(ui_probe_last().texts, "Output device").empty(), "device row on this host");
        c.yes(!has_text_part("Enable MSU-1 music"), "streamed music on this host");
        c.eq(m->offers_spu_quality, 1, "the host offers high-quality SPU");
        c.yes(click_item(probe_item(item_id("audio", {"##spuhq"}))), "High-quality SPU not clicked");
        s_prev = m->settings.spu_hq;
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(m->settings.spu_hq, s_prev ? 0 : 1, "High-quality SPU toggled");
        const UiProbeItem *box = probe_item(item_id("audio", {"##spuhq"}));
        c.yes(box && box->checked == (m->settings.spu_hq != 0), "SPU box state");
        m->languages = kLanguages;
        m->language_count = 2;
        m->audio_devices = kDevices;
        m->settings.audio_device[0] = 0;
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        c.yes(has_text("LOCALIZATION"), "no LOCALIZATION heading");
        c.eq(line_of(ui_probe_last().texts, "Language"), std::string("Language [ English ]"), "language row");
        c.eq(line_of(ui_probe_last().texts, "Output device"), std::string("Output device { (system default) }"),
             "device preview");
        c.yes(click_item(probe_item(item_id("audio", {"##audiodev"}))), "device combo not clicked");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        // "##Combo_00" is the window name Dear ImGui gives to the popup of a combo that is not
        // nested in another one.
        const UiProbeItem *none = item_in("(system default)", "##Combo_00");
        c.yes(none && none->selected, "(system default) not selected for an empty name");
        for (const char *name : {"Speakers", "Headset"}) {
            const UiProbeItem *item = item_in(name, "##Combo_00");
            c.yes(item && !item->selected, std::string(name) + " missing or selected");
        }
        c.yes(click_item(item_in("Headset", "##Combo_00")), "Headset not clicked");
        (void)m;
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(std::string(m->settings.audio_device), std::string("Headset"), "device stored");
        // A name that is not in kDevices, like a device unplugged since it was chosen. The preview
        // must go on showing it, and no row of the list may count as selected.
        std::snprintf(m->settings.audio_device, sizeof m->settings.audio_device, "%s", "Gone");
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        c.eq(line_of(ui_probe_last().texts, "Output device"), std::string("Output device { Gone }"),
             "preview of a missing device");
        c.yes(click_item(probe_item(item_id("audio", {"##audiodev"}))), "device combo not clicked");
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        int selected = 0, rows = 0;
        for (const UiProbeItem &item : ui_probe_last().items)
            if (item.window == "##Combo_00" && !item.label.empty()) {
                ++rows;
                selected += item.selected;
            }
        // "(system default)" plus the two devices; the closing nullptr must not produce a row of
        // its own.
        c.eq(rows, 3, "device rows");
        c.eq(selected, 0, "rows selected for a missing device");
    });
    const ChildEnd end = run_page(1200.0f, nullptr, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// Does nothing and reports 0. The test needs a non-null function in pgo_optimize to make the
// button appear, and it stops at the confirmation, before a job would be started.
int pgo_job(const char *, char *, size_t, char *, size_t, VorlinLauncherCProgressFn, void *) { return 0; }

// The SYSTEM panel's button labelled label.
const UiProbeItem *system_button(const char *label) { return probe_item(item_id("system", {label})); }

TEST_F(SettingsSystem, OpenBiosOurBiosAndTheFmvOptimisation) {
    static const std::string bios = PSX_KIT_BIOS;
    static int s_muted = 0;
    struct Fmv {
        int selected;
        const char *size;
        int busy;
        bool enabled;
        const char *tip;
    };
    // One row for each state of the button: no disc, a disc whose size text is still "--", a disc
    // while a job runs, and a disc with nothing in the way. The second row shows that rom_selected
    // alone is not enough. The enabled row must stay last, because the click after the loop relies
    // on the state it leaves.
    static const Fmv kFmv[] = {
        {0, "", 0, false, "Select a disc image first."},
        {1, "--", 0, false, "Select a disc image first."},
        {1, "1.2 MB", 1, false, "A build job is already running."},
        {1, "1.2 MB", 0, true,
         "Instrument \xE2\x86\x92 play intro (~3 min) \xE2\x86\x92 rebuild with PGO. Uses existing generated C (no setup "
         "wizard)."},
    };
    std::vector<Step> steps{
        [](LauncherModel *m, Checks &c) {
            c.eq(std::string(m->settings.bios_path), std::string(""), "BIOS at start");
            const std::string line = line_of(ui_probe_last().texts, "BIOS");
            c.eq(line, std::string("BIOS OpenBIOS [ Browse ]"), "BIOS row");
            // Counts the vertices in the dimmed text colour while "OpenBIOS" is on screen, as the
            // base for the comparison made once a file is chosen.
            s_muted = vertices_in("system", g_th->text_dim);
            const UiProbeItem *use = system_button("Use OpenBIOS");
            c.yes(use && use->disabled, "Use OpenBIOS enabled without a BIOS");
            c.yes(hover_item(use), "Use OpenBIOS not hovered");
        },
        let_delay_pass,
        [](LauncherModel *, Checks &c) {
            c.yes(tip_seen().shown && has_text("OpenBIOS is already selected."), "Use OpenBIOS tooltip: " + all_texts());
            c.yes(click_item(system_button("Browse")), "Browse not clicked");
        },
        [](LauncherModel *, Checks &c) {
            c.yes(g_picker.open && g_picker.mode == PickOpen, "browser not open");
            c.eq(std::string(g_picker.title), std::string("Select BIOS file"), "browser title");
            // A click on the browser's heading: its name field gives up the
            // focus (a focused field keeps its own copy of the text).
            const UiProbeWindow *w = window_named("##builtin_picker_modal");
            c.yes(w && page_input::button(w->x + w->w - 30.0f, w->y + 12.0f), "no browser");
        },
        [](LauncherModel *, Checks &c) {
            std::snprintf(g_picker.selected, sizeof g_picker.selected, "%s", bios.c_str());
            c.yes(click_item(item_in("Use selected file", "##builtin_picker_modal")), "no Use selected file");
        },
        [](LauncherModel *m, Checks &) {
            // A BIOS that needs preparing waits behind "Switch BIOS?": accepted.
            if (m->bios_switch_pending) launcher_model_bios_confirm_accept(m);
        },
        [](LauncherModel *m, Checks &c) {
            c.yes(std::string(m->settings.bios_path).find("kit_bios.bin") != std::string::npos,
                  "BIOS not selected: [" + std::string(m->settings.bios_path) + "] " + m->bios_status);
            const std::string line = line_of(ui_probe_last().texts, "BIOS");
            const std::string path = m->settings.bios_path;
            c.yes(line.find("kit_bios.bin [ Browse ]") != std::string::npos, "BIOS row with our BIOS: " + line);
            // "OpenBIOS" was muted; the path is not (the label "BIOS" is in both).
            const int muted = vertices_in("system", g_th->text_dim);
            // Each visible glyph is drawn with four vertices, so losing the eight letters of
            // "OpenBIOS" must take away at least 32: from 60 down to 28 passes, down to 40 does
            // not. The check for a non-negative count comes first, because a negative one would
            // make the difference large enough by itself.
            c.yes(muted >= 0 && s_muted - muted >= 4 * 8,
                  "OpenBIOS not muted: " + std::to_string(s_muted) + " then " + std::to_string(muted));
            // The length of the path depends on where the kit's BIOS lies, so shortening is
            // checked just for paths over 70 bytes. The three escaped bytes are the ellipsis in
            // UTF-8.
            if (path.size() > 70)
                c.yes(line.find("\xE2\x80\xA6") != std::string::npos && line.find(path) == std::string::npos,
                      "path not shortened from the left: " + line);
            const UiProbeItem *use = system_button("Use OpenBIOS");
            c.yes(use && !use->disabled, "Use OpenBIOS disabled with our BIOS");
            c.yes(click_item(use), "Use OpenBIOS not clicked");
        },
        [](LauncherModel *m, Checks &c) {
            c.eq(std::string(m->settings.bios_path), std::string(""), "BIOS after Use OpenBIOS");
            // The button depends on pgo_optimize being set, so its absence is checked in the last
            // step before the slot is filled.
            c.yes(!system_button("Optimize FMV Playback"), "FMV optimisation without its slot");
            m->pgo_optimize = pgo_job;
        },
    };
    for (const Fmv &row : kFmv) {
        steps.push_back([row](LauncherModel *m, Checks &) {
            m->rom_selected = row.selected;
            std::snprintf(m->rom_path, sizeof m->rom_path, "%s", row.selected ? "/discs/game.cue" : "");
            std::snprintf(m->rom_size_text, sizeof m->rom_size_text, "%s", row.size);
            m->busy = row.busy;
            // Off the button first: the library keeps one hover (and its
            // delay timer) on an item until it has been left for a
            // quarter of a second, so each row's hover starts anew.
            page_input::move(1.0f, 1.0f);
        });
        // Longer than the quarter of a second after which the library lets go of a hover. The
        // empty step that follows gives it a frame in which that time has passed with the pointer
        // still away.
        steps.push_back([](LauncherModel *, Checks &) { SDL_Delay(300); });
        steps.push_back([](LauncherModel *, Checks &) {});
        steps.push_back([row](LauncherModel *, Checks &c) {
            const UiProbeItem *b = system_button("Optimize FMV Playback");
            c.yes(b && b->disabled == !row.enabled, std::string("FMV button state for ") + row.tip);
            c.yes(hover_item(b), "FMV button not hovered");
        });
        steps.push_back([row](LauncherModel *, Checks &c) {
            // Enabled, its tooltip shows at once; disabled, after the delay.
            if (row.enabled)
                c.yes(tip_seen().shown && tip_seen().timer < ImGui::GetStyle().HoverDelayNormal,
                      "FMV tooltip not at once");
            else
                c.yes(!tip_seen().shown || tip_seen().timer >= ImGui::GetStyle().HoverDelayNormal,
                      std::string("FMV tooltip before the delay: ") + row.tip);
            // Called directly instead of being queued as a step, so that the delay has run out by
            // the time the next step reads the tooltip, while the pointer rests on the button.
            let_delay_pass(nullptr, c);
        });
        steps.push_back([row](LauncherModel *, Checks &c) {
            c.yes(tip_seen().shown && has_lines(row.tip), std::string("FMV tooltip ") + row.tip + ": " + all_texts());
        });
    }
    steps.push_back([](LauncherModel *, Checks &c) {
        c.yes(click_item(system_button("Optimize FMV Playback")), "FMV button not clicked");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(m->pgo_confirm, 1, "confirmation raised");
        c.yes(has_text_part("Optimize FMV Playback?"), "no Optimize FMV Playback? confirmation: " + all_texts());
        // Takes the confirmation down again in the same step that declares the BIOS not
        // applicable, so the last check sees the page without it.
        m->pgo_confirm = 0;
        m->bios_not_applicable = 1;
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        c.yes(!child_window("set_r_system") && !child_window("system"), "SYSTEM without a BIOS that applies");
    });
    const ChildEnd end = run_page(1200.0f, nullptr, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(SettingsSystem, TheRequiredBiosForm) {
    struct Row {
        int usable, mismatch;
        const char *status;
        const char *line;
        bool ok_colour;
    };
    // A non-empty status replaces the standard line, otherwise usable picks "OK" or "required".
    // The good colour needs a usable BIOS without a mismatch: the second row reads "SCPH-1001 OK"
    // and is still drawn as a warning, while the last one keeps the good colour under its own
    // text.
    static const Row kRows[] = {
        {1, 0, "", "SCPH-1001 OK", true},
        {1, 1, "", "SCPH-1001 OK", false},
        {0, 0, "", "SCPH-1001 required", false},
        {0, 1, "Not a BIOS image.", "Not a BIOS image.", false},
        {1, 0, "Checked.", "Checked.", true},
    };
    std::vector<Step> steps;
    for (const Row &row : kRows) {
        steps.push_back([row](LauncherModel *m, Checks &) {
            m->bios_status_text = "SCPH-1001";
            m->bios_usable = row.usable;
            m->bios_mismatch = row.mismatch;
            std::snprintf(m->bios_status, sizeof m->bios_status, "%s", row.status);
            m->settings.bios_path[0] = 0;
        });
        steps.push_back([row](LauncherModel *, Checks &c) {
            const std::string what = std::string("status ") + row.line;
            c.yes(has_text(row.line), what + ": " + all_texts());
            // The value follows usable and ignores the mismatch, so the second row also reads
            // "Found automatically". The path was emptied in the step before, which is why no
            // chosen file is shown.
            c.yes(has_text_part(row.usable ? "BIOS Found automatically" : "BIOS Not selected"), what + " value");
            const int ok = vertices_in("system", g_th->ok), warn = vertices_in("system", g_th->warn);
            // The other colour must have no vertices at all in the panel, so further text there in
            // either colour would upset this check.
            c.yes(row.ok_colour ? ok > 0 && warn == 0 : warn > 0 && ok == 0,
                  what + " colour: ok " + std::to_string(ok) + " warn " + std::to_string(warn));
            // Clear has nothing to forget while the path is empty; it is expected once the step
            // after the loop has stored one.
            c.yes(system_button("Select BIOS...") && !system_button("Clear"), what + " buttons");
        });
    }
    steps.push_back([](LauncherModel *m, Checks &) {
        std::snprintf(m->settings.bios_path, sizeof m->settings.bios_path, "%s", "/bios/scph1001.bin");
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        c.yes(has_text_part("BIOS /bios/scph1001.bin"), "selected BIOS: " + all_texts());
        c.yes(hover_item(system_button("Clear")), "Clear not hovered");
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        // No let_delay_pass stands between the hover and this check, unlike the one for the
        // disabled "Use OpenBIOS", so this tooltip must come up without the long wait.
        c.yes(tip_seen().shown &&
                  has_lines("Forget this file and look for SCPH-1001 automatically (beside the game, then in bios/)."),
              "Clear tooltip: " + all_texts());
    });
    const ChildEnd end = run_page(1200.0f, nullptr, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace settings_test
