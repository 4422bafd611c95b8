// The transaction listing over the real serial port and cards: a read
// command left open (the select line still low) is listed last with
// "live":true, filtered by slot like the closed ones, and a closed read
// of a loaded card is listed with its bytes and end.
#include <gtest/gtest.h>

#include "tests/debug-memory/memory_world.h"
#include "tests/memcard/card_world.h"

namespace {

using namespace sio_test;

class CardTransactions : public card_test::CardWorld {
protected:
    static JsonValue ask_all(const std::string &line) { return memory_world::parse(memory_world::dispatch(line)); }
};

TEST_F(CardTransactions, TheOpenOneListedLiveAfterTheClosed) {
    fresh_cards();
    const double closed = ask_all("{\"cmd\":\"card_txn_dump\"}")["total_closed"].number;
    ctrl(kTx | kSelect);
    for (uint8_t b : {0x81, 0x52, 0x00}) transfer(b);
    JsonValue v = ask_all("{\"cmd\":\"card_txn_dump\",\"count\":65536}");
    EXPECT_TRUE(v["open"].boolean);
    EXPECT_EQ(v["count"].number, std::min(closed, 65536.0));
    ASSERT_FALSE(v["entries"].items.empty());
    const JsonValue &live = v["entries"].items.back();
    EXPECT_TRUE(live["live"].boolean);
    EXPECT_EQ(live["end_reason"].text, "open");
    EXPECT_EQ(live["cmd"].text, "0x52");
    EXPECT_EQ(live["tx"].items.size(), 3u);
    EXPECT_EQ(live["tx"][0].text, "0x81");
    EXPECT_EQ(v["emitted"].number, v["count"].number + 1);
    if (closed == 0) {
        EXPECT_EQ(v["emitted"].number, 1);
    }
    EXPECT_EQ(ask_all("{\"cmd\":\"card_txn_dump\",\"slot\":1}")["emitted"].number, 0);
    ctrl(0);

    // A whole read of sector 5: closed, with its bytes.
    card_test::command(card::read_command(5));
    v = ask_all("{\"cmd\":\"card_txn_dump\",\"count\":1,\"slot\":0}");
    ASSERT_EQ(v["emitted"].number, 1);
    const JsonValue &t = v["entries"][0];
    EXPECT_FALSE(t["live"].boolean);
    EXPECT_EQ(t["sector"].text, "0x0005");
    EXPECT_EQ(t["end_reason"].text, "success");
    EXPECT_EQ(t["tx"].items.size(), t["bytes"].number);
    EXPECT_EQ(t["rx"].items.size(), t["bytes"].number);
}

}  // namespace
