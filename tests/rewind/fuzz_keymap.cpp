// Fuzz target: the input written as the hotkey file of a scratch folder and
// read by host_keymap_load, then every action's label and a match of every
// action against a few key events and a keyboard state with every key held.
// A label must end within its buffer, hold only the characters a label is
// made of, and read the same cut to a smaller buffer; actions out of range
// answer nothing; otherwise the target aborts.
#include <SDL3/SDL_keycode.h>
#include <SDL3/SDL_scancode.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "state/host_keymap.h"
#include "tests/disc/fuzz_scratch.h"

namespace {

constexpr size_t kLabelBytes = 64;

// The label into a buffer of size bytes, checked to end within it.
std::string checked_label(int action, size_t size) {
    char buf[kLabelBytes + 1];
    std::memset(buf, 0x7F, sizeof buf);
    const char *out = host_keymap_label(action, buf, size);
    if (out != buf) discfuzz::broken("the label is not written to the buffer");
    if (buf[size] != 0x7F) discfuzz::broken("the label wrote past its buffer");
    if (!std::memchr(buf, '\0', size)) discfuzz::broken("the label is not terminated within its buffer");
    for (const char *p = buf; *p; p++) {
        if (*p < ' ' || *p > 'z') discfuzz::broken("a label character outside space to 'z'");
    }
    return buf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static discfuzz::Scratch dir("keymap_fuzz");
    static const std::string path = (dir.dir() / "config.ini").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(data), std::streamsize(size));
    host_keymap_load(path.c_str());

    static bool all_held[SDL_SCANCODE_COUNT];
    static bool none_held[SDL_SCANCODE_COUNT];
    for (bool &held : all_held) held = true;

    const struct {
        uint32_t key;
        int scancode;
    } keys[] = {{SDLK_F8, SDL_SCANCODE_F8}, {SDLK_R, SDL_SCANCODE_R}, {SDLK_RETURN, SDL_SCANCODE_RETURN},
                {SDLK_SLASH, SDL_SCANCODE_SLASH}, {SDLK_UNKNOWN, 0}, {0xFFFFFFFFu, -1},
                {SDLK_KP_PLUS, SDL_SCANCODE_COUNT - 1}};
    const uint32_t mods[] = {0, SDL_KMOD_LCTRL, SDL_KMOD_RALT | SDL_KMOD_LSHIFT, 0xFFFF};

    for (int action = -1; action <= HOST_KEYMAP_ACTIONS; action++) {
        const bool valid = action >= 0 && action < HOST_KEYMAP_ACTIONS;
        const std::string full = checked_label(action, kLabelBytes);
        const std::string cut = checked_label(action, 4);
        if (full.compare(0, cut.size(), cut) != 0 || cut.size() != std::min<size_t>(full.size(), 3))
            discfuzz::broken("a cut label is not the start of the whole one");
        if (!valid && !full.empty()) discfuzz::broken("an action out of range has a label");
        if (host_keymap_label(action, nullptr, kLabelBytes)[0] != '\0')
            discfuzz::broken("a label without a buffer is not empty");

        int answers = 0;
        for (const auto &k : keys) {
            for (uint32_t m : mods) {
                answers |= host_keymap_match_event(action, k.key, k.scancode, m);
                answers |= host_keymap_match(action, k.key, m);
            }
        }
        for (uint32_t m : mods) {
            answers |= host_keymap_down(action, all_held, m);
            if (host_keymap_down(action, none_held, m)) discfuzz::broken("a chord held with no key down");
        }
        answers |= host_keymap_down(action, nullptr, 0);
        if (!valid && answers) discfuzz::broken("an action out of range matched");
        if (valid && full.empty() && answers) discfuzz::broken("an unbound action matched");
    }
    return 0;
}
