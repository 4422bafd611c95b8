// The lobby view's dialogs: "Lobby Settings" for a LAN room (the endpoint
// split, the public address asked once per lobby) with the match fields
// kept in range and a guest's disabled controls, the seat swap and its
// decline window on the shell's clock, and "Report Message".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/launcher-lobby/lobby_world.h"

namespace lobby_test {
namespace {

using netplay_pages_test::clock_now;

// Fixture for a full room of two, this player in seat 0 and Bo in seat 1. A test opens a dialog by
// setting its flag or a pending request, draws a few frames so the popup appears, then works its
// controls and checks the model and what the lobby double recorded.
class Dialogs : public LobbyWorld {
protected:
    void SetUp() override {
        LobbyWorld::SetUp();
        lobby_.room_max = 2;
        lobby_.members = {member(0, "Me", "me", 1, 1), member(1, "Bo", "bo")};
    }
    static const UiProbeItem *in_popup(const char *popup, const char *label) {
        ImGuiWindow *w = ImGui::FindWindowByName(popup);
        // The label is hashed with the popup's window ID alone, so a control inside a further ID
        // scope is not found here and gives null, as does a popup that has not been drawn.
        return w ? item_by_id(ImHashStr(label, 0, w->ID)) : nullptr;
    }
    // The text field of an InputInt (its label's ID scope holds it).
    static const UiProbeItem *number_field(const char *popup, const char *label) {
        ImGuiWindow *w = ImGui::FindWindowByName(popup);
        return w ? item_by_id(ImHashStr("", 0, ImHashStr(label, 0, w->ID))) : nullptr;
    }
    // Clicks the field, replaces its text and presses Enter.
    void type_into(const UiProbeItem *field, const char *text) {
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(click_item(field, view));
        ImGuiIO &io = ImGui::GetIO();
        // Ctrl+A selects the old text so that typing replaces it: without this "25" would be added
        // to the number already there. Ctrl is released before the characters go in because ImGui
        // drops typed text while it is held.
        io.AddKeyEvent(ImGuiMod_Ctrl, true);
        io.AddKeyEvent(ImGuiKey_A, true);
        show(1);
        io.AddKeyEvent(ImGuiKey_A, false);
        io.AddKeyEvent(ImGuiMod_Ctrl, false);
        show(1);
        io.AddInputCharactersUTF8(text);
        show(1);
        // Enter commits the number; the range is checked on the committed value, so tests read the
        // model only after this.
        io.AddKeyEvent(ImGuiKey_Enter, true);
        show(1);
        io.AddKeyEvent(ImGuiKey_Enter, false);
        show(2);
    }
};

TEST(LobbyEndpoint, SplitAtTheLastColon) {
    struct Case {
        const char *endpoint, *address, *port;
    };
    // Without a colon the port falls back to 7777, also for an empty endpoint. "fe80::1:7801" has
    // several colons, and cutting at the last one leaves "fe80::1" and "7801".
    const std::vector<Case> cases = {{"192.168.1.5:7790", "192.168.1.5", "7790"},
                                     {"10.0.0.2", "10.0.0.2", "7777"},
                                     {"fe80::1:7801", "fe80::1", "7801"},
                                     {"", "", "7777"}};
    for (const Case &c : cases) {
        char address[96], port[16];
        lobby_endpoint_split(c.endpoint, address, sizeof address, port, sizeof port);
        EXPECT_STREQ(address, c.address) << c.endpoint;
        EXPECT_STREQ(port, c.port) << c.endpoint;
    }
}

TEST_F(Dialogs, LanRoomAsksThePublicAddressOncePerLobby) {
    model_->np_lan_lobby = 1;
    std::snprintf(model_->np_lan_endpoint, sizeof model_->np_lan_endpoint, "%s", "192.168.1.5:7790");
    lobby_.public_address = "203.0.113.9";
    model_->lobby_settings_open = 1;
    show(4);
    EXPECT_TRUE(popup_open("Lobby Settings"));
    EXPECT_TRUE(text_shown("ROOM"));
    EXPECT_NE(item("LAN IP Address"), nullptr);
    EXPECT_NE(item("Port"), nullptr);
    EXPECT_NE(item("Public IP Address"), nullptr);
    EXPECT_STREQ(model_->lobby_public_address, "203.0.113.9");
    ASSERT_TRUE(click("Close", view));
    EXPECT_FALSE(popup_open("Lobby Settings"));
    // Close has shut the dialog, so the flag is set anew. This second opening in the same lobby
    // must reuse the address, and the count stays at 1.
    model_->lobby_settings_open = 1;
    show(3);
    EXPECT_EQ(script_.count("public_address"), 1);
    // A new lobby asks again.
    lobby_.in_lobby = 0;
    // One frame must be drawn outside the lobby. Switching in_lobby off and on between two frames
    // would go unseen, and the view would take it for the same lobby.
    show(1);
    lobby_.in_lobby = 1;
    model_->lobby_settings_open = 1;
    show(3);
    EXPECT_EQ(script_.count("public_address"), 2);
}

TEST_F(Dialogs, OnlineRoomShowsTheLobbyServer) {
    // np_lan_lobby is left alone here, so the dialog names the lobby server and has no LAN address
    // field.
    model_->lobby_settings_open = 1;
    show(3);
    EXPECT_NE(item("Lobby Server"), nullptr);
    EXPECT_EQ(item("LAN IP Address"), nullptr);
}

TEST_F(Dialogs, DelayAndPredictionFieldsKeepTheirRanges) {
    // The fields accept input only for a host, and prediction also needs rollback on; with the
    // manual flags set as well, both numbers can be typed.
    lobby_.is_host = 1;
    lobby_.rollback = 1;
    model_->manual_delay = model_->manual_prediction = 1;
    model_->lobby_settings_open = 1;
    show(3);
    EXPECT_EQ(model_->np_counter_a, 6) << "read from the table once";
    EXPECT_EQ(model_->np_counter_b, 8);
    // 25 lies above the delay's upper limit and becomes 20; further down, a prediction of 1 lies
    // below its lower limit and becomes 2. The lobby must receive the corrected value, not the
    // typed one.
    type_into(number_field("Lobby Settings", "##input_delay"), "25");
    EXPECT_EQ(model_->np_counter_a, 20);
    ASSERT_FALSE(lobby_.delays_set.empty());
    EXPECT_EQ(lobby_.delays_set.back(), 20);
    type_into(number_field("Lobby Settings", "##input_prediction"), "1");
    EXPECT_EQ(model_->np_counter_b, 2);
    ASSERT_FALSE(lobby_.predictions_set.empty());
    EXPECT_EQ(lobby_.predictions_set.back(), 2);
}

TEST_F(Dialogs, PredictionIsLockedWhileRollbackIsOff) {
    lobby_.is_host = 1;
    // Rollback alone locks the prediction control: the host's delay checkbox in the same dialog
    // stays usable.
    lobby_.rollback = 0;
    model_->lobby_settings_open = 1;
    show(3);
    const UiProbeItem *check = in_popup("Lobby Settings", "##manual_prediction");
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->disabled);
    const UiProbeItem *delay = in_popup("Lobby Settings", "##manual_delay");
    ASSERT_NE(delay, nullptr);
    EXPECT_FALSE(delay->disabled);
}

TEST_F(Dialogs, AGuestSeesEveryControlDisabled) {
    lobby_.is_host = 0;
    // The table offers one connection type with id 3, and the same id is reported as current, so
    // the selector has an entry to draw and can be checked for its disabled state.
    table_.connection_type_count = [](void *) { return 1; };
    table_.connection_type_at = [](void *, int, int *id) {
        *id = 3;
        return "Relay";
    };
    table_.connection_type = [](void *) { return 3; };
    model_->settings.multitap = 1;
    model_->lobby_settings_open = 1;
    show(3);
    EXPECT_TRUE(text_shown(" (set by the host)"));
    for (const char *label : {"##manual_delay", "##input_delay", "##manual_prediction", "##input_prediction",
                              "##connection_type", "Multitap analog (hack)"}) {
        // The controls sit in different ID scopes, so three lookups are tried in turn: directly in
        // the popup, as the text field of a number input, then by label.
        const UiProbeItem *it = in_popup("Lobby Settings", label);
        if (!it) it = number_field("Lobby Settings", label);
        if (!it) it = item(label);
        ASSERT_NE(it, nullptr) << label;
        EXPECT_TRUE(it->disabled) << label;
    }
    // A guest must still be able to leave the dialog.
    EXPECT_FALSE(in_popup("Lobby Settings", "Close")->disabled);
}

TEST_F(Dialogs, KeepMySeatDeclinesForThirtySecondsOnTheShellsClock) {
    lobby_.pending_swap = 1;
    lobby_.pending_name = "Bo";
    // Seats count from 0 and are shown from 1, so seat 1 reads as P2.
    lobby_.pending_seat = 1;
    show(2);
    ASSERT_TRUE(popup_open("Swap seats?"));
    EXPECT_TRUE(text_shown("Bo wants to swap seats with you."));
    EXPECT_TRUE(text_shown("They are in P2; you would move there."));
    ASSERT_TRUE(click("Keep my seat", view));
    EXPECT_EQ(lobby_.swap_answers, std::vector<int>{0});
    EXPECT_TRUE(text_shown("Declining seat requests for another 31 s.")) << "whole seconds left, plus one";

    // Moving the shell's clock stands in for waiting. 30 - 12.5 leaves 17.5 s, cut to 17 whole
    // seconds, plus one: 18.
    clock_now() += 12.5;
    lobby_.pending_swap = 1;
    show(2);
    EXPECT_EQ(lobby_.swap_answers, (std::vector<int>{0, 0})) << "answered keep at once";
    EXPECT_FALSE(popup_open("Swap seats?"));
    EXPECT_TRUE(text_shown("Declining seat requests for another 18 s."));

    // 12.5 + 18 is 30.5 s since the button was pressed, just past the window. The dialog opens
    // again, which also shows that the automatic answer did not start a new 30 seconds.
    clock_now() += 18.0;
    lobby_.pending_swap = 1;
    show(2);
    EXPECT_TRUE(popup_open("Swap seats?"));
    EXPECT_FALSE(text_shown("Declining seat requests"));
    ASSERT_TRUE(click("Swap", view));
    EXPECT_EQ(lobby_.swap_answers, (std::vector<int>{0, 0, 1}));
}

TEST_F(Dialogs, SwapStatusLines) {
    // State 1 is a request still waiting and -1 one that was refused. The refusal stays up until
    // OK, which clears the result through the host's table exactly once.
    lobby_.swap_state = 1;
    show();
    EXPECT_TRUE(text_shown("Waiting for the other player to accept the seat swap\xE2\x80\xA6"));
    lobby_.swap_state = -1;
    show();
    EXPECT_TRUE(text_shown("That player kept their seat."));
    ASSERT_TRUE(click("OK", view));
    EXPECT_EQ(script_.count("clear_swap_result"), 1);
}

TEST_F(Dialogs, ReportSendsTheIdReasonAndNote) {
    model_->netplay_mode = 2;
    model_->report_open = 1;
    std::snprintf(model_->report_message_id, sizeof model_->report_message_id, "%s", "msg-77");
    std::snprintf(model_->report_name, sizeof model_->report_name, "%s", "Bo");
    model_->report_reason = 4;
    std::snprintf(model_->report_note, sizeof model_->report_note, "%s", "flooding");
    // The first send is made to fail. The dialog must stay open, so that the same button can send
    // again once the result is 0.
    lobby_.report_result = -1;
    show(3);
    ASSERT_TRUE(popup_open("Report Message"));
    EXPECT_TRUE(text_shown("Reporting a message from"));
    ASSERT_TRUE(click("Send Report", view));
    EXPECT_EQ(lobby_.report_id, "msg-77");
    EXPECT_EQ(lobby_.report_count, 1);
    EXPECT_EQ(lobby_.report_reason, 4);
    EXPECT_EQ(lobby_.report_note, "flooding");
    EXPECT_TRUE(popup_open("Report Message")) << "a failure keeps the dialog";
    EXPECT_TRUE(text_shown("Could not send the report. Are you still connected?"));

    lobby_.report_result = 0;
    ASSERT_TRUE(click("Send Report", view));
    EXPECT_FALSE(popup_open("Report Message"));
    EXPECT_STREQ(model_->np_status, "Report sent to the moderation queue.");
}

TEST_F(Dialogs, ReportReasonOutOfRangeResetsAndSendNeedsAnId) {
    model_->report_open = 1;
    // Reason 9 is outside the list and falls back to 0 when the dialog is drawn. No message id is
    // set in this test, which is what keeps the send button disabled.
    model_->report_reason = 9;
    show(3);
    EXPECT_EQ(model_->report_reason, 0);
    ASSERT_NE(item("Send Report"), nullptr);
    EXPECT_TRUE(item("Send Report")->disabled);
}

}  // namespace
}  // namespace lobby_test
