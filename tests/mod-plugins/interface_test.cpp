// The plugin interface: option texts and their fit rule, resource paths
// of the running plugin's feature inside and outside callbacks, vblank
// callbacks with current_plugin set, code words with their executable
// page, and the two mod memory pools.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/dirty_ram_interp.h"
#include "core/memory.h"
#include "core/psx_ram_geometry.h"
#include "modpkg/mod_plugin_registry.h"
#include "modrt/mod_plugin_api.h"
#include "plugins_world.h"
#include "tests/support/zero_bios.h"

using namespace plugins_world;

namespace {

// The activation callback runs inside SetUp, so it leaves its answers here for a test to check. A
// -1 left over means that the call was not made.
struct Seen {
    int fits = -1, exact = -1, other = -1, unknown = -1;
    std::string path, exact_text;
};
Seen s_seen;
std::vector<std::string> s_vblanks;

void iface_activation() {
    char out[1024];
    s_seen.fits = psx_mod_current_resource_path("artwork", out, sizeof out);
    s_seen.path = out;
    const uint32_t length = static_cast<uint32_t>(s_seen.path.size());
    // The fill wipes out the path from the first call, so an empty exact_text can only come from a
    // zero written by the refused call. A path of 20 characters is offered 20 bytes here and needs
    // 21.
    std::memset(out, 'x', sizeof out);
    s_seen.exact = psx_mod_current_resource_path("artwork", out, length);  // no room for the zero
    s_seen.exact_text = out;
    s_seen.other = psx_mod_current_resource_path("manual", out, sizeof out);  // another feature's
    s_seen.unknown = psx_mod_current_resource_path("missing", out, sizeof out);
}
void iface_vblank() {
    const auto *p = TolvaneV4::mod_runtime_state().current_plugin;
    s_vblanks.push_back(p ? p->plugin_id : "none");
}

__attribute__((constructor)) void s_register_test_plugins() {
    psx_mod_register_activation_plugin("test.iface", iface_activation);
    psx_mod_register_vblank_plugin("test.iface", iface_vblank);
}

class Interface : public ::testing::Test {
protected:
    ScratchDir dir{"mod_plugins_interface"};
    std::string art, manual;
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        ModsRoot mods(dir.file("mods"));
        mods.add(Package("test.iface")
                     .feature("opts")
                     .plugin("opts", "test.iface")
                     .option("opts", "text", "abcd")
                     .resource("opts", "artwork")
                     .feature("docs")
                     .resource("docs", "manual"));
        art = dir.file("art.png");
        manual = dir.file("manual.txt");
        write_text(art, "png");
        write_text(manual, "txt");
        mods.state({{"test.iface", "opts", true, {{"artwork", art}}}, {"test.iface", "docs", true, {{"manual", manual}}}});
        // Cleared before commit_root, because the activation in there runs iface_activation, which
        // fills s_seen; clearing afterwards would lose the answers.
        s_seen = Seen();
        s_vblanks.clear();
        ASSERT_TRUE(commit_root(dir, mods.root()));
    }
};

TEST_F(Interface, OptionValuesFitWholeOrNotAtAll) {
    struct Case {
        const char *package, *feature, *option;
        uint32_t size;
        int result;
        const char *text;
    };
    // "abcd" needs five bytes with its zero: size 4 answers 0 and leaves an empty text rather than
    // "abc", size 5 answers 1. The rows that fail at size 64 have one argument wrong or null each.
    const Case cases[] = {
        {"test.iface", "opts", "text", 4, 0, ""},       {"test.iface", "opts", "text", 5, 1, "abcd"},
        {"test.iface", "opts", "text", 64, 1, "abcd"},  {"test.iface", "opts", "missing", 64, 0, ""},
        {"test.iface", "docs", "text", 64, 0, ""},      {"other.pkg", "opts", "text", 64, 0, ""},
        {nullptr, "opts", "text", 64, 0, ""},           {"test.iface", nullptr, "text", 64, 0, ""},
        {"test.iface", "opts", nullptr, 64, 0, ""},
    };
    for (const Case &c : cases) {
        char out[64];
        // The fill leaves no zero in out, so the comparison with an empty text holds only if the
        // failing call wrote one.
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(psx_mod_option_value(c.package, c.feature, c.option, out, c.size), c.result) << c.size;
        EXPECT_STREQ(out, c.text);
    }
    EXPECT_EQ(psx_mod_option_value("test.iface", "opts", "text", nullptr, 64), 0);
    char one = 'x';
    // With size 0 there is no room even for the zero, so the byte must stay untouched.
    EXPECT_EQ(psx_mod_option_value("test.iface", "opts", "text", &one, 0), 0);
    EXPECT_EQ(one, 'x');

    // With no plan in force.
    std::string error;
    // Initialising again without a commit leaves no plan, so the option has no value although its
    // package is still on disk.
    ASSERT_TRUE(TolvaneV4::mod_runtime_initialize(dir.file("mods"), "TOLV-00107", 0, dir.file("game.exe"), &error));
    char out[64] = "x";
    EXPECT_EQ(psx_mod_option_value("test.iface", "opts", "text", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
}

TEST_F(Interface, ResourcePathsBelongToTheRunningPluginsFeature) {
    EXPECT_EQ(s_seen.fits, 1);
    EXPECT_EQ(s_seen.path, art);
    EXPECT_EQ(s_seen.exact, 0);
    EXPECT_EQ(s_seen.exact_text, "");
    EXPECT_EQ(s_seen.other, 0);
    EXPECT_EQ(s_seen.unknown, 0);

    char out[1024] = "x";
    EXPECT_EQ(psx_mod_current_resource_path("artwork", out, sizeof out), 0);  // outside every callback
    EXPECT_STREQ(out, "");
    EXPECT_EQ(psx_mod_current_resource_path(nullptr, out, sizeof out), 0);
    EXPECT_EQ(psx_mod_current_resource_path("", out, sizeof out), 0);
}

TEST_F(Interface, VblankCallbacksRunWithTheirPluginOnlyWhileAPlanIsInForce) {
    mod_runtime_on_vblank();
    mod_runtime_on_vblank();
    EXPECT_EQ(s_vblanks, (std::vector<std::string>{"test.iface", "test.iface"}));
    EXPECT_EQ(TolvaneV4::mod_runtime_state().current_plugin, nullptr);
    std::string error;
    // Clearing the plan also stops the callbacks, though test.iface stays registered: the third
    // vblank adds nothing and the count stays at 2.
    ASSERT_TRUE(TolvaneV4::mod_runtime_clear_for_netplay(&error));
    mod_runtime_on_vblank();
    EXPECT_EQ(s_vblanks.size(), 2u);
}

class GuestMemory : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string bios = zero_bios_file();
        ASSERT_FALSE(bios.empty());
        memory_init(bios.c_str());
    }
};

bool s_executable(uint32_t physical) {
    // The bitmap has one bit for each page, 32 to a word: page 0x123 is bit 3 of word 9. The
    // address must be physical, so callers mask off the KSEG0 bits first.
    const uint32_t page = physical >> DIRTY_RAM_PAGE_SHIFT;
    return (dirty_ram_bitmap[page >> 5] >> (page & 31)) & 1u;
}

TEST_F(GuestMemory, ACodeWordIsStoredAndItsPageMarkedExecutable) {
    constexpr uint32_t kCode = 0x80123454u;
    ASSERT_FALSE(s_executable(kCode & 0x1FFFFFFFu));
    psx_mod_write_code_word(kCode, 0x24020007u);
    EXPECT_EQ(psx_mod_read_word(kCode), 0x24020007u);
    // Guest memory is little-endian: of 0x24020007 the half at offset 0 is 0x0007 and the byte at
    // offset 3 is 0x24.
    EXPECT_EQ(psx_mod_read_half(kCode), 0x0007u);
    EXPECT_EQ(psx_mod_read_byte(kCode + 3), 0x24u);
    EXPECT_TRUE(s_executable(kCode & 0x1FFFFFFFu));
    EXPECT_FALSE(s_executable((kCode & 0x1FFFFFFFu) + 0x1000));

    // Each value is cut to the width of its write: 0x5678 goes to offset 0 and 0xCD to offset 2.
    // Read as a word that is 0x00CD5678, with the untouched zero on top.
    psx_mod_write_half(0x80123460u, 0x12345678u);
    psx_mod_write_byte(0x80123462u, 0xABCDu);
    EXPECT_EQ(psx_mod_read_word(0x80123460u), 0x00CD5678u);
    EXPECT_FALSE(s_executable(0x00124000u));
}

TEST_F(GuestMemory, ThePoolsGiveZeroedKseg0BlocksAndRefuseBadArguments) {
    struct Pool {
        uint32_t (*alloc)(uint32_t, uint32_t);
        uint32_t base, bytes;
    };
    const Pool pools[] = {{psx_mod_alloc_guest_memory, 0x9F000000u, PSX_MOD_POOL_BYTES},
                          {psx_mod_alloc_gpu_dma_memory, 0x80800000u, PSX_MOD_GPU_POOL_BYTES}};
    for (const Pool &p : pools) {
        const uint32_t a = p.alloc(256, 64);
        ASSERT_NE(a, 0u);
        EXPECT_GE(a, p.base);
        EXPECT_LT(a, p.base + p.bytes);
        EXPECT_EQ(a % 64, 0u);
        for (uint32_t i = 0; i < 256; i += 4) ASSERT_EQ(psx_mod_read_word(a + i), 0u) << i;
        psx_mod_write_word(a, 0xDEADBEEFu);
        const uint32_t b = p.alloc(16, 4);
        // The second block must lie past the 256 bytes of the first and be zero itself, though the
        // word at a has just been overwritten.
        EXPECT_GE(b, a + 256);
        EXPECT_EQ(psx_mod_read_word(b), 0u);
        // A refusal answers 0, here for an empty size and then for alignment 3, which is not a
        // power of two.
        EXPECT_EQ(p.alloc(0, 4), 0u);
        EXPECT_EQ(p.alloc(16, 3), 0u);
    }
}

}  // namespace
