// The start-up plan: each output from hand-worked inputs, the lines it
// prints character for character, start-up's sequence with the
// configuration it leaves, and the environment switches.
#include <cstdlib>

#include "core/bios_hle_plan.h"
#include "hle_world.h"

namespace hle {
namespace {

// The in and out values are given by position, so the order in the two comments below must stay
// that of the structs.
struct PlanCase {
    const char *name;
    PsxBiosHlePlanInputs in;  // bios_hle, keep_intro, fast_boot, has_deliver, has_shell, entry_known
    PsxBiosHlePlan out;       // call_hle_on, call_hle_unavailable, boot_skip_on, boot_skip_unavailable
    const char *unavailable;  // the lines for an image named "HB-BIOS"
    const char *backend;      // the backend line once configured
};

void PrintTo(const PlanCase &c, std::ostream *os) { *os << c.name; }

constexpr const char *kNoDeliver =
    "tolvane: bios_hle kernel-call tier unavailable on HB-BIOS (no DeliverEvent anchor); kernel calls stay LLE\n";
constexpr const char *kNoShell =
    "tolvane: BIOS boot-skip unavailable on HB-BIOS (no shell entry anchor); playing the real intro\n";
constexpr const char *kLle = "tolvane: bios_backend=LLE (recompiled BIOS)  bios_boot=LLE (real intro)  image=HB-BIOS\n";
constexpr const char *kHleSkip =
    "tolvane: bios_backend=HLE (LLE fallback)  bios_boot=HLE (shell skipped)  image=HB-BIOS\n";
constexpr const char *kHleIntro =
    "tolvane: bios_backend=HLE (LLE fallback)  bios_boot=LLE (real intro)  image=HB-BIOS\n";
constexpr const char *kLleSkip =
    "tolvane: bios_backend=LLE (recompiled BIOS)  bios_boot=HLE (shell skipped)  image=HB-BIOS\n";

// Must stay above kPlanCases, which keeps a pointer from c_str(). Objects in one source file are
// initialised in order, so further down the string would not exist yet when the table takes the
// pointer.
const std::string kBoth = std::string(kNoDeliver) + kNoShell;

// Calls go to HLE when bios_hle and the deliver anchor are both set; bios_hle without the anchor
// gives the message. A skip is wanted by fast_boot, or by bios_hle without keep_intro, and counts
// only with a known entry. The shell anchor then decides between skipping and the message. For
// example {1, 1, 1, 0, 0, 1} wants both, has neither anchor and gives {0, 1, 0, 1}.
const PlanCase kPlanCases[] = {
    {"NothingAsked", {0, 0, 0, 1, 1, 1}, {0, 0, 0, 0}, "", kLle},
    {"HleWithBothAnchors", {1, 0, 0, 1, 1, 1}, {1, 0, 1, 0}, "", kHleSkip},
    {"HleKeepingTheIntro", {1, 1, 0, 1, 1, 1}, {1, 0, 0, 0}, "", kHleIntro},
    {"HleWithoutAGameEntry", {1, 0, 0, 1, 1, 0}, {1, 0, 0, 0}, "", kHleIntro},
    // No DeliverEvent anchor: the message, the calls stay with the BIOS, and
    // the skip still follows keep_intro, fast_boot and the shell anchor.
    {"HleWithoutDeliverAnchor", {1, 0, 0, 0, 1, 1}, {0, 1, 1, 0}, kNoDeliver, kLleSkip},
    {"HleWithoutDeliverAnchorKeepingTheIntro", {1, 1, 0, 0, 1, 1}, {0, 1, 0, 0}, kNoDeliver, kLle},
    {"HleWithoutDeliverAnchorFastBootWithoutShell", {1, 1, 1, 0, 0, 1}, {0, 1, 0, 1}, kBoth.c_str(), kLle},
    {"HleWithoutShellAnchor", {1, 0, 0, 1, 0, 1}, {1, 0, 0, 1}, kNoShell, kHleIntro},
    {"HleWithoutAnyAnchorOrEntry", {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0}, kNoDeliver, kLle},
    {"FastBootAlone", {0, 0, 1, 0, 1, 1}, {0, 0, 1, 0}, "", kLleSkip},
    {"FastBootWinsOverKeepIntro", {1, 1, 1, 1, 1, 1}, {1, 0, 1, 0}, "", kHleSkip},
    {"FastBootWithoutShellAnchor", {0, 0, 1, 1, 0, 1}, {0, 0, 0, 1}, kNoShell, kLle},
    // With no known game entry the intro plays and nothing is said about it.
    {"FastBootWithoutAGameEntry", {0, 0, 1, 1, 1, 0}, {0, 0, 0, 0}, "", kLle},
    {"FastBootWithoutGameEntryOrShell", {0, 0, 1, 1, 0, 0}, {0, 0, 0, 0}, "", kLle},
    {"KeepIntroAlone", {0, 1, 0, 1, 1, 1}, {0, 0, 0, 0}, "", kLle},
};

// HleWorld already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Plan : public HleWorld, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(Plan, DecidesAndPrintsItsLines) {
    const PlanCase &c = GetParam();
    const PsxBiosHlePlan p = psx_bios_hle_plan(&c.in);
    EXPECT_EQ(p.call_hle_on, c.out.call_hle_on);
    EXPECT_EQ(p.call_hle_unavailable, c.out.call_hle_unavailable);
    EXPECT_EQ(p.boot_skip_on, c.out.boot_skip_on);
    EXPECT_EQ(p.boot_skip_unavailable, c.out.boot_skip_unavailable);

    char text[512];
    const int n = psx_bios_hle_plan_unavailable_text(&p, "HB-BIOS", text, sizeof text);
    EXPECT_STREQ(text, c.unavailable);
    // The answer is the length without the terminator, and 0 when there is nothing to report.
    EXPECT_EQ(n, int(std::strlen(c.unavailable)));

    // Start-up's sequence on the HB image, which has both anchors: the
    // configuration follows the plan.
    ::testing::internal::CaptureStdout();
    // The anchors come from the case's inputs, not from the active image, so a case without an
    // anchor must switch its part off even though HB has one. HleWorld's TearDown switches both
    // settings off again.
    psx_bios_hle_start(&c.in, "HB-BIOS");
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // The messages come first and the backend line last, with nothing else on standard output.
    EXPECT_EQ(printed, std::string(c.unavailable) + c.backend);
    EXPECT_EQ(psx_bios_hle_enabled(), c.out.call_hle_on);
    EXPECT_EQ(psx_bios_hle_boot_skip_enabled(), c.out.boot_skip_on);
}

INSTANTIATE_TEST_SUITE_P(Cases, Plan, ::testing::ValuesIn(kPlanCases),
                         [](const ::testing::TestParamInfo<PlanCase> &i) { return std::string(i.param.name); });

TEST_F(HleWorld, LinesNameAnImageWithoutANameAsAQuestionMark) {
    // Both parts unavailable, so that both messages are written.
    const PsxBiosHlePlan p = {0, 1, 0, 1};
    char text[512];
    psx_bios_hle_plan_unavailable_text(&p, nullptr, text, sizeof text);
    EXPECT_STREQ(text,
                 "tolvane: bios_hle kernel-call tier unavailable on ? (no DeliverEvent anchor); kernel calls stay LLE\n"
                 "tolvane: BIOS boot-skip unavailable on ? (no shell entry anchor); playing the real intro\n");
    // The backend line takes no plan but reports the current configuration, so that is set first.
    // An empty name must give the same question mark as the null one above.
    psx_bios_hle_configure(0, 0);
    psx_bios_hle_backend_line("", text, sizeof text);
    EXPECT_STREQ(text, "tolvane: bios_backend=LLE (recompiled BIOS)  bios_boot=LLE (real intro)  image=?\n");
}

TEST_F(HleWorld, LinesAreCutToTheBufferAndAnswerTheirFullLength) {
    const PsxBiosHlePlan p = {0, 1, 0, 1};
    // Room for 39 characters and the terminator, so the text ends inside the first message, at
    // "tier unav". The answer must still count both messages in full, which lets a caller notice
    // the cut.
    char small[40];
    const int n = psx_bios_hle_plan_unavailable_text(&p, "HB-BIOS", small, sizeof small);
    EXPECT_EQ(n, int(kBoth.size()));
    EXPECT_EQ(std::string(small), kBoth.substr(0, sizeof small - 1));
}

struct SwitchCase {
    const char *value;  // null: unset
    // What the configuration asks for; it decides only when the variable is unset.
    int setting;
    int on;
};

TEST(BiosHleEnvSwitch, IsOnWhenSetNonEmptyAndNotStartingWithZero) {
    // Where a value is set, the setting is the opposite of the expected answer, so a switch that
    // ignored the variable would fail. Only the first character counts: "0x1" is off, while " 0"
    // starts with a space and is on.
    const SwitchCase cases[] = {
        {nullptr, 0, 0}, {nullptr, 1, 1}, {"1", 0, 1},  {"yes", 0, 1}, {"2", 0, 1},
        {"", 1, 0},      {"0", 1, 0},     {"00", 1, 0}, {"0x1", 1, 0}, {" 0", 0, 1},
    };
    for (const SwitchCase &c : cases) {
        if (c.value) {
            // The last argument allows overwriting; without it the value from the previous round
            // would stay.
            setenv("PSX_TEST_BIOS_HLE_SWITCH", c.value, 1);
        } else {
            unsetenv("PSX_TEST_BIOS_HLE_SWITCH");
        }
        EXPECT_EQ(psx_bios_hle_env_switch("PSX_TEST_BIOS_HLE_SWITCH", c.setting), c.on)
            << (c.value ? c.value : "(unset)") << " setting " << c.setting;
    }
    // The environment belongs to the whole process, so the variable is removed before other tests
    // run.
    unsetenv("PSX_TEST_BIOS_HLE_SWITCH");
}

}  // namespace
}  // namespace hle
