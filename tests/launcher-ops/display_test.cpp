// The display and renderer rows: one table per family, each expectation
// worked out by hand from the rows' rules (limits, cycles, labels), and
// the rows the host does not offer left alone.
#include "ops_support.h"

namespace {

using opstest::OpsTest;

using Op = void (*)(LauncherModel *);
using opstest::Label;
using opstest::LabelCase;

// The model is given this pointer and the count 2 as separate fields, so a label added here needs
// every aspect_label_count paired with it raised as well.
const char *const kTwoLabels[] = {"Standard", "Stretched"};

// Tests fill the fixture's config and settings first and call start() afterwards, because start()
// is where host lists and stored settings are resolved. Later changes go straight to the returned
// model.
class DisplayRows : public OpsTest {};

// The row folds several settings into one cycle: the aspect choices first, then the adaptive view
// if offered, then back to the first entry. With neither labels nor a mask, the fixed widescreen
// toggle takes the place of the aspect choices.
TEST_F(DisplayRows, ViewModeRowWalksItsChoices) {
    struct Case {
        // In mask, bit n offers aspect n, and aspect 0 is there without a bit. So 6 (binary 110)
        // gives choices 0, 1 and 2, while 4 (binary 100) gives only 0 and 2.
        const char *name;
        const char *const *labels;
        int label_count, mask, adaptive_offered, view_offered;
        const char *shown[4];  // after each of four presses from index 0
    };
    // The position after the last aspect choice is where the adaptive view sits. With mask 6 and
    // the view offered, four presses go 0 to 1, 1 to 2, 2 to Adaptive and Adaptive to 0. Without
    // the view, the third press already returns to 0.
    const Case cases[] = {
        {"two host labels and the adaptive view", kTwoLabels, 2, 0, 1, 0,
         {"Stretched", "Adaptive", "Standard", "Stretched"}},
        {"two host labels without the adaptive view", kTwoLabels, 2, 0, 0, 0,
         {"Stretched", "Standard", "Stretched", "Standard"}},
        {"mask 6", nullptr, 0, 6, 0, 0,
         {"16:9 (Widescreen)", "21:9 (Ultrawide)", "4:3 (Native)", "16:9 (Widescreen)"}},
        {"mask 6 and the adaptive view", nullptr, 0, 6, 1, 0,
         {"16:9 (Widescreen)", "21:9 (Ultrawide)", "Adaptive", "4:3 (Native)"}},
        {"mask 4", nullptr, 0, 4, 0, 0, {"21:9 (Ultrawide)", "4:3 (Native)", "21:9 (Ultrawide)", "4:3 (Native)"}},
        {"neither, both rows offered", nullptr, 0, 0, 1, 1, {"16:9 fixed", "Adaptive", "Native", "16:9 fixed"}},
        {"neither, fixed widescreen only", nullptr, 0, 0, 0, 1, {"16:9 fixed", "Native", "16:9 fixed", "Native"}},
        {"neither, adaptive only", nullptr, 0, 0, 1, 0, {"Adaptive", "Native", "Adaptive", "Native"}},
        {"nothing offered", nullptr, 0, 0, 0, 0, {"Native", "Native", "Native", "Native"}},
    };
    // One model serves all the cases, so each case has to write every field the row depends on. A
    // field added to the row's rules needs a column here, or one case will leak into the next.
    LauncherModel *m = start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m->aspect_labels = c.labels;
        m->aspect_label_count = c.label_count;
        m->aspect_mask = c.mask;
        m->offers_adaptive_view = c.adaptive_offered;
        m->offers_view_mode = c.view_offered;
        // The case before may have ended on any entry; the first one, for example, stops on index
        // 1. Index and both view flags go back to 0 so that the first press starts from the first
        // entry.
        m->settings.DisplayAspect = 0;
        m->settings.adaptive_view = m->settings.widescreen = 0;
        for (int press = 0; press < 4; ++press) {
            // Presses build on each other: nothing is reset inside this loop, so a wrong step also
            // shifts the labels expected after it.
            launcher_model_cycle_view_mode(m);
            EXPECT_STREQ(launcher_model_view_mode_label(m), c.shown[press]) << "press " << press + 1;
        }
    }
    // The adaptive view on but not offered: the press works the fixed
    // widescreen toggle (when offered) and the label ignores the flag.
    m->aspect_labels = nullptr;
    m->aspect_label_count = m->aspect_mask = m->offers_adaptive_view = 0;
    m->offers_view_mode = 1;
    // This stands for a stored setting that the host no longer supports. If the flag still
    // counted, the label below would read "Adaptive" and the press would not reach the widescreen
    // field.
    m->settings.adaptive_view = 1;
    m->settings.widescreen = 0;
    launcher_model_cycle_view_mode(m);
    EXPECT_EQ(m->settings.widescreen, 1);
    EXPECT_STREQ(launcher_model_view_mode_label(m), "16:9 fixed");
    // With neither view offered, a press still turns a leftover widescreen value of 1 back to 0,
    // so the setting cannot stay stuck on.
    m->offers_view_mode = 0;
    launcher_model_cycle_view_mode(m);
    EXPECT_EQ(m->settings.widescreen, 0);
    // Indexes out of the label range show the nearest label.
    m->aspect_labels = kTwoLabels;
    m->aspect_label_count = 2;
    m->settings.adaptive_view = 0;
    // With two labels, -4 is read as index 0 and 9 as index 1. Only the reading is clamped here;
    // no press is made to step the stored index.
    m->settings.DisplayAspect = -4;
    EXPECT_STREQ(launcher_model_view_mode_label(m), "Standard");
    m->settings.DisplayAspect = 9;
    EXPECT_STREQ(launcher_model_view_mode_label(m), "Stretched");
}

// A press moves to the next offered choice and wraps to 0 after the last. The row holds still only
// when the adaptive view is offered, switched on and the window is fullscreen, all three together;
// the cases drop one condition at a time.
TEST_F(DisplayRows, AspectRowCyclesUnderTheMaskAndFreezesInAdaptiveFullscreen) {
    const char *const three[] = {"A", "B", "C"};
    struct Case {
        const char *name;
        const char *const *labels;
        // adaptive_offered is what the host supports and adaptive is what the user has stored.
        // They are separate columns because a stored 1 must not freeze the row when the host lacks
        // the view.
        int label_count, mask, adaptive_offered, adaptive, fullscreen, start;
        int after[3];
    };
    // Out-of-range starts differ by direction. With three labels, -2 counts as 0 and steps to 1,
    // while 8 counts as the last index, 2, and wraps to 0. Under mask 4 a press from 0 skips 1 and
    // lands on 2. With neither labels nor mask there is nothing to step through, so index 1 stays.
    const Case cases[] = {
        {"mask 6", nullptr, 0, 6, 0, 0, 0, 0, {1, 2, 0}},
        {"mask 4", nullptr, 0, 4, 0, 0, 0, 0, {2, 0, 2}},
        {"mask 2", nullptr, 0, 2, 0, 0, 0, 0, {1, 0, 1}},
        {"mask 6 from an index out of range", nullptr, 0, 6, 0, 0, 0, 7, {0, 1, 2}},
        {"adaptive view in fullscreen", nullptr, 0, 6, 1, 1, 2, 1, {1, 1, 1}},
        {"adaptive view windowed", nullptr, 0, 6, 1, 1, 0, 1, {2, 0, 1}},
        {"adaptive view not offered, fullscreen", nullptr, 0, 6, 0, 1, 1, 1, {2, 0, 1}},
        {"three labels", three, 3, 0, 0, 0, 0, 1, {2, 0, 1}},
        {"three labels from a negative index", three, 3, 0, 0, 0, 0, -2, {1, 2, 0}},
        {"three labels from past the end", three, 3, 0, 0, 0, 0, 8, {0, 1, 2}},
        {"neither labels nor mask", nullptr, 0, 0, 0, 0, 0, 1, {1, 1, 1}},
    };
    LauncherModel *m = start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m->aspect_labels = c.labels;
        m->aspect_label_count = c.label_count;
        m->aspect_mask = c.mask;
        m->offers_adaptive_view = c.adaptive_offered;
        m->settings.adaptive_view = c.adaptive;
        m->settings.Fullscreen = c.fullscreen;
        m->settings.DisplayAspect = c.start;
        // DisplayAspect carries over from press to press, so the three results trace one walk
        // through the cycle and its wrap.
        for (int press = 0; press < 3; ++press) {
            launcher_model_cycle_aspect(m);
            EXPECT_EQ(m->settings.DisplayAspect, c.after[press]) << "press " << press + 1;
        }
    }
    m->aspect_labels = nullptr;
    m->aspect_label_count = 0;
    // The last case left the mask at 0, so these built-in names are found by index alone. Indexes
    // are clamped to 0 to 2: 5 reads as 2 and -1 as 0.
    const std::pair<int, const char *> labels[] = {{0, "4:3 (Native)"},     {1, "16:9 (Widescreen)"},
                                                   {2, "21:9 (Ultrawide)"}, {5, "21:9 (Ultrawide)"},
                                                   {-1, "4:3 (Native)"}};
    for (const auto &[index, text] : labels) {
        m->settings.DisplayAspect = index;
        EXPECT_STREQ(launcher_model_aspect_label(m), text) << index;
    }
    m->aspect_labels = three;
    m->aspect_label_count = 3;
    // A host list is clamped by its own length: with three labels, 4 reads as index 2.
    m->settings.DisplayAspect = 4;
    EXPECT_STREQ(launcher_model_aspect_label(m), "C");

    struct Offer {
        int mask, choice, offered;
    };
    // The answer is a bit test with two exceptions: choice 0 is offered even under mask 0, and
    // choices such as -1 and 3 are refused. The three host labels are still set on the model here,
    // yet choice 1 under mask 4 is refused, so the mask decides and not the label list.
    const Offer offers[] = {{6, 0, 1}, {6, 1, 1}, {6, 2, 1}, {6, 3, 0}, {6, -1, 0}, {4, 1, 0},
                            {4, 2, 1}, {2, 1, 1}, {2, 2, 0}, {0, 0, 1}, {0, 1, 0}};
    for (const Offer &o : offers) {
        m->aspect_mask = o.mask;
        EXPECT_EQ(launcher_model_aspect_offered(m, o.choice), o.offered) << o.mask << " " << o.choice;
    }
}

TEST_F(DisplayRows, WindowSizeRowAndItsLabel) {
    LauncherModel *m = start();
    // The steps are 960, 1280, 1600, 1920 and round again. A width outside that list counts as the
    // first step, which is why 0 goes to 1280 and not to 960.
    const std::pair<int, int> cycle[] = {{960, 1280}, {1280, 1600}, {1600, 1920}, {1920, 960}, {1000, 1280}, {0, 1280}};
    for (const auto &[from, to] : cycle) {
        m->settings.window_width = from;
        launcher_model_cycle_window_size(m);
        EXPECT_EQ(m->settings.window_width, to) << from;
    }
    struct Case {
        int width, aspect;
        const char *label;
    };
    // The height is the width times the aspect's ratio, cut to a whole number: 1280 * 9 / 21 is
    // 548.57 and shows 548, and 1600 * 3 / 4 is 1200. Widths 0 and -5 show as 960, and aspects 7
    // and -1 are read as 2 and 0. The space after each \x97 must stay, since a hex escape takes in
    // any hex digits that follow it.
    const Case labels[] = {
        {1280, 2, "1280 \xC3\x97 548"}, {0, 1, "960 \xC3\x97 540"},   {1600, 0, "1600 \xC3\x97 1200"},
        {-5, 7, "960 \xC3\x97 411"},    {1920, -1, "1920 \xC3\x97 1440"}, {1920, 1, "1920 \xC3\x97 1080"},
    };
    for (const Case &c : labels) {
        m->settings.window_width = c.width;
        m->settings.DisplayAspect = c.aspect;
        EXPECT_STREQ(launcher_model_window_size_label(m), c.label) << c.width << " " << c.aspect;
    }
}

// Each row writes its own starting value before the call, so rows do not depend on each other and
// can be added in any order.
TEST_F(DisplayRows, CyclesAndTogglesStepTheirFields) {
    struct Case {
        const char *name;
        // A pointer to member lets one loop reach any settings field, provided the field is an
        // int.
        int VorlinLauncherCSettings::*field;
        // Only operations that take nothing but the model fit this column; setters with an
        // argument have their own tables further down.
        Op op;
        int before, after;
    };
    // Most rows probe the wrap and unlisted values. Scale runs to 6 and returns to 1, as do 8 and
    // -3. Supersampling 0 counts as 1 and so steps to 2. Antialiasing goes 0, 2, 4, 8, 0, and an
    // unlisted 3 drops to 0. Refresh target 100 goes to 90, not up to the next larger target.
    // Geometry correction 5 goes to 0, because a toggle takes a nonzero value as on.
    const Case cases[] = {
        {"scale 3", &VorlinLauncherCSettings::WindowScale, launcher_model_cycle_scale, 3, 4},
        {"scale 6", &VorlinLauncherCSettings::WindowScale, launcher_model_cycle_scale, 6, 1},
        {"scale 8", &VorlinLauncherCSettings::WindowScale, launcher_model_cycle_scale, 8, 1},
        {"scale -3", &VorlinLauncherCSettings::WindowScale, launcher_model_cycle_scale, -3, 1},
        {"supersampling 0", &VorlinLauncherCSettings::internal_resolution, launcher_model_cycle_supersampling, 0, 2},
        {"supersampling 9", &VorlinLauncherCSettings::internal_resolution, launcher_model_cycle_supersampling, 9, 1},
        {"supersampling 4", &VorlinLauncherCSettings::internal_resolution, launcher_model_cycle_supersampling, 4, 1},
        {"supersampling 2", &VorlinLauncherCSettings::internal_resolution, launcher_model_cycle_supersampling, 2, 3},
        {"antialiasing 3", &VorlinLauncherCSettings::antialiasing, launcher_model_cycle_aa, 3, 0},
        {"antialiasing 0", &VorlinLauncherCSettings::antialiasing, launcher_model_cycle_aa, 0, 2},
        {"antialiasing 4", &VorlinLauncherCSettings::antialiasing, launcher_model_cycle_aa, 4, 8},
        {"antialiasing 8", &VorlinLauncherCSettings::antialiasing, launcher_model_cycle_aa, 8, 0},
        {"FMV filter 0", &VorlinLauncherCSettings::fmv_filter, launcher_model_cycle_fmv_filter, 0, 1},
        {"FMV filter 4", &VorlinLauncherCSettings::fmv_filter, launcher_model_cycle_fmv_filter, 4, 1},
        {"FMV filter 2", &VorlinLauncherCSettings::fmv_filter, launcher_model_cycle_fmv_filter, 2, 3},
        {"refresh target 100", &VorlinLauncherCSettings::refresh_target, launcher_model_cycle_interp_fps, 100, 90},
        {"refresh target 240", &VorlinLauncherCSettings::refresh_target, launcher_model_cycle_interp_fps, 240, 0},
        {"refresh target 0", &VorlinLauncherCSettings::refresh_target, launcher_model_cycle_interp_fps, 0, 90},
        {"refresh target 144", &VorlinLauncherCSettings::refresh_target, launcher_model_cycle_interp_fps, 144, 165},
        {"screen kind 3", &VorlinLauncherCSettings::display_choice, launcher_model_cycle_screen_kind, 3, 0},
        {"screen kind -1", &VorlinLauncherCSettings::display_choice, launcher_model_cycle_screen_kind, -1, 1},
        {"screen kind 9", &VorlinLauncherCSettings::display_choice, launcher_model_cycle_screen_kind, 9, 0},
        {"texture filter", &VorlinLauncherCSettings::display_toggle, launcher_model_toggle_texture_filter, 1, 0},
        {"frame interpolation", &VorlinLauncherCSettings::frame_interp, launcher_model_toggle_frame_interp, 0, 1},
        {"geometry correction", &VorlinLauncherCSettings::geometry_correction,
         launcher_model_toggle_geometry_correction, 5, 0},
        {"perspective texturing", &VorlinLauncherCSettings::perspective_texturing,
         launcher_model_toggle_perspective_texturing, 0, 1},
        {"linear filtering", &VorlinLauncherCSettings::LinearFiltering, launcher_model_toggle_filter, 0, 1},
    };
    // The FMV filter and scanline rows do nothing unless offered, and config is untouched here, so
    // these expectations rely on the fixture's default set-up offering them.
    LauncherModel *m = start();
    for (const Case &c : cases) {
        m->settings.*c.field = c.before;
        c.op(m);
        EXPECT_EQ(m->settings.*c.field, c.after) << c.name;
    }
    // The percentage is clamped to 1 to 100, so a request for 0 is kept as 1. That leaves 0 free
    // to mean that no strength has been set.
    const std::pair<int, int> strengths[] = {{0, 1}, {150, 100}, {35, 35}};
    for (const auto &[asked, kept] : strengths) {
        launcher_model_set_scanline_strength_pct(m, asked);
        EXPECT_EQ(m->settings.scanline_strength, kept) << asked;
    }
    // The setter clamps to the nearest end where the cycle wraps: asking for 9 gives 6, while a
    // cycle press from 8 gives 1.
    const std::pair<int, int> scales[] = {{0, 1}, {9, 6}, {4, 4}};
    for (const auto &[asked, kept] : scales) {
        launcher_model_set_scale(m, asked);
        EXPECT_EQ(m->settings.WindowScale, kept) << asked;
    }
}

TEST_F(DisplayRows, LabelsOfTheNumericRows) {
    // Each row gives a field, the value to store in it, the label function and the expected text.
    // Unlisted values still need a readable label: supersampling 7 shows the top "4x", screen kind
    // -4 the first name and 9 the last, and an antialiasing value of 5 shows only "On" because it
    // matches no known factor.
    const LabelCase cases[] = {
        {&VorlinLauncherCSettings::WindowScale, 0, launcher_model_scale_label, "1x"},
        {&VorlinLauncherCSettings::WindowScale, 3, launcher_model_scale_label, "3x"},
        {&VorlinLauncherCSettings::internal_resolution, 0, launcher_model_supersampling_label, "1x"},
        {&VorlinLauncherCSettings::internal_resolution, 3, launcher_model_supersampling_label, "3x"},
        {&VorlinLauncherCSettings::internal_resolution, 7, launcher_model_supersampling_label, "4x"},
        {&VorlinLauncherCSettings::antialiasing, 0, launcher_model_aa_label, "Off"},
        {&VorlinLauncherCSettings::antialiasing, 2, launcher_model_aa_label, "2x"},
        {&VorlinLauncherCSettings::antialiasing, 4, launcher_model_aa_label, "4x"},
        {&VorlinLauncherCSettings::antialiasing, 8, launcher_model_aa_label, "8x"},
        {&VorlinLauncherCSettings::antialiasing, 5, launcher_model_aa_label, "On"},
        {&VorlinLauncherCSettings::display_toggle, 1, launcher_model_texture_filter_label, "Bilinear"},
        {&VorlinLauncherCSettings::display_toggle, 0, launcher_model_texture_filter_label, "Nearest"},
        {&VorlinLauncherCSettings::fmv_filter, 1, launcher_model_fmv_filter_label, "Nearest"},
        {&VorlinLauncherCSettings::fmv_filter, 2, launcher_model_fmv_filter_label, "Bilinear"},
        {&VorlinLauncherCSettings::fmv_filter, 3, launcher_model_fmv_filter_label, "Sharp"},
        {&VorlinLauncherCSettings::fmv_filter, 9, launcher_model_fmv_filter_label, "Bicubic"},
        {&VorlinLauncherCSettings::refresh_target, 0, launcher_model_interp_fps_label, "Display refresh"},
        {&VorlinLauncherCSettings::refresh_target, 120, launcher_model_interp_fps_label, "120 fps"},
        {&VorlinLauncherCSettings::display_choice, 1, launcher_model_screen_kind_label, "CRT"},
        {&VorlinLauncherCSettings::display_choice, 2, launcher_model_screen_kind_label, "Composite"},
        {&VorlinLauncherCSettings::display_choice, -4, launcher_model_screen_kind_label, "Raw"},
        {&VorlinLauncherCSettings::display_choice, 9, launcher_model_screen_kind_label, "Trinitron"},
    };
    LauncherModel *m = start();
    opstest::expect_labels(m, cases);
    // A label's buffer holds until its own next call.
    m->settings.WindowScale = 2;
    // The pointer is kept across a call to a different label function. If the label functions
    // shared one buffer, this text would have turned into "3x" by the last check.
    const char *two = launcher_model_scale_label(m);
    m->settings.internal_resolution = 3;
    EXPECT_STREQ(launcher_model_supersampling_label(m), "3x");
    EXPECT_STREQ(two, "2x");
}

TEST_F(DisplayRows, ScalingFilterAndScanlines) {
    // Set before start() because the row ignores presses unless the model has this flag.
    config.offers_scaling_filter = 1;
    LauncherModel *m = start();
    // Three filters are stored in two flags, and both flags at 0 is "Nearest". Starting there
    // makes "Linear" the first stop, and the fourth press shows the cycle closing.
    m->settings.LinearFiltering = m->settings.alt_filter = 0;
    const char *const walk[] = {"Linear", "Sharp fractional", "Nearest", "Linear"};
    for (const char *shown : walk) {
        launcher_model_cycle_scaling_filter(m);
        EXPECT_STREQ(launcher_model_scaling_filter_label(m), shown);
        // Both flags set would be a fourth state that has no label of its own, so the row has to
        // clear one whenever it sets the other.
        EXPECT_FALSE(m->settings.alt_filter && m->settings.LinearFiltering);
    }
    m->settings.LinearFiltering = 0;
    // The older linear toggle writes one of the same two flags, so it must keep them exclusive
    // too. Starting from the sharp filter makes a missed reset visible.
    m->settings.alt_filter = 1;
    launcher_model_toggle_filter(m);  // linear on: the sharp filter goes
    EXPECT_EQ(m->settings.LinearFiltering, 1);
    EXPECT_EQ(m->settings.alt_filter, 0);

    m->settings.scanlines = 0;
    // Strength 0 stands for unset. It reads as 50 while still stored as 0, and switching scanlines
    // on then writes the 50 into the settings.
    m->settings.scanline_strength = 0;
    EXPECT_EQ(launcher_model_scanline_strength_pct(m), 50);
    launcher_model_toggle_scanlines(m);
    EXPECT_EQ(m->settings.scanlines, 1);
    EXPECT_EQ(m->settings.scanline_strength, 50);
    EXPECT_EQ(launcher_model_scanline_strength_pct(m), 50);
    // A stored value past 100 reads as the default 50. This differs from the setter, which turns a
    // request for 150 into 100.
    m->settings.scanline_strength = 120;
    EXPECT_EQ(launcher_model_scanline_strength_pct(m), 50);
    // Scanlines are on at this point, so the two toggles switch them off and on again. A valid
    // strength must survive that; only an unusable one is replaced by the default.
    m->settings.scanline_strength = 30;
    launcher_model_toggle_scanlines(m);
    launcher_model_toggle_scanlines(m);
    EXPECT_EQ(m->settings.scanline_strength, 30);
}

TEST_F(DisplayRows, LayoutsCellsRunAheadAndVsync) {
    const char *const layouts[] = {"Single", "Side by side", "Stacked"};
    // The layout list is handed over as a pointer and a count, so the array has to outlive the use
    // of the model. The same holds for the other host lists in these tests.
    config.display_layouts = layouts;
    config.display_layout_count = 3;
    config.offers_run_ahead = 1;
    LauncherModel *m = start();
    // A stored index outside the list is read as the nearest end before stepping: -1 counts as 0
    // and goes to 1, and 7 counts as 2 and wraps to 0.
    const std::pair<int, int> cycle[] = {{2, 0}, {-1, 1}, {7, 0}, {0, 1}};
    for (const auto &[from, to] : cycle) {
        m->settings.display_layout = from;
        launcher_model_cycle_display_layout(m);
        EXPECT_EQ(m->settings.display_layout, to) << from;
    }
    const std::pair<int, const char *> shown[] = {{5, "Stacked"}, {-1, "Single"}, {1, "Side by side"}};
    for (const auto &[index, text] : shown) {
        m->settings.display_layout = index;
        EXPECT_STREQ(launcher_model_display_layout_label(m), text);
    }
    // Without a list the label has a fixed fallback and a press must not move the index. The value
    // 1 expected below is what the last row of the loop above stored.
    m->display_layouts = nullptr;
    m->display_layout_count = 0;
    EXPECT_STREQ(launcher_model_display_layout_label(m), "Default");
    launcher_model_cycle_display_layout(m);
    EXPECT_EQ(m->settings.display_layout, 1);

    // Widescreen cells exist only on a profile that offers them.
    LauncherSystemProfile cells = kSystemProfilePsx;
    // The flag is set on a local copy, so the shared profile constant stays unchanged for other
    // tests. The model only points at this copy, which therefore has to stay in scope.
    cells.ws_cells = 1;
    m->profile = &cells;
    struct Cell {
        int from, delta, to;
        const char *label;
    };
    // A stored 0 means the default of 8 cells, so adding 1 gives 9, not 1. Results are held to 1
    // to 16: 16 + 5 stops at 16 and 1 - 3 stops at 1.
    const Cell steps[] = {{0, 1, 9, "9 cells"}, {16, 5, 16, "16 cells"}, {1, -3, 1, "1 cells"}, {4, -2, 2, "2 cells"}};
    for (const Cell &c : steps) {
        m->settings.ws_cells = c.from;
        launcher_model_ws_cells_delta(m, c.delta);
        EXPECT_EQ(m->settings.ws_cells, c.to) << c.from << " " << c.delta;
        EXPECT_STREQ(launcher_model_ws_cells_label(m), c.label);
    }
    // The label applies the same rules without a step having been made: 0 reads as the default 8,
    // and 40 as the upper limit 16.
    m->settings.ws_cells = 0;
    EXPECT_STREQ(launcher_model_ws_cells_label(m), "8 cells");
    m->settings.ws_cells = 40;
    EXPECT_STREQ(launcher_model_ws_cells_label(m), "16 cells");

    // Run-ahead is clamped to 0 to 4 frames, so 0 is a real choice here and not a marker for
    // unset.
    const std::pair<int, int> frames[] = {{9, 4}, {-1, 0}, {2, 2}};
    for (const auto &[asked, kept] : frames) {
        launcher_model_set_run_ahead(m, asked);
        EXPECT_EQ(m->settings.RunAhead, kept) << asked;
    }
    // The rows run in order on one model, so VSync already holds 3 when 0 and 4 are asked for, and
    // it must still be 3 afterwards. The last row shows that a listed value does replace it.
    const std::pair<int, int> vsync[] = {{3, 3}, {0, 3}, {4, 3}, {2, 2}};
    for (const auto &[asked, kept] : vsync) {
        launcher_model_set_vsync(m, asked);
        EXPECT_EQ(m->settings.VSync, kept) << asked;
    }
}

// Renderer lists of the three kinds a host may give.
TEST_F(DisplayRows, RendererFamily) {
    // The test walks one model through identifiers with labels, then labels alone, then neither.
    // In the first stage the position and the Renderer text must change together, so most steps
    // check both.
    const char *const ids[] = {"software", "opengl"};
    const char *const id_labels[] = {"Software renderer", ""};
    const char *const labels[] = {"Soft", "OpenGL 3.3", "Vulkan"};
    config.renderer_ids = ids;
    config.renderer_labels = id_labels;
    config.renderer_count = 2;
    config.renderer_note = "restart to apply";
    // Written into the fixture's settings before start(), which finds no match in the identifier
    // list and falls back to the first entry, setting both the position and the text.
    std::snprintf(settings.Renderer, sizeof settings.Renderer, "%s", "direct3d");  // no longer listed
    LauncherModel *m = start();
    EXPECT_STREQ(launcher_model_renderer_id(m), "software");
    EXPECT_EQ(m->settings.renderer_choice, 0);
    EXPECT_EQ(launcher_model_renderer_offered(m), 1);
    EXPECT_EQ(launcher_model_renderer_count(m), 2);
    EXPECT_STREQ(launcher_model_renderer_note(m), "restart to apply");
    EXPECT_STREQ(launcher_model_renderer_label_at(m, 0), "Software renderer");
    EXPECT_STREQ(launcher_model_renderer_label_at(m, 1), "opengl");  // an empty label shows the identifier
    EXPECT_STREQ(launcher_model_renderer_label_at(m, 2), "");
    EXPECT_STREQ(launcher_model_renderer_label_at(m, -1), "");
    // A position past the end is clamped to the last entry: 5 becomes 1 in a list of two.
    launcher_model_set_renderer(m, 5);
    EXPECT_EQ(m->settings.renderer_choice, 1);
    EXPECT_STREQ(m->settings.Renderer, "opengl");
    EXPECT_STREQ(launcher_model_renderer_label(m), "opengl");
    launcher_model_toggle_renderer(m);
    EXPECT_EQ(m->settings.renderer_choice, 0);
    EXPECT_STREQ(m->settings.Renderer, "software");
    launcher_model_set_renderer_id(m, "opengl");
    EXPECT_EQ(m->settings.renderer_choice, 1);
    // An identifier that is not in the list, or is empty, is ignored and the earlier choice stays.
    // This differs from a bad position, which is clamped.
    launcher_model_set_renderer_id(m, "vulkan");
    launcher_model_set_renderer_id(m, "");
    EXPECT_EQ(m->settings.renderer_choice, 1);
    EXPECT_STREQ(m->settings.Renderer, "opengl");

    // Labels only: the choice is a position, the identifier stays empty.
    m->renderer_ids = nullptr;
    m->renderer_labels = labels;
    m->renderer_count = 3;
    // The offered answer follows the identifier list: with labels alone it is 0, although three
    // entries can still be counted and chosen.
    EXPECT_EQ(launcher_model_renderer_offered(m), 0);
    EXPECT_EQ(launcher_model_renderer_count(m), 3);
    // The two label functions treat a bad position differently. The label of the current choice
    // clamps 7 to the last entry, while the label at a given position answers with an empty
    // string, which suits a caller walking the list.
    m->settings.renderer_choice = 7;
    EXPECT_STREQ(launcher_model_renderer_label(m), "Vulkan");
    EXPECT_STREQ(launcher_model_renderer_label_at(m, 7), "");
    // Besides clamping 9 to 2, this must empty the Renderer text, which still holds "opengl" from
    // the stage before and would no longer match the choice.
    launcher_model_set_renderer(m, 9);
    EXPECT_EQ(m->settings.renderer_choice, 2);
    EXPECT_STREQ(m->settings.Renderer, "");
    // From the last of three entries, 2, the toggle wraps to 0.
    launcher_model_toggle_renderer(m);
    EXPECT_EQ(m->settings.renderer_choice, 0);
    EXPECT_STREQ(launcher_model_renderer_label(m), "Soft");
    // A label list with a count of 0 is treated as no list, so the count is that of the built-in
    // pair.
    m->renderer_count = 0;
    EXPECT_EQ(launcher_model_renderer_count(m), 2);

    // Neither: the built-in two.
    m->renderer_labels = nullptr;
    EXPECT_EQ(launcher_model_renderer_count(m), 2);
    EXPECT_STREQ(launcher_model_renderer_label_at(m, 0), "Software");
    EXPECT_STREQ(launcher_model_renderer_label_at(m, 1), "OpenGL");
    m->settings.renderer_choice = 0;
    EXPECT_STREQ(launcher_model_renderer_label(m), "Software");
    launcher_model_toggle_renderer(m);
    EXPECT_EQ(m->settings.renderer_choice, 1);
    EXPECT_STREQ(launcher_model_renderer_label(m), "OpenGL");
    // The built-in pair is clamped like a host list: -4 becomes 0 and 5 becomes 1.
    launcher_model_set_renderer(m, -4);
    EXPECT_EQ(m->settings.renderer_choice, 0);
    launcher_model_set_renderer(m, 5);
    EXPECT_EQ(m->settings.renderer_choice, 1);
}

// Choosing a preset sets more than the path: it also moves the output method to 2 and the renderer
// to position 1. The order of the identifiers therefore matters, as the second one is taken to be
// the one that runs shaders.
TEST_F(DisplayRows, ShaderPresetSwitchesToTheShaderRenderer) {
    const char *const ids[] = {"software", "opengl"};
    config.renderer_ids = ids;
    config.renderer_count = 2;
    LauncherModel *m = start();
    // Starts from a value other than 2, so that the switch made by the preset can be seen.
    m->settings.OutputMethod = 0;
    launcher_model_set_shader_path(m, "");  // an empty path changes nothing else
    EXPECT_EQ(m->settings.OutputMethod, 0);
    EXPECT_EQ(m->settings.renderer_choice, 0);
    launcher_model_set_shader_path(m, "/presets/crt-royale.glslp");
    EXPECT_STREQ(m->settings.Shader, "/presets/crt-royale.glslp");
    EXPECT_EQ(m->settings.OutputMethod, 2);
    EXPECT_EQ(m->settings.renderer_choice, 1);
    EXPECT_STREQ(m->settings.Renderer, "opengl");
    // Clearing only empties the path. The output method and renderer that the preset chose stay,
    // and the earlier ones are not brought back.
    launcher_model_clear_shader_path(m);
    EXPECT_STREQ(m->settings.Shader, "");
    EXPECT_EQ(m->settings.OutputMethod, 2);
    EXPECT_EQ(m->settings.renderer_choice, 1);
    EXPECT_STREQ(m->settings.Renderer, "opengl");

    m->renderer_count = 1;  // no second identifier
    // Position 1 now has no identifier to copy, so the text becomes empty instead of keeping the
    // old "opengl".
    launcher_model_set_shader_path(m, "/presets/a.glslp");
    EXPECT_STREQ(m->settings.Renderer, "");
    // A path longer than its field is cut to 511 characters and still ends in a terminator, which
    // the strlen call below relies on.
    const std::string long_path(700, 'p');
    launcher_model_set_shader_path(m, long_path.c_str());
    EXPECT_EQ(std::strlen(m->settings.Shader), 511u);
}

// Two similarly named settings are in play: internal_resolution_value holds one of the host's
// listed values, and internal_resolution holds the supersampling factor. The setter takes a
// position in the list but stores the value found there.
TEST_F(DisplayRows, InternalResolutionFamilyAndInertGeometryCorrection) {
    const char *const labels[] = {"Native", "2x (960p)", "4x (1920p)"};
    const int values[] = {1, 2, 4};
    config.resolution_labels = labels;
    config.resolution_values = values;
    config.resolution_count = 3;
    config.resolution_note = "needs OpenGL";
    settings.internal_resolution_value = 3;  // not listed: the first value at start
    LauncherModel *m = start();
    EXPECT_EQ(m->settings.internal_resolution_value, 1);
    EXPECT_EQ(launcher_model_internal_resolution_offered(m), 1);
    EXPECT_EQ(launcher_model_internal_resolution_count(m), 3);
    EXPECT_STREQ(launcher_model_internal_resolution_note(m), "needs OpenGL");
    EXPECT_STREQ(launcher_model_internal_resolution_label_at(m, 1), "2x (960p)");
    EXPECT_STREQ(launcher_model_internal_resolution_label_at(m, 3), "");
    // Position 2 stores values[2], which is 4, and the index function searches the list for that 4
    // to get back to 2.
    launcher_model_set_internal_resolution(m, 2);
    EXPECT_EQ(m->settings.internal_resolution_value, 4);
    EXPECT_EQ(launcher_model_internal_resolution_index(m), 2);
    EXPECT_STREQ(launcher_model_internal_resolution_label(m), "4x (1920p)");
    // Positions outside the list are ignored, not clamped, so the value 4 from before must survive
    // both calls.
    launcher_model_set_internal_resolution(m, 5);
    launcher_model_set_internal_resolution(m, -1);
    EXPECT_EQ(m->settings.internal_resolution_value, 4);
    // The same unlisted 3 that start() replaced is now written afterwards. Nothing corrects it at
    // this point, so the index is -1 and the label is empty.
    m->settings.internal_resolution_value = 3;
    EXPECT_EQ(launcher_model_internal_resolution_index(m), -1);
    EXPECT_STREQ(launcher_model_internal_resolution_label(m), "");

    struct Inert {
        const char *name;
        bool list;
        int value, factor, on, inert;
    };
    // Correction counts as inert when it is on while rendering at native size. With a host list
    // the listed value decides, so value 1 is inert even with factor 4. Without one the factor
    // decides, so factor 1 or 0 is inert even with value 4. Switched off, it is not reported as
    // inert.
    const Inert cases[] = {
        {"list, native value", true, 1, 4, 1, 1},  {"list, 2x value", true, 2, 1, 1, 0},
        {"list, correction off", true, 1, 1, 0, 0}, {"no list, factor 1", false, 4, 1, 1, 1},
        {"no list, factor 0", false, 4, 0, 1, 1},   {"no list, factor 2", false, 1, 2, 1, 0},
    };
    for (const Inert &c : cases) {
        // Clearing the values pointer is enough to act as a host without a list; the labels and
        // the count stay on the model.
        m->resolution_values = c.list ? values : nullptr;
        m->settings.internal_resolution_value = c.value;
        m->settings.internal_resolution = c.factor;
        m->settings.geometry_correction = c.on;
        EXPECT_EQ(launcher_model_geometry_correction_inert(m), c.inert) << c.name;
    }
    // Without the host's lists the family answers nothing.
    m->resolution_values = nullptr;
    EXPECT_EQ(launcher_model_internal_resolution_offered(m), 0);
    EXPECT_EQ(launcher_model_internal_resolution_count(m), 0);
    EXPECT_EQ(launcher_model_internal_resolution_index(m), -1);
    // The note is a null pointer here and not an empty string, so a caller has to test it before
    // printing.
    EXPECT_EQ(launcher_model_internal_resolution_note(m), nullptr);
    EXPECT_STREQ(launcher_model_internal_resolution_label_at(m, 0), "");
}

// Every gated row with its offers flag cleared leaves the whole settings
// copy as it was.
TEST_F(DisplayRows, RowsNotOfferedChangeNothing) {
    // The lists are real so that the requests below, such as position 1 or "opengl", are valid
    // ones. Otherwise they could be refused for a reason other than the cleared flag.
    const char *const ids[] = {"software", "opengl"};
    const char *const labels[] = {"Native", "2x"};
    const int values[] = {1, 2};
    config.renderer_ids = ids;
    config.renderer_count = 2;
    config.resolution_labels = labels;
    config.resolution_values = values;
    config.resolution_count = 2;
    struct Case {
        const char *name;
        int LauncherModel::*flag;
        // Holds plain row functions as well as the lambdas that supply a setter's second argument.
        std::function<void(LauncherModel *)> op;
    };
    const Case cases[] = {
        {"scaling filter", &LauncherModel::offers_scaling_filter, launcher_model_cycle_scaling_filter},
        {"affine smoothing", &LauncherModel::offers_bg_smoothing, launcher_model_toggle_affine_filter},
        {"frame blend", &LauncherModel::offers_frame_blend, launcher_model_toggle_frame_blend},
        {"run-ahead", &LauncherModel::offers_run_ahead, [](LauncherModel *m) { launcher_model_set_run_ahead(m, 3); }},
        {"widescreen", &LauncherModel::offers_view_mode, launcher_model_toggle_widescreen},
        {"adaptive view", &LauncherModel::offers_adaptive_view, launcher_model_toggle_adaptive_view},
        {"renderer", &LauncherModel::offers_renderer, [](LauncherModel *m) { launcher_model_set_renderer(m, 1); }},
        {"renderer id", &LauncherModel::offers_renderer,
         [](LauncherModel *m) { launcher_model_set_renderer_id(m, "opengl"); }},
        {"vsync", &LauncherModel::offers_vsync, [](LauncherModel *m) { launcher_model_set_vsync(m, 3); }},
        {"FMV filter", &LauncherModel::offers_fmv_filter, launcher_model_cycle_fmv_filter},
        {"shader", &LauncherModel::offers_shader, [](LauncherModel *m) { launcher_model_set_shader_path(m, "/a"); }},
        {"shader clear", &LauncherModel::offers_shader, launcher_model_clear_shader_path},
        {"scanlines", &LauncherModel::offers_scanlines, launcher_model_toggle_scanlines},
        {"scanline strength", &LauncherModel::offers_scanlines,
         [](LauncherModel *m) { launcher_model_set_scanline_strength_pct(m, 70); }},
        {"internal resolution", &LauncherModel::offers_internal_resolution,
         [](LauncherModel *m) { launcher_model_set_internal_resolution(m, 1); }},
        {"widescreen cells (profile)", &LauncherModel::offers_view_mode,
         [](LauncherModel *m) { launcher_model_ws_cells_delta(m, 2); }},
    };
    LauncherModel *m = start();
    // Gives the shader clear row something to erase; with an empty path, a clear that ignored the
    // flag would go unnoticed.
    std::snprintf(m->settings.Shader, sizeof m->settings.Shader, "%s", "/kept.glslp");
    for (const Case &c : cases) {
        // One flag is cleared at a time and raised again after the check, so a failure points to a
        // single row.
        m->*c.flag = 0;
        const VorlinLauncherCSettings before = m->settings;
        c.op(m);
        // The whole structure is compared, so a side effect on another field also fails, such as a
        // shader path that switches the renderer.
        EXPECT_EQ(std::memcmp(&before, &m->settings, sizeof before), 0) << c.name;
        m->*c.flag = 1;
    }
}

// A missing model: operations do nothing, labels give their defaults.
TEST(DisplayRowsNoModel, LabelsAnswerTheirDefaults) {
    // Some answers differ from those of a model without host lists: the renderer count is 0 here,
    // not the built-in 2, and the window size label is empty instead of starting from 960.
    EXPECT_STREQ(launcher_model_view_mode_label(nullptr), "Native");
    EXPECT_STREQ(launcher_model_scaling_filter_label(nullptr), "Nearest");
    EXPECT_STREQ(launcher_model_fmv_filter_label(nullptr), "Bicubic");
    EXPECT_EQ(launcher_model_scanline_strength_pct(nullptr), 50);
    EXPECT_EQ(launcher_model_renderer_count(nullptr), 0);
    EXPECT_STREQ(launcher_model_renderer_id(nullptr), "");
    EXPECT_STREQ(launcher_model_window_size_label(nullptr), "");
    EXPECT_EQ(launcher_model_aspect_offered(nullptr, 0), 0);
    EXPECT_EQ(launcher_model_internal_resolution_index(nullptr), -1);
    const Op ops[] = {launcher_model_cycle_scale,      launcher_model_cycle_view_mode, launcher_model_cycle_aspect,
                      launcher_model_cycle_window_size, launcher_model_toggle_renderer, launcher_model_cycle_aa,
                      launcher_model_cycle_interp_fps,  launcher_model_toggle_scanlines};
    // There is no result to compare: the calls pass if they return without touching the null
    // model.
    for (Op op : ops) op(nullptr);
    launcher_model_set_shader_path(nullptr, "/a");
    launcher_model_set_renderer_id(nullptr, "opengl");
}

}  // namespace
