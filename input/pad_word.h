// The PSX pad button word: 16 bits, active low (a 0 bit is a pressed
// button, 0xFFFF nothing pressed), in the controller's own bit order. The
// serial port hands this word to the guest; the keyboard bindings and the
// gamepad maps produce it.
#ifndef PSX_INPUT_PAD_WORD_H
#define PSX_INPUT_PAD_WORD_H

#include <cstdint>

enum PsxPadBit : uint16_t {
    PSX_PAD_SELECT = 0x0001,
    PSX_PAD_L3 = 0x0002,
    PSX_PAD_R3 = 0x0004,
    PSX_PAD_START = 0x0008,
    PSX_PAD_UP = 0x0010,
    PSX_PAD_RIGHT = 0x0020,
    PSX_PAD_DOWN = 0x0040,
    PSX_PAD_LEFT = 0x0080,
    PSX_PAD_L2 = 0x0100,
    PSX_PAD_R2 = 0x0200,
    PSX_PAD_L1 = 0x0400,
    PSX_PAD_R1 = 0x0800,
    PSX_PAD_TRIANGLE = 0x1000,
    PSX_PAD_CIRCLE = 0x2000,
    PSX_PAD_CROSS = 0x4000,
    PSX_PAD_SQUARE = 0x8000
};

// Nothing pressed.
inline constexpr uint16_t PSX_PAD_RELEASED = 0xFFFF;

// The pad's 24 inputs: the 16 buttons, then the eight stick directions,
// in the order of the controller maps and the keyboard bindings.
inline constexpr int PSX_PAD_INPUTS = 24;

#endif
