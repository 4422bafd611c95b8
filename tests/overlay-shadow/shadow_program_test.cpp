// Shadow comparison on the overlay host's fixed disc in psx-headless, with
// the generator's shards of its images in the cache: with PSX_OVERLAY_DIFF=1
// the candidates are compared until they settle and then run natively, and
// the run's text and mailbox are those of a run with native code off; a
// shard whose C had a function's return value changed is caught (a
// general-register divergence of v0 with both values), and the guest still
// gets the interpreter's answers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "config/config_loader.h"
#include "guest/overlay_host/overlay_host.h"
#include "tests/core-clock/json_lite.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace {

const std::string kGuest = PSX_GUEST_DIR;
const std::string kToml = kGuest + "/overlay_host.toml";

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

std::string hex8(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

// The image's entries (its table: a count, then the addresses).
std::vector<uint32_t> entries_of(const std::string &image) {
    const std::vector<uint8_t> b = read_bytes(image);
    std::vector<uint32_t> e;
    for (uint32_t i = 0; i < le32(b, 0); ++i) e.push_back(le32(b, 4 + 4 * i));
    return e;
}

std::string image(const char *name) { return kGuest + "/overlay_host/" + name; }

// The generator's gcc shard of an image in root, its C kept at keep_c;
// the shard's path ("" on failure, with the output in why).
std::string generate(const std::string &img, const std::string &root, const std::string &keep_c, std::string *why) {
    const uint32_t hash = TolvaneV4::overlay_codegen_config_hash(TolvaneV4::load_game_config(kToml));
    std::string args = shell_word(std::string(PSX_SOURCE_DIR) + "/tolvane/tolvane_cli.py") + "shard --image " +
                       shell_word(img) + "--load-address 0x80100000 --out-dir " + shell_word(root) +
                       "--game-id TOLV-00005 --config-hash " + hex8(hash) + " --compiler gcc --cc " +
                       shell_word(PSX_SHADOW_GCC) + "--runtime-include " + shell_word(PSX_SOURCE_DIR) + "--keep-c " +
                       shell_word(keep_c);
    for (uint32_t e : entries_of(img)) args += " --entry " + hex8(e);
    const ToolRun r = run_tool(PSX_SHADOW_PYTHON3, args);
    *why = r.output;
    const size_t at = r.output.find("shard: ");
    if (r.status != 0 || at == std::string::npos) return "";
    return r.output.substr(at + 7, r.output.find(' ', at + 7) - at - 7);
}

// The C of a shard with the function at entry answering one more in v0:
// its last assignment to v0 gets "+ 1u".
bool alter_return_value(std::string &c, uint32_t entry) {
    const std::string head = "void func_" + hex8(entry) + "(CPUState *cpu) {";
    const size_t begin = c.find(head);
    if (begin == std::string::npos) return false;
    size_t end = c.find("\nvoid func_", begin + head.size());
    if (end == std::string::npos) end = c.size();
    const size_t at = c.rfind("cpu->gpr[2] = ", end);
    if (at == std::string::npos || at < begin) return false;
    const size_t expr = at + 14, semi = c.find(';', expr);
    c = c.substr(0, expr) + "(" + c.substr(expr, semi - expr) + ") + 1u" + c.substr(semi);
    return true;
}

struct HeadlessRun {
    ToolRun run;
    std::string tty;
    std::vector<uint8_t> mailbox;
    JsonValue records, detail;
    std::string shadow_line;
};

HeadlessRun run_fixed(const ScratchDir &dir, const std::string &cache, const std::string &env) {
    HeadlessRun r;
    const std::string args = "--bios " + shell_word(kGuest + "/kit_bios.bin") + "--disc " +
                             shell_word(kGuest + "/disc/overlay_host.cue") + "--game-config " + shell_word(kToml) +
                             "--overlay-cache " + shell_word(cache) + "--until-tty 'overlay_host done' --frames 1200" +
                             " --tty " + shell_word(dir.file("tty.txt")) + "--ram " + shell_word(dir.file("mb.bin")) +
                             "0x801FFF00 256";
    r.run = run_tool(PSX_HEADLESS_OVERLAY_HOST, args, env + " ");
    r.tty = dir.read("tty.txt");
    r.mailbox = read_bytes(dir.file("mb.bin"));
    std::string why;
    for (const char *key : {"shadow records: ", "shadow detail: "}) {
        const size_t at = r.run.output.find(key);
        if (at == std::string::npos) continue;
        const size_t from = at + std::string(key).size();
        const std::string text = r.run.output.substr(from, r.run.output.find('\n', from) - from);
        json_parse(text, key[7] == 'r' ? &r.records : &r.detail, &why);
    }
    const size_t line = r.run.output.find("shadow: ");
    if (line != std::string::npos) r.shadow_line = r.run.output.substr(line, r.run.output.find('\n', line) - line);
    return r;
}

uint64_t field(const std::string &line, const std::string &name) {
    const size_t at = line.find(" " + name + "=");
    return at == std::string::npos ? ~0ull : std::strtoull(line.c_str() + at + name.size() + 2, nullptr, 10);
}

class ShadowProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok() && cache.ok());
        chmod(cache.path().c_str(), 0755);
        std::string why;
        shard_a = generate(image("OVLA.BIN"), cache.path(), dir.file("ovla.c"), &why);
        ASSERT_FALSE(shard_a.empty()) << why;
        ASSERT_FALSE(generate(image("OVLB.BIN"), cache.path(), dir.file("ovlb.c"), &why).empty()) << why;
        interpreted = run_fixed(dir, cache.path(), "PSX_OVERLAY_NATIVE_OFF=1");
        ASSERT_EQ(interpreted.run.status, 0) << interpreted.run.output;
        ASSERT_NE(interpreted.tty.find("overlay_host done"), std::string::npos) << interpreted.tty;
    }

    ScratchDir dir{"overlay_shadow_run"}, cache{"overlay_shadow_cache"};
    std::string shard_a;
    HeadlessRun interpreted;
};

TEST_F(ShadowProgram, CandidatesAreComparedUntilTheySettleThenRunNatively) {
    const HeadlessRun r = run_fixed(dir, cache.path(), "PSX_OVERLAY_DIFF=1");
    ASSERT_EQ(r.run.status, 0) << r.run.output;
    EXPECT_EQ(r.tty, interpreted.tty);
    EXPECT_EQ(r.mailbox, interpreted.mailbox);
    ASSERT_FALSE(r.shadow_line.empty()) << r.run.output;
    EXPECT_GT(field(r.shadow_line, "comparisons"), 0u) << r.shadow_line;
    EXPECT_EQ(field(r.shadow_line, "skipped"), 0u) << r.shadow_line;
    EXPECT_EQ(field(r.shadow_line, "escapes"), 0u) << r.shadow_line;
    // Among them A's entry that calls back into the main executable's
    // untranslated code, which the interpreter runs inside the native half.
    ASSERT_EQ(r.records.kind, JsonValue::kObject) << r.run.output;
    EXPECT_EQ(field(r.shadow_line, "divergences"), 0u) << r.run.output;
    EXPECT_TRUE(r.records["records"].items.empty()) << r.run.output;
    // Phase 1 calls five of A's entries 48 times and phase 2 B's three 32
    // times: those settle; phase 3's entries run too few times.
    EXPECT_EQ(field(r.shadow_line, "settled"), 8u) << r.shadow_line;
    EXPECT_NE(r.run.output.find("native="), std::string::npos);
    EXPECT_EQ(r.run.output.find(" native=0 "), std::string::npos) << "nothing ran natively after settling";
}

TEST_F(ShadowProgram, AShardWithAWrongReturnValueIsCaughtAndTheGuestKeepsTheInterpretersAnswer) {
    const uint32_t mix = entries_of(image("OVLA.BIN"))[A_MIX];
    std::string c = slurp(dir.file("ovla.c"));
    ASSERT_TRUE(alter_return_value(c, mix)) << "no return value found in func_" << hex8(mix);
    { std::ofstream(dir.file("ovla_wrong.c")) << c; }
    const ToolRun cc = run_tool(PSX_SHADOW_GCC, "-std=c11 -O2 -shared -fPIC -fvisibility=hidden -I " +
                                                    shell_word(PSX_SOURCE_DIR) + "-o " + shell_word(shard_a) +
                                                    shell_word(dir.file("ovla_wrong.c")));
    ASSERT_EQ(cc.status, 0) << cc.output;

    const HeadlessRun r = run_fixed(dir, cache.path(), "PSX_OVERLAY_DIFF=1");
    ASSERT_EQ(r.run.status, 0) << r.run.output;
    EXPECT_EQ(r.tty, interpreted.tty);
    EXPECT_EQ(r.mailbox, interpreted.mailbox);
    ASSERT_EQ(r.records.kind, JsonValue::kObject) << r.run.output;
    int found = 0;
    for (const JsonValue &rec : r.records["records"].items) {
        if (rec["addr"].text != "0x" + hex8(mix & 0x1FFFFFFFu)) continue;
        ++found;
        EXPECT_EQ(rec["kind"].number, 2);
        EXPECT_EQ(rec["index"].number, 2);
        EXPECT_EQ(rec["reg"].number, 2);
        const uint32_t n = uint32_t(std::strtoul(rec["reg_native"].text.c_str(), nullptr, 16));
        const uint32_t i = uint32_t(std::strtoul(rec["reg_interp"].text.c_str(), nullptr, 16));
        EXPECT_EQ(n, i + 1u);
    }
    // Caught once: the candidate is never compared (nor run) again.
    EXPECT_EQ(found, 1) << r.run.output;
    ASSERT_EQ(r.detail.kind, JsonValue::kObject);
    if (r.detail["addr"].text == "0x" + hex8(mix & 0x1FFFFFFFu)) {
        ASSERT_EQ(r.detail["regs"].items.size(), 1u) << r.run.output;
        EXPECT_EQ(r.detail["regs"][0]["name"].text, "v0");
    }
}

}  // namespace
