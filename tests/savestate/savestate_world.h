// The world of the savestate tests: the snapshot tests' machine (every
// device on a zero BIOS), the module forgotten and configured on a scratch
// folder, what it prints on each stream, and the player's notifications
// (recorded by notify_record.cpp in the programs that wrap the hook).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/dirty_ram_interp.h"
#include "state/savestate.h"
#include "tests/bxsp/bxsp_world.h"
#include "tests/support/scratch_dir.h"

namespace sst {

using bxsp::Bytes;
using bxsp::kBios;
using bxsp::kEntry;

struct Note {
    int is_load, slot, ok;
    bool operator==(const Note &o) const { return is_load == o.is_load && slot == o.slot && ok == o.ok; }
};

inline std::ostream &operator<<(std::ostream &os, const Note &n) {
    return os << "(" << n.is_load << "," << n.slot << "," << n.ok << ")";
}

// Every notification since the last clear (notify_record.cpp).
std::vector<Note> &notes();

struct Printed {
    std::string out, err;
};

// What f prints on standard output and standard error.
inline Printed printed_by(const std::function<void()> &f) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    Printed p;
    p.out = testing::internal::GetCapturedStdout();
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

// The names in a folder, sorted ("" when it cannot be listed).
inline std::vector<std::string> names_in(const std::string &folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(folder, ec)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

inline std::string slot_path(int slot) {
    char buf[700] = "";
    EXPECT_EQ(savestate_slot_path(slot, buf, sizeof buf), 1) << "slot " << slot;
    return buf;
}

inline std::string thumb_path(int slot) {
    std::string p = slot_path(slot);
    return p.substr(0, p.size() - 4) + ".thumb";
}

inline std::string file_name(const std::string &path) { return std::filesystem::path(path).filename(); }

inline std::string status_text() {
    char buf[256];
    savestate_status_json(buf, sizeof buf);
    return buf;
}

// The module forgotten, the machine booted, a scratch folder as the root.
class SavestateWorld : public ::testing::Test {
protected:
    CPUState cpu;
    ScratchDir dir{"savestate"};

    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        savestate_reset_for_tests();
        savestate_set_disc_scope(0);
        bxsp::boot(cpu, bxsp::Machine{});
        psx_irq_clear_resume_latches();
        g_cosim_dirty_pump_site = 0;
        g_dirty_safe_resume_pc = 0;
        notes().clear();
    }

    void TearDown() override {
        savestate_reset_for_tests();
        savestate_set_disc_scope(0);
        g_cosim_dirty_pump_site = 0;
        g_dirty_safe_resume_pc = 0;
    }

    // Slots under the scratch folder's scph1001 folder; quiet.
    void configure(const char *token = "scph1001") {
        const Printed p = printed_by([&] { savestate_configure(dir.path().c_str(), kBios, kEntry, token, 0); });
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(p.err, "");
    }

    std::string slot_folder() const { return dir.file("scph1001"); }
};

}  // namespace sst
