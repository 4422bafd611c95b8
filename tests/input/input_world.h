// What the input tests share: a program folder of their own in which the
// binding files live (argv0 names a program inside it), the files' bytes,
// the temporaries a failed write may leave, and the fixed facts of the
// pad's 24 inputs worked out from the controller's bit order and SDL's
// gamepad numbering.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/file_write.h"
#include "input/binding_file.h"
#include "input/controller_map.h"
#include "input/input_ini.h"
#include "input/psx_keybinds.h"
#include "tests/support/scratch_dir.h"

namespace input_test {

// SDL's gamepad numbering.
enum { SOUTH, EAST, WEST, NORTH, BACK, GUIDE, START, LSTICK, RSTICK, LSHOULDER, RSHOULDER, DUP, DDOWN, DLEFT, DRIGHT };
enum { LEFTX, LEFTY, RIGHTX, RIGHTY, LTRIGGER, RTRIGGER };

inline ControllerSource button(int b) { return {CONTROLLER_SOURCE_BUTTON, b}; }
inline ControllerSource axis_pos(int a) { return {CONTROLLER_SOURCE_AXIS_POSITIVE, a}; }
inline ControllerSource axis_neg(int a) { return {CONTROLLER_SOURCE_AXIS_NEGATIVE, a}; }

// The entries: name, pad bit, digital bit, and the built-in source.
struct Entry {
    const char *name;
    uint16_t pad_bit;
    uint16_t digital_bit;
    ControllerSource source;
};

inline const Entry kEntries[24] = {
    {"up", 0x0010, 0, button(DUP)},           {"down", 0x0040, 0, button(DDOWN)},
    {"left", 0x0080, 0, button(DLEFT)},       {"right", 0x0020, 0, button(DRIGHT)},
    {"cross", 0x4000, 0, button(SOUTH)},      {"circle", 0x2000, 0, button(EAST)},
    {"square", 0x8000, 0, button(WEST)},      {"triangle", 0x1000, 0, button(NORTH)},
    {"l1", 0x0400, 0, button(LSHOULDER)},     {"r1", 0x0800, 0, button(RSHOULDER)},
    {"l2", 0x0100, 0, axis_pos(LTRIGGER)},    {"r2", 0x0200, 0, axis_pos(RTRIGGER)},
    {"l3", 0x0002, 0, button(LSTICK)},        {"r3", 0x0004, 0, button(RSTICK)},
    {"start", 0x0008, 0, button(START)},      {"select", 0x0001, 0, button(BACK)},
    {"ls_up", 0, 0x0010, axis_neg(LEFTY)},    {"ls_down", 0, 0x0040, axis_pos(LEFTY)},
    {"ls_left", 0, 0x0080, axis_neg(LEFTX)},  {"ls_right", 0, 0x0020, axis_pos(LEFTX)},
    {"rs_up", 0, 0, axis_neg(RIGHTY)},        {"rs_down", 0, 0, axis_pos(RIGHTY)},
    {"rs_left", 0, 0, axis_neg(RIGHTX)},      {"rs_right", 0, 0, axis_pos(RIGHTX)},
};

enum Row { UP, DOWN, LEFT, RIGHT, CROSS, CIRCLE, SQUARE, TRIANGLE, L1, R1, L2, R2, L3, R3, START_ROW, SELECT,
           LS_UP, LS_DOWN, LS_LEFT, LS_RIGHT, RS_UP, RS_DOWN, RS_LEFT, RS_RIGHT };

inline int entry(const char *name) {
    for (int i = 0; i < 24; i++)
        if (std::string(name) == kEntries[i].name) return i;
    ADD_FAILURE() << "no entry " << name;
    return 0;
}

inline const std::vector<ControllerSource> &sources(const ControllerMap &map, const char *name) {
    return map[size_t(entry(name))].sources;
}

// The keyboard defaults, by SDL scancode: arrows (82 up, 81 down, 80 left,
// 79 right), X 27, S 22, Z 29, A 4, Q 20, W 26, E 8, R 21, T 23, Y 28,
// Return 40, Right Shift 229, the arrows again for the left stick.
inline const int32_t kDefaultKeys[24] = {82, 81, 80, 79, 27, 22, 29, 4, 20, 26, 8, 21,
                                         23, 28, 40, 229, 82, 81, 80, 79, 0, 0, 0, 0};

// A literal's bytes, NULs included.
template <size_t N>
std::string bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// Files in dir other than those named.
inline std::vector<std::string> other_files(const std::string &dir, std::vector<std::string> known) {
    std::vector<std::string> others;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        bool listed = false;
        for (const std::string &k : known) listed |= name == k;
        if (!listed) others.push_back(name);
    }
    return others;
}

// A program folder: argv0 is "<folder>/runner". Every player's bindings
// start from the defaults; the seams are withdrawn afterwards.
class ProgramFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        unsetenv("APPIMAGE");
        for (int p = 1; p <= 5; p++) psx_keybinds_reset_player(p);
    }
    void TearDown() override {
        file_write_inject_failure(FILE_WRITE_STEP_NONE, 0);
        binding_file_inject_read_failure(0);
        psx_keybinds_set_mouse_buttons(nullptr);
    }
    std::string path(const char *name) const { return dir_.file(name); }
    const char *argv0() const { return argv0_.c_str(); }

    // Runs f with standard output and standard error captured.
    template <class F>
    void captured(F f, std::string *out, std::string *err = nullptr) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        f();
        std::string o = ::testing::internal::GetCapturedStdout();
        std::string e = ::testing::internal::GetCapturedStderr();
        if (out) *out = o;
        if (err) *err = e;
    }

    ScratchDir dir_{"input_test"};
    std::string argv0_ = dir_.file("runner");
};

}  // namespace input_test
