// The configuration record: its defaults, and each PSX_NET* variable over
// them, one call with the variable set and every other one unset.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "state/netplay.h"

namespace {

// A variable that the configuration reads must be listed here, or a value from the shell that runs
// the tests could change the results.
const char *const kVariables[] = {"PSX_NETPLAY",         "PSX_NET_SLOT",           "PSX_NET_SLOTS",
                                  "PSX_NET_INPUT_PLAYER", "PSX_NET_DELAY",          "PSX_NET_PREDICTION",
                                  "PSX_NET_SESSION_ID",   "PSX_NET_BIND",           "PSX_NET_PEER",
                                  "PSX_NET_TRANSPORT",    "PSX_NET_FORCE_TURN",     "PSX_NET_MODE",
                                  "PSX_NET_GUEST_MEMCARD", "PSX_NET_HOST_SPECTATES"};

void clear_environment() {
    for (const char *v : kVariables) unsetenv(v);
}

// The defaults, then the environment with only name=value set.
PsxNetplayConfig with(const char *name, const char *value, const PsxNetplayConfig *start = nullptr) {
    // The environment belongs to the whole process, so each call starts by clearing it and ends by
    // removing the one variable it set.
    clear_environment();
    PsxNetplayConfig c;
    // A start record lets a test see whether a variable clears a field or leaves it alone, which
    // cannot be told from fields that are already 0.
    if (start)
        c = *start;
    else
        psx_netplay_config_defaults(&c);
    // An empty value still sets the variable, which is a different case from leaving it unset.
    setenv(name, value, 1);
    psx_netplay_apply_env(&c);
    unsetenv(name);
    return c;
}

PsxNetplayConfig defaults() {
    PsxNetplayConfig c;
    // The fill makes a field that the defaults forget show up as 0x5A bytes instead of a zero that
    // was there by chance.
    std::memset(&c, 0x5A, sizeof c);
    psx_netplay_config_defaults(&c);
    return c;
}

}  // namespace

TEST(NetplayConfig, DefaultsAndNoVariables) {
    clear_environment();
    PsxNetplayConfig c = defaults();
    // With every variable unset this must change nothing, so the checks below hold for the
    // defaults and for this call alike.
    psx_netplay_apply_env(&c);
    EXPECT_EQ(c.enabled, 0u);
    EXPECT_EQ(c.slot, 0);
    EXPECT_EQ(c.slots, 2);
    EXPECT_EQ(c.input_player, -1);
    EXPECT_EQ(c.delay, 2);
    EXPECT_EQ(c.prediction, 4);
    EXPECT_EQ(c.session_id, 1u);
    EXPECT_STREQ(c.bind, "0.0.0.0:7877");
    EXPECT_STREQ(c.peer, "");
    EXPECT_EQ(c.transport, 0u);
    EXPECT_EQ(c.mode, 0u);
    EXPECT_EQ(c.lobby_list_valid, 0u);
    for (int v : c.lobby_list) EXPECT_EQ(v, 0);
    // The fields are joined bit by bit, so one that is not zero is enough to fail the check.
    EXPECT_EQ(c.lobby_flag_a | c.lobby_value_a | c.lobby_flag_b | c.mask | c.force_turn | c.guest_memcard |
                  c.host_spectates,
              0u);
    EXPECT_EQ(c.lobby_count, 0);
    // Both calls ignore a null record.
    psx_netplay_config_defaults(nullptr);
    psx_netplay_apply_env(nullptr);
}

TEST(NetplayConfig, EachVariable) {
    const PsxNetplayConfig d = defaults();
    const std::string long_bind(100, 'b');
    // The wanted value is 64 bits wide because it must hold both negative delays and session ids
    // above INT_MAX, such as 4000000000.
    struct Case {
        const char *name, *value;
        const char *field;
        int64_t want;  // for the numeric fields
    };
    // Words match exactly: ice and ICE count, Lan and a trailing blank do not. Numbers are read up
    // to the first character that does not fit, so 7x gives 7 and abc gives 0, and values out of
    // range stop at the limit of the field. An empty number keeps the default, as with the delay
    // of 2. For a switch, text starting with 0 is off, so 0x is off too.
    const Case cases[] = {
        {"PSX_NET_TRANSPORT", "ice", "transport", 1},
        {"PSX_NET_TRANSPORT", "ICE", "transport", 1},
        {"PSX_NET_TRANSPORT", "lan", "transport", 2},
        {"PSX_NET_TRANSPORT", "LAN", "transport", 2},
        {"PSX_NET_TRANSPORT", "Lan", "transport", 0},
        {"PSX_NET_TRANSPORT", "ICE ", "transport", 0},
        {"PSX_NET_MODE", "rb", "mode", 1},
        {"PSX_NET_MODE", "rollback", "mode", 1},
        {"PSX_NET_MODE", "rbx", "mode", 0},
        {"PSX_NET_HOST_SPECTATES", "yes", "host_spectates", 1},
        {"PSX_NET_HOST_SPECTATES", "0", "host_spectates", 0},
        {"PSX_NET_GUEST_MEMCARD", "1", "guest_memcard", 1},
        {"PSX_NET_GUEST_MEMCARD", "0x", "guest_memcard", 0},
        {"PSX_NETPLAY", "1", "enabled", 1},
        {"PSX_NETPLAY", "0", "enabled", 0},
        {"PSX_NET_FORCE_TURN", "on", "force_turn", 1},
        {"PSX_NET_FORCE_TURN", "0", "force_turn", 0},
        {"PSX_NET_SLOT", "3", "slot", 3},
        {"PSX_NET_SLOTS", "4", "slots", 4},
        {"PSX_NET_INPUT_PLAYER", "1", "input_player", 1},
        {"PSX_NET_PREDICTION", "7x", "prediction", 7},
        {"PSX_NET_DELAY", "-3", "delay", -3},
        {"PSX_NET_DELAY", "99999999999", "delay", INT_MAX},
        {"PSX_NET_DELAY", "-99999999999", "delay", INT_MIN},
        {"PSX_NET_DELAY", "abc", "delay", 0},
        {"PSX_NET_DELAY", "", "delay", 2},
        {"PSX_NET_SESSION_ID", "4000000000", "session_id", 4000000000LL},
        {"PSX_NET_SESSION_ID", "99999999999", "session_id", 0xFFFFFFFFLL},
        {"PSX_NET_SESSION_ID", "", "session_id", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        const PsxNetplayConfig r = with(c.name, c.value);
        const std::string f = c.field;
        // A field name that has no arm here ends up at the session id, so a case for a new field
        // needs its own arm. The cast in that last arm makes the whole expression 64 bits and
        // signed, so that a delay of -3 stays -3.
        const int64_t got = f == "transport"        ? r.transport
                            : f == "mode"           ? r.mode
                            : f == "host_spectates" ? r.host_spectates
                            : f == "guest_memcard"  ? r.guest_memcard
                            : f == "enabled"        ? r.enabled
                            : f == "force_turn"     ? r.force_turn
                            : f == "slot"           ? r.slot
                            : f == "slots"          ? r.slots
                            : f == "input_player"   ? r.input_player
                            : f == "prediction"     ? r.prediction
                            : f == "delay"          ? r.delay
                                                    : int64_t(r.session_id);
        EXPECT_EQ(got, c.want);
    }

    // Texts: at most 63 characters, always terminated; an empty value
    // changes nothing.
    PsxNetplayConfig r = with("PSX_NET_BIND", long_bind.c_str());
    // Of the 100 characters 63 are kept. Making a std::string from the field also needs the
    // terminator to be there.
    EXPECT_EQ(std::string(r.bind), long_bind.substr(0, 63));
    r = with("PSX_NET_PEER", "10.0.0.2:7878");
    EXPECT_STREQ(r.peer, "10.0.0.2:7878");
    EXPECT_STREQ(r.bind, "0.0.0.0:7877");
    r = with("PSX_NET_BIND", "");
    // Compares every byte, the text behind the terminators included, so an empty value may not
    // disturb any field. The record d was filled with 0x5A before its defaults, so the defaults
    // must write the same bytes whatever was there.
    EXPECT_EQ(std::memcmp(&r, &d, sizeof r), 0);

    // The switches set and never clear; "delay" and "0" keep leaving the
    // mode and the spectating as the words say.
    PsxNetplayConfig on = d;
    // These start at 1 because the table above begins from 0, where a value that clears and one
    // that is ignored look the same.
    on.enabled = 1;
    on.force_turn = 1;
    on.mode = 1;
    on.host_spectates = 1;
    EXPECT_EQ(with("PSX_NETPLAY", "0", &on).enabled, 1u);
    EXPECT_EQ(with("PSX_NET_FORCE_TURN", "0", &on).force_turn, 1u);
    EXPECT_EQ(with("PSX_NET_MODE", "delay-sync", &on).mode, 0u);
    EXPECT_EQ(with("PSX_NET_MODE", "delay", &on).mode, 0u);
    // An unknown word leaves the mode as it was: Delay keeps the 1, while delay and delay-sync set
    // 0.
    EXPECT_EQ(with("PSX_NET_MODE", "Delay", &on).mode, 1u);
    // Unlike the two switches above, this one is also cleared by 0.
    EXPECT_EQ(with("PSX_NET_HOST_SPECTATES", "0", &on).host_spectates, 0u);
}
