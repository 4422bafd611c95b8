// Test equipment of the BIOS backend module tests: BIOS images with a
// CRC-32 of our choosing, the overlay toolchain tree beside a scratch
// "executable", the registry kept apart per test, and programs run with an
// argument vector.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/psx_bios_backend.h"
#include "core/psx_bios_module.h"
#include "bundled_backend.h"
#include "tests/support/scratch_dir.h"

extern char **environ;

namespace bmtest {

constexpr uint32_t kScph1001Crc = 0x37157331u;
constexpr uint32_t kScph5552Crc = 0xD786F0B9u;
constexpr size_t kImageBytes = 0x80000;

// Solves the four bytes at offset so that the CRC-32 of the whole buffer
// becomes target. CRC-32 is affine in the data for a fixed length: flipping
// a set of bits changes the CRC by the XOR of what each bit alone changes,
// so the 32 bits of the window are found by elimination over GF(2).
inline void forge_crc32(std::vector<uint8_t> &data, size_t offset, uint32_t target) {
    std::memset(&data[offset], 0, 4);
    const uint32_t base = crc32_compute(data.data(), data.size());
    uint32_t effect[32];
    for (int bit = 0; bit < 32; ++bit) {
        data[offset + bit / 8] = uint8_t(1u << (bit % 8));
        effect[bit] = crc32_compute(data.data(), data.size()) ^ base;
        data[offset + bit / 8] = 0;
    }
    // Row r: which window bits flip CRC bit r (bits 0-31), and whether
    // CRC bit r must flip (bit 32).
    uint64_t rows[32];
    const uint32_t want = target ^ base;
    for (int r = 0; r < 32; ++r) {
        uint64_t row = uint64_t((want >> r) & 1u) << 32;
        for (int bit = 0; bit < 32; ++bit) row |= uint64_t((effect[bit] >> r) & 1u) << bit;
        rows[r] = row;
    }
    for (int col = 0; col < 32; ++col) {
        int pivot = col;
        while (pivot < 32 && !((rows[pivot] >> col) & 1u)) ++pivot;
        if (pivot == 32) return;  // cannot happen for a 32-bit window
        std::swap(rows[col], rows[pivot]);
        for (int r = 0; r < 32; ++r)
            if (r != col && ((rows[r] >> col) & 1u)) rows[r] ^= rows[col];
    }
    uint32_t window = 0;
    for (int bit = 0; bit < 32; ++bit) window |= uint32_t((rows[bit] >> 32) & 1u) << bit;
    std::memcpy(&data[offset], &window, 4);
}

inline std::vector<uint8_t> image_with_crc(uint32_t crc, size_t size = kImageBytes) {
    std::vector<uint8_t> data(size, 0);
    forge_crc32(data, size - 4, crc);
    return data;
}

inline void write_file(const std::string &path, const std::vector<uint8_t> &bytes, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                std::streamsize(bytes.size()));
    chmod(path.c_str(), mode);
}

inline void write_text(const std::string &path, const std::string &text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

inline std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> read_lines(const std::string &path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

inline void copy_module(const std::string &from, const std::string &to, mode_t mode = 0755) {
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    std::filesystem::remove(to);
    std::filesystem::copy_file(from, to);
    chmod(to.c_str(), mode);
}

// base, then folders of at most 200 characters, to exactly length
// characters.
inline std::string path_of_length(const std::string &base, size_t length, char fill = 'd') {
    std::string p = base;
    while (p.size() < length) {
        const size_t left = length - p.size();
        if (left == 1) {
            p += fill;
            break;
        }
        p += '/';
        p.append(std::min<size_t>(left - 1, 200), fill);
    }
    return p;
}

inline std::string module_path(const std::string &root, const char *stem, uint32_t crc) {
    char buf[PSX_BIOS_MODULE_PATH_MAX];
    return psx_bios_module_cache_path(root.c_str(), stem, crc, buf, sizeof buf) ? buf : "";
}

// The overlay toolchain beside an executable in <root>: the interpreter as
// a link to the machine's python3, and whatever else a test lays there.
class ToolchainTree {
public:
    explicit ToolchainTree(const std::string &root) : root_(root), dir_(root + "/overlay_toolchain") {
        std::filesystem::create_directories(dir_ + "/python/bin");
        std::filesystem::create_symlink(PSX_PYTHON3, dir_ + "/python/bin/python3");
    }
    const std::string &root() const { return root_; }
    const std::string &dir() const { return dir_; }
    std::string file(const std::string &name) const { return dir_ + "/" + name; }

    // The recording stand-in as the builder, and an empty code generator.
    void lay_fake_builder() {
        std::filesystem::copy_file(PSX_BM_FAKE_BUILDER, file("bios_module_build.py"));
        write_text(file("tolvane-bios"), "");
    }
    // Our own builder and code generator, with the runtime's headers.
    void lay_real_builder() {
        std::filesystem::create_symlink(PSX_BM_BUILDER, file("bios_module_build.py"));
        write_text(file("tolvane-bios"), std::string("import runpy\nrunpy.run_path(\"") + PSX_SOURCE_DIR +
                                             "/tolvane/tolvane_cli.py\", run_name=\"__main__\")\n");
        std::filesystem::create_directories(file("include/core"));
        for (const char *h : {"psx_runtime.h", "psx_irq_gate.h", "psx_tables.h", "psx_bios_module_abi.h"})
            std::filesystem::create_symlink(std::string(PSX_SOURCE_DIR) + "/core/" + h, file("include/core/") + h);
    }
    void lay_tcc(const std::string &target = "") {
        std::filesystem::create_directories(file("tcc"));
        if (target.empty()) write_text(file("tcc/tcc"), "", 0755);
        else std::filesystem::create_symlink(target, file("tcc/tcc"));
    }
    void compiler_txt(const std::string &text) { write_text(file("compiler.txt"), text); }
    void plan(const std::string &text) { write_text(file("plan.txt"), text); }
    std::vector<std::string> recorded_argv() const { return read_lines(file("argv.txt")); }
    bool builder_ran() const { return std::filesystem::exists(file("argv.txt")); }
    void forget_run() { std::filesystem::remove(file("argv.txt")); }

private:
    std::string root_;
    std::string dir_;
};

// Keeps a test's registrations and activations from the others: the
// registry as it was is restored when the test ends.
class RegistryScope {
public:
    explicit RegistryScope(bool empty = false) {
        psx_bios_registry_seeded_count();
        std::memcpy(saved_, psx_bios_registry, sizeof saved_);
        count_ = psx_bios_registry_count;
        active_ = psx_bios_active;
        image_ = psx_bios_image;
        bodies_ = psx_bios_kernel_bodies;
        body_count_ = psx_bios_kernel_body_count;
        ranges_ = psx_bios_kernel_patch_ranges;
        range_count_ = psx_bios_kernel_patch_range_count;
        if (empty) psx_bios_registry_count = 0;
    }
    ~RegistryScope() {
        std::memcpy(psx_bios_registry, saved_, sizeof saved_);
        psx_bios_registry_count = count_;
        psx_bios_active = active_;
        psx_bios_image = image_;
        psx_bios_kernel_bodies = bodies_;
        psx_bios_kernel_body_count = body_count_;
        psx_bios_kernel_patch_ranges = ranges_;
        psx_bios_kernel_patch_range_count = range_count_;
    }

private:
    const PsxBiosBackend *saved_[PSX_BIOS_REGISTRY_SLOTS];
    uint32_t count_;
    const PsxBiosBackend *active_;
    PsxBiosImage image_;
    const PsxKernelBody *bodies_;
    uint32_t body_count_;
    const PsxKernelPatchRange *ranges_;
    uint32_t range_count_;
};

// Records every progress report of the module code while it lives.
class ProgressLog {
public:
    ProgressLog() { psx_bios_module_set_progress(record, this); }
    ~ProgressLog() { psx_bios_module_set_progress(nullptr, nullptr); }
    std::vector<std::pair<std::string, float>> events;

private:
    static void record(void *ctx, const char *text, float fraction) {
        static_cast<ProgressLog *>(ctx)->events.emplace_back(text, fraction);
    }
};

// Works in another directory while it lives.
class WorkingDir {
public:
    explicit WorkingDir(const std::string &dir) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~WorkingDir() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

struct ProgramRun {
    int status = -1;  // exit status, -1 when it did not exit
    std::string output;  // standard output and standard error together
};

// Runs a program with an argument vector (no shell), its output captured.
inline ProgramRun run_program(const std::vector<std::string> &args, const std::string &cwd = "") {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    ProgramRun r;
    if (pipe2(fds, O_CLOEXEC) != 0) return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.output.append(buf, size_t(n));
    close(fds[0]);
    if (rc != 0) return r;
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace bmtest
