// VRAM patches through the software renderer and the module's JSON report:
// its members, its room rules and that every answer is valid JSON (parsed
// by Python's json module), whatever the tables hold and however small the
// buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "gpu/gpu_render.h"
#include "tests/support/tool_run.h"
#include "xlate_world.h"

namespace {

using namespace xw;

// VRAM as the renderer sees it, 1024 by 512 pixels of 16 bits. It is static because the renderer
// works on it after gr_init returns.
uint16_t s_vram[1024 * 512];

// Python's json module on text: "ok" or its complaint.
std::string python_json(const std::string &text) {
    ScratchDir dir("xlate_json");
    {
        // The braces and the temporary stream close the file before Python opens it. Binary mode
        // keeps the bytes as they are, so text that is not valid UTF-8 makes the parse fail.
        std::ofstream(dir.file("answer.json"), std::ios::binary) << text;
    }
    ToolRun r = run_tool(PSX_PYTHON3, "-c 'import json,sys; json.loads(open(sys.argv[1],\"rb\").read()); print(\"ok\")' " +
                                          shell_word(dir.file("answer.json")));
    // On failure Python's own message takes the place of "ok", so the failed comparison prints the
    // reason.
    return r.status == 0 ? "ok" : r.output;
}

// The answer of command in a heap buffer of exactly capacity bytes (the
// sanitizers see any write past it).
std::string ask(const char *command, int capacity, int *result = nullptr) {
    std::unique_ptr<char[]> out(new char[size_t(capacity)]);
    const int n = text_xlate_debug_json(command, out.get(), capacity);
    if (result) *result = n;
    // The result leaves out the terminating zero, so it has to stay below the capacity.
    EXPECT_LT(n, capacity);
    // This also catches a zero byte inside the answer, which would end the string early.
    EXPECT_EQ(std::strlen(out.get()), size_t(n));
    return std::string(out.get(), size_t(n));
}

class Report : public World {
protected:
    void SetUp() override {
        World::SetUp();
        gr_set_backend(0);
        gr_init(s_vram);
        // The array outlives each test; pixels left by an earlier one could match a patch's
        // source.
        std::memset(s_vram, 0, sizeof s_vram);
    }
    Tables t_;
};

// Pixels are listed row by row, low byte first: the first patch turns 1, 2, 3, 4 into 0x11 to
// 0x14. The second has the same source and replacement, 0x1234, so it still matches after it has
// been applied and can be counted again.
const char *kPatches =
    "[[vram_patch]]\nx = 16\ny = 8\nw = 2\nh = 2\nsrc_hex = \"0100020003000400\"\nen_hex = \"1100120013001400\"\n"
    "[[vram_patch]]\nx = 100\ny = 100\nw = 1\nh = 1\nsrc_hex = \"3412\"\nen_hex = \"3412\"\n";

// Writes the source of both patches: a patch is applied only where VRAM holds exactly these
// pixels.
void put_source_pixels() {
    gr_vram_write(16, 8, 1);
    gr_vram_write(17, 8, 2);
    gr_vram_write(16, 9, 3);
    gr_vram_write(17, 9, 4);
    gr_vram_write(100, 100, 0x1234);
}

TEST_F(Report, UploadsApplyPatchesWhollyInside) {
    t_.write("v.toml", kPatches);
    t_.init();
    put_source_pixels();
    // The upload covers x 0 to 16, but the patch also needs column 17.
    text_xlate_vram_upload(0, 0, 17, 512);  // covers the first patch only partly
    EXPECT_EQ(gr_vram_read(16, 8), 1);
    EXPECT_EQ(tx::g_vram_patches[0].applied, 0u);
    text_xlate_vram_upload(0, 0, 1024, 512);
    EXPECT_EQ(gr_vram_read(16, 8), 0x11);
    EXPECT_EQ(gr_vram_read(17, 8), 0x12);
    EXPECT_EQ(gr_vram_read(16, 9), 0x13);
    EXPECT_EQ(gr_vram_read(17, 9), 0x14);
    EXPECT_EQ(tx::g_vram_patches[1].applied, 1u);
    text_xlate_vram_upload(16, 8, 2, 2);  // applied: no longer the source pixels
    EXPECT_EQ(tx::g_vram_patches[0].applied, 1u);
    EXPECT_EQ(tx::g_vram_patches[1].applied, 1u);
    text_xlate_vram_upload(100, 100, 1, 1);  // its pixels stay its source
    EXPECT_EQ(tx::g_vram_patches[1].applied, 2u);
    text_xlate_vram_upload(0, 0, 1024, 512);
    EXPECT_EQ(tx::g_vram_patches[0].applied, 1u);
    // Its three matches are the first full upload, the upload of its own pixel and this one, while
    // the first patch stayed at 1 because its source was overwritten.
    EXPECT_EQ(tx::g_vram_patches[1].applied, 3u);
}

TEST_F(Report, VpatchAppliesEveryPatchOnlyWhenArmed) {
    t_.write("v.toml", kPatches);
    t_.init();
    put_source_pixels();
    // The flag is cleared directly, because turning the language off would reload and leave no
    // patches to list.
    tx::g_apply_armed.store(false);
    EXPECT_EQ(ask("vpatch", 4096),
              "{\"applied_now\":0,\"patches\":[{\"x\":16,\"y\":8,\"w\":2,\"h\":2,\"applied\":0},"
              "{\"x\":100,\"y\":100,\"w\":1,\"h\":1,\"applied\":0}]}");
    EXPECT_EQ(gr_vram_read(16, 8), 1);
    text_xlate_vram_upload(0, 0, 1024, 512);  // unarmed: the hook does nothing either
    EXPECT_EQ(gr_vram_read(16, 8), 1);
    tx::g_apply_armed.store(true);
    // The command needs no upload to start it. The member applied_now counts this call, while each
    // patch's applied is its running total.
    EXPECT_EQ(ask("vpatch", 4096),
              "{\"applied_now\":2,\"patches\":[{\"x\":16,\"y\":8,\"w\":2,\"h\":2,\"applied\":1},"
              "{\"x\":100,\"y\":100,\"w\":1,\"h\":1,\"applied\":1}]}");
    EXPECT_EQ(gr_vram_read(17, 9), 0x14);
}

TEST_F(Report, StatsMembersInOrder) {
    t_.write("t.toml",
             "[[entry]]\nsrc_hex = \"82a082a282a4\"\nen = \"Hi\"\n"
             "[[glyph_label]]\naddr = 0x80060000\nsrc_hex = \"82a082a2\"\nen = \"AB\"\n");
    t_.init();
    // The label's source bytes must be in RAM before the dispatch, or the report would show it as
    // pending, not patched.
    put_ram(0x80060000, bytes_of("82a082a2"));
    idle_dispatch();
    EXPECT_EQ(ask(nullptr, 4096),
              "{\"lang\":\"en\",\"apply\":true,\"capture\":false,\"table_entries\":1,\"distinct_captured\":0,"
              "\"calls\":1,\"hits\":0,\"glyph_labels\":1,\"glyph_patched\":1,\"glyph_pending\":0,\"vram_patches\":0,"
              "\"vram_applied\":0,\"msg_inplace\":0,\"msg_inplace_patched\":0,\"msg_inplace_pending\":0}");
    // A null command means "stats".
    EXPECT_EQ(ask("stats", 4096), ask(nullptr, 4096));
    // A null buffer or a capacity of 0 gives 0, so there is nothing to read afterwards.
    EXPECT_EQ(text_xlate_debug_json("stats", nullptr, 100), 0);
    // Starts as 'x' so that the zero found at the end proves the call wrote its terminator.
    char one[1] = {'x'};
    EXPECT_EQ(text_xlate_debug_json("stats", one, 0), 0);
    EXPECT_EQ(text_xlate_debug_json("stats", one, 1), 0);  // not even the answer fits: empty
    EXPECT_EQ(one[0], '\0');
}

TEST_F(Report, CaptureLists) {
    // Set ahead of init, so that capturing is on by the time of the dispatch.
    setenv("PSX_XLATE_CAPTURE", "1", 1);
    t_.write("t.toml", "[[entry]]\nsrc_hex = \"82a082a282a4\"\nen = \"Hi\"\n");
    t_.init();
    EXPECT_EQ(ask("todo", 4096), "[]");
    // A zero byte stands before each text, so the addresses passed below end in 1: 0x80090001 and
    // 0x80090011. The first text ends at 00, the second at FF FF.
    put_ram(0x80090000, bytes_of("0082a082a282a400"));
    put_ram(0x80090010, bytes_of("0082a682a8889fffff"));
    CPUState cpu = cpu_with(0x801FF000, 0x80090001, 0x80090011);
    text_xlate_on_dispatch(&cpu, 0x80012340);
    ASSERT_EQ(tx::g_inv.size(), 2u);
    // The key covers the six text bytes without the terminator, which the report gives apart as
    // "term".
    const uint64_t key = tx::key_hash(bytes_of("82a682a8889f"));
    char hash[24];
    std::snprintf(hash, sizeof hash, "%016llx", (unsigned long long)key);
    // The list holds one record though two were captured: the other text has an entry in the table
    // and so is not left to do.
    EXPECT_EQ(ask("todo", 4096), std::string("[{\"hash\":\"") + hash +
                                     "\",\"addr\":\"80090011\",\"pc\":\"80012340\",\"ra\":\"80010abc\",\"len\":6,"
                                     "\"count\":1,\"term\":\"ffff\",\"xl\":false,\"hex\":\"82a682a8889f\"}]");
    // A command the module has no special answer for lists every capture, translated or not.
    const std::string all = ask("everything", 4096);
    EXPECT_EQ(python_json(all), "ok");
    EXPECT_NE(all.find("\"xl\":true"), std::string::npos);
    EXPECT_NE(all.find("\"xl\":false"), std::string::npos);
    // The opening bracket already takes one character. With 512 the limit is 1, so no record
    // starts; with 513 it is 2 and the record goes in.
    EXPECT_EQ(ask("todo", 512), "[]");  // a record starts only below capacity - 511 characters
    EXPECT_EQ(python_json(ask("todo", 513)), "ok");
}

// Label texts holding what JSON must escape, and many long labels into a
// large and a small buffer: every answer parses.
TEST_F(Report, EveryAnswerIsValidJson) {
    t_.write("t.toml",
             "[[glyph_label]]\naddr = 0x80060000\nsrc_hex = \"82a0\"\nen = 'say \"hi\" \\ there'\n"
             "[[glyph_label]]\naddr = 0x80060010\nsrc_hex = \"82a0\"\nen = \"tab\\there\\u0001 \\u00e9\\u65e5\"\n"
             "[[vram_patch]]\nx = 0\ny = 0\nw = 1\nh = 1\nsrc_hex = \"0000\"\nen_hex = \"1f00\"\n");
    // A quote in the language name must be escaped in the stats. No row has a text for this
    // language, so they fall back to en and the labels still load.
    setenv("PSX_LANG", "e\"n", 1);
    t_.init();
    unsetenv("PSX_LANG");
    {
        tx::XlateLock lock;
        // A TOML file has to be valid UTF-8, so a label with broken bytes cannot come from the
        // loader and is added by hand.
        tx::g_glyph_labels.push_back(tx::GlyphLabel{0x80060020, 4, {0x82, 0xA0}, std::string("raw \xE3\x81 \xFF end"), false});
    }
    for (const char *command : {"reload", "stats", "vpatch", "glyph", "todo", "other"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(python_json(ask(command, 4096)), "ok");
    }
    {  // the report's reload dropped it
        tx::XlateLock lock;
        tx::g_glyph_labels.push_back(tx::GlyphLabel{0x80060020, 4, {0x82, 0xA0}, std::string("raw \xE3\x81 \xFF end"), false});
    }
    const std::string glyph = ask("glyph", 4096);
    EXPECT_NE(glyph.find("say \\\"hi\\\" \\\\ there"), std::string::npos) << glyph;
    EXPECT_NE(glyph.find("tab\\u0009here\\u0001 \xC3\xA9\xE6\x97\xA5"), std::string::npos) << glyph;
    EXPECT_NE(glyph.find("raw \\u00e3\\u0081 \\u00ff end"), std::string::npos) << glyph;
    EXPECT_EQ(python_json(ask("stats", 4096)), "ok");
    // The name outlived both the unsetenv and the reload command, which keeps the language chosen
    // at init.
    EXPECT_NE(ask("stats", 4096).find("\"lang\":\"e\\\"n\""), std::string::npos);

    {
        tx::XlateLock lock;
        tx::g_glyph_labels.clear();
        // Each label repeats one of five characters: plain, quote, backslash, tab or DEL. Together
        // they hold 2,000,000 characters before escaping, more than even the 1 MiB buffer takes,
        // so every size below has to cut the list short.
        for (int i = 0; i < 2000; ++i)
            tx::g_glyph_labels.push_back(
                tx::GlyphLabel{uint32_t(0x80060000 + i), 1000, {0x82}, std::string(1000, "a\"\\\t\x7f"[i % 5]), false});
    }
    // Wherever the list is cut, the brackets must still close and no escape may be split.
    for (int capacity : {1 << 20, 4096, 300, 256, 40, 2}) {
        SCOPED_TRACE(capacity);
        int n = 0;
        const std::string answer = ask("glyph", capacity, &n);
        if (capacity > 2) {
            EXPECT_EQ(python_json(answer), "ok");
        } else {
            // "[]" and its terminating zero need three bytes.
            EXPECT_EQ(answer, "");  // not even "[]" fits
        }
        if (capacity >= 4096) {
            // An answer of just "[]" would parse as well, so the larger buffers must also be more
            // than half full.
            EXPECT_GT(n, capacity / 2);  // filled, not given up
        }
    }
}

}  // namespace
