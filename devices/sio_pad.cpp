// The pad on port 1: its byte protocol (digital, analog and configuration
// mode, the rumble map) and the host's entry points into it.
//
// An exchange is 0x01 (address), a command, then parameter bytes; the pad
// answers each byte with the next byte of its reply and acknowledges every
// byte but the last. The reply begins with the id (0x41 digital, 0x73
// analog, 0xF3 configuration mode) and 0x5A; buttons go low byte first,
// active low.
#include <cstring>

#include "devices/sio_state.h"

namespace {

SioPad &p = g_sio.pad;

constexpr uint8_t kIdDigital = 0x41;
constexpr uint8_t kIdAnalog = 0x73;
constexpr uint8_t kIdConfig = 0xF3;
constexpr uint8_t kReplyTag = 0x5A;
constexpr uint8_t kStickCentre = 0x80;

enum : uint8_t {
    kCmdRead = 0x42,
    kCmdConfig = 0x43,    // enter or leave configuration mode
    kCmdSetMode = 0x44,   // digital/analog and the mode lock
    kCmdGetMode = 0x45,
    kCmdQuery46 = 0x46,
    kCmdQuery47 = 0x47,
    kCmdQuery4C = 0x4C,
    kCmdRumbleMap = 0x4D,
    kCmdQuery4F = 0x4F,
};

// The fixed configuration replies after F3 5A (0x45's byte 3 is the mode).
struct FixedReply {
    uint8_t cmd;
    uint8_t bytes[6];
};
constexpr FixedReply kFixedReplies[] = {
    {kCmdGetMode, {0x03, 0x00, 0x01, 0x02, 0x01, 0x00}},
    {kCmdQuery46, {0x00, 0x00, 0x01, 0x02, 0x00, 0x0A}},
    {kCmdQuery47, {0x00, 0x00, 0x02, 0x00, 0x01, 0x00}},
    {kCmdQuery4C, {0x00, 0x00, 0x00, 0x04, 0x00, 0x00}},
};

// 0x44's lock byte.
constexpr uint8_t kModeLock = 3;
constexpr uint8_t kModeUnlock = 2;

struct Reply {
    uint8_t bytes[8];
    uint8_t len;
    uint8_t first;  // the answer to the command byte
};

inline bool on_port(int port) { return port == 0; }

void stop_motors() {
    p.rumble_small = 0;
    p.rumble_large = 0;
}

// id 5A, the buttons, and the sticks unless the pad is digital: right X,
// right Y, left X, left Y.
void input_reply(Reply &r, uint8_t id) {
    r.bytes[0] = id;
    r.bytes[1] = kReplyTag;
    r.bytes[2] = uint8_t(p.buttons & 0xFFu);
    r.bytes[3] = uint8_t(p.buttons >> 8);
    r.len = 4;
    if (id == kIdDigital) return;
    r.bytes[4] = p.stick[2];
    r.bytes[5] = p.stick[3];
    r.bytes[6] = p.stick[0];
    r.bytes[7] = p.stick[1];
    r.len = 8;
}

// F3 5A and six bytes (zeros when none are given).
void config_reply(Reply &r, const uint8_t *six = nullptr) {
    r.bytes[0] = kIdConfig;
    r.bytes[1] = kReplyTag;
    for (int i = 0; i < 6; ++i) r.bytes[2 + i] = six ? six[i] : 0;
    r.len = 8;
}

// The reply to a command, or false when the pad does not answer it.
// Configuration support is needed for every command but 0x42; the legacy
// replies answer 0x45-0x47, 0x4C and 0x4D in any mode and 0x44 and 0x4F
// never.
bool choose_reply(uint8_t cmd, uint8_t id, Reply &r) {
    const bool legacy = g_sio.pad_legacy_cfg != 0;
    const bool config = p.in_config != 0;
    r = Reply{};
    r.first = id;
    if (cmd == kCmdRead) {
        input_reply(r, id);
        return true;
    }
    if (!p.supports_config) return false;
    switch (cmd) {
    case kCmdConfig:
        if (legacy) {
            config_reply(r);
            r.first = kIdConfig;
        } else if (config) {
            config_reply(r);
        } else {
            input_reply(r, id);
        }
        return true;
    case kCmdSetMode:
    case kCmdQuery4F:
        if (!config || legacy) return false;
        config_reply(r);
        return true;
    case kCmdRumbleMap:
        if (legacy) {
            config_reply(r);
        } else if (config) {
            config_reply(r, p.rumble_map);
        } else {
            return false;
        }
        return true;
    default:
        break;
    }
    if (!config && !legacy) return false;
    for (const FixedReply &f : kFixedReplies) {
        if (f.cmd != cmd) continue;
        config_reply(r, f.bytes);
        if (cmd == kCmdGetMode) r.bytes[3] = p.analog ? 1 : 0;
        return true;
    }
    return false;
}

int end_exchange(uint8_t *reply) {
    p.state = 0;
    *reply = 0xFF;
    return 0;
}

// State 0: an address byte for a connected pad on the selected port opens
// an exchange; a mode the host asked for is applied first, unless the pad
// is in configuration mode or the game locked the mode.
int take_address(uint8_t byte, uint8_t *reply) {
    if ((p.type_req == 0 || p.type_req == 1) && !p.in_config && !p.mode_locked) {
        p.analog = uint8_t(p.type_req);
        p.type_req = -1;
    }
    *reply = 0xFF;
    const int port = g_sio.selected_slot;
    if (byte != kPadAddress || (port != 0 && port != 1) || !((p.connected >> port) & 1u)) return 0;
    p.state = 1;
    p.active_logical = port;
    return 1;
}

// State 1: the command picks the reply; its first byte is the id.
int take_command(uint8_t cmd, uint8_t *reply) {
    if (!on_port(p.active_logical) || !(p.connected & 1u)) return end_exchange(reply);
    const uint8_t id = p.in_config ? kIdConfig : p.analog ? kIdAnalog : kIdDigital;
    Reply r;
    if (!choose_reply(cmd, id, r)) return end_exchange(reply);
    std::memset(p.response, 0, sizeof p.response);
    std::memcpy(p.response, r.bytes, sizeof r.bytes);
    p.response_len = r.len;
    p.response_idx = 1;
    p.cmd = cmd;
    p.state = 2;
    *reply = r.first;
    return 1;
}

// What a parameter byte does, at reply index i (2 = the first after 0x5A).
void take_parameter_effect(uint8_t byte, int i) {
    const bool legacy = g_sio.pad_legacy_cfg != 0;
    switch (p.cmd) {
    case kCmdRead:
        if (i >= 2 && i <= 7) {
            const uint8_t motor = p.rumble_map[i - 2];
            if (motor == 0) p.rumble_small = byte;
            else if (motor == 1) p.rumble_large = byte;
        }
        break;
    case kCmdRumbleMap:
        if (i >= 2 && i <= 7) p.rumble_map[i - 2] = byte;  // the reply holds the old value
        break;
    case kCmdConfig:
        if (!legacy && i == 2) p.in_config = byte == 1;
        break;
    case kCmdSetMode:
        if (legacy) break;
        if (i == 2) {
            p.analog = byte == 1;
            p.type_req = -1;
        } else if (i == 3) {
            if (byte == kModeLock) p.mode_locked = 1;
            else if (byte == kModeUnlock) p.mode_locked = 0;
        }
        break;
    default:
        break;
    }
}

// State 2: the next reply byte; the last one comes without acknowledge and
// ends the exchange.
int take_parameter(uint8_t byte, uint8_t *reply) {
    const int i = p.response_idx;
    if (i >= p.response_len) return end_exchange(reply);
    if (on_port(p.active_logical)) take_parameter_effect(byte, i);
    *reply = p.response[i];
    p.response_idx = uint8_t(i + 1);
    if (p.response_idx >= p.response_len) {
        p.state = 0;
        return 0;
    }
    return 1;
}

}  // namespace

int pad_process_byte(uint8_t byte, uint8_t *reply) {
    switch (p.state) {
    case 0:
        return take_address(byte, reply);
    case 1:
        return take_command(byte, reply);
    case 2:
        return take_parameter(byte, reply);
    default:
        return end_exchange(reply);
    }
}

void pad_exchange_idle() {
    p.state = 0;
    p.response_len = 0;
    p.response_idx = 0;
    p.cmd = 0;
}

extern "C" {

void sio_set_pad_state_slot(int port, uint16_t buttons) {
    if (on_port(port)) p.buttons = buttons;
}

void sio_set_pad_state(uint16_t buttons) { p.buttons = buttons; }

void sio_set_pad_sticks(int port, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry) {
    if (!on_port(port)) return;
    p.stick[0] = lx;
    p.stick[1] = ly;
    p.stick[2] = rx;
    p.stick[3] = ry;
}

void sio_set_pad_analog(int port, int analog, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry) {
    if (!on_port(port)) return;
    p.analog = analog != 0;
    p.type_req = -1;
    sio_set_pad_sticks(port, lx, ly, rx, ry);
}

void sio_request_pad_type(int port, int analog) {
    if (!on_port(port)) return;
    const uint8_t want = analog != 0;
    p.type_req = int8_t(p.analog == want ? -1 : want);
}

void sio_set_pad_connected(int port, int connected) {
    if (!on_port(port)) return;
    if (connected) {
        p.connected |= 1u;
    } else {
        p.connected &= uint8_t(~1u);
        stop_motors();
    }
}

void sio_connect_pad(int port) { sio_set_pad_connected(port, 1); }

void sio_set_pad_config_capable(int port, int capable) {
    if (!on_port(port)) return;
    p.supports_config = capable != 0;
    if (!capable) {
        p.in_config = 0;
        stop_motors();
    }
}

void sio_set_legacy_cfg(int flag) {
    g_sio.pad_legacy_cfg = flag != 0;
    p.in_config = 0;
}

int sio_get_legacy_cfg(void) { return g_sio.pad_legacy_cfg; }

void sio_get_pad_rumble(int port, uint8_t *small_motor, uint8_t *large_motor) {
    const bool live = on_port(port) && (p.connected & 1u);
    if (small_motor) *small_motor = live ? p.rumble_small : 0;
    if (large_motor) *large_motor = live ? p.rumble_large : 0;
}

uint16_t sio_get_pad_buttons(void) { return p.buttons; }
uint16_t sio_get_pad_buttons_slot(int port) { return on_port(port) ? p.buttons : 0xFFFF; }
int sio_get_pad_connected(int port) { return on_port(port) ? (p.connected & 1) : 0; }
int sio_get_pad_analog(int port) { return on_port(port) ? p.analog : 0; }

void sio_get_pad_sticks(int port, uint8_t out[4]) {
    if (!out) return;
    for (int i = 0; i < 4; ++i) out[i] = on_port(port) ? p.stick[i] : kStickCentre;
}

void sio_netplay_canonicalize_session_pads(int) {
    pad_exchange_idle();
    std::memset(p.response, 0, sizeof p.response);
    g_sio.selected_slot = 0;
    p.active_logical = 0;
    if (g_sio.active_device == kDevicePad) g_sio.active_device = kDeviceNone;
    p.connected |= 1u;
    p.analog = 0;
    p.type_req = -1;
    for (uint8_t &v : p.stick) v = kStickCentre;
    p.buttons = 0xFFFF;
    p.supports_config = 1;
    p.in_config = 0;
    p.mode_locked = 0;
    for (uint8_t &v : p.rumble_map) v = 0xFF;
    stop_motors();
}

// No multitap: only the multitap-analog setting is kept, for the host.
void sio_set_multitap(int) {}
int sio_get_multitap(void) { return 0; }
void sio_set_multitap_port(int) {}
int sio_get_multitap_port(void) { return 0; }
int sio_pad_on_multitap(int) { return 0; }
void sio_set_multitap_analog(int flag) { g_sio.multitap_analog = flag != 0; }
int sio_get_multitap_analog(void) { return g_sio.multitap_analog; }

}  // extern "C"
