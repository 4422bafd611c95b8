// The plugin and built-in resolver registries: ids by the id grammar, the
// first callback of a kind kept, hooks refused at address 0 and at a second
// alias of the same physical address within one plugin, the registered
// rule, invocation and the plain entry points.
#include <gtest/gtest.h>

#include <string>

#include "modpkg/mod_plugin_registry.h"

using namespace TolvaneV4;

namespace {

// Counts callback runs to show which registration the registry kept. The callbacks are plain
// functions with nowhere to hold state, so the counters sit at file scope and the fixture resets
// them.
int s_first_calls = 0, s_second_calls = 0, s_vblank_calls = 0;
void s_first() { ++s_first_calls; }
void s_second() { ++s_second_calls; }
void s_vblank() { ++s_vblank_calls; }
// These two are never run here; the tests only compare their addresses with the stored hooks.
void s_entry(CPUState *, uint32_t) {}
int s_filter(CPUState *, uint32_t) { return 1; }

// Gives each test empty registries and zeroed counters, since the tests expect absolute counts
// such as 1 and would otherwise depend on the order they run in.
class ModRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        mod_clear_plugins_for_tests();
        mod_clear_builtin_resolvers_for_tests();
        s_first_calls = s_second_calls = s_vblank_calls = 0;
    }
    void TearDown() override {
        mod_clear_plugins_for_tests();
        mod_clear_builtin_resolvers_for_tests();
    }
};

TEST_F(ModRegistry, FirstActivationCallbackStays) {
    EXPECT_TRUE(mod_register_activation_plugin("psx.pgxp", s_first));
    EXPECT_FALSE(mod_register_activation_plugin("psx.pgxp", s_second));
    // The return values alone would not show which callback was kept; running it does.
    mod_invoke_activation_plugin("psx.pgxp");
    EXPECT_EQ(s_first_calls, 1);
    EXPECT_EQ(s_second_calls, 0);
    EXPECT_TRUE(mod_plugin_registered("psx.pgxp"));
    EXPECT_FALSE(mod_register_activation_plugin("psx.other", nullptr));
    // The map is inspected directly because mod_plugin_registered also reports false for an entry
    // that exists but is empty.
    EXPECT_EQ(registered_plugins().count("psx.other"), 0u);
}

TEST_F(ModRegistry, IdsOutsideTheGrammarAreRefused) {
    // Capitals in either part, no text, a dot at either end and a space. Every kind of
    // registration must apply the same id rule.
    for (const char *id : {"Psx.pgxp", "psx.PGXP", "", "psx.", ".psx", "psx pgxp"}) {
        EXPECT_FALSE(mod_register_activation_plugin(id, s_first)) << id;
        EXPECT_FALSE(mod_register_vblank_plugin(id, s_vblank)) << id;
        EXPECT_FALSE(mod_register_function_entry_plugin(id, 0x80010000u, s_entry)) << id;
        EXPECT_FALSE(mod_register_function_filter_plugin(id, 0x80010000u, s_filter)) << id;
        EXPECT_FALSE(mod_register_builtin_resolver(id, [](auto &&...) { return true; })) << id;
    }
    // A refusal must not leave an empty entry behind, whichever function refused.
    EXPECT_TRUE(registered_plugins().empty());
    EXPECT_TRUE(builtin_resolvers().empty());
    // The length limit is inclusive: 96 characters pass and 97 do not. An id needs no dot.
    EXPECT_TRUE(mod_register_activation_plugin(std::string(96, 'a'), s_first));
    EXPECT_FALSE(mod_register_activation_plugin(std::string(97, 'a'), s_first));
}

TEST_F(ModRegistry, HooksAreUniquePerPhysicalAddressWithinAPlugin) {
    EXPECT_TRUE(mod_register_function_filter_plugin("psx.a", 0x80010000u, s_filter));
    // KSEG1 alias of the same physical address: the same plugin is refused,
    // another plugin is not.
    EXPECT_FALSE(mod_register_function_entry_plugin("psx.a", 0xA0010000u, s_entry));
    // The address without segment bits is a third alias: 0x80010000 and 0xA0010000 both become
    // 0x00010000 once the top three bits are dropped. Entry hooks and filters share one slot per
    // address, so the filter above blocks both kinds.
    EXPECT_FALSE(mod_register_function_filter_plugin("psx.a", 0x00010000u, s_filter));
    EXPECT_TRUE(mod_register_function_entry_plugin("psx.b", 0xA0010000u, s_entry));
    // Four bytes further on is a different physical address, so the same plugin may hook it.
    EXPECT_TRUE(mod_register_function_entry_plugin("psx.a", 0x80010004u, s_entry));
    EXPECT_FALSE(mod_register_function_entry_plugin("psx.c", 0, s_entry));
    EXPECT_FALSE(mod_register_function_filter_plugin("psx.c", 0, s_filter));
    EXPECT_FALSE(mod_register_function_entry_plugin("psx.c", 0x80010000u, nullptr));
    EXPECT_EQ(registered_plugins().count("psx.c"), 0u);

    // Two hooks remain, as the refused aliases added nothing. Each keeps the address as it was
    // registered and one callback, with the other left null.
    const std::vector<ModFunctionEntryHook> hooks = mod_function_entry_hooks("psx.a");
    ASSERT_EQ(hooks.size(), 2u);
    EXPECT_EQ(hooks[0].address, 0x80010000u);
    EXPECT_EQ(hooks[0].filter, &s_filter);
    EXPECT_EQ(hooks[0].entry, nullptr);
    EXPECT_EQ(hooks[1].address, 0x80010004u);
    EXPECT_EQ(hooks[1].entry, &s_entry);
    EXPECT_EQ(hooks[1].filter, nullptr);
    EXPECT_TRUE(mod_function_entry_hooks("psx.unknown").empty());
    // A copy: changing it leaves the registry as it was.
    std::vector<ModFunctionEntryHook> copy = mod_function_entry_hooks("psx.b");
    copy.clear();
    EXPECT_EQ(mod_function_entry_hooks("psx.b").size(), 1u);
}

TEST_F(ModRegistry, EntryMadeBeforeARefusedDuplicateStays) {
    EXPECT_TRUE(mod_register_function_entry_plugin("psx.hooked", 0x80020000u, s_entry));
    EXPECT_FALSE(mod_register_function_entry_plugin("psx.hooked", 0x80020000u, s_entry));
    EXPECT_TRUE(mod_plugin_registered("psx.hooked"));
    // Refusing the duplicate must not discard the entry it collided with, so the earlier hook is
    // still counted.
    EXPECT_EQ(mod_function_entry_hooks("psx.hooked").size(), 1u);
}

TEST_F(ModRegistry, RegisteredRuleAndInvocation) {
    EXPECT_TRUE(mod_register_vblank_plugin("psx.vb", s_vblank));
    EXPECT_TRUE(mod_plugin_registered("psx.vb"));
    EXPECT_FALSE(mod_register_vblank_plugin("psx.vb", s_second));
    mod_invoke_activation_plugin("psx.vb");  // no activation callback: nothing
    mod_invoke_vblank_plugin("psx.vb");
    EXPECT_EQ(s_vblank_calls, 1);
    // The kinds have separate slots: a vblank callback does not block an activation callback under
    // the same id.
    EXPECT_TRUE(mod_register_activation_plugin("psx.vb", s_first));  // another kind, same id
    mod_invoke_activation_plugin("psx.vb");
    EXPECT_EQ(s_first_calls, 1);

    mod_invoke_activation_plugin("psx.unknown");
    mod_invoke_vblank_plugin("psx.unknown");
    // The two runs are one vblank and one activation from above; the unknown ids added none and
    // caused no failure.
    EXPECT_EQ(s_first_calls + s_second_calls + s_vblank_calls, 2);
    EXPECT_FALSE(mod_plugin_registered("psx.unknown"));
    // An entry with nothing in it counts as absent.
    registered_plugins()["psx.empty"];
    EXPECT_FALSE(mod_plugin_registered("psx.empty"));
    mod_invoke_activation_plugin("psx.empty");
    EXPECT_EQ(s_first_calls, 1);
}

// These functions return 1 or 0 and accept a null id, which they refuse. They fill the same
// registry as the other functions, so the mod_invoke calls below reach what was registered here.
TEST_F(ModRegistry, PlainEntryPoints) {
    EXPECT_EQ(psx_mod_register_activation_plugin(nullptr, s_first), 0);
    EXPECT_EQ(psx_mod_register_activation_plugin("psx.plain", nullptr), 0);
    EXPECT_EQ(psx_mod_register_activation_plugin("psx.plain", s_first), 1);
    EXPECT_EQ(psx_mod_register_activation_plugin("psx.plain", s_second), 0);
    EXPECT_EQ(psx_mod_register_vblank_plugin(nullptr, s_vblank), 0);
    EXPECT_EQ(psx_mod_register_vblank_plugin("psx.plain", nullptr), 0);
    EXPECT_EQ(psx_mod_register_vblank_plugin("psx.plain", s_vblank), 1);
    // The capital letter breaks the id rule, which applies through this route too.
    EXPECT_EQ(psx_mod_register_vblank_plugin("Bad", s_vblank), 0);
    mod_invoke_activation_plugin("psx.plain");
    mod_invoke_vblank_plugin("psx.plain");
    EXPECT_EQ(s_first_calls, 1);
    EXPECT_EQ(s_vblank_calls, 1);
}

TEST_F(ModRegistry, BuiltinResolversOncePerId) {
    int which = 0;
    // The comma expression records which resolver ran and then yields true. It writes to a local,
    // so the resolver must not be called after this test ends.
    EXPECT_TRUE(mod_register_builtin_resolver("demo", [&](auto &&...) { return (which = 1), true; }));
    EXPECT_FALSE(mod_register_builtin_resolver("demo", [&](auto &&...) { return (which = 2), true; }));
    EXPECT_FALSE(mod_register_builtin_resolver("empty", ModBuiltinResolver()));
    // Neither the duplicate nor the empty function added an entry.
    ASSERT_EQ(builtin_resolvers().size(), 1u);
    std::vector<ModResolution::Write> writes;
    std::vector<std::string> errors;
    // The resolver ignores its arguments, so default-built ones will do; the value 1 afterwards
    // shows that the first registration was kept.
    EXPECT_TRUE(builtin_resolvers().at("demo")(ModPackage(), ModSelection(), ModBuiltinResolverContext(), writes, errors));
    EXPECT_EQ(which, 1);
    mod_clear_builtin_resolvers_for_tests();
    EXPECT_TRUE(builtin_resolvers().empty());
}

}  // namespace
