// The BIOS registry, the dispatcher loop over the hand-written test backend
// (trampolines, key mapping, kernel bless, the shell window, RAM wrap, host
// calls and bails, unknown targets), the game dispatch tables, game-start
// detection, the function trace and segment misses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/dirty_ram_interp.h"
#include "core/fntrace.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_game_dispatch.h"
#include "core/psx_neighbours.h"
#include "core/psx_segment_miss.h"
#include "neighbour_fakes.h"
#include "test_support.h"
#include "test_units.h"

namespace {

constexpr uint32_t kReset = 0xBFC00000u;     // runs and stops
constexpr uint32_t kNoCode = 0xBFC0F000u;    // a return address with no function
constexpr uint32_t kStackTop = 0x801FFF00u;

std::vector<uint32_t> log_of() { return std::vector<uint32_t>(tb_log, tb_log + tb_log_count); }

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        fakes_reset();
        g_psx_icache_active = 0;  // fetches cost nothing: only the steps count
        ASSERT_EQ(psx_bios_activate(&TB_retail_backend), 1);
        cpu = CPUState{};
        cpu.pending_load_reg = PSX_NO_REG;
        cpu.prev_load_reg = PSX_NO_REG;
        cpu.read_word = psx_read_word;
        cpu.write_word = psx_write_word;
        cpu.read_half = psx_read_half;
        cpu.write_half = psx_write_half;
        cpu.read_byte = psx_read_byte;
        cpu.write_byte = psx_write_byte;
        cpu.gpr[29] = kStackTop;
        cpu.gpr[31] = kReset;
        // The RAM kernel is the ROM's copy, as the BIOS leaves it.
        std::memcpy(memory_get_ram_ptr() + TB_KERNEL_KEY_LO, memory_get_bios_rom_ptr() + TB_KBLESS_ROM_OFF, 0x100);
        g_insn_log_frozen = 0;
        fntrace_arm(0);
        psx_segment_miss_reset();
        tb_log_reset();
        g_psx_call_bail = 0;
        g_psx_bail_first = g_psx_bail_resolved = g_psx_bail_flattened = 0;
    }
    void put_stub(uint32_t at, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
        put_ram_word(at, w0);
        put_ram_word(at + 4, w1);
        put_ram_word(at + 8, w2);
        put_ram_word(at + 12, w3);
    }
    CPUState cpu;
};

// ---------------------------------------------------------------- registry

TEST(Registry, IsSeededFromTheBuiltinListInOrder) {
    EXPECT_EQ(psx_bios_registry_seeded_count(), 2u);  // the null row and the imageless backend are skipped
    ASSERT_EQ(psx_bios_registry_count, 2u);
    EXPECT_EQ(psx_bios_registry[0], &TB_open_backend);
    EXPECT_EQ(psx_bios_registry[1], &TB_retail_backend);
    EXPECT_EQ(psx_bios_bundled(), &TB_open_backend);
    EXPECT_EQ(psx_bios_has_selectable(), 1);
    EXPECT_EQ(psx_bios_find("TEST-RETAIL"), &TB_retail_backend);
    EXPECT_EQ(psx_bios_find("SCPH-1001"), nullptr);
    EXPECT_EQ(psx_bios_find(nullptr), nullptr);
}

TEST(Registry, RegistersOnceRefusesNullImagesAndStopsAtEightSlots) {
    EXPECT_EQ(psx_bios_register(&TB_retail_backend), 1);  // already there
    EXPECT_EQ(psx_bios_registry_count, 2u);
    EXPECT_EQ(psx_bios_register(nullptr), 0);
    EXPECT_EQ(psx_bios_register(&TB_imageless_backend), 0);
    static PsxBiosBackend extra[7];
    for (int i = 0; i < 7; ++i) extra[i] = TB_retail_backend;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(psx_bios_register(&extra[i]), 1) << i;
    EXPECT_EQ(psx_bios_registry_count, 8u);
    EXPECT_EQ(psx_bios_register(&extra[6]), 0);  // a ninth
    EXPECT_EQ(psx_bios_registry_count, 8u);
    EXPECT_EQ(psx_bios_register(&extra[5]), 1);  // registered ones still answer 1
    EXPECT_EQ(psx_bios_registry_seeded_count(), 2u);
}

TEST(Registry, ActivationPublishesACopyOfTheImage) {
    EXPECT_EQ(psx_bios_activate(nullptr), 0);
    EXPECT_EQ(psx_bios_activate(&TB_imageless_backend), 0);
    ASSERT_EQ(psx_bios_activate(&TB_retail_backend), 1);
    EXPECT_EQ(psx_bios_active, &TB_retail_backend);
    EXPECT_NE(&psx_bios_image, &tb_retail_image);
    EXPECT_EQ(psx_bios_image.crc32, 0x37157331u);
    EXPECT_EQ(psx_bios_image.kbless_ram_hi, TB_KERNEL_KEY_HI);
    EXPECT_STREQ(psx_bios_image.image_id, "TEST-RETAIL");
    EXPECT_EQ(psx_bios_kernel_bodies, tb_kernel_bodies);
    EXPECT_EQ(psx_bios_kernel_body_count, 3u);
    EXPECT_EQ(psx_bios_kernel_patch_ranges, tb_patch_ranges);
    EXPECT_EQ(psx_bios_kernel_patch_range_count, 1u);
    ASSERT_EQ(psx_bios_activate(&TB_open_backend), 1);
    EXPECT_EQ(psx_bios_image.crc32, 0x0BADF00Du);
    EXPECT_EQ(psx_bios_image.bundled, 1);
}

// -------------------------------------------------------------- dispatcher

TEST_F(Dispatch, NothingRunsWithoutAnActiveBackend) {
    psx_bios_active = nullptr;
    psx_dispatch(&cpu, kReset);
    psx_dispatch_call(&cpu, kReset, kNoCode);
    EXPECT_TRUE(log_of().empty());
}

TEST_F(Dispatch, RunsFromTheTableUntilNothingIsLeft) {
    uint64_t hits = g_dispatch_static_hits;
    psx_dispatch(&cpu, TB_RETURN_TO_RA | 0xA0000000u);  // returns to ra = the reset entry, which stops
    EXPECT_EQ(log_of(), (std::vector<uint32_t>{TB_RETURN_TO_RA, 0x1FC00000u}));
    EXPECT_EQ(cpu.gpr[2], 0x1000u);
    EXPECT_EQ(g_dispatch_static_hits - hits, 2u);
    EXPECT_EQ(g_debug_current_func_addr, 0x1FC00000u);
    EXPECT_EQ(g_psx_dispatch_depth, 0);
    EXPECT_EQ(g_fakes.rfe_checks, 2);       // after every run
    EXPECT_EQ(g_fakes.interrupt_checks, 1);  // once, when the outermost run ends
    EXPECT_EQ(cpu.pc, 0u);
}

TEST_F(Dispatch, KernelRomAddressesRunTheRamKernelTranslation) {
    psx_dispatch(&cpu, 0xBFC10000u);  // the kernel's ROM source maps to RAM key 0x500
    psx_dispatch(&cpu, 0xBFC10020u);  // a resume point: its _cont_ entry
    psx_dispatch(&cpu, 0x00000540u);
    psx_dispatch(&cpu, 0xA0000500u);  // the alias with a translation of its own
    EXPECT_EQ(log_of(), (std::vector<uint32_t>{0x500u, 0x1FC00000u, TB_RESUME_KEY, 0x1FC00000u, 0x540u,
                                               0x1FC00000u, 0xA0000500u, 0x1FC00000u}));
    // The kernel's ROM forms are misses of its RAM keys; the KUSEG key, the
    // ROM entry through KSEG1 and the alias with its own entry are not.
    ASSERT_EQ(psx_segment_miss_total(), 2u);
    PsxSegmentMiss miss{};
    psx_segment_miss_get(&miss, 1);
    EXPECT_EQ(miss.pc, 0xBFC10020u);
    EXPECT_EQ(miss.home, TB_RESUME_KEY);
}

TEST_F(Dispatch, AKernelKeyThroughAnotherSegmentIsABiosSegmentMiss) {
    psx_dispatch(&cpu, 0x80000540u);
    EXPECT_EQ(log_of(), (std::vector<uint32_t>{0x540u, 0x1FC00000u}));
    ASSERT_EQ(psx_segment_miss_total(), 1u);
    PsxSegmentMiss miss{};
    psx_segment_miss_get(&miss, 0);
    EXPECT_EQ(miss.pc, 0x80000540u);
    EXPECT_EQ(miss.home, 0x540u);
    EXPECT_EQ(miss.kind, 1u);
    EXPECT_EQ(miss.sp, kStackTop);
    EXPECT_STREQ(psx_segment_miss_kind_name(1), "bios");
}

TEST_F(Dispatch, AChangedKernelBodyGoesToTheMixedDispatch) {
    memory_get_ram_ptr()[0x504] = 0x77;  // no longer the ROM's copy
    psx_dispatch(&cpu, 0x00000500u);
    EXPECT_TRUE(log_of().empty());
    ASSERT_EQ(g_fakes.mixed_calls.size(), 1u);
    EXPECT_EQ(g_fakes.mixed_calls[0].a, 0x500u);
    ASSERT_EQ(g_fakes.unknown_calls.size(), 1u);
    EXPECT_EQ(g_fakes.unknown_calls[0].a, 0x500u);
    EXPECT_EQ(g_fakes.unknown_calls[0].b, 0x500u);
}

TEST_F(Dispatch, TrampolineARunsItsTargetWithFourInstructions) {
    put_stub(0xB0, 0x3C08BFC0u, 0x25081000u, 0x01000008u, 0);  // lui/addiu t0 = 0xBFC01000; jr t0; nop
    uint64_t before = psx_get_cycle_count();
    psx_dispatch(&cpu, 0x000000B0u);
    EXPECT_EQ(log_of(), (std::vector<uint32_t>{TB_RETURN_TO_RA, 0x1FC00000u}));
    EXPECT_EQ(cpu.gpr[8], 0xBFC01000u);
    EXPECT_EQ(psx_get_cycle_count() - before, 4u + 2u);  // the stub's four, the target's two
    EXPECT_TRUE(g_fakes.mixed_calls.empty());
}

TEST_F(Dispatch, TrampolineBRunsItsTargetWithThreeInstructions) {
    put_stub(0xC0, 0x24080540u, 0x01000008u, 0, 0);  // addiu t0, zero, 0x540; jr t0; nop; nop
    uint64_t before = psx_get_cycle_count();
    psx_dispatch(&cpu, 0x800000C0u);
    EXPECT_EQ(log_of(), (std::vector<uint32_t>{0x540u, 0x1FC00000u}));
    EXPECT_EQ(cpu.gpr[8], 0x540u);
    EXPECT_EQ(psx_get_cycle_count() - before, 3u);
}

TEST_F(Dispatch, AnythingElseAtTheTrampolineIsDispatchedItself) {
    const uint32_t stubs[][4] = {
        {0x3C08BFC0u, 0x25081000u, 0x01000008u, 1u},  // the last word is not a nop
        {0x3C09BFC0u, 0x25081000u, 0x01000008u, 0u},  // lui t1
        {0x24080540u, 0x01000008u, 0u, 4u},
        {0x24090540u, 0x01000008u, 0u, 0u},           // addiu t1
    };
    for (const auto &w : stubs) {
        g_fakes.unknown_calls.clear();
        put_stub(0xB0, w[0], w[1], w[2], w[3]);
        psx_dispatch(&cpu, 0xB0u);
        ASSERT_EQ(g_fakes.unknown_calls.size(), 1u) << std::hex << w[0];
        EXPECT_EQ(g_fakes.unknown_calls[0].a, 0xB0u);
        EXPECT_EQ(g_fakes.unknown_calls[0].b, 0xB0u);
    }
    EXPECT_TRUE(log_of().empty());
    put_stub(0xA4, 0x24080540u, 0x01000008u, 0u, 0u);  // only 0xA0, 0xB0 and 0xC0 are trampolines
    g_fakes.unknown_calls.clear();
    psx_dispatch(&cpu, 0xA4u);
    EXPECT_EQ(g_fakes.unknown_calls.size(), 1u);
}

TEST_F(Dispatch, TheShellWindowRunsItsRomTranslationBeforeTheGameStarts) {
    psx_dispatch(&cpu, 0x80030000u);
    EXPECT_EQ(log_of(), (std::vector<uint32_t>{TB_SHELL_ROM, 0x1FC00000u}));
    EXPECT_TRUE(g_fakes.mixed_calls.empty());
    EXPECT_EQ(psx_segment_miss_total(), 0u);  // its canonical address is the KSEG0 RAM one
    psx_dispatch(&cpu, 0xA0030000u);
    ASSERT_EQ(psx_segment_miss_total(), 1u);
    PsxSegmentMiss miss{};
    psx_segment_miss_get(&miss, 0);
    EXPECT_EQ(miss.home, 0x80030000u);
}

TEST_F(Dispatch, TheShellWindowGoesToTheMixedDispatchOnceTheGameRuns) {
    fntrace_set_game_range(0x80180834u);
    fntrace_mark_game_started(&cpu);
    g_fakes.mixed_mode = 1;  // runs it: back to ra
    psx_dispatch(&cpu, 0x80030000u);
    ASSERT_GE(g_fakes.mixed_calls.size(), 1u);
    EXPECT_EQ(g_fakes.mixed_calls[0].a, 0x80030000u);
    EXPECT_EQ(g_fakes.mixed_calls[0].b, 0u);
    EXPECT_EQ(log_of(), (std::vector<uint32_t>{0x1FC00000u}));  // never the shell's ROM translation
}

TEST_F(Dispatch, RamAddressesWrapThroughTheMask) {
    psx_dispatch(&cpu, 0x00200540u);  // 2 MiB: the mirror of 0x540
    EXPECT_EQ(log_of(), (std::vector<uint32_t>{0x540u, 0x1FC00000u}));
    psx_mod_set_main_ram_8mb(1);
    psx_ram_apply_size_request();
    tb_log_reset();
    psx_dispatch(&cpu, 0x00200540u);  // 8 MiB: a different word with no code
    EXPECT_TRUE(log_of().empty());
    ASSERT_EQ(g_fakes.unknown_calls.size(), 1u);
    EXPECT_EQ(g_fakes.unknown_calls[0].a, 0x00200540u);
    EXPECT_EQ(g_fakes.unknown_calls[0].b, 0x00200540u);
}

TEST_F(Dispatch, AnUnknownTargetReachesTheTrapWithItsAddressAndKey) {
    psx_dispatch(&cpu, 0x80123450u);
    ASSERT_EQ(g_fakes.mixed_calls.size(), 1u);  // the mixed dispatch is asked first
    EXPECT_EQ(g_fakes.mixed_calls[0].a, 0x80123450u);
    ASSERT_EQ(g_fakes.unknown_calls.size(), 1u);
    EXPECT_EQ(g_fakes.unknown_calls[0].a, 0x80123450u);
    EXPECT_EQ(g_fakes.unknown_calls[0].b, 0x00123450u);
    g_fakes.unknown_calls.clear();
    psx_dispatch(&cpu, 0xBFC0F004u);  // ROM without a translation
    ASSERT_EQ(g_fakes.unknown_calls.size(), 1u);
    EXPECT_EQ(g_fakes.unknown_calls[0].a, 0xBFC0F004u);
    EXPECT_EQ(g_fakes.unknown_calls[0].b, 0x1FC0F004u);
    EXPECT_EQ(g_psx_dispatch_depth, 0);
}

// ---------------------------------------------------------------- host calls

TEST_F(Dispatch, AHostCallReturnsWhenPcComesBackWithTheStack) {
    cpu.gpr[31] = kNoCode;
    psx_dispatch_call(&cpu, TB_RETURN_TO_RA | 0xA0000000u, kNoCode);
    EXPECT_EQ(log_of(), (std::vector<uint32_t>{TB_RETURN_TO_RA}));
    EXPECT_EQ(cpu.pc, 0u);
    ASSERT_FALSE(g_fakes.checks_at.empty());
    EXPECT_EQ(g_fakes.checks_at.back(), kNoCode);  // the outermost loop checks at the return address
    EXPECT_EQ(g_fakes.interrupt_checks, 0);
    EXPECT_EQ(g_psx_dispatch_depth, 0);
}

TEST_F(Dispatch, ReturningWithAnotherStackPointerContinuesTheLoop) {
    const uint32_t ret = TB_STACK_UP | 0xA0000000u;
    cpu.gpr[31] = ret;
    psx_dispatch_call(&cpu, TB_STACK_DOWN | 0xA0000000u, ret);
    // The first arrival at ret has sp 0x100 lower: ret's code runs, restores
    // the stack and comes back to ret again.
    EXPECT_EQ(log_of(), (std::vector<uint32_t>{TB_STACK_DOWN, TB_STACK_UP}));
    EXPECT_EQ(cpu.gpr[29], kStackTop);
    EXPECT_EQ(g_psx_bail_first, 0u);
}

TEST_F(Dispatch, ACalleeThatSwitchesToTheScratchpadStackStillReturns) {
    cpu.gpr[31] = kNoCode;
    psx_dispatch_call(&cpu, TB_TO_SCRATCHPAD | 0xA0000000u, kNoCode);
    EXPECT_EQ(log_of(), (std::vector<uint32_t>{TB_TO_SCRATCHPAD}));
    EXPECT_EQ(cpu.gpr[29], 0x1F8003F0u);
    EXPECT_EQ(g_psx_bail_first, 0u);
}

TEST_F(Dispatch, StoppingWithAChangedStackBecomesAFlattenedBail) {
    tb_return_pc = kNoCode;
    cpu.gpr[31] = kNoCode;
    psx_dispatch_call(&cpu, TB_WILD_STOP | 0xA0000000u, kNoCode);
    // pc = 0 with sp moved: a bail; the outermost loop continues at ra.
    EXPECT_EQ(log_of(), (std::vector<uint32_t>{TB_WILD_STOP, TB_WILD_RECOVER}));
    EXPECT_EQ(g_psx_bail_first, 1u);
    EXPECT_EQ(g_psx_bail_flattened, 1u);
    EXPECT_EQ(g_psx_bail_resolved, 0u);
    EXPECT_EQ(g_psx_call_bail, 0);
    EXPECT_EQ(cpu.gpr[29], kStackTop);
}

TEST_F(Dispatch, StoppingWithTheStackAndReturnAddressIsAReturn) {
    cpu.gpr[31] = kNoCode;
    psx_dispatch_call(&cpu, kReset, kNoCode);
    EXPECT_EQ(log_of(), (std::vector<uint32_t>{0x1FC00000u}));
    EXPECT_EQ(g_psx_bail_first, 0u);
    EXPECT_EQ(g_fakes.checks_at.back(), kNoCode);
}

TEST_F(Dispatch, ANestedBailIsLeftToTheOutermostLoop) {
    tb_return_pc = kReset;  // where the recovery goes once flattened
    psx_dispatch(&cpu, TB_NESTED_CALL | 0xA0000000u);
    EXPECT_EQ(tb_bail_seen_by_nested, 1);        // the inner loop returned with the flag set
    EXPECT_EQ(tb_pc_after_nested, 0xBFC03100u);  // and pc at the wild ra
    EXPECT_EQ(log_of(), (std::vector<uint32_t>{TB_NESTED_CALL, TB_WILD_STOP, TB_WILD_RECOVER, 0x1FC00000u}));
    EXPECT_EQ(g_psx_bail_first, 1u);
    EXPECT_EQ(g_psx_bail_flattened, 1u);
    EXPECT_EQ(g_psx_call_bail, 0);
    EXPECT_EQ(g_psx_dispatch_depth, 0);
}

TEST_F(Dispatch, ABailResolvesWhenTheOuterCallComesBack) {
    // The inner call bails (pc at its wild ra); the outer callee restores the
    // stack and leaves pc there, which is this call's return address.
    cpu.gpr[31] = kNoCode;
    psx_dispatch_call(&cpu, TB_NESTED_CALL | 0xA0000000u, 0xBFC03100u);
    EXPECT_EQ(log_of(), (std::vector<uint32_t>{TB_NESTED_CALL, TB_WILD_STOP}));
    EXPECT_EQ(g_psx_bail_first, 1u);
    EXPECT_EQ(g_psx_bail_resolved, 1u);
    EXPECT_EQ(g_psx_bail_flattened, 0u);
    EXPECT_EQ(g_psx_call_bail, 0);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(g_psx_dispatch_depth, 0);
}

// ----------------------------------------------------------- game dispatch

class GameDispatch : public Dispatch {
protected:
    void SetUp() override {
        Dispatch::SetUp();
        std::fill(image.begin(), image.end(), 0);  // RAM is zero, and so is the loaded executable
        g_text_image_lo = 0x180000;
        g_overlay_region_floor = 0x200000;
    }
    void register_image() { dirty_ram_register_text_image(0x180000, image.data(), (uint32_t)image.size()); }
    static std::vector<uint8_t> image;  // registered for good: it lives as long
};

std::vector<uint8_t> GameDispatch::image(0xB000);

TEST_F(GameDispatch, OnlyExactKseg0EntriesAreFound) {
    struct Case {
        uint32_t address;
        int entry;
        int text;
    };
    const Case cases[] = {
        {TG_FIRST, 1, 1},        {TG_RESUME, 1, 1},       {TG_SECOND, 1, 1},
        {TG_FIRST + 4, 0, 1},    // inside the function, neither entry nor resume point
        {TG_FIRST + 2, 0, 1},    // misaligned
        {0x00180834u, 0, 1},     // the KUSEG alias of the first entry
        {0xA0180834u, 0, 1},
        {0x80180830u, 0, 1},     // before the first slot
        {0x80188638u, 0, 1},     // past the last slot
        {0x8018AFFFu, 0, 1},     {0x8018B000u, 0, 0},     {0x8017FFFFu, 0, 0},
        {0x80180000u, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(psx_game_is_function_entry(c.address), c.entry);
        EXPECT_EQ(psx_game_address_in_text(c.address), c.text);
    }
    EXPECT_EQ(psx_game_lookup(TG_RESUME)->resume_pc, TG_RESUME);
}

TEST_F(GameDispatch, TranslatedCodeRunsOnlyWhileItsBytesAreUnchanged) {
    if (!dirty_ram_text_image_registered()) {
        EXPECT_EQ(psx_dispatch_game_compiled(&cpu, TG_FIRST), 0);  // no text image registered
    }
    register_image();
    EXPECT_EQ(psx_game_text_native_ok(TG_FIRST), 1);
    EXPECT_EQ(psx_game_text_native_ok(TG_NO_RANGES), 0);
    EXPECT_EQ(psx_game_text_native_ok(TG_FIRST + 4), 0);

    cpu.gpr[31] = 0x80123000u;
    ASSERT_EQ(psx_dispatch_game_compiled(&cpu, TG_FIRST), 1);
    EXPECT_EQ(tg_last_resume_key, 0u);
    EXPECT_EQ(cpu.pc, 0x80123000u);
    ASSERT_EQ(psx_dispatch_game_compiled(&cpu, TG_RESUME), 1);
    EXPECT_EQ(tg_last_resume_key, TG_RESUME);  // entered at its resume point
    EXPECT_EQ(g_fakes.entry_checks, (std::vector<uint32_t>{TG_FIRST, TG_RESUME}));
    EXPECT_EQ(psx_dispatch_game_compiled(&cpu, TG_NO_RANGES), 0);
    EXPECT_EQ(psx_dispatch_game_compiled(&cpu, TG_FIRST + 8), 0);

    psx_write_word(0x80180860u, 0x24020001u);  // a store into the first function's code
    EXPECT_EQ(psx_dispatch_game_compiled(&cpu, TG_FIRST), 0);
    EXPECT_EQ(psx_game_text_native_ok_full(TG_RESUME), 0);
    EXPECT_EQ(psx_dispatch_game_compiled(&cpu, TG_SECOND), 1);  // other functions still run
    psx_write_word(0x80180A08u, 1u);                            // the second's second range
    EXPECT_EQ(psx_dispatch_game_compiled(&cpu, TG_SECOND), 0);
    psx_write_word(0x80180860u, 0u);                            // the original bytes again
    EXPECT_EQ(psx_dispatch_game_compiled(&cpu, TG_FIRST), 1);
    EXPECT_EQ(log_of(), (std::vector<uint32_t>{TG_FIRST, TG_FIRST, TG_SECOND, TG_FIRST}));
}

TEST_F(GameDispatch, ARunnerCanPlaceTheWindowOnASideLoadedExecutable) {
    EXPECT_EQ(psx_game_dispatch_set_window(0x80020000u, 0x8001FFFFu, 0x80010000u), 0);
    EXPECT_EQ(psx_game_address_in_text(0x80180834u), 1);  // unchanged
    ASSERT_EQ(psx_game_dispatch_set_window(0x80010000u, 0x8001FFFFu, 0x80010000u), 1);
    EXPECT_EQ(psx_game_address_in_text(0x00010000u), 1);
    EXPECT_EQ(psx_game_address_in_text(0x8001FFFFu), 1);
    EXPECT_EQ(psx_game_address_in_text(0x80020000u), 0);
    EXPECT_EQ(psx_game_address_in_text(0x80180834u), 0);
    EXPECT_EQ(psx_game_is_function_entry(TG_FIRST), 0);  // the unit's rows are for the other window
    psx_game_dispatch_reset_window();
    EXPECT_EQ(psx_game_address_in_text(0x80180834u), 1);
    EXPECT_EQ(psx_game_is_function_entry(TG_FIRST), 1);
}

// ------------------------------------------------------------- game start

class GameStart : public GameDispatch {
protected:
    void SetUp() override {
        GameDispatch::SetUp();
        g_text_image_lo = 0x10000;
        g_overlay_region_floor = 0x98000;
        dirty_ram_mark_executable_range(0x20000, 0x1000);  // a page of the executable, dirty from loading
        g_fakes.baseline_page = 0x20;
        for (uint32_t i = 0; i < 16; ++i) memory_get_ram_ptr()[i] = (uint8_t)(i + 1);
    }
    void expect_started_in_order() {
        EXPECT_EQ(fntrace_is_game_started(), 1);
        EXPECT_EQ(g_fakes.start_actions, (std::vector<std::string>{"cdrom", "capture"}));
        EXPECT_TRUE(g_fakes.cdrom_saw_started);
        EXPECT_TRUE(g_fakes.cdrom_saw_low_ram_clear);
        EXPECT_TRUE(g_fakes.cdrom_saw_baseline_clear);
    }
};

TEST_F(GameStart, WithNoEntryConfiguredTheGameNeverStarts) {
    register_image();
    for (uint32_t t : {TG_FIRST, 0x80010000u, 0x00010000u}) fntrace_record(&cpu, t);
    fntrace_maybe_mark_game_started(&cpu, TG_FIRST);
    EXPECT_EQ(fntrace_is_game_started(), 0);
    EXPECT_TRUE(g_fakes.start_actions.empty());
}

TEST_F(GameStart, TheBootEntryStartsItThroughAnySegment) {
    for (uint32_t alias : {0x80010000u, 0x00010000u, 0xA0010000u}) {
        SCOPED_TRACE(alias);
        fakes_reset();
        dirty_ram_mark_executable_range(0x20000, 0x1000);
        g_fakes.baseline_page = 0x20;
        memory_get_ram_ptr()[7] = 1;
        fntrace_set_game_range(0x80010000u);
        fntrace_record(&cpu, 0x80010004u);  // not the entry
        EXPECT_EQ(fntrace_is_game_started(), 0);
        fntrace_record(&cpu, alias);
        expect_started_in_order();
        fntrace_record(&cpu, alias);  // once only
        EXPECT_EQ(g_fakes.start_actions.size(), 2u);
    }
}

TEST_F(GameStart, UnchangedTranslatedGameCodeStartsIt) {
    fntrace_set_game_range(0x80010000u);
    if (!dirty_ram_text_image_registered()) {
        fntrace_record(&cpu, TG_SECOND);  // no image registered: no comparison possible
        EXPECT_EQ(fntrace_is_game_started(), 0);
    }
    register_image();
    fntrace_maybe_mark_game_started(&cpu, TG_FIRST + 4);  // text, but no entry
    EXPECT_EQ(fntrace_is_game_started(), 0);
    fntrace_maybe_mark_game_started(&cpu, TG_SECOND);
    expect_started_in_order();
}

// A snapshot loaded before the game started here: game code met away from
// the entry is a game that started in the saving run, so nothing of the
// restored machine is redone (its low RAM and dirty pages stay); the boot
// entry itself still starts it in full, and a new game range forgets the
// restore.
TEST_F(GameStart, AfterARestoreGameCodeCountsAsStartedWithoutTheActions) {
    fntrace_set_game_range(0x80010000u);
    register_image();
    fntrace_note_machine_restored();
    fntrace_maybe_mark_game_started(&cpu, TG_SECOND);
    EXPECT_EQ(fntrace_is_game_started(), 1);
    EXPECT_TRUE(g_fakes.start_actions.empty());
    EXPECT_EQ(memory_get_ram_ptr()[3], 4);
    EXPECT_EQ(dirty_ram_get_bitmap_word(0x20 / 32) & 1u, 1u);  // page 0x20 still dirty
    fntrace_note_machine_restored();  // after the start: changes nothing
    fntrace_set_game_range(0x80010000u);
    fntrace_maybe_mark_game_started(&cpu, TG_SECOND);
    expect_started_in_order();

    fakes_reset();
    dirty_ram_mark_executable_range(0x20000, 0x1000);
    g_fakes.baseline_page = 0x20;
    memory_get_ram_ptr()[7] = 1;
    fntrace_set_game_range(0x80010000u);
    fntrace_note_machine_restored();
    fntrace_record(&cpu, 0x80010000u);
    expect_started_in_order();
}

TEST_F(GameStart, TheDispatcherDetectsItOnItsWay) {
    fntrace_set_game_range(0xBFC01000u);
    cpu.gpr[31] = kReset;
    psx_dispatch(&cpu, 0x9FC01000u);  // the KSEG0 form of the entry
    expect_started_in_order();
}

// ---------------------------------------------------------- function trace

TEST_F(Dispatch, TheTailKeepsEveryDispatch) {
    uint64_t seq = g_disp_tail_seq;
    cpu.gpr[31] = kReset;
    psx_dispatch(&cpu, TB_RETURN_TO_RA | 0xA0000000u);
    ASSERT_EQ(g_disp_tail_seq, seq + 2);
    const FntraceDispatchTail &first = g_disp_tail[seq & (FNTRACE_DISP_TAIL - 1)];
    EXPECT_EQ(first.target, TB_RETURN_TO_RA | 0xA0000000u);
    EXPECT_EQ(first.ra, kReset);
    EXPECT_EQ(first.sp, kStackTop);
    EXPECT_EQ(g_disp_tail[(seq + 1) & (FNTRACE_DISP_TAIL - 1)].target, kReset);
}

TEST_F(Dispatch, StackDomainChangesAreRecordedWithTheCurrentThread) {
    put_ram_word(0x108, 0x80001000u);  // the pointer to the current-TCB word
    put_ram_word(0x1000, 0x8000ABC0u);
    fntrace_record(&cpu, 0x80010000u);  // notes the RAM stack
    uint64_t seq = g_spdom_seq;
    cpu.gpr[29] = kStackTop - 0x800;   // the same domain
    fntrace_record(&cpu, 0x80010004u);
    EXPECT_EQ(g_spdom_seq, seq);
    cpu.gpr[29] = 0x1F8003F0u;          // the scratchpad: a new domain
    s_frame_count = 9;
    fntrace_record(&cpu, 0x80010008u);
    ASSERT_EQ(g_spdom_seq, seq + 1);
    const FntraceSpDomain &r = g_spdom_ring[seq & (FNTRACE_SPDOM_RING - 1)];
    EXPECT_EQ(r.prev_sp, kStackTop);
    EXPECT_EQ(r.new_sp, 0x1F8003F0u);
    EXPECT_EQ(r.target, 0x80010008u);
    EXPECT_EQ(r.thread, 0x8000ABC0u);
    EXPECT_EQ(r.frame, 9u);
    s_frame_count = 0;
}

TEST_F(Dispatch, ArmedTargetsAreTracedUpToThirtyTwo) {
    fntrace_arm(0);
    for (uint32_t i = 0; i < 33; ++i) fntrace_arm(0x80020000u + 4 * i);
    fntrace_arm(0x80020000u);  // a duplicate
    EXPECT_EQ(fntrace_arm_count(), 32);
    EXPECT_EQ(fntrace_arm_get(31), 0x8002007Cu);
    EXPECT_EQ(fntrace_arm_get(32), 0u);
    EXPECT_EQ(fntrace_arm_get(-1), 0u);

    uint64_t seq = g_fntrace_seq;
    cpu.gpr[4] = 0xA0;
    cpu.gpr[19] = 0x53;
    fntrace_record(&cpu, 0x80020004u);
    fntrace_record(&cpu, 0x80020080u);  // the 33rd was not armed
    ASSERT_EQ(g_fntrace_seq, seq + 1);
    const FntraceEntry &e = g_fntrace_ring[seq & (FNTRACE_RING - 1)];
    EXPECT_EQ(e.target, 0x80020004u);
    EXPECT_EQ(e.a0, 0xA0u);
    EXPECT_EQ(e.s3, 0x53u);
    EXPECT_EQ(e.sp, kStackTop);

    fntrace_arm(0xFFFFFFFFu);  // record everything
    fntrace_record(&cpu, 0x80099990u);
    EXPECT_EQ(g_fntrace_seq, seq + 2);
    fntrace_arm(0);  // clears both
    EXPECT_EQ(fntrace_arm_count(), 0);
    fntrace_record(&cpu, 0x80020004u);
    EXPECT_EQ(g_fntrace_seq, seq + 2);
    fntrace_clear();
    EXPECT_EQ(g_fntrace_seq, 0u);
}

TEST_F(Dispatch, ALowTargetFreezesTheTraceAfterItsOwnRecord) {
    fntrace_arm(0);
    fntrace_arm(0x00000020u);
    fntrace_arm(0x80020000u);
    g_insn_log_frozen = 0;
    uint64_t seq = g_fntrace_seq;
    fntrace_record(&cpu, 0x00000020u);
    EXPECT_EQ(g_insn_log_frozen, 1);
    EXPECT_EQ(g_fntrace_seq, seq + 1);  // the freezing dispatch is still recorded
    fntrace_record(&cpu, 0x80020000u);
    EXPECT_EQ(g_fntrace_seq, seq + 1);
    g_insn_log_frozen = 0;
}

TEST_F(Dispatch, ArmingFromTheEnvironmentReadsNumbersAndAll) {
    fntrace_arm(0);
    setenv("PSX_TEST_FNTRACE", " 0x80010000,0x80010000;\t2147549188 bogus 12x -1", 1);
    fntrace_arm_from_env("PSX_TEST_FNTRACE");
    EXPECT_EQ(fntrace_arm_count(), 2);
    EXPECT_EQ(fntrace_arm_get(0), 0x80010000u);
    EXPECT_EQ(fntrace_arm_get(1), 0x80010004u);
    uint64_t seq = g_fntrace_seq;
    fntrace_record(&cpu, 0x80555550u);  // "-1" armed record-all
    EXPECT_EQ(g_fntrace_seq, seq + 1);

    fntrace_arm(0);
    setenv("PSX_TEST_FNTRACE", "aLl", 1);
    fntrace_arm_from_env("PSX_TEST_FNTRACE");
    fntrace_record(&cpu, 0x80555554u);
    EXPECT_EQ(g_fntrace_seq, seq + 2);
    fntrace_arm(0);
    setenv("PSX_TEST_FNTRACE", "ALLOW,0 0x80010000", 1);  // "ALL" only as a whole token; 0 clears
    fntrace_arm_from_env("PSX_TEST_FNTRACE");
    EXPECT_EQ(fntrace_arm_count(), 1);
    fntrace_record(&cpu, 0x80555558u);
    EXPECT_EQ(g_fntrace_seq, seq + 2);
    unsetenv("PSX_TEST_FNTRACE");
    fntrace_arm_from_env("PSX_TEST_FNTRACE");  // unset: nothing changes
    EXPECT_EQ(fntrace_arm_count(), 1);
}

TEST_F(Dispatch, ParityHelpersReadThroughTheCpuRecord) {
    put_ram_word(0x4000, 0x13572468u);
    EXPECT_EQ(parity_rw_cb(&cpu, 0x80004000u), 0x13572468u);
    s_frame_count = 0x100000005ull;
    EXPECT_EQ(parity_host_frame(), 5u);
    s_frame_count = 0;
    EXPECT_EQ(parity_host_cycle(), psx_get_cycle_count());
}

// ----------------------------------------------------------- segment misses

int kuseg_entries(uint32_t a) { return a == 0x00180834u || a == 0x00180900u; }

TEST(SegmentMiss, AnAliasWithAnEntryIsTheHome) {
    psx_segment_miss_reset();
    EXPECT_EQ(psx_segment_miss_note(0x80180834u, nullptr, 0, 0, 0), 0u);
    EXPECT_EQ(psx_segment_miss_note(0x00180834u, kuseg_entries, 0, 0, 0), 0u);  // the target itself
    EXPECT_EQ(psx_segment_miss_note(0x80180834u, kuseg_entries, 0x80010000u, 0x801FFF00u, 3), 0x00180834u);
    EXPECT_EQ(psx_segment_miss_note(0x80180838u, kuseg_entries, 0, 0, 0), 0u);  // no alias has one
    EXPECT_EQ(psx_segment_miss_home(0xA0180900u, kuseg_entries), 0x00180900u);
    ASSERT_EQ(psx_segment_miss_total(), 1u);
    PsxSegmentMiss miss{};
    psx_segment_miss_get(&miss, 0);
    EXPECT_EQ(miss.pc, 0x80180834u);
    EXPECT_EQ(miss.home, 0x00180834u);
    EXPECT_EQ(miss.ra, 0x80010000u);
    EXPECT_EQ(miss.sp, 0x801FFF00u);
    EXPECT_EQ(miss.frame, 3u);
    EXPECT_EQ(miss.kind, 0u);
    EXPECT_STREQ(psx_segment_miss_kind_name(0), "game");
    // The game's own predicate knows KSEG0 entries only.
    EXPECT_EQ(psx_segment_miss_note(0x00180834u, psx_game_is_function_entry, 0, 0, 0), 0x80180834u);
}

TEST(SegmentMiss, TheSummaryRanksByCountThenAddress) {
    psx_segment_miss_reset();
    for (int i = 0; i < 3; ++i) psx_segment_miss_record(0x80000300u, 0x300u, 0, 0, 0);
    psx_segment_miss_record_kind(0x80000200u, 0x200u, 0, 0, 0, 1);
    psx_segment_miss_record(0x80000100u, 0x100u, 0, 0, 0);
    psx_segment_miss_record(0x80000200u, 0x200u, 0, 0, 0);
    psx_segment_miss_record(0x80000100u, 0x100u, 0, 0, 0);
    psx_segment_miss_record(0u, 0u, 0, 0, 0);  // ring only
    EXPECT_EQ(psx_segment_miss_total(), 8u);
    EXPECT_EQ(psx_segment_miss_unique(), 3u);
    uint32_t pcs[4] = {}, homes[4] = {};
    uint64_t counts[4] = {};
    int kinds[4] = {};
    ASSERT_EQ(psx_segment_miss_summary(pcs, homes, counts, kinds, 4), 3);
    EXPECT_EQ(pcs[0], 0x80000300u);
    EXPECT_EQ(counts[0], 3u);
    EXPECT_EQ(pcs[1], 0x80000100u);  // two each: the lower pc first
    EXPECT_EQ(pcs[2], 0x80000200u);
    EXPECT_EQ(kinds[2], 1);           // the kind of its first record
    EXPECT_EQ(homes[1], 0x100u);
    EXPECT_EQ(psx_segment_miss_summary(pcs, nullptr, nullptr, nullptr, 1), 1);
    EXPECT_EQ(psx_segment_miss_summary(nullptr, nullptr, nullptr, nullptr, 0), 0);
}

TEST(SegmentMiss, TheDistinctTableStopsWhenFull) {
    psx_segment_miss_reset();
    for (uint32_t i = 0; i < 1025; ++i) psx_segment_miss_record(0x80000000u + 4 * (i + 1), 1, 0, 0, 0);
    EXPECT_EQ(psx_segment_miss_unique(), 1024u);
    EXPECT_EQ(psx_segment_miss_total(), 1025u);
    psx_segment_miss_record(0x80000004u, 1, 0, 0, 0);  // a known pc still counts
    uint32_t pc = 0;
    uint64_t count = 0;
    ASSERT_EQ(psx_segment_miss_summary(&pc, nullptr, &count, nullptr, 1), 1);
    EXPECT_EQ(pc, 0x80000004u);
    EXPECT_EQ(count, 2u);
    PsxSegmentMiss last{};
    psx_segment_miss_get(&last, 1025 + 4096);  // the ring wraps
    EXPECT_EQ(last.pc, 0x80000004u);
}

}  // namespace
