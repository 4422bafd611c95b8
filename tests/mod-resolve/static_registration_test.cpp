// A plugin registered by a static constructor of another unit is in the
// registry when main runs (no test of this program clears it).
#include <gtest/gtest.h>

#include "modpkg/mod_plugin_registry.h"

extern int g_static_plugin_activations;
int static_plugin_unit_result();

TEST(ModStaticRegistration, RegisteredBeforeMain) {
    EXPECT_EQ(static_plugin_unit_result(), 1);
    EXPECT_TRUE(TolvaneV4::mod_plugin_registered("psx.static-unit"));
    TolvaneV4::mod_invoke_activation_plugin("psx.static-unit");
    EXPECT_EQ(g_static_plugin_activations, 1);
}
