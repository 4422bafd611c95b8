// The RAM table's allocation failing (the allocator is intercepted at link
// time and refuses the table's 40 MiB on request): tracking stays off and
// every hook keeps to the tables that need no allocation; a later enable
// that gets its table turns tracking on. Its own binary, so that no test
// before it has allocated the table.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>

#include "devices/pgxp.h"
#include "tests/interp/mips_asm.h"

namespace {
bool g_refuse_table = false;
int g_refused = 0;
}  // namespace

extern "C" {
void *__real_calloc(size_t n, size_t size);
void *__wrap_calloc(size_t n, size_t size) {
    if (g_refuse_table && n * size == size_t(40) << 20) {
        ++g_refused;
        return nullptr;
    }
    return __real_calloc(n, size);
}
}

namespace {

using namespace mips;

TEST(PgxpAllocation, AFailedRamTableLeavesTrackingOffUntilOneIsAllocated) {
    g_refuse_table = true;
    pgxp_set_enabled(1);
    EXPECT_EQ(g_refused, 1);
    EXPECT_EQ(pgxp_enabled(), 0);
    EXPECT_EQ(g_pgxp_active, 0);
    const uint32_t gen = pgxp_test_generation();

    // Nothing follows the guest; a RAM address has no shadow at all.
    psx_pgxp_store(nullptr, sw(t0, 0, a0), 0x80100000u, 1);
    psx_pgxp_load(nullptr, lw(t0, 0, a0), 0x80100000u, 1);
    PGXPValue v;
    EXPECT_EQ(pgxp_test_memory_shadow(0x80100000u, &v), 0);
    EXPECT_EQ(pgxp_test_memory_shadow(0x1F800000u, &v), 1) << "the scratchpad's table is always there";
    int32_t x, y;
    uint16_t z;
    EXPECT_EQ(pgxp_get_precise_vertex(0x80100000u, 0x00050006u, 6, 5, &x, &y, &z), 0);
    EXPECT_EQ(x, 6 << 16);
    EXPECT_EQ(pgxp_load_precise_word(0x80100000u, 0, &x, &y, &z), 0);

    // Asked again while the allocator still refuses: still off, no change.
    pgxp_set_enabled(1);
    EXPECT_EQ(g_refused, 2);
    EXPECT_EQ(pgxp_enabled(), 0);
    EXPECT_EQ(pgxp_test_generation(), gen);

    g_refuse_table = false;
    pgxp_set_enabled(1);
    EXPECT_EQ(pgxp_enabled(), 1);
    EXPECT_EQ(g_pgxp_active, 1);
    EXPECT_EQ(pgxp_test_generation(), gen + 1);
    EXPECT_EQ(pgxp_test_memory_shadow(0x80100000u, &v), 1);

    // Once allocated the table is kept: off and on again allocate nothing.
    g_refuse_table = true;
    pgxp_set_enabled(0);
    pgxp_set_enabled(1);
    EXPECT_EQ(g_refused, 2);
    EXPECT_EQ(pgxp_enabled(), 1);
    pgxp_set_enabled(0);
}

}  // namespace
