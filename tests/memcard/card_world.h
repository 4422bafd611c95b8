// The serial port with its pad (tests/sio/sio_world.h) and the two memory
// cards, their images in a scratch directory; the reference image of a
// freshly formatted card built from the format's layout table; helpers for
// the image files and for warnings on standard error.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file_write.h"
#include "devices/memcard.h"
#include "devices/sio.h"
#include "tests/sio/sio_world.h"
#include "tests/support/card_commands.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace card_test {

using Bytes = std::vector<uint8_t>;
using namespace sio_test;

constexpr size_t kImageBytes = 131072;
constexpr size_t kSector = 128;
constexpr uint16_t kPort2 = SIO_CTRL_PORT2;

// A freshly formatted card, from the layout table:
//   sector 0       "MC", zeros, byte 127 = 0x0E
//   sectors 1-15   0xA0, zeros, 0xFF 0xFF at bytes 8-9, zeros, 0xA0 at 127
//   sectors 16-35  0xFF x4, zeros, 0xFF 0xFF at bytes 8-9, zeros, 0x00 at 127
//   sectors 36-62  zeros; sector 63 = sector 0; sectors 64-1023 0xFF
inline Bytes formatted_reference() {
    Bytes img(kImageBytes, 0x00);
    auto frame = [&img](size_t s) { return img.data() + s * kSector; };
    frame(0)[0] = 'M';
    frame(0)[1] = 'C';
    frame(0)[127] = 0x0E;
    for (size_t s = 1; s <= 15; ++s) {
        frame(s)[0] = 0xA0;
        frame(s)[8] = frame(s)[9] = 0xFF;
        frame(s)[127] = 0xA0;
    }
    for (size_t s = 16; s <= 35; ++s) {
        for (int i = 0; i < 4; ++i) frame(s)[i] = 0xFF;
        frame(s)[8] = frame(s)[9] = 0xFF;
        frame(s)[127] = 0x00;
    }
    for (size_t i = 0; i < kSector; ++i) frame(63)[i] = frame(0)[i];
    for (size_t i = 64 * kSector; i < kImageBytes; ++i) img[i] = 0xFF;
    return img;
}

inline Bytes sector_of(const Bytes &image, size_t sector) {
    return Bytes(image.begin() + long(sector * kSector), image.begin() + long((sector + 1) * kSector));
}

// Regular files left in a directory whose names end in ".tmp".
inline std::vector<std::string> temporaries(const std::string &dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".tmp") out.push_back(e.path().string());
    return out;
}

inline int slot_dirty(int slot) {
    int dirty = -1;
    memcard_debug_info(slot, nullptr, 0, nullptr, nullptr, &dirty);
    return dirty;
}

// A command in one selection of the port: the card's replies and acks.
inline std::vector<Answer> command(const Bytes &bytes, uint16_t port = 0) { return exchange_bytes(bytes, port); }

// The serial port at power-on with the pad in port 1, and the cards'
// directory; fresh_cards() starts both cards there. Every test ends with
// no card bound and no injected write failure pending.
class CardWorld : public SioWorld {
protected:
    void SetUp() override {
        SioWorld::SetUp();
        ASSERT_TRUE(scratch_.ok());
    }
    void TearDown() override {
        file_write_inject_failure(FILE_WRITE_STEP_NONE, 0);
        memcard_init_slots(nullptr, nullptr);
    }
    void fresh_cards() {
        ::testing::internal::CaptureStderr();
        memcard_init(dir().c_str());
        ASSERT_EQ(::testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(memcard_is_present(0), 1);
        ASSERT_EQ(memcard_is_present(1), 1);
    }
    const std::string &dir() const { return scratch_.path(); }
    std::string card_path(int slot) const { return dir() + "/card" + std::to_string(slot + 1) + ".mcd"; }
    Bytes card_file(int slot) const { return read_bytes(card_path(slot)); }

    ScratchDir scratch_{"memcard_test"};
};

}  // namespace card_test
