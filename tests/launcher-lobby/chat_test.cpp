// The lobby chat: ignored and blocked senders hidden from the moderation
// list in a scratch folder (this player's lines always shown), the player
// menu's Ignore and Block writing moderation.ini, the trimmed sends, a
// refused send, the scroll to a new last line and a pasted flag sequence.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/launcher_shell.h"
#include "tests/launcher-lobby/lobby_world.h"

namespace lobby_test {
namespace {

// The sequence is two code points of four bytes each, eight bytes in all. The sprite test depends
// on that length: once folded into one glyph, the field holds only four.
const char *const kFlagFr = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";

// Fixture for a room of two seats whose only member is this player. A test fills the lobby double
// and the model, draws frames with show(), then finds ImGui windows and items by name or ID and
// feeds them input events. Helpers that assert return only from themselves, so after a failure in
// send() or right_click() the calling test still runs on.
class Chat : public LobbyWorld {
protected:
    void SetUp() override {
        LobbyWorld::SetUp();
        lobby_.room_max = 2;
        lobby_.members = {member(0, "Me", "me", 1, 1)};
    }
    static ImGuiWindow *side() {
        // ImGui puts the parent's name into a child window's name, so the log inside the side
        // column matches the column's name as well. The second test keeps the log from being
        // returned in place of the column.
        for (ImGuiWindow *w : GImGui->Windows)
            if (std::strstr(w->Name, "##lobby_side_column") && !std::strstr(w->Name, "##chat_log")) return w;
        return nullptr;
    }
    static ImGuiWindow *log_window() {
        for (ImGuiWindow *w : GImGui->Windows)
            if (std::strstr(w->Name, "##chat_log")) return w;
        return nullptr;
    }
    static const UiProbeItem *input() {
        ImGuiWindow *w = side();
        // The ID is rebuilt the way ImGui nests it: window ID, then the "lobby_chat" scope, then
        // the field's label. Renaming a scope or label in the view makes this null, as does a
        // column that has not been drawn yet.
        return w ? item_by_id(ImHashStr("##chat_edit", 0, ImHashStr("lobby_chat", 0, w->ID))) : nullptr;
    }
    // Puts text in the field, focuses it and presses Enter.
    void send(const char *text) {
        // An active ImGui text field edits its own copy of the text and would overwrite what is
        // put in the model's buffer. The field is therefore released first, the buffer filled and
        // a frame drawn, and only then is the field clicked.
        blur();
        std::snprintf(model_->lobby_chat_input, sizeof model_->lobby_chat_input, "%s", text);
        show();
        ASSERT_TRUE(click_item(input(), view));
        enter();
    }
    // A click on empty space: no field is active.
    void blur() {
        ImGuiIO &io = ImGui::GetIO();
        io.AddMousePosEvent(400.0f, 780.0f);
        // Each event gets its own frame, so the move is seen before the press, and press and
        // release count as two changes.
        show(1);
        io.AddMouseButtonEvent(0, true);
        show(1);
        io.AddMouseButtonEvent(0, false);
        show(1);
    }
    void enter() {
        ImGuiIO &io = ImGui::GetIO();
        io.AddKeyEvent(ImGuiKey_Enter, true);
        show(1);
        // Without the release the key would stay down, and the next call's Enter would not be a
        // new press.
        io.AddKeyEvent(ImGuiKey_Enter, false);
        show(2);
    }
    void right_click(const UiProbeItem *it) {
        ASSERT_NE(it, nullptr);
        const ImVec2 c = centre(*it);
        ImGuiIO &io = ImGui::GetIO();
        io.AddMousePosEvent(c.x, c.y);
        show(1);
        io.AddMouseButtonEvent(1, true);
        show(1);
        io.AddMouseButtonEvent(1, false);
        // The two frames after the release give a menu time to open and draw its entries before a
        // test looks for them.
        show(2);
    }
    std::string ini() const {
        // A file that does not exist yields an empty string, so a search for a section then fails
        // as a normal expectation.
        std::ifstream in(home_.path() + "/moderation.ini");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(Chat, IgnoredAndBlockedSendersVanishOwnLinesNever) {
    vorlin_moderation_set("acc-ign", "Ig", VORLIN_MODERATION_IGNORED);
    vorlin_moderation_set("acc-blk", "Bl", VORLIN_MODERATION_BLOCKED);
    // The fourth line carries the ignored account "acc-ign" but is marked as this player's own by
    // the last argument, so it must be shown because of that mark and despite its account.
    lobby_.chat = {chat_line(1, "Ig", "acc-ign", "ignored words"), chat_line(2, "Bl", "acc-blk", "blocked words"),
                   chat_line(3, "Ok", "acc-ok", "plain words"), chat_line(4, "Me", "acc-ign", "my words", 1)};
    // A system line is given no sender here, and the moderation filter must let it through.
    ChatLine system{};
    system.system = 1;
    system.sequence = 5;
    std::snprintf(system.text, sizeof system.text, "%s", "Bo joined.");
    lobby_.chat.push_back(system);
    show();
    EXPECT_FALSE(text_shown("ignored words"));
    EXPECT_FALSE(text_shown("blocked words"));
    EXPECT_TRUE(text_shown("plain words"));
    EXPECT_TRUE(text_shown("my words"));
    EXPECT_TRUE(text_shown("Bo joined."));
    EXPECT_FALSE(text_shown("Say hello"));
}

TEST_F(Chat, BlankLinesStayTrimmedOnesGoRefusedOnesKeepTheInput) {
    send("   \t ");
    EXPECT_TRUE(lobby_.chat_sent.empty());

    send("  hello there  ");
    // Comparing the whole list also shows that the blank send before it added nothing.
    ASSERT_EQ(lobby_.chat_sent, std::vector<std::string>{"hello there"});
    EXPECT_STREQ(model_->lobby_chat_input, "");
    // The field may take focus again a frame later, so either a pending focus request or the
    // active field is accepted.
    EXPECT_TRUE(model_->lobby_chat_focus || GImGui->ActiveId == input()->id) << "the field keeps the keyboard";

    lobby_.chat_send_result = -1;
    send("again");
    // The double records the refused text too, hence two entries; the refusal shows in the status
    // line and in the input that is kept.
    EXPECT_EQ(lobby_.chat_sent.size(), 2u);
    EXPECT_STREQ(model_->np_status, "Chat is not available in this room.");
    show();
    EXPECT_STREQ(model_->lobby_chat_input, "again");
}

TEST_F(Chat, TheSendButtonSendsToo) {
    std::snprintf(model_->lobby_chat_input, sizeof model_->lobby_chat_input, "%s", " hi ");
    show();
    ASSERT_TRUE(click("Send", view));
    EXPECT_EQ(lobby_.chat_sent, std::vector<std::string>{"hi"});
}

TEST_F(Chat, ANewLastSequenceScrollsToTheEnd) {
    // Eighty lines overflow the log, so there is a distance to scroll. ImGui measures content in
    // one frame and applies a scroll in a later one, which is why several frames are drawn before
    // the position is read.
    for (int i = 1; i <= 80; ++i) lobby_.chat.push_back(chat_line(i, "Ok", "acc-ok", "line"));
    show(3);
    EXPECT_EQ(model_->lobby_chat_seen, 80);
    ImGuiWindow *log = log_window();
    ASSERT_NE(log, nullptr);
    ASSERT_GT(log->ScrollMax.y, 0.0f);
    EXPECT_FLOAT_EQ(log->Scroll.y, log->ScrollMax.y);
    log->Scroll.y = 0.0f;  // the player scrolled up
    show(2);
    EXPECT_EQ(log->Scroll.y, 0.0f) << "no new line: the scroll stays";
    // Sequence 81 differs from the 80 already seen, and that change is what moves the log to its
    // end again.
    lobby_.chat.push_back(chat_line(81, "Ok", "acc-ok", "newest"));
    show(3);
    EXPECT_EQ(model_->lobby_chat_seen, 81);
    EXPECT_FLOAT_EQ(log->Scroll.y, log->ScrollMax.y);
}

TEST_F(Chat, AFlagWithoutASpriteGoesOutAsItsBytes) {
    show();
    // Typed characters reach only the active field, so it is clicked before the flag is queued.
    ASSERT_TRUE(click_item(input(), view));
    ImGui::GetIO().AddInputCharactersUTF8(kFlagFr);
    show(2);
    enter();
    ASSERT_EQ(lobby_.chat_sent.size(), 1u);
    EXPECT_EQ(lobby_.chat_sent[0], kFlagFr);
}

TEST_F(Chat, APastedFlagIsOneGlyphAndGoesOutAsPlainText) {
    // The shell's atlas holds a rendered sprite of the flag (this build's
    // emoji renderer draws none itself).
    EmojiSprite sprite;
    sprite.text = kFlagFr;
    // The glyph's code point is 0xF0000 plus the sprite's position in the list, so this must be
    // computed before the push. At index 5 it is 0xF0005, which UTF-8 writes as F3 B0 80 85: the
    // four bytes and the 0xF3 lead checked below.
    sprite.code_point = 0xF0000 + uint32_t(g_emoji_sprites.size());
    sprite.ready = true;
    sprite.width = sprite.height = 1;
    sprite.pixels.assign(4, 0xFF);
    const int saved_px = g_emoji_px;
    const size_t index = g_emoji_sprites.size();
    // A repeated run in the same process finds the flag registered already and must not add a
    // second sprite for it.
    if (!g_emoji_lookup.count(kFlagFr)) {
        g_emoji_sprites.push_back(sprite);
        g_emoji_lookup.emplace(kFlagFr, int(index));
    }
    g_emoji_px = 16;
    show();
    ASSERT_TRUE(click_item(input(), view));
    ImGui::GetIO().AddInputCharactersUTF8(kFlagFr);
    show(2);
    ImGuiInputTextState *state = ImGui::GetInputTextState(input()->id);
    ASSERT_NE(state, nullptr);
    // This reads the text under edit, before Enter: the eight pasted bytes have become one glyph
    // of four, and sending turns it back into the eight.
    const std::string shown(state->TextA.Data, size_t(state->TextLen));
    ASSERT_EQ(shown.size(), 4u) << "one code point of four bytes";
    EXPECT_EQ(static_cast<unsigned char>(shown[0]), 0xF3) << "a private-use glyph";
    enter();
    ASSERT_EQ(lobby_.chat_sent.size(), 1u);
    EXPECT_EQ(lobby_.chat_sent[0], kFlagFr) << "sent as plain UTF-8";
    g_emoji_px = saved_px;
}

TEST_F(Chat, PlayerMenuIgnoresAndBlocksIntoModerationIni) {
    model_->netplay_mode = 2;
    script_.connected = 1;
    lobby_.chat = {chat_line(1, "Ok", "acc-ok", "hello")};
    show();
    right_click(item("Ok"));
    ASSERT_TRUE(click("Ignore Player", view));
    EXPECT_EQ(vorlin_moderation_level("acc-ok"), VORLIN_MODERATION_IGNORED);
    EXPECT_NE(ini().find("[ignored]"), std::string::npos) << ini();
    EXPECT_NE(ini().find("acc-ok"), std::string::npos) << ini();
    EXPECT_FALSE(text_shown("hello")) << "the ignored sender's line is gone";

    // Level 0 lifts the ignore. The sender's line has to be drawn again, or there would be no name
    // to right-click for the Block case.
    vorlin_moderation_set("acc-ok", "Ok", 0);
    show();
    right_click(item("Ok"));
    ASSERT_TRUE(click("Block Player", view));
    EXPECT_EQ(vorlin_moderation_level("acc-ok"), VORLIN_MODERATION_BLOCKED);
    EXPECT_NE(ini().find("[blocked]"), std::string::npos) << ini();
    EXPECT_FALSE(script_.blocked_sent.empty()) << "the blocked accounts are pushed";
}

TEST_F(Chat, PlayerMenuReportsTheLineAndOpensTheList) {
    model_->netplay_mode = 2;
    lobby_.chat = {chat_line(7, "Ok", "acc-ok", "rude words")};
    show();
    right_click(item("Ok"));
    ASSERT_TRUE(click("Report Message...", view));
    EXPECT_EQ(model_->report_open, 1);
    // The line's sequence 7 gives it the message id "m7", and the menu must hand that id to the
    // report dialog along with the name.
    EXPECT_STREQ(model_->report_message_id, "m7");
    EXPECT_STREQ(model_->report_name, "Ok");
    EXPECT_EQ(model_->report_reason, 0);
    show(2);
    EXPECT_TRUE(popup_open("Report Message"));
    ASSERT_TRUE(click("Cancel", view));
    EXPECT_EQ(model_->report_open, 0);

    right_click(item("Ok"));
    ASSERT_TRUE(click("Moderation list...", view));
    EXPECT_EQ(model_->moderation_open, 1);
}

TEST_F(Chat, PlayerMenuOnlyOnlineAndNotForSignedOutPlayers) {
    // The empty account marks a signed-out player. In mode 1 the menu offers no Ignore entry; in
    // mode 2 it explains why in place of the entry.
    lobby_.chat = {chat_line(1, "Anon", "", "hi")};
    model_->netplay_mode = 1;
    show();
    right_click(item("Anon"));
    EXPECT_EQ(item("Ignore Player"), nullptr);
    model_->netplay_mode = 2;
    show();
    right_click(item("Anon"));
    EXPECT_TRUE(text_shown("Signed-out players cannot be ignored:"));
    EXPECT_TRUE(text_shown("there is no account to remember."));
    EXPECT_EQ(item("Ignore Player"), nullptr);
}

}  // namespace
}  // namespace lobby_test
