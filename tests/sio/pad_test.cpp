// The pad protocol byte by byte: the replies of every command in digital,
// analog and configuration mode, with and without the legacy replies and
// configuration support; the mode lock; the rumble map and motors; the
// host's setters and getters; the state netplay sessions share.
#include "sio_world.h"

#include <functional>
#include <string>

using namespace sio_test;

namespace {

using Bytes = std::vector<uint8_t>;
using Acks = std::vector<bool>;

// A full 8-byte reply is clocked out by the command and seven more bytes;
// a 4-byte one by the command and three.
const Bytes kRead4 = {0x01, 0x42, 0x00, 0x00, 0x00};
const Bytes kRead8 = {0x01, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// Builds the nine bytes of a full exchange: address, command, a zero, up to six parameters from
// index 3, and zeros for the rest. command8(0x43, {0x01}) is 01 43 00 01 00 00 00 00 00.
// Parameters beyond the sixth are dropped by the loop's bound.
Bytes command8(uint8_t cmd, const Bytes &params = {}) {
    Bytes b(9, 0x00);
    b[0] = 0x01;
    b[1] = cmd;
    for (size_t i = 0; i < params.size() && 3 + i < b.size(); ++i) b[3 + i] = params[i];
    return b;
}
// One flag per byte sent. The last byte goes unacknowledged, which is how the pad shows that its
// reply is complete.
const Acks kAcks4 = {true, true, true, true, false};
const Acks kAcks8 = {true, true, true, true, true, true, true, true, false};
const Acks kRefused = {true, false};  // the address is taken, the command is not

// Entering and leaving configuration mode from digital mode (a 4-byte
// reply) and from configuration mode (8 bytes).
const Bytes kEnterConfigDigital = {0x01, 0x43, 0x00, 0x01, 0x00};
// Used once the pad is analog: its reply is then eight bytes, so the five bytes of
// kEnterConfigDigital would stop partway through.
const Bytes kEnterConfigAnalog = command8(0x43, {0x01});
const Bytes kLeaveConfig = command8(0x43, {0x00});

// One exchange checked byte by byte, with what must happen before it. expected and expected_acks
// hold one entry for each byte in sent.
struct ReplyCase {
    const char *name;
    // May be null, which leaves the pad as the fixture and the test body set it up.
    std::function<void()> host;        // host-side setup
    std::vector<Bytes> before;         // exchanges that set the pad up
    Bytes sent;
    Bytes expected;
    Acks expected_acks;
};

// Takes the port helpers from SioWorld and the case from WithParamInterface, since the fixture
// itself is not a parameterised one.
class Replies : public SioWorld, public ::testing::WithParamInterface<ReplyCase> {};

// The order matters: buttons and sticks first, then the host's setup, which may override them,
// then the exchanges that bring the pad into the wanted mode, and last the one being checked.
// Replies to the earlier exchanges are not looked at.
TEST_P(Replies, AreTheProtocolsBytes) {
    const ReplyCase &c = GetParam();
    sio_set_pad_state_slot(0, 0x7FBE);  // buttons low byte 0xBE, high byte 0x7F
    // Four different values, so a reply with two axes swapped cannot pass.
    sio_set_pad_sticks(0, 0x11, 0x22, 0x33, 0x44);  // left X, left Y, right X, right Y
    if (c.host) c.host();
    for (const Bytes &b : c.before) exchange_bytes(b);
    const std::vector<Answer> got = exchange_bytes(c.sent);
    EXPECT_EQ(replies(got), c.expected);
    EXPECT_EQ(acks(got), c.expected_acks);
}

// Gives the same stick values as the test body, so the mode is the only thing this changes.
void analog() { sio_set_pad_analog(0, 1, 0x11, 0x22, 0x33, 0x44); }
void legacy() { sio_set_legacy_cfg(1); }

// In the replies the address gets 0xFF, then comes the id (0x41 digital, 0x73 analog, 0xF3
// configuration), 0x5A and the data. A refused command gets 0xFF and no acknowledge. A mode change
// shows only from the next exchange: enter_config_digital still answers 0x41 with the buttons, and
// leave_config still answers 0xF3. In not_an_address the first 0x42 is ignored, and the 0x01 after
// it starts a normal exchange.
INSTANTIATE_TEST_SUITE_P(
    Pad, Replies,
    ::testing::Values(
        ReplyCase{"digital_read", nullptr, {}, kRead4, {0xFF, 0x41, 0x5A, 0xBE, 0x7F}, kAcks4},
        // The sticks go right X, right Y, left X, left Y.
        ReplyCase{"analog_read", analog, {}, kRead8, {0xFF, 0x73, 0x5A, 0xBE, 0x7F, 0x33, 0x44, 0x11, 0x22}, kAcks8},
        ReplyCase{"configuration_read", nullptr, {kEnterConfigDigital}, kRead8,
                  {0xFF, 0xF3, 0x5A, 0xBE, 0x7F, 0x33, 0x44, 0x11, 0x22}, kAcks8},
        ReplyCase{"enter_config_digital", nullptr, {}, kEnterConfigDigital, {0xFF, 0x41, 0x5A, 0xBE, 0x7F}, kAcks4},
        ReplyCase{"enter_config_analog", analog, {}, kEnterConfigAnalog,
                  {0xFF, 0x73, 0x5A, 0xBE, 0x7F, 0x33, 0x44, 0x11, 0x22}, kAcks8},
        ReplyCase{"leave_config", nullptr, {kEnterConfigDigital}, kLeaveConfig,
                  {0xFF, 0xF3, 0x5A, 0, 0, 0, 0, 0, 0}, kAcks8},
        ReplyCase{"get_mode_analog", analog, {kEnterConfigAnalog}, command8(0x45),
                  {0xFF, 0xF3, 0x5A, 0x03, 0x01, 0x01, 0x02, 0x01, 0x00}, kAcks8},
        ReplyCase{"get_mode_digital", nullptr, {kEnterConfigDigital}, command8(0x45),
                  {0xFF, 0xF3, 0x5A, 0x03, 0x00, 0x01, 0x02, 0x01, 0x00}, kAcks8},
        ReplyCase{"query_46", nullptr, {kEnterConfigDigital}, command8(0x46),
                  {0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x01, 0x02, 0x00, 0x0A}, kAcks8},
        ReplyCase{"query_47", nullptr, {kEnterConfigDigital}, command8(0x47),
                  {0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00}, kAcks8},
        ReplyCase{"query_4c", nullptr, {kEnterConfigDigital}, command8(0x4C),
                  {0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}, kAcks8},
        ReplyCase{"set_mode", nullptr, {kEnterConfigDigital}, command8(0x44, {0x00, 0x02}),
                  {0xFF, 0xF3, 0x5A, 0, 0, 0, 0, 0, 0}, kAcks8},
        ReplyCase{"query_4f", nullptr, {kEnterConfigDigital}, command8(0x4F),
                  {0xFF, 0xF3, 0x5A, 0, 0, 0, 0, 0, 0}, kAcks8},
        ReplyCase{"rumble_map_shows_power_on_map", nullptr, {kEnterConfigDigital}, command8(0x4D),
                  {0xFF, 0xF3, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, kAcks8},
        // Outside configuration mode only 0x42 and 0x43 are answered.
        ReplyCase{"get_mode_outside_config", nullptr, {}, {0x01, 0x45}, {0xFF, 0xFF}, kRefused},
        ReplyCase{"set_mode_outside_config", nullptr, {}, {0x01, 0x44}, {0xFF, 0xFF}, kRefused},
        ReplyCase{"rumble_outside_config", nullptr, {}, {0x01, 0x4D}, {0xFF, 0xFF}, kRefused},
        ReplyCase{"unknown_command", nullptr, {}, {0x01, 0x40}, {0xFF, 0xFF}, kRefused},
        ReplyCase{"unknown_command_in_config", nullptr, {kEnterConfigDigital}, {0x01, 0x48}, {0xFF, 0xFF}, kRefused},
        // The legacy replies: outside configuration mode, the id first.
        ReplyCase{"legacy_45", legacy, {}, command8(0x45), {0xFF, 0x41, 0x5A, 0x03, 0x00, 0x01, 0x02, 0x01, 0x00}, kAcks8},
        ReplyCase{"legacy_46", legacy, {}, command8(0x46), {0xFF, 0x41, 0x5A, 0x00, 0x00, 0x01, 0x02, 0x00, 0x0A}, kAcks8},
        ReplyCase{"legacy_47", legacy, {}, command8(0x47), {0xFF, 0x41, 0x5A, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00}, kAcks8},
        ReplyCase{"legacy_4c", legacy, {}, command8(0x4C), {0xFF, 0x41, 0x5A, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}, kAcks8},
        ReplyCase{"legacy_4d", legacy, {}, command8(0x4D), {0xFF, 0x41, 0x5A, 0, 0, 0, 0, 0, 0}, kAcks8},
        ReplyCase{"legacy_43_answers_f3", legacy, {}, command8(0x43, {0x01}), {0xFF, 0xF3, 0x5A, 0, 0, 0, 0, 0, 0}, kAcks8},
        ReplyCase{"legacy_44", legacy, {}, {0x01, 0x44}, {0xFF, 0xFF}, kRefused},
        ReplyCase{"legacy_4f", legacy, {}, {0x01, 0x4F}, {0xFF, 0xFF}, kRefused},
        // The legacy 0x43 does not enter configuration mode.
        ReplyCase{"legacy_43_stays_digital", legacy, {command8(0x43, {0x01})}, kRead4,
                  {0xFF, 0x41, 0x5A, 0xBE, 0x7F}, kAcks4},
        // Without configuration support only 0x42 is answered.
        ReplyCase{"no_config_support_43", [] { sio_set_pad_config_capable(0, 0); }, {}, {0x01, 0x43}, {0xFF, 0xFF},
                  kRefused},
        ReplyCase{"no_config_support_legacy_45", [] { sio_set_pad_config_capable(0, 0); legacy(); }, {},
                  {0x01, 0x45}, {0xFF, 0xFF}, kRefused},
        ReplyCase{"no_config_support_42", [] { sio_set_pad_config_capable(0, 0); }, {}, kRead4,
                  {0xFF, 0x41, 0x5A, 0xBE, 0x7F}, kAcks4},
        // Nothing answers an unplugged pad, or port 2.
        ReplyCase{"unplugged", [] { sio_set_pad_connected(0, 0); }, {}, {0x01, 0x42}, {0xFF, 0xFF}, {false, false}},
        ReplyCase{"not_an_address", nullptr, {}, {0x42, 0x01, 0x42}, {0xFF, 0xFF, 0x41}, {false, true, true}}),
    [](const ::testing::TestParamInfo<ReplyCase> &i) { return std::string(i.param.name); });

class Pad : public SioWorld {};

// Port 2 gets the same two bytes that port 1 answers, and neither is acknowledged. The read on
// port 1 afterwards shows that the attempt left nothing behind.
TEST_F(Pad, PortTwoNeverAcknowledgesItsAddress) {
    const std::vector<Answer> got = exchange_bytes({0x01, 0x42}, SIO_CTRL_PORT2);
    EXPECT_EQ(got, (std::vector<Answer>{{0xFF, false}, {0xFF, false}}));
    EXPECT_EQ(acks(exchange_bytes(kRead4)), kAcks4) << "port 1 still answers";
}

TEST_F(Pad, TheLastByteOfAReadEndsTheExchange) {
    // The bytes are sent by hand so that the select line stays active after the last one, which
    // the checks below depend on.
    ctrl(kTx | kSelect);
    for (uint8_t b : kRead4) transfer(b);
    // Still selected: the next byte is taken as a new address.
    EXPECT_EQ(transfer(0x42), (Answer{0xFF, false}));
    // Had the pad still been inside an exchange, this byte would count as data. The acknowledge
    // here and the id 0x41 on the next byte show a fresh start.
    EXPECT_EQ(transfer(0x01), (Answer{0xFF, true}));
    EXPECT_EQ(transfer(0x42), (Answer{0x41, true}));
}

TEST_F(Pad, ALockedModeIgnoresTheHostUntilTheGameUnlocksIt) {
    exchange_bytes(kEnterConfigDigital);
    // The first parameter is the mode, 1 for analog. The second is the lock, where 3 locks and 2
    // unlocks.
    exchange_bytes(command8(0x44, {0x01, 0x03}));  // analog, locked
    exchange_bytes(kLeaveConfig);
    // Nine bytes are needed now, since the pad left configuration mode as an analog one.
    std::vector<Answer> read = exchange_bytes(kRead8);
    EXPECT_EQ(read[1].reply, 0x73);
    EXPECT_EQ(acks(read), kAcks8);

    sio_request_pad_type(0, 0);
    // The exchange is needed before judging: a host request is only taken up at the start of one,
    // so checking straight after the call would prove nothing.
    EXPECT_EQ(exchange_bytes(kRead8)[1].reply, 0x73) << "locked";
    EXPECT_EQ(sio_get_pad_analog(0), 1);

    // The pad is analog by now, so the longer form of 0x43 is the one that fits its reply.
    exchange_bytes(kEnterConfigAnalog);
    exchange_bytes(command8(0x44, {0x01, 0x02}));  // still analog, unlocked
    exchange_bytes(kLeaveConfig);
    // The request is made again after the unlock. The test does not rely on the refused one still
    // being pending.
    sio_request_pad_type(0, 0);
    EXPECT_EQ(exchange_bytes(kRead4)[1].reply, 0x41) << "unlocked: the host's request is applied";
}

TEST_F(Pad, SetModeTakesTheModeAndOtherLockBytesChangeNothing) {
    exchange_bytes(kEnterConfigDigital);
    exchange_bytes(command8(0x44, {0x01, 0x03}));
    // The two parameters are handled separately: mode 0 is taken even though the pad is locked,
    // because the lock holds off the host and not the game, while 0x07 leaves the lock as it was.
    exchange_bytes(command8(0x44, {0x00, 0x07}));  // digital, lock byte neither 2 nor 3
    exchange_bytes(kLeaveConfig);
    EXPECT_EQ(exchange_bytes(kRead4)[1].reply, 0x41);
    // Asks for the mode the pad does not have, so an answer of 0x41 can only mean that the lock
    // still holds.
    sio_request_pad_type(0, 1);
    EXPECT_EQ(exchange_bytes(kRead4)[1].reply, 0x41) << "still locked";
}

// The request is stored and applied when the pad is next addressed. The getter reports the mode in
// force, so it still says 0 right after the call and 1 after the exchange.
TEST_F(Pad, TheHostsModeRequestIsAppliedAtTheNextExchange) {
    sio_request_pad_type(0, 1);
    EXPECT_EQ(sio_get_pad_analog(0), 0) << "not before the exchange";
    EXPECT_EQ(exchange_bytes(kRead8)[1].reply, 0x73);
    EXPECT_EQ(sio_get_pad_analog(0), 1);
}

// The request made inside configuration mode is kept, not dropped. The id stays 0xF3 until the pad
// leaves that mode, and the next read is analog without a second request.
TEST_F(Pad, ConfigurationModeHoldsOffTheHostsModeRequest) {
    exchange_bytes(kEnterConfigDigital);
    sio_request_pad_type(0, 1);
    EXPECT_EQ(exchange_bytes(kRead8)[1].reply, 0xF3);
    exchange_bytes(kLeaveConfig);
    EXPECT_EQ(exchange_bytes(kRead8)[1].reply, 0x73) << "applied once the pad left configuration mode";
}

TEST_F(Pad, SettingTheModeDropsAPendingRequest) {
    sio_request_pad_type(0, 1);
    // Sets digital directly with centred sticks. The analog request before it must not be applied
    // at the next exchange and undo this.
    sio_set_pad_analog(0, 0, 0x80, 0x80, 0x80, 0x80);
    EXPECT_EQ(exchange_bytes(kRead4)[1].reply, 0x41);
}

// The newest request replaces the older one, and one that matches the current mode leaves nothing
// pending. Here the analog request is cancelled by asking for digital, and the read answers 0x41.
TEST_F(Pad, ARequestForTheCurrentModeIsNone) {
    sio_request_pad_type(0, 1);
    sio_request_pad_type(0, 0);  // the mode it already has
    EXPECT_EQ(exchange_bytes(kRead4)[1].reply, 0x41);
}

TEST_F(Pad, RumbleFollowsTheMapTheGameSet) {
    exchange_bytes(kEnterConfigDigital);
    // Each map entry belongs to one parameter byte of the 0x42 read: 0x00 ties that byte to the
    // small motor, 0x01 to the large one, and 0xFF to neither. This map gives the first byte to
    // the small motor and the second to the large.
    exchange_bytes(command8(0x4D, {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
    exchange_bytes(kLeaveConfig);
    exchange_bytes({0x01, 0x42, 0x00, 0x40, 0xC0});  // parameters 2 and 3: small, large
    uint8_t small = 0, large = 0;
    sio_get_pad_rumble(0, &small, &large);
    EXPECT_EQ(small, 0x40);
    EXPECT_EQ(large, 0xC0);
    // A second pair of values shows that the motors follow every read and that the getter gives
    // the bytes as sent: small stays 0x01 and is not scaled up to full.
    exchange_bytes({0x01, 0x42, 0x00, 0x01, 0x7F});
    sio_get_pad_rumble(0, &small, &large);
    EXPECT_EQ(small, 0x01);
    EXPECT_EQ(large, 0x7F);

    // A second 0x4D answers with the map it replaces.
    exchange_bytes(kEnterConfigDigital);
    // This swaps the two motors. The reply still shows 00 01, the map from before.
    EXPECT_EQ(replies(exchange_bytes(command8(0x4D, {0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}))),
              (Bytes{0xFF, 0xF3, 0x5A, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Reads back the swapped map, 01 00. The command always writes too, so its zero parameters
    // become the map from here on.
    EXPECT_EQ(replies(exchange_bytes(command8(0x4D))), (Bytes{0xFF, 0xF3, 0x5A, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));

    sio_set_pad_connected(0, 0);
    sio_get_pad_rumble(0, &small, &large);
    EXPECT_EQ(small, 0);
    EXPECT_EQ(large, 0);
    // Plugging in again tells two things apart: a getter that merely answers 0 for an unplugged
    // pad, and motors that have really been stopped.
    sio_set_pad_connected(0, 1);
    sio_get_pad_rumble(0, &small, &large);
    EXPECT_EQ(small | large, 0) << "unplugging stopped the motors";
}

// At power-on every map entry is 0xFF, so the parameter bytes of a read reach no motor until the
// game sends 0x4D.
TEST_F(Pad, WithThePowerOnMapReadsDriveNoMotor) {
    exchange_bytes({0x01, 0x42, 0x00, 0x40, 0xC0});
    // Starting at 1 proves that the getter writes both values, since leaving them untouched would
    // fail.
    uint8_t small = 1, large = 1;
    sio_get_pad_rumble(0, &small, &large);
    EXPECT_EQ(small, 0);
    EXPECT_EQ(large, 0);
}

TEST_F(Pad, ClearingConfigurationSupportLeavesConfigurationModeAndStopsTheMotors) {
    exchange_bytes(kEnterConfigDigital);
    exchange_bytes(command8(0x4D, {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
    // A read drives the motors in configuration mode as well, so they are running when support is
    // cleared. GettersForOtherPorts checks this same sequence.
    exchange_bytes(command8(0x42, {0x10, 0x20}));
    sio_set_pad_config_capable(0, 0);
    uint8_t small = 1, large = 1;
    sio_get_pad_rumble(0, &small, &large);
    EXPECT_EQ(small | large, 0);
    // 0x41 rather than 0xF3 shows that configuration mode was left, and that the pad still answers
    // a plain read without the support.
    EXPECT_EQ(exchange_bytes(kRead4)[1].reply, 0x41);
}

// Port 0 is first given unusual buttons, analog mode, off-centre sticks and running motors. The
// neutral answers for other ports then cannot be port 0's state or its defaults showing through.
TEST_F(Pad, GettersForOtherPortsAnswerNoPad) {
    sio_set_pad_state_slot(0, 0x1234);
    sio_set_pad_analog(0, 1, 1, 2, 3, 4);
    exchange_bytes(kEnterConfigAnalog);
    exchange_bytes(command8(0x4D, {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
    exchange_bytes(command8(0x42, {0x10, 0x20}));
    // Setters for other ports are ignored.
    sio_set_pad_state_slot(1, 0x0000);
    sio_set_pad_sticks(1, 9, 9, 9, 9);
    sio_set_pad_connected(1, 0);
    // 1 is the second port, while 2 and -1 are out of range and must get the same neutral answer
    // instead of reading outside the state.
    for (int port : {1, 2, -1}) {
        EXPECT_EQ(sio_get_pad_buttons_slot(port), 0xFFFF);
        uint8_t sticks[4] = {};
        sio_get_pad_sticks(port, sticks);
        EXPECT_EQ(Bytes(sticks, sticks + 4), (Bytes{0x80, 0x80, 0x80, 0x80}));
        EXPECT_EQ(sio_get_pad_connected(port), 0);
        EXPECT_EQ(sio_get_pad_analog(port), 0);
        uint8_t small = 1, large = 1;
        sio_get_pad_rumble(port, &small, &large);
        EXPECT_EQ(small | large, 0);
    }
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0x1234);
    // The getter without a port number has to agree with slot 0.
    EXPECT_EQ(sio_get_pad_buttons(), 0x1234);
    uint8_t sticks[4] = {};
    sio_get_pad_sticks(0, sticks);
    EXPECT_EQ(Bytes(sticks, sticks + 4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(sio_get_pad_connected(0), 1);
    EXPECT_EQ(sio_get_pad_analog(0), 1);
    uint8_t small = 0, large = 0;
    sio_get_pad_rumble(0, &small, &large);
    EXPECT_EQ(small, 0x10);
    EXPECT_EQ(large, 0x20);
}

// Switching the multitap on or choosing its port has no effect, and the getters keep answering 0.
// The analog setting is stored, but as a flag: 7 reads back as 1.
TEST_F(Pad, MultitapIsNotEmulatedButItsAnalogSettingIsKept) {
    sio_set_multitap(1);
    sio_set_multitap_port(1);
    EXPECT_EQ(sio_get_multitap(), 0);
    EXPECT_EQ(sio_get_multitap_port(), 0);
    for (int player = 0; player < 5; ++player) EXPECT_EQ(sio_pad_on_multitap(player), 0);
    sio_set_multitap_analog(7);
    EXPECT_EQ(sio_get_multitap_analog(), 1);
    sio_set_multitap_analog(0);
    EXPECT_EQ(sio_get_multitap_analog(), 0);
}

TEST_F(Pad, TheLegacySettingLeavesConfigurationMode) {
    exchange_bytes(kEnterConfigDigital);
    sio_set_legacy_cfg(1);
    EXPECT_EQ(sio_get_legacy_cfg(), 1);
    // The legacy setting is turned off again before the read. If it had only hidden configuration
    // mode, the pad would now answer 0xF3 instead of 0x41.
    sio_set_legacy_cfg(0);
    EXPECT_EQ(exchange_bytes(kRead4)[1].reply, 0x41);
}

// Offsets in the snapshot record of the pad's fields.
constexpr size_t kOffAnalog = 10, kOffConnected = 11, kOffPadState = 12, kOffSelectedSlot = 16, kOffReply = 20,
                 kOffReplyLen = 28, kOffReplyIdx = 29, kOffCmd = 30, kOffInConfig = 31, kOffTypeReq = 32,
                 kOffActiveDevice = 467, kOffRumbleMap = 537, kOffSmall = 543, kOffLarge = 544;

// Reads a little-endian word, so bytes 01 02 00 00 give 0x201. Nothing checks the length: the
// record must reach at least to at + 3.
uint32_t word_at(const Bytes &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Every field is first moved away from the shared state, then one call resets them all. Peers that
// start from different pads must end with the same record, so the checks go through the snapshot's
// bytes and not just the getters.
TEST_F(Pad, ANetplaySessionStartsFromTheSharedPadState) {
    // Everything away from it: analog, locked, a map, motors running, no
    // configuration support, unplugged, a request pending, port 2 selected
    // and the pad in the middle of an exchange.
    sio_set_pad_analog(0, 1, 1, 2, 3, 4);
    exchange_bytes(kEnterConfigAnalog);
    exchange_bytes(command8(0x44, {0x01, 0x03}));
    exchange_bytes(command8(0x4D, {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
    exchange_bytes(command8(0x42, {0x10, 0x20}));
    sio_set_pad_state_slot(0, 0x0F0F);
    // This exchange is left open after three bytes, so that reply, position, command and active
    // device are in use when the reset comes.
    ctrl(kTx | kSelect);
    transfer(0x01);
    transfer(0x42);
    transfer(0x00);
    // No exchange follows, so this request is still pending at the reset. The lock set above would
    // not let it through in any case.
    sio_request_pad_type(0, 0);
    // Support and connection are taken away last, because the commands above need a plugged pad
    // that accepts configuration.
    sio_set_pad_config_capable(0, 0);
    sio_set_pad_connected(0, 0);

    sio_netplay_canonicalize_session_pads(1);

    // Taken before any further transfer, since the next byte would change the reply, command and
    // device fields.
    const Bytes b = snapshot();
    EXPECT_EQ(b[kOffAnalog], 0);
    // Only bit 0, port 0's flag, is checked, and the other bits are left open.
    EXPECT_EQ(b[kOffConnected] & 1, 1);
    // The record's word is 0 while the getter below answers 0xFFFF for the same state, so the two
    // cannot be compared directly.
    EXPECT_EQ(word_at(b, kOffPadState), 0u);
    EXPECT_EQ(word_at(b, kOffSelectedSlot), 0u);
    EXPECT_EQ(Bytes(b.begin() + kOffReply, b.begin() + kOffReply + 8), Bytes(8, 0));
    EXPECT_EQ(b[kOffReplyLen], 0);
    EXPECT_EQ(b[kOffReplyIdx], 0);
    EXPECT_EQ(b[kOffCmd], 0);
    EXPECT_EQ(b[kOffInConfig], 0);
    // The request takes two bytes, low one first, and 0xFFFF stands for none.
    EXPECT_EQ(b[kOffTypeReq] | b[kOffTypeReq + 1] << 8, 0xFFFF) << "no request";
    EXPECT_EQ(word_at(b, kOffActiveDevice), 0u) << "the pad was the active device";
    EXPECT_EQ(Bytes(b.begin() + kOffRumbleMap, b.begin() + kOffRumbleMap + 6), Bytes(6, 0xFF));
    EXPECT_EQ(b[kOffSmall], 0);
    EXPECT_EQ(b[kOffLarge], 0);
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFFF);
    uint8_t sticks[4] = {};
    sio_get_pad_sticks(0, sticks);
    EXPECT_EQ(Bytes(sticks, sticks + 4), (Bytes{0x80, 0x80, 0x80, 0x80}));

    // The select line is still low: the pad takes a new exchange at once,
    // answers configuration commands, and its mode is no longer locked.
    EXPECT_EQ(transfer(0x01), (Answer{0xFF, true}));
    EXPECT_EQ(transfer(0x43), (Answer{0x41, true}));
    // Deselecting drops the 0x43 after two bytes, before its parameter was sent, so the pad does
    // not enter configuration mode and the read below answers 0x73 and not 0xF3.
    ctrl(0);
    sio_request_pad_type(0, 1);
    EXPECT_EQ(exchange_bytes(kRead8)[1].reply, 0x73);
}

}  // namespace
