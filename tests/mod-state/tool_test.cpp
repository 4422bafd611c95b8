// psx-modpkg resolve with the state file: edits saved by one process and
// loaded by a second one with no edits give the same plan text and
// fingerprint; every refused state file prints the line load_state gives
// and exits 2.
#include <gtest/gtest.h>

#include <string>

#include "tests/mod-state/state_cases.h"
#include "tests/mod-state/state_world.h"
#include "tests/support/tool_run.h"

using namespace mod_state_cases;
using mod_state_world::World;

namespace {

const std::string kTool = PSX_MODPKG;

// The tool's one-line form of a message: control bytes as '?'.
std::string one_line(const std::string &text) {
    std::string out;
    for (char c : text) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return out;
}

TEST(ModStateTool, SavedEditsLoadIntoTheSamePlan) {
    World w;
    const std::string root = shell_word(w.root());
    const std::string rom = w.root() + "/roms/a \"b\" \\ \xc3\xa9.bin";
    mod_catalog_tree::write_text(rom, "rom");
    const ToolRun first = run_tool(kTool, "resolve " + root + "--game g --save --enable alpha --set alpha/speed=4 "
                                          "--version alpha=1.0.0 --off beta/fast --on beta/slow --set beta/slow/z=true "
                                          "--resource " + shell_word("beta/slow/rom=" + rom));
    ASSERT_EQ(first.status, 0) << first.output;
    const std::string saved_line = "saved: " + w.state_path() + "\n";
    ASSERT_GE(first.output.size(), saved_line.size());
    EXPECT_EQ(first.output.substr(first.output.size() - saved_line.size()), saved_line);
    const std::string plan = first.output.substr(0, first.output.size() - saved_line.size());
    EXPECT_NE(plan.find("feature:legacy:speed=4\n"), std::string::npos) << plan;
    EXPECT_NE(plan.find("feature:slow:z=true\n"), std::string::npos) << plan;
    EXPECT_NE(plan.find("resource:"), std::string::npos) << plan;
    EXPECT_NE(plan.find("fingerprint: "), std::string::npos) << plan;

    const ToolRun second = run_tool(kTool, "resolve " + root + "--load --game g");
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(second.output, plan);

    // Without --load the second process resolves the bare defaults.
    const ToolRun bare = run_tool(kTool, "resolve " + root + "--game g");
    EXPECT_EQ(bare.status, 0) << bare.output;
    EXPECT_NE(bare.output, plan);
}

TEST(ModStateTool, RefusedFilesPrintTheirLineAndExit2) {
    World w;
    const std::string root = shell_word(w.root());
    for (const Refusal &c : refusals()) {
        SCOPED_TRACE(c.name);
        w.write_state(c.text);
        std::string error;
        ASSERT_FALSE(w.manager().load_state(&error));
        const ToolRun run = run_tool(kTool, "resolve " + root + "--game g --load --enable alpha");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.output, one_line(error) + "\n");
        EXPECT_EQ(w.state(), c.text);
    }
}

}  // namespace
