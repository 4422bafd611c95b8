// The card protocol on byte exchanges through the serial port's registers
// (the bytes written to JOY_DATA, the replies read back, each byte's /ACK):
// reads of the header, the last sector and a sector past the card, the
// identification, an unknown command, an absent card; writes with good and
// bad checksums and sector numbers, reaching the file before the end byte;
// each card's FLAG byte; a read parked by a pad poll and continued; the
// present hold of netplay.
#include "card_world.h"

#include "core/psx_runtime.h"

using namespace card_test;

namespace {

class Protocol : public CardWorld {
protected:
    void SetUp() override {
        CardWorld::SetUp();
        fresh_cards();
    }
};

// ---- whole commands -----------------------------------------------------------------------

struct Exchange {
    const char *name;
    uint16_t port;
    Bytes sent;
    Bytes replies;
    std::vector<bool> acks;
};

class Exchanges : public Protocol, public ::testing::WithParamInterface<Exchange> {};

TEST_P(Exchanges, AnswerByTheProtocol) {
    const Exchange &e = GetParam();
    const std::vector<Answer> got = command(e.sent, e.port);
    EXPECT_EQ(replies(got), e.replies);
    EXPECT_EQ(acks(got), e.acks);
    EXPECT_EQ(sio_card_protocol_active(), 0);
}

std::vector<bool> twice(std::vector<bool> a) {
    const std::vector<bool> b = a;
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes kHeader = sector_of(formatted_reference(), 0);
const Bytes kErased(128, 0xFF);

Exchange read_of(const char *name, uint16_t sector, const Bytes &data, uint8_t checksum, uint8_t end) {
    Bytes reply = card::read_reply(sector, data, card::kFlagFresh, end);
    EXPECT_EQ(reply[138], checksum) << name << ": the expected checksum";
    return {name, 0, card::read_command(sector), reply, card::acks_but_last(140)};
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Exchanges,
    ::testing::Values(
        // The header's 128 bytes XOR to 0, and so do the sector bytes 00 00.
        read_of("read_header", 0, kHeader, 0x00, card::kEndGood),
        read_of("read_header_copy", 63, kHeader, 0x3F, card::kEndGood),
        read_of("read_last_sector", 0x3FF, kErased, 0x03 ^ 0xFF, card::kEndGood),
        // Past the card: 0xFF data, checksum 04 ^ 00, end byte 0xFF.
        read_of("read_past_the_card", 0x400, kErased, 0x04, card::kEndBadSector),
        read_of("read_far_past_the_card", 0xFFFF, kErased, 0x00, card::kEndBadSector),
        Exchange{"identify", 0, card::ident_command(), card::ident_reply(card::kFlagFresh),
                 card::acks_but_last(8)},
        Exchange{"identify_port_2", kPort2, card::ident_command(), card::ident_reply(card::kFlagFresh),
                 card::acks_but_last(8)},
        // An unknown command: 0xFF without acknowledge; the card's turn is over.
        Exchange{"unknown_command", 0, {0x81, 0x50, 0x00}, {0xFF, 0xFF, 0xFF}, {true, false, false}},
        Exchange{"command_zero", 0, {0x81, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}, {true, false, false}},
        // Two commands in one selection.
        Exchange{"identify_twice", 0, card::cat(card::ident_command(), card::ident_command()),
                 card::cat(card::ident_reply(card::kFlagFresh), card::ident_reply(card::kFlagFresh)),
                 twice(card::acks_but_last(8))}),
    [](const ::testing::TestParamInfo<Exchange> &i) { return std::string(i.param.name); });

TEST_F(Protocol, AnAbsentCardNeverAcknowledgesItsAddress) {
    const MemcardSlotConfig only_slot_1 = {nullptr, 1, nullptr, 0};
    memcard_init_slots(dir().c_str(), &only_slot_1);
    ASSERT_EQ(memcard_is_present(1), 0);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::vector<Answer> got = command(card::ident_command(), kPort2);
        EXPECT_EQ(replies(got), Bytes(8, 0xFF));
        EXPECT_EQ(acks(got), std::vector<bool>(8, false));
    }
    EXPECT_EQ(replies(command(card::ident_command())), card::ident_reply(card::kFlagFresh)) << "slot 1 answers";
}

// ---- writes ---------------------------------------------------------------------------------

TEST_F(Protocol, AGoodWriteReachesTheImageAndTheFileBeforeTheEndByte) {
    const Bytes data = card::pattern(9);
    const Bytes sent = card::write_command(100, data);
    const Bytes expected = card::write_reply(100, card::kFlagFresh, card::kEndGood);
    ctrl(kTx | kSelect);
    for (size_t i = 0; i + 1 < sent.size(); ++i) {
        const Answer a = transfer(sent[i]);
        ASSERT_EQ(a, (Answer{expected[i], true})) << "byte " << i;
    }
    // Every byte but the end byte has been read: the file holds the sector.
    Bytes file = card_file(0);
    ASSERT_EQ(file.size(), kImageBytes);
    EXPECT_TRUE(sector_of(file, 100) == data);
    EXPECT_EQ(slot_dirty(0), 0);
    EXPECT_EQ(transfer(sent.back()), (Answer{card::kEndGood, false}));
    ctrl(0);

    Bytes reference = formatted_reference();
    std::copy(data.begin(), data.end(), reference.begin() + 100 * 128);
    EXPECT_TRUE(card_file(0) == reference) << "only sector 100 changed";
    EXPECT_TRUE(card_file(1) == formatted_reference());
    EXPECT_TRUE(temporaries(dir()).empty());
    EXPECT_EQ(replies(command(card::read_command(100))), card::read_reply(100, data, 0x00, card::kEndGood));
}

// Writes that are refused: the end byte says why, image and file stay, and
// FLAG drops to 0 all the same.
struct RefusedWrite {
    const char *name;
    uint16_t sector;
    bool good_checksum;
    uint8_t end;
};

class RefusedWrites : public Protocol, public ::testing::WithParamInterface<RefusedWrite> {};

TEST_P(RefusedWrites, LeaveImageAndFileAlone) {
    const RefusedWrite &w = GetParam();
    const Bytes data = card::pattern(5);
    const uint8_t chk = card::checksum(w.sector, data) ^ (w.good_checksum ? 0x00 : 0x01);
    const std::vector<Answer> got = command(card::write_command(w.sector, data, chk));
    EXPECT_EQ(replies(got), card::write_reply(w.sector, card::kFlagFresh, w.end));
    EXPECT_EQ(acks(got), card::acks_but_last(138));
    EXPECT_TRUE(card_file(0) == formatted_reference());
    Bytes image(kImageBytes);
    ASSERT_EQ(memcard_export_raw(0, image.data()), 0);
    EXPECT_TRUE(image == formatted_reference());
    EXPECT_EQ(slot_dirty(0), 0);
    EXPECT_EQ(replies(command(card::ident_command())), card::ident_reply(0x00)) << "FLAG dropped";
}

INSTANTIATE_TEST_SUITE_P(Writes, RefusedWrites,
                         ::testing::Values(RefusedWrite{"bad_checksum", 100, false, card::kEndBadChecksum},
                                           RefusedWrite{"bad_checksum_sector_0", 0, false, card::kEndBadChecksum},
                                           RefusedWrite{"past_the_card", 0x400, true, card::kEndBadSector},
                                           RefusedWrite{"past_the_card_bad_checksum", 0x400, false,
                                                        card::kEndBadSector}),
                         [](const ::testing::TestParamInfo<RefusedWrite> &i) { return std::string(i.param.name); });

// ---- the FLAG byte -----------------------------------------------------------------------------

TEST_F(Protocol, EachCardAnswersFlag08UntilItsFirstCompletedWrite) {
    const Bytes fresh = card::ident_reply(card::kFlagFresh);
    EXPECT_EQ(replies(command(card::ident_command())), fresh);
    EXPECT_EQ(replies(command(card::read_command(1)))[1], card::kFlagFresh) << "reads leave it";

    // A write cut short before its end byte has not completed.
    const Bytes write = card::write_command(7, card::pattern(1));
    exchange_bytes(Bytes(write.begin(), write.end() - 1));
    EXPECT_EQ(replies(command(card::ident_command())), fresh);

    EXPECT_EQ(replies(command(write))[1], card::kFlagFresh);
    EXPECT_EQ(replies(command(card::ident_command())), card::ident_reply(0x00));
    EXPECT_EQ(replies(command(card::ident_command(), kPort2)), fresh) << "the other card";
    EXPECT_EQ(replies(command(card::read_command(7)))[1], 0x00);

    sio_init();  // power-on
    sio_set_pad_connected(0, 1);
    EXPECT_EQ(replies(command(card::ident_command())), fresh);
}

// ---- parking -----------------------------------------------------------------------------------

constexpr size_t kOffCardState = 34, kOffParked0 = 181, kOffActiveDevice = 467;

uint32_t word_at(const Bytes &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The port as restored from a snapshot taken now with no device active:
// the card's turn interrupted in the middle of its transaction.
void drop_active_device() {
    Bytes record = snapshot();
    for (int i = 0; i < 4; ++i) record[kOffActiveDevice + i] = 0;
    ASSERT_EQ(sio_snapshot_read(record.data(), uint32_t(record.size())), 1);
}

TEST_F(Protocol, APadPollParksAReadWhichContinuesWithTheSameBytes) {
    Bytes sector0 = formatted_reference();
    const Bytes whole = card::read_reply(0, sector_of(sector0, 0), card::kFlagFresh, card::kEndGood);
    const Bytes sent = card::read_command(0);
    constexpr size_t kCut = 30;  // inside the data

    ctrl(kTx | kSelect);
    Bytes got;
    for (size_t i = 0; i < kCut; ++i) got.push_back(transfer(sent[i]).reply);
    drop_active_device();
    EXPECT_EQ(replies({transfer(0x01), transfer(0x42), transfer(0x00), transfer(0x00), transfer(0x00)}),
              (Bytes{0xFF, 0x41, 0x5A, 0xFF, 0xFF}))
        << "the pad answers its poll";
    const Bytes parked = snapshot();
    EXPECT_EQ(word_at(parked, kOffCardState), 0u);
    EXPECT_EQ(word_at(parked, kOffParked0), 10u) << "the read waits in slot 0's record, in its data";
    EXPECT_EQ(sio_card_protocol_active(), 1);

    drop_active_device();
    for (size_t i = kCut; i < sent.size(); ++i) got.push_back(transfer(sent[i]).reply);
    ctrl(0);
    EXPECT_EQ(got, whole) << "the same bytes as an uninterrupted read";
    EXPECT_EQ(sio_card_protocol_active(), 0);
}

// Netplay's present waits for a card transaction while it keeps moving, and
// at most ten NTSC frames after its last byte.
TEST_F(Protocol, ThePresentHoldsWhileCardTrafficProgresses) {
    constexpr uint64_t kTenFrames = 5644800;
    psx_cycle_count = 50000;
    EXPECT_EQ(sio_hold_present_for_card(), 0) << "no card transaction";
    const Bytes sent = card::read_command(3);
    ctrl(kTx | kSelect);
    for (size_t i = 0; i < 40; ++i) {
        transfer(sent[i]);
        psx_cycle_count += kTenFrames / 2;  // slow, but moving
        EXPECT_EQ(sio_hold_present_for_card(), 1) << "byte " << i;
    }
    psx_cycle_count += kTenFrames - 1;
    EXPECT_EQ(sio_hold_present_for_card(), 1);
    psx_cycle_count += 1;
    EXPECT_EQ(sio_hold_present_for_card(), 0) << "5,644,800 cycles without progress";
    transfer(sent[40]);
    EXPECT_EQ(sio_hold_present_for_card(), 1) << "moving again";
    ctrl(0);
    EXPECT_EQ(sio_hold_present_for_card(), 0);
    psx_cycle_count = 0;
}

}  // namespace
