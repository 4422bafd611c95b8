// The program linked with sum1to1000's own translated units: without mods
// the translated loop prints 500500; with the loop bound written at the
// entry point the dispatcher runs the patched function through the
// interpreter with the new bytes and the guest prints 5050, where its
// translated form would give the stock sum. (Two things send it there: the
// write's page marked as new code, checked by the entry tests' bitmap, and
// the text image guard seeing the page differ from the executable's text;
// either alone is enough here.)
#include <gtest/gtest.h>

#include "program_boot.h"

using namespace plan_world;

TEST(ModPlanTranslated, ThePatchedFunctionRunsWithItsNewBytes) {
    const GuestExe &exe = guest_exe();
    const Boot stock = boot("", stock_cue(), false);
    EXPECT_TRUE(stock.has("tty: 500500")) << joined(stock);
    const Boot r = boot(patch("main_exe", exe.loop_bound, word_bytes(exe.loop_word), bound_100()), stock_cue(), false);
    EXPECT_TRUE(r.has("tty: 5050")) << joined(r);
}
