// Test equipment of the BIOS choice and the launcher's callbacks: 512 KiB
// images of our own bytes with a CRC-32 of our choosing standing for the
// retail and shipped images (no dump anywhere), test backends registered
// for them, a scratch tree with the "executable" in bin/, the module
// toolchain of the BIOS module tests beside it (with their recording
// builder) when a test needs modules to be buildable, and standard error
// captured around a call.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/psx_bios_backend.h"
#include "host/runtime_files.h"
#include "host/startup_globals.h"
#include "tests/bios-module/bios_module_support.h"
#include "tests/support/scratch_dir.h"

namespace bctest {

namespace fs = std::filesystem;

using bmtest::image_with_crc;
using bmtest::RegistryScope;
using bmtest::ToolchainTree;

constexpr uint32_t kScph1001Crc = 0x37157331u;
constexpr uint32_t kScph5552Crc = 0xD786F0B9u;
constexpr uint32_t kShippedCrc = 0x0B105B10u;  // our stand-in for the OpenBIOS image kept beside the program
constexpr uint32_t kOtherCrc = 0x5EC0DA11u;    // a translated image that is no retail one
constexpr uint32_t kUnknownCrc = 0x12121212u;  // an image nothing was made from
constexpr size_t kImage = 524288;

inline void no_dispatch(CPUState *, uint32_t) {}
inline void no_dispatch_call(CPUState *, uint32_t, uint32_t) {}

// A backend that runs nothing, for an image record of our own.
struct TestBackend {
    PsxBiosImage image;
    PsxBiosBackend backend;
    TestBackend(const char *id, uint32_t crc, int bundled, uint32_t size = kImage)
        : image{0, 0, 0, 0, 0, size, crc, 0, "", id, bundled},
          backend{&image, no_dispatch, no_dispatch_call, nullptr, 0, nullptr, 0} {}
    const PsxBiosBackend *get() const { return &backend; }
};

inline TestBackend &shipped_backend() {
    static TestBackend b("TEST-OPENBIOS", kShippedCrc, 1);
    return b;
}
inline TestBackend &retail_backend() {
    static TestBackend b("SCPH-1001", kScph1001Crc, 0);
    return b;
}
inline TestBackend &other_backend() {
    static TestBackend b("TEST-OTHER", kOtherCrc, 0);
    return b;
}
// Active before a case runs, to show that a refusal leaves it so.
inline TestBackend &previous_backend() {
    static TestBackend b("TEST-PREVIOUS", 0x0u, 0);
    return b;
}

// The registries of the cases: a full build's (the shipped image, then
// SCPH-1001), the shipped image alone, and a setup build's (none).
enum class Registry { Full, ShippedOnly, Setup };

inline void write_bytes(const fs::path &p, const std::vector<uint8_t> &bytes) {
    fs::create_directories(p.parent_path());
    bmtest::write_file(p.string(), bytes);
}

inline void write_image(const fs::path &p, uint32_t crc, size_t size = kImage) {
    write_bytes(p, image_with_crc(crc, size));
}

inline void write_text(const fs::path &p, const std::string &text) {
    fs::create_directories(p.parent_path());
    bmtest::write_text(p.string(), text);
}

// A file of `size` bytes that holds no data blocks.
inline bool write_sparse(const fs::path &p, uint64_t size) {
    fs::create_directories(p.parent_path());
    const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = ftruncate(fd, off_t(size)) == 0;
    close(fd);
    return ok;
}

// The process's peak resident set, in bytes.
inline uint64_t peak_rss() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return uint64_t(usage.ru_maxrss) * 1024;
}

// The start-up state these tests touch, set to a run's defaults and
// restored afterwards; the registry chosen, and the sentinel backend
// active; the working directory moved into the scratch tree.
class BiosTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        unsetenv("APPIMAGE");
        old_cwd = fs::current_path();
        fs::create_directories(at("bin"));
        fs::create_directories(at("work"));
        fs::current_path(at("work"));
        g_headless = 1;
        s_openbios_allowed = true;
        s_bios_exe_dir.clear();
        s_bundled_bios_rel = "bios/openbios.bin";
        s_picker_game_name = "Brimwald";
        g_lnch_argv0 = nullptr;
        g_lnch_can_regen = false;
        g_lnch_netplay_available = false;
        g_lnch_expected_serial.clear();
        g_lnch_expected_crc = 0;
        g_lnch_has_crc = false;
        use(Registry::Full);
        psx_bios_activate(previous_backend().get());
    }
    void TearDown() override {
        fs::current_path(old_cwd);
        g_headless = 0;
        s_openbios_allowed = true;
        s_bios_exe_dir.clear();
        g_lnch_argv0 = nullptr;
        g_lnch_can_regen = false;
        g_lnch_netplay_available = false;
    }

    void use(Registry r) {
        psx_bios_registry_count = 0;
        if (r == Registry::Setup) return;
        ASSERT_EQ(psx_bios_register(shipped_backend().get()), 1);
        if (r == Registry::Full) {
            ASSERT_EQ(psx_bios_register(retail_backend().get()), 1);
        }
    }

    fs::path at(const std::string &rel) const { return fs::path(scratch.path()) / rel; }
    std::string exe() const { return at("bin/prog").string(); }
    fs::path exe_dir() const { return at("bin"); }

    // The shipped image beside the executable.
    void lay_shipped(uint32_t crc = kShippedCrc) { write_image(at("bin/bios/openbios.bin"), crc); }
    void bios_cfg(const fs::path &p) { write_text(at("bin/bios.cfg"), p.string() + "\n"); }

    // Backend modules buildable beside the executable: the module tests'
    // toolchain tree with their recording builder and an (empty) tcc.
    ToolchainTree &modules() {
        if (!toolchain) {
            toolchain = std::make_unique<ToolchainTree>(exe_dir().string());
            toolchain->lay_fake_builder();
            toolchain->lay_tcc();
        }
        return *toolchain;
    }
    // The module for SCPH-5552 (our small test module) in the cache.
    void cache_scph5552_module() {
        bmtest::copy_module(PSX_BC_MODULE_5552, bmtest::module_path(exe_dir().string(), "SCPH5552", kScph5552Crc));
    }
    // The builder's run: the given lines printed, then the module written.
    void plan_scph5552_build(const std::vector<std::string> &lines) {
        std::string plan;
        for (const std::string &l : lines) plan += "print " + l + "\n";
        plan += std::string("module ") + PSX_BC_MODULE_5552 + "\n";
        modules().plan(plan);
    }

    RegistryScope registry;
    ScratchDir scratch{"bios_choice"};
    fs::path old_cwd;
    std::unique_ptr<ToolchainTree> toolchain;
};

// What fn wrote to standard error while it ran.
template <typename Fn>
std::string stderr_of(Fn &&fn) {
    testing::internal::CaptureStderr();
    fn();
    return testing::internal::GetCapturedStderr();
}

}  // namespace bctest
