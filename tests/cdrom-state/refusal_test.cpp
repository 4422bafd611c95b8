// Sections the drive refuses leave it byte-identical (the section written
// before and after the failed read compares equal): wrong lengths, no
// buffer, a cut section, and every field the drive cannot hold. The edges
// of those ranges are taken.
#include <climits>

#include "state_world.h"

using namespace statetest;

namespace {

// A drive mid-stream: a sector delivered and partly read, INT1 set.
class Refusal : public StateWorld {
protected:
    // The base class sets up first, since the read needs its drive and disc. INT1 leaves one
    // response byte, still unread, which sets the limit for the response_read cases: 1 is
    // accepted, 2 refused. The section is taken last so that it includes the six bytes read from
    // the slot.
    void SetUp() override {
        StateWorld::SetUp();
        start_read(16, kModeDouble);
        ASSERT_TRUE(step_until([] { return flag() == 1; }));
        request(0x80);
        for (int i = 0; i < 6; ++i) reg_read(2);
        valid = section();
    }
    // Refused, and the drive as it was.
    void expect_refused(const uint8_t *data, uint32_t length) {
        // Taken afresh on each call, so several refusals can follow one another in a test and each
        // is compared with the state just before it.
        const Bytes before = section();
        EXPECT_EQ(cdrom_snapshot_read(data, length), 0);
        EXPECT_EQ(section(), before) << "the drive changed";
    }
    // The section each case starts from. Tests change copies of it, so everything except the
    // crafted part is known to be acceptable.
    Bytes valid;
};

// The first two cases have good contents and only a wrong length, so the length alone must be
// enough to refuse them. The null pointer comes with the right length and must be caught before
// any byte is read. The cut buffer really ends after 2,000 bytes, inside the slot data.
TEST_F(Refusal, WrongLengthsNoBufferAndACutSection) {
    Bytes longer = valid;
    longer.push_back(0);
    expect_refused(valid.data(), kSection - 1);
    expect_refused(longer.data(), kSection + 1);
    expect_refused(nullptr, kSection);
    expect_refused(valid.data(), 0);
    const Bytes cut(valid.begin(), valid.begin() + 2000);
    expect_refused(cut.data(), uint32_t(cut.size()));
}

// One field of the section, as a 32-bit little-endian value or a byte.
struct Crafted {
    // Also becomes the test's name through the lambdas below, so it must be unique within its list
    // and use only letters, digits and underscores.
    const char *name;
    uint32_t offset;
    // Wider than the field, so that negative values, INT32_MAX and the sums with kLbaMax can share
    // one type. The conversion to uint32_t keeps the low 32 bits: -1 is written as FF FF FF FF.
    int64_t value;
    bool byte;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const Crafted &c, std::ostream *os) { *os << c.name; }

class Crafting : public Refusal, public ::testing::WithParamInterface<Crafted> {
protected:
    Bytes crafted() const {
        const Crafted &c = GetParam();
        Bytes b = valid;
        // The bank is a single byte at offset 0. A 32-bit write there would also overwrite the
        // status, request and interrupt-enable bytes behind it.
        if (c.byte)
            b[c.offset] = uint8_t(c.value);
        else
            put_u32(b, c.offset, uint32_t(c.value));
        return b;
    }
};

// The highest M:S:F part and the LBAs it bounds: 65,535:59:74 absolute.
constexpr int64_t kLbaMax = (65535LL * 60 + 59) * 75 + 74 - 150;

// A class of its own, as is Accepted, because GoogleTest attaches a parameter list to a suite by
// its class name.
class Refused : public Crafting {};
TEST_P(Refused, LeavesTheDriveAsItWas) {
    const Bytes b = crafted();
    expect_refused(b.data(), uint32_t(b.size()));
}

// Most limits are tested one step outside, with the last good value in the list further down: 17
// against 16 parameters, LBA 294,911,850 against 294,911,849, a history of 32,768 against 32,767.
// The extremes of int32_t are there for checks whose arithmetic could overflow. Slot size and read
// position are absent because a read corrects them instead of refusing.
INSTANTIATE_TEST_SUITE_P(
    FieldsTheDriveCannotHold, Refused,
    ::testing::Values(Crafted{"param_count_17", 37, 17, false}, Crafted{"param_count_negative", 37, -1, false},
                      Crafted{"response_count_17", 61, 17, false},
                      Crafted{"response_count_negative", 61, -1, false},
                      Crafted{"response_read_past_count", 57, 2, false},  // one response byte
                      Crafted{"response_read_negative", 57, -1, false},
                      Crafted{"queued_count_17", 4925, 17, false}, Crafted{"queued_count_negative", 4925, -1, false},
                      Crafted{"last_sector_size_2341", 4761, 2341, false},
                      Crafted{"last_sector_size_negative", 4761, -1, false}, Crafted{"bank_4", 0, 4, true},
                      Crafted{"bank_255", 0, 255, true}, Crafted{"divisor_negative", 4883, -1, false},
                      Crafted{"game_divisor_negative", 4887, INT32_MIN, false},
                      Crafted{"instant_rate_0", 4891, 0, false}, Crafted{"instant_rate_4097", 4891, 4097, false},
                      Crafted{"instant_rate_negative", 4891, -32, false},
                      Crafted{"read_min_65536", 4807, 65536, false}, Crafted{"read_sec_65536", 4811, 65536, false},
                      Crafted{"read_sect_negative", 4815, -1, false},
                      Crafted{"read_min_int_max", 4807, INT32_MAX, false},
                      Crafted{"cdda_lba_past_the_last", 4836, kLbaMax + 1, false},
                      Crafted{"cdda_lba_int_max", 4836, INT32_MAX, false},
                      Crafted{"last_sector_lba_below_the_lead_in", 4757, -151, false},
                      Crafted{"setloc_lba_int_min", 4795, INT32_MIN, false},
                      Crafted{"setloc_lba_past_the_last", 4795, kLbaMax + 1, false},
                      Crafted{"read_delay_negative", 4821, INT32_MIN, false},
                      Crafted{"cdda_track_100", 4832, 100, false}, Crafted{"cdda_track_negative", 4832, -1, false},
                      Crafted{"xa_hist_l1_32768", 4860, 32768, false}, Crafted{"xa_hist_l2_min", 4864, -32769, false},
                      Crafted{"xa_hist_r1_int_max", 4868, INT32_MAX, false},
                      Crafted{"xa_hist_r2_int_min", 4872, INT32_MIN, false}),
    [](const ::testing::TestParamInfo<Crafted> &i) { return std::string(i.param.name); });

class Accepted : public Crafting {};
TEST_P(Accepted, IsRestored) {
    const Bytes b = crafted();
    ASSERT_EQ(read_section(b), 1);
    // Compared with the crafted section, not the original one, so a value that was silently
    // clamped or dropped would fail. Read and write happen at the same cycle, which keeps the
    // delays equal.
    EXPECT_EQ(section(), b) << "written again as read";
}

// The divisor and the read delay have no upper limit short of INT32_MAX. A Setloc LBA of -1 passes
// as an ordinary value, since the range reaches down to -150.
INSTANTIATE_TEST_SUITE_P(
    TheEdgesOfTheRanges, Accepted,
    ::testing::Values(Crafted{"param_count_16", 37, 16, false}, Crafted{"param_count_0", 37, 0, false},
                      Crafted{"response_read_at_count", 57, 1, false}, Crafted{"queued_count_16", 4925, 16, false},
                      Crafted{"last_sector_size_2340", 4761, 2340, false}, Crafted{"bank_3", 0, 3, true},
                      Crafted{"divisor_0", 4883, 0, false}, Crafted{"divisor_large", 4883, INT32_MAX, false},
                      Crafted{"instant_rate_1", 4891, 1, false}, Crafted{"instant_rate_4096", 4891, 4096, false},
                      Crafted{"read_min_65535", 4807, 65535, false}, Crafted{"read_sect_65535", 4815, 65535, false},
                      Crafted{"cdda_lba_the_last", 4836, kLbaMax, false},
                      Crafted{"last_sector_lba_the_lead_in", 4757, -150, false},
                      Crafted{"setloc_lba_none", 4795, -1, false}, Crafted{"read_delay_large", 4821, INT32_MAX, false},
                      Crafted{"cdda_track_99", 4832, 99, false}, Crafted{"xa_hist_l1_32767", 4860, 32767, false},
                      Crafted{"xa_hist_r2_minus_32768", 4872, -32768, false}),
    [](const ::testing::TestParamInfo<Crafted> &i) { return std::string(i.param.name); });

} // namespace
