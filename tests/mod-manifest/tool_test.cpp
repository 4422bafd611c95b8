// psx-modpkg manifest over the manifest reader's tables: the reader's error
// line with exit status 2 for each refused manifest, "ok: <absolute path>"
// with status 0 for the accepted ones, and files that are no manifest at
// all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/mod-manifest/manifest_read.h"
#include "tests/support/tool_run.h"

namespace {

// psx-modpkg manifest over each case, the runs started side by side in
// batches (each prints one short line, well within a pipe's buffer).
void expect_tool(const ScratchDir &scratch, const std::vector<ManifestCase> &cases) {
    constexpr size_t kBatch = 16;
    for (size_t first = 0; first < cases.size(); first += kBatch) {
        struct Run {
            const ManifestCase *c;
            std::string dir, path;
            FILE *pipe;
        };
        std::vector<Run> runs;
        for (size_t i = first; i < cases.size() && i < first + kBatch; i++) {
            Run r{&cases[i], mod_manifest_write_case(scratch, cases[i]), "", nullptr};
            r.path = r.dir + "/manifest.toml";
            const std::string cmd = shell_word(PSX_MODPKG) + "manifest " + shell_word(r.path) + "2>&1";
            r.pipe = popen(cmd.c_str(), "r");
            ASSERT_NE(r.pipe, nullptr);
            runs.push_back(r);
        }
        for (Run &r : runs) {
            std::string output;
            char buf[512];
            while (fgets(buf, sizeof buf, r.pipe)) output += buf;
            const int st = pclose(r.pipe);
            const int status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            const ManifestCase &c = *r.c;
            if (c.message.empty()) {
                EXPECT_EQ(status, 0) << c.name << ": " << output;
                EXPECT_EQ(output, "ok: " + r.path + "\n") << c.name;
            } else {
                EXPECT_EQ(status, 2) << c.name;
                EXPECT_EQ(output, r.path + ": " + mod_manifest_expected(c, r.dir) + "\n") << c.name;
            }
        }
    }
}

// Every message, and the accepted rows of the bounds (the refused ones give
// lines of the same making).
TEST(ModManifestTool, MessageTableAndAcceptedManifests) {
    ScratchDir scratch("mod_manifest_tool");
    ASSERT_TRUE(scratch.ok());
    std::vector<ManifestCase> cases = mod_manifest_message_cases();
    for (const ManifestCase &c : mod_manifest_boundary_cases())
        if (c.message.empty()) cases.push_back(c);
    cases.push_back({"full", mod_manifest_full_text(), ""});
    expect_tool(scratch, cases);
}

TEST(ModManifestTool, FilesThatAreNoManifest) {
    ScratchDir scratch("mod_manifest_tool");
    ASSERT_TRUE(scratch.ok());
    const std::string good = mod_manifest_cases::manifest(7, "");
    const struct {
        const char *name;
        std::string bytes;
    } files[] = {
        {"truncated.toml", good.substr(0, good.find("disc_sha256") + 20)},  // inside the hash text
        {"empty.toml", ""},
        {"garbage.toml", std::string("\x7F" "ELF\x02\x01\x01\0\0\x9c\xff\xfe[[\x01\x02", 17)},
    };
    for (const auto &f : files) {
        const std::string path = scratch.file(f.name);
        std::ofstream(path, std::ios::binary) << f.bytes;
        const ToolRun run = run_tool(PSX_MODPKG, "manifest " + shell_word(path));
        EXPECT_EQ(run.status, 2) << f.name << ": " << run.output;
        EXPECT_EQ(run.output.rfind(path + ": ", 0), 0u) << f.name << ": " << run.output;
        EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << f.name << ": one line: " << run.output;
    }
    std::filesystem::create_directories(scratch.file("folder"));
    for (const std::string &path : {scratch.file("folder"), scratch.file("missing.toml")}) {
        const ToolRun run = run_tool(PSX_MODPKG, "manifest " + shell_word(path));
        EXPECT_EQ(run.status, 2) << path;
        EXPECT_EQ(run.output.rfind(path + ": ", 0), 0u) << run.output;
        EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
    }
    // A relative path is reported as the absolute one.
    const std::string dir = scratch.file("relative");
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/manifest.toml") << good;
    const ToolRun ok = run_tool(PSX_MODPKG, "manifest manifest.toml", "cd " + shell_word(dir) + "&& ");
    EXPECT_EQ(ok.status, 0) << ok.output;
    EXPECT_EQ(ok.output, "ok: " + dir + "/manifest.toml\n");
    EXPECT_EQ(run_tool(PSX_MODPKG, "").status, 2);
    EXPECT_EQ(run_tool(PSX_MODPKG, "unpack x").status, 2);
}

}  // namespace
