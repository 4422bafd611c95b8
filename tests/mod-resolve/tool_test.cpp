// psx-modpkg resolve over a mods root written into a scratch folder: edits
// through the setters, the canonical text and its fingerprint, a refused
// edit, a plugin registered from the command line, and a colliding pair.
#include <gtest/gtest.h>

#include <string>

#include "tests/mod-resolve/resolve_world.h"
#include "tests/support/tool_run.h"

using namespace mod_resolve_world;

namespace {

// The path comes from a macro that this file does not define, so the build has to pass it as a
// string literal.
const std::string kTool = PSX_MODPKG;

// Hashes the text with the system's sha256sum, so the expected fingerprint does not rest on the
// project's own hashing. That tool prints the digest first, then the file name, and the digest is
// 64 hex characters. The callers pass the mods root as the folder, so expected.txt stays there
// during later resolve runs.
std::string sha256sum_of(const std::string &dir, const std::string &text) {
    const std::string file = dir + "/expected.txt";
    mod_catalog_tree::write_text(file, text);
    const ToolRun run = run_tool("sha256sum", shell_word(file));
    return run.output.substr(0, 64);
}

void write_fixture(World &w) {
    // The plugin is asked for only at speed 9, so a run with speed 4 resolves without --plugin.
    w.write("demo", head("demo") + feature("fast") + integer_option("fast", "speed", 1, 9, 1) +
                        literal_patch("fast", "main_exe", 0x8006CD54u, "0000", "0100") + plugin("fast", "psx.test", "when_option = \"speed\"\nwhen_value = \"9\"\n"));
    w.write("p", head("p") + feature("f") + literal_patch("f", "main_exe", 0x80010000u, "0000", "0102"));
    // One byte at 0x80010001 is the second of the two bytes p writes from 0x80010000, so the pair
    // overlaps once both features are on.
    w.write("q", head("q") + feature("g") + literal_patch("g", "main_exe", 0x80010001u, "00", "03"));
    // This option belongs to no feature; in the resolved text it appears under the feature id
    // legacy.
    w.write("old", head("old") + "[[option]]\nid = \"level\"\nlabel = \"Level\"\ntype = \"integer\"\nmin = 0\n"
                                 "max = 3\ndefault = 2\n");
}

TEST(ModResolveTool, GoodEditsPrintTheTextAndFingerprint) {
    World w;
    write_fixture(w);
    // No space stands before --game because shell_word ends its word with one. The option of old
    // is addressed as package/option, without a feature part.
    const std::string args = shell_word(w.root()) + "--game game --disc " + kDisc +
                             " --on demo/fast --set demo/fast/speed=4 --enable old --set old/level=3";
    const ToolRun run = run_tool(kTool, "resolve " + args);
    // p and q are installed but not turned on, so the text leaves them out.
    const std::string text = "source_disc=" + kDisc +
                             "\n"
                             "demo@1.0.0\n"
                             "feature:fast=enabled\n"
                             "feature:fast:speed=4\n"
                             "old@1.0.0\n"
                             "feature:legacy=enabled\n"
                             "feature:legacy:level=3\n"
                             "main_exe@8006cd54:0000>0100:demo:fast\n";
    EXPECT_EQ(run.status, 0) << run.output;
    // The digest covers the text alone, not the fingerprint line that follows it.
    EXPECT_EQ(run.output, text + "fingerprint: " + sha256sum_of(w.root(), text) + "\n");

    // The plugin its condition asks for is unknown until --plugin names it.
    const std::string with_plugin = shell_word(w.root()) + "--game game --disc " + kDisc +
                                    " --on demo/fast --set demo/fast/speed=9";
    const ToolRun missing = run_tool(kTool, "resolve " + with_plugin);
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.output, "error: demo/fast: trusted plugin is unavailable: psx.test\n");
    const ToolRun found = run_tool(kTool, "resolve " + with_plugin + " --plugin psx.test");
    EXPECT_EQ(found.status, 0) << found.output;
    EXPECT_NE(found.output.find("plugin:psx.test:demo:fast\n"), std::string::npos) << found.output;
}

TEST(ModResolveTool, RefusedEditsAndErrors) {
    World w;
    write_fixture(w);
    const std::string root = shell_word(w.root());
    // Speed 99 is outside 1 to 9 and demo has no version 2.0.0. Both refusals are printed, so the
    // first does not stop the later edits, but no resolved text follows.
    const ToolRun refused = run_tool(kTool, "resolve " + root + "--game game --on demo/fast --set demo/fast/speed=99 "
                                                                "--version demo=2.0.0 --on demo/fast");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.output, "refused: invalid feature option value\nrefused: package version is not installed\n");

    const ToolRun collide = run_tool(kTool, "resolve " + root + "--game game --on p/f --on q/g");
    EXPECT_EQ(collide.status, 2);
    // The end of the range is exclusive: q's single byte at 0x80010001 is shown as ending at
    // 0x80010002.
    EXPECT_EQ(collide.output, "error: q/g collides at main_exe:0x80010001-0x80010002 with p/f\n");

    // With nothing turned on the text is the disc line alone, and it still gets a fingerprint.
    const ToolRun empty = run_tool(kTool, "resolve " + root + "--game game --disc x");
    EXPECT_EQ(empty.status, 0) << empty.output;
    EXPECT_EQ(empty.output, "source_disc=x\nfingerprint: " + sha256sum_of(w.root(), "source_disc=x\n") + "\n");

    EXPECT_EQ(run_tool(kTool, "resolve " + root).status, 2);  // no --game
    EXPECT_EQ(run_tool(kTool, "resolve " + root + "--game g --bogus x").status, 2);
}

}  // namespace
