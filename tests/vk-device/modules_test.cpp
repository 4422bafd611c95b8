// The embedded SPIR-V: nine modules compiled from the GLSL sources at build
// time, each passing spirv-val for Vulkan 1.1 and embedded word for word;
// each module's build step reads its source (so a changed source rebuilds
// it); and the compile step failing on a broken source with glslang's
// message and no module left.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "renderers/vk_renderer_internal.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace {

using namespace vkr;
namespace fs = std::filesystem;

// Checks the shader build by its results: the .spv files on disk, the words embedded in the
// program and the dependencies ninja recorded. kModules pairs each GLSL source name with its
// embedded module, and the first two tests walk that table, so a new shader is covered once it has
// a row. The last test runs the compile script by itself in a scratch folder. External tools go
// through run_tool, and the tests judge the status and output it returns.
struct Module {
    const char *source;
    const SpirvModule *embedded;
};
const Module kModules[] = {
    {"vk_present.vert", &kSpvPresentVert}, {"vk_present.frag", &kSpvPresentFrag}, {"vk_pack.comp", &kSpvPack},
    {"vk_tex.vert", &kSpvTexVert},         {"vk_tex.frag", &kSpvTexFrag},         {"vk_geo.vert", &kSpvGeoVert},
    {"vk_geo.frag", &kSpvGeoFrag},         {"vk_blit.vert", &kSpvBlitVert},       {"vk_blit.frag", &kSpvBlitFrag},
};

// The source's extension stays in the name, as in vk_tex.vert.spv, so the vertex and fragment
// modules of one stem do not collide.
std::string spv_path(const char *source) { return std::string(PSX_VK_SPIRV_DIR) + "/" + source + ".spv"; }

TEST(VkModules, EveryModulePassesSpirvValAndIsEmbeddedWordForWord) {
    for (const Module &m : kModules) {
        const std::string spv = spv_path(m.source);
        const ToolRun val = run_tool(PSX_SPIRV_VAL, "--target-env vulkan1.1 " + shell_word(spv));
        EXPECT_EQ(val.status, 0) << m.source << ": " << val.output;
        const std::vector<uint8_t> bytes = read_bytes(spv);
        // size counts bytes, not words. Equal sizes are asserted first because memcmp reads that
        // many bytes from both sides.
        ASSERT_EQ(bytes.size(), m.embedded->size) << m.source;
        EXPECT_EQ(std::memcmp(bytes.data(), m.embedded->words, bytes.size()), 0) << m.source;
        // 20 bytes are the five words of a SPIR-V header, so words[0] and words[1] can be read
        // below.
        ASSERT_GE(m.embedded->size, 20u);
        EXPECT_EQ(m.embedded->words[0], 0x07230203u) << m.source;  // the SPIR-V magic
        EXPECT_EQ(m.embedded->words[1], 0x00010300u) << m.source;  // version 1.3
        // The entry point's name.
        const std::string text(reinterpret_cast<const char *>(m.embedded->words), m.embedded->size);
        // The explicit length 5 keeps the terminating zero in the search, so a longer name that
        // merely begins with main does not match.
        EXPECT_NE(text.find(std::string("main\0", 5)), std::string::npos) << m.source;
    }
}

TEST(VkModules, EachModulesBuildStepReadsItsSource) {
    for (const Module &m : kModules) {
        const fs::path spv = fs::relative(spv_path(m.source), PSX_BUILD_DIR);
        const ToolRun q = run_tool(PSX_NINJA, "-C " + shell_word(PSX_BUILD_DIR) + "-t query " + shell_word(spv));
        ASSERT_EQ(q.status, 0) << q.output;
        const std::string src = std::string("renderers/shaders/") + m.source;
        const size_t input = q.output.find("input:"), output = q.output.find("outputs:");
        ASSERT_NE(input, std::string::npos) << q.output;
        // The source must stand between the two headings, which makes it an input of the step and
        // not one of its outputs.
        const size_t at = q.output.find(src);
        EXPECT_TRUE(at != std::string::npos && at > input && at < output) << m.source << ":\n" << q.output;
    }
}

TEST(VkModules, ASourceThatDoesNotCompileFailsWithGlslangsMessage) {
    ScratchDir dir("vk_modules");
    ASSERT_TRUE(dir.ok());
    // The temporary stream closes at the end of this statement, so the whole source is on disk
    // before CMake reads it.
    std::ofstream(dir.file("broken.frag")) << "#version 450\nlayout(location = 0) out vec4 o;\nvoid main() { o = nope; }\n";
    // CMake needs the -D definitions ahead of -P for the script to see them.
    const std::string args = "-DGLSLANG=" + std::string(PSX_GLSLANG) + " -DSPIRV_VAL=" + PSX_SPIRV_VAL +
                             " -DSRC=" + dir.file("broken.frag") + " -DOUT=" + dir.file("broken.spv") + " -P " +
                             shell_word(PSX_SPIRV_COMPILE);
    const ToolRun r = run_tool(PSX_CMAKE, args);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("ERROR:"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("'nope' : undeclared identifier"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir.file("broken.spv")));
    EXPECT_FALSE(fs::exists(dir.file("broken.spv.tmp")));

    std::ofstream(dir.file("good.frag")) << "#version 450\nlayout(location = 0) out vec4 o;\nvoid main() { o = vec4(1.0); }\n";
    const std::string good = "-DGLSLANG=" + std::string(PSX_GLSLANG) + " -DSPIRV_VAL=" + PSX_SPIRV_VAL +
                             " -DSRC=" + dir.file("good.frag") + " -DOUT=" + dir.file("good.spv") + " -P " +
                             shell_word(PSX_SPIRV_COMPILE);
    // The same script and options succeed on a valid shader, so the failure above came from the
    // source and not from the way the script was called.
    const ToolRun ok = run_tool(PSX_CMAKE, good);
    EXPECT_EQ(ok.status, 0) << ok.output;
    EXPECT_TRUE(fs::exists(dir.file("good.spv")));
}

}  // namespace
