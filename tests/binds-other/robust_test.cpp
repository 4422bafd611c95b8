// Every store over files of any bytes (binary garbage, NULs, lines past the
// line limit, a truncated copy): it loads, keeps its defaults for what it
// cannot read, and a failed write through the shared writer's seam leaves
// its file byte for byte as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "input/gb_binds.h"
#include "input/genesis_binds.h"
#include "input/n64_binds.h"
#include "input/nes_binds.h"
#include "input/snes_gamepad_tokens.h"
#include "other_world.h"

namespace botest {
namespace {

// Runs one set of hostile inputs and injected failures over the binding stores, each described by
// a Store record, so that the test bodies need not know a store's format. A round writes a file,
// calls init on it, then makes one edit and looks at the first binding or at the file's bytes.
// Init may itself rewrite the file, so the bytes to compare are read after it. Injected failures
// must be cleared after the edit, before the next round uses the stores.
class RobustTest : public OtherFolder {};

// A linear congruential generator that wraps at 32 bits. The same seed gives the same bytes on
// every run, so a failure can be repeated; bits 16 to 23 are used because the low bits repeat
// after short periods.
std::string garbage(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        s[i] = char(seed >> 16);
    }
    return s;
}

// One store: loading a file, its first input's binding, its default, a
// good file and an edit.
struct Store {
    const char *name;
    std::function<void(const char *)> init;
    std::function<int32_t(const char *)> first;
    // The good file binds the first input to this same value, so the check holds whether a damaged
    // file still yields that line or loses it.
    int32_t first_default;
    std::string good;
    // Changes the second input only, so the first must still read as its default afterwards.
    std::function<void(const char *)> edit;
};

std::vector<Store> stores() {
    return {
        {"nes", vui_nes_binds_init, [](const char *p) { return vui_nes_binds_get(p, 0, 0); }, SDL_SCANCODE_UP,
         "[player1]\nup = Up\nb = Q\n[camera]\nlook_up = Keypad 8\n",
         [](const char *p) { vui_nes_binds_set(p, 0, 1, SDL_SCANCODE_J); }},
        {"n64", vui_n64_binds_init,
         [](const char *p) {
             int32_t kind = 0, value = 0;
             vui_n64_binds_get(p, 0, 0, 0, &kind, &value);
             return value;
         },
         SDL_SCANCODE_X, "kb.A.0=key:27\nkb.B.0=key:20\n",
         [](const char *p) { vui_n64_binds_set(p, 0, 1, 0, 1, SDL_SCANCODE_J); }},
        {"genesis", vui_genesis_binds_init, [](const char *p) { return vui_genesis_binds_get_key(p, 0, 0); },
         SDL_SCANCODE_UP, "[input.p1]\nkey.Up = 82\nkey.Down = 20\n",
         [](const char *p) { vui_genesis_binds_set_key(p, 0, 1, SDL_SCANCODE_J); }},
        {"gb", vui_gb_binds_init, [](const char *p) { return vui_gb_binds_get_slot(p, 0, 0); }, SDL_SCANCODE_UP,
         "keyboard.up.0=key:82\nkeyboard.down.0=key:20\n",
         [](const char *p) { vui_gb_binds_set_slot(p, 1, 0, SDL_SCANCODE_J); }},
        {"snes", [](const char *) {},
         [](const char *p) {
             // The SNES store holds token names, not scancodes. DpadUp is turned into the Up key's
             // scancode so that this store fits the same comparison; anything else gives 0 and
             // fails it.
             return snes_gamepad_read_config_order(p, 1).token[0] == "DpadUp" ? int32_t(SDL_SCANCODE_UP) : 0;
         },
         SDL_SCANCODE_UP, "[GamepadMap]\nControls = DpadUp, Lb\n",
         [](const char *p) {
             SnesGamepadTokens t;
             for (int i = 0; i < SNES_GAMEPAD_TOKENS; i++) t.token[i] = kSnesGamepadDefaultControls[i];
             t.token[1] = "Rb";
             snes_gamepad_write_config_order(p, 1, t);
         }},
    };
}

TEST_F(RobustTest, FilesOfAnyBytesLoadAndKeepTheDefaults) {
    int n = 0;
    for (const Store &s : stores()) {
        // In order: noise, NULs around a broken line, a key, value and unclosed header far beyond
        // the line limits, a file cut in half, and empty names and sections. The cut falls
        // differently per store: for N64, 14 of 28 characters keep the first line whole, while for
        // Genesis it falls inside "key.Up".
        const std::vector<std::string> files = {
            garbage(4096, 7),
            std::string(300, '\0') + "\n" + s.good.substr(0, 4) + std::string(20, '\0'),
            std::string(3000, 'k') + "=" + std::string(3000, 'v') + "\n[" + std::string(900, 'x') + "\n",
            s.good.substr(0, s.good.size() / 2),
            "\xff\xfe[\n=\n==\n[]\n.=.\n..=:\n",
        };
        for (const std::string &bytes : files) {
            SCOPED_TRACE(std::string(s.name) + " " + std::to_string(n));
            // The counter runs on across the stores, so each case has a file of its own.
            const std::string f = at(std::string(s.name) + std::to_string(n++) + ".ini");
            write_file(f, bytes);
            s.init(f.c_str());
            EXPECT_EQ(s.first(f.c_str()), s.first_default);
            s.edit(f.c_str());  // writes without a crash
            // Loading again shows that what the edit wrote over the damaged file can itself be
            // read.
            s.init(f.c_str());
            EXPECT_EQ(s.first(f.c_str()), s.first_default);
        }
    }
}

TEST_F(RobustTest, LongLinesAreCutAtTheReadersLimit) {
    // A binding placed just past the 255-character line buffer starts a new line.
    const std::string f = at("runtime_prefs.ini");
    // The 255 spaces fill the buffer exactly, so the next read starts at "keyboard" and finds key
    // 5 instead of the default 82.
    write_file(f, std::string(255, ' ') + "keyboard.up.0=key:5\n");
    vui_gb_binds_init(f.c_str());
    EXPECT_EQ(vui_gb_binds_get_slot(f.c_str(), 0, 0), 5);
    // Genesis reads 511.
    const std::string g = at("settings.ini");
    // 300 spaces and the 10 characters of the binding make 310, which fits in one read of 511.
    write_file(g, "[input.p1]\n" + std::string(300, ' ') + "key.Up = 9\n");
    vui_genesis_binds_init(g.c_str());
    EXPECT_EQ(vui_genesis_binds_get_key(g.c_str(), 0, 0), 9);
}

TEST_F(RobustTest, FailedWritesLeaveEveryFileAsItWas) {
    for (const Store &s : stores()) {
        for (FileWriteStep step : {FILE_WRITE_STEP_CREATE, FILE_WRITE_STEP_WRITE, FILE_WRITE_STEP_RENAME}) {
            SCOPED_TRACE(std::string(s.name) + " " + std::to_string(int(step)));
            const std::string f = at(std::string(s.name) + "-" + std::to_string(int(step)) + ".ini");
            write_file(f, s.good);
            s.init(f.c_str());
            const std::string before = read_file(f);
            // Each step is failed in turn with "no space left on device". The old content must
            // survive even a failure at the rename, when the new content has already been written.
            file_write_inject_failure(step, ENOSPC);
            s.edit(f.c_str());
            file_write_inject_failure(FILE_WRITE_STEP_NONE, 0);
            EXPECT_EQ(read_file(f), before);
        }
    }
}

TEST_F(RobustTest, UnreadableFilesAreNotRewritten) {
    for (const Store &s : stores()) {
        SCOPED_TRACE(s.name);
        const std::string f = at(std::string(s.name) + "-locked.ini");
        write_file(f, s.good);
        s.init(f.c_str());
        const std::string before = read_file(f);
        // An edit has to read the file to keep its other lines. If that read fails, writing would
        // replace them with only what the store knows, so the edit must give up.
        binding_file_inject_read_failure(EIO);
        s.edit(f.c_str());
        binding_file_inject_read_failure(0);
        EXPECT_EQ(read_file(f), before);
    }
}

}  // namespace
}  // namespace botest
