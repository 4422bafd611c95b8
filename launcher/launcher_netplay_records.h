/* The records that pass through the netplay client table, laid out byte
 * for byte as the netplay layer fills them (texts NUL-terminated, int32
 * fields native-endian), and the chat triple as the chat panel takes it.
 * The pages zero a record before every call that fills it. */
#ifndef PSX_LAUNCHER_LAUNCHER_NETPLAY_RECORDS_H
#define PSX_LAUNCHER_LAUNCHER_NETPLAY_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "launcher/launcher_records.h"

struct LobbyListEntry {
    char target[40];     /* the endpoint join_lobby takes; LAN lobbies: "lan:<host>:<port>" */
    char name[160];      /* empty: "Unnamed lobby" */
    int32_t players;
    int32_t capacity;    /* 1 or less: the room type's maximum */
    int32_t password;
    int32_t latency_ms;  /* negative: unknown */
    int32_t kind;        /* 1 Wirebridge */
    char country[4];
    int32_t spectators_allowed;
    int32_t spectator_capacity;
    int32_t spectators;
};

struct OnlinePlayer {
    char name[64];
    char account_id[40];
    char country[4];
    char lobby_name[64];
    int32_t in_lobby;
    int32_t hosting;
    int32_t is_self;
};

struct ChatLine {
    char sender[64];
    char message_id[40];
    char sender_id[40];
    char text[256];
    int32_t from_self;
    int32_t system;
    int32_t sequence;
};

struct HostAddressEntry {
    char address[64];
    char label[64]; /* empty for none */
};

struct QueueEntry {
    char id[48];
    char display_name[64]; /* empty: show the id */
    char description[128];
    char release[48];      /* shown as "Release %s" when non-empty */
    int32_t reserved;
};

struct MatchOffer {
    char opponent[64];
    char handle[64];
    char country[4];
    char queue[64];
    int32_t latency_ms;   /* negative: unknown */
    int32_t seconds_left;
};

struct LobbyMember {
    int32_t seat;          /* players 0-7; spectators from the spectator seat base */
    char name[64];         /* empty: the seat is free */
    char account_id[40];
    int32_t ready;
    int32_t host;
    int32_t latency_ms;
    int32_t is_self;
    int32_t bios_reported;
    int32_t retail_bios;
    int32_t open_bios;
    int32_t spectator;
    int32_t card_reported;
    int32_t has_card;
    int32_t offers_card;
    char country[4];
};

/* One mod of the host's plan as the lobby's mod list reads it. */
struct HostModEntry {
    char name[128];
    char version[64];
    char package_id[128];
    char disc_image[156];  /* the disc image the mod targets, empty for any */
    int32_t installed;
    int32_t built_in;
    int32_t download_failed;
    int32_t other_disc;    /* targets another disc image */
};

/* Opaque to the pages but its first word: non-zero when a launch is
 * pending. Copied whole into the model for the host. */
struct NetplayLaunchRecord {
    uint32_t pending;
    unsigned char body[236];
};

#define NP_CHECK_SIZE(T, n) static_assert(sizeof(T) == (n), #T " size")
#define NP_CHECK_AT(T, f, n) static_assert(offsetof(T, f) == (n), #T "." #f " offset")
NP_CHECK_SIZE(LobbyListEntry, 236);
NP_CHECK_AT(LobbyListEntry, name, 40);
NP_CHECK_AT(LobbyListEntry, players, 200);
NP_CHECK_AT(LobbyListEntry, capacity, 204);
NP_CHECK_AT(LobbyListEntry, password, 208);
NP_CHECK_AT(LobbyListEntry, latency_ms, 212);
NP_CHECK_AT(LobbyListEntry, kind, 216);
NP_CHECK_AT(LobbyListEntry, country, 220);
NP_CHECK_AT(LobbyListEntry, spectators_allowed, 224);
NP_CHECK_AT(LobbyListEntry, spectator_capacity, 228);
NP_CHECK_AT(LobbyListEntry, spectators, 232);
NP_CHECK_SIZE(OnlinePlayer, 184);
NP_CHECK_AT(OnlinePlayer, account_id, 64);
NP_CHECK_AT(OnlinePlayer, country, 104);
NP_CHECK_AT(OnlinePlayer, lobby_name, 108);
NP_CHECK_AT(OnlinePlayer, in_lobby, 172);
NP_CHECK_AT(OnlinePlayer, hosting, 176);
NP_CHECK_AT(OnlinePlayer, is_self, 180);
NP_CHECK_SIZE(ChatLine, 412);
NP_CHECK_AT(ChatLine, message_id, 64);
NP_CHECK_AT(ChatLine, sender_id, 104);
NP_CHECK_AT(ChatLine, text, 144);
NP_CHECK_AT(ChatLine, from_self, 400);
NP_CHECK_AT(ChatLine, system, 404);
NP_CHECK_AT(ChatLine, sequence, 408);
NP_CHECK_SIZE(HostAddressEntry, 128);
NP_CHECK_AT(HostAddressEntry, label, 64);
NP_CHECK_SIZE(QueueEntry, 292);
NP_CHECK_AT(QueueEntry, display_name, 48);
NP_CHECK_AT(QueueEntry, description, 112);
NP_CHECK_AT(QueueEntry, release, 240);
NP_CHECK_AT(QueueEntry, reserved, 288);
NP_CHECK_SIZE(MatchOffer, 204);
NP_CHECK_AT(MatchOffer, handle, 64);
NP_CHECK_AT(MatchOffer, country, 128);
NP_CHECK_AT(MatchOffer, queue, 132);
NP_CHECK_AT(MatchOffer, latency_ms, 196);
NP_CHECK_AT(MatchOffer, seconds_left, 200);
NP_CHECK_SIZE(LobbyMember, 156);
NP_CHECK_AT(LobbyMember, name, 4);
NP_CHECK_AT(LobbyMember, account_id, 68);
NP_CHECK_AT(LobbyMember, ready, 108);
NP_CHECK_AT(LobbyMember, host, 112);
NP_CHECK_AT(LobbyMember, latency_ms, 116);
NP_CHECK_AT(LobbyMember, is_self, 120);
NP_CHECK_AT(LobbyMember, bios_reported, 124);
NP_CHECK_AT(LobbyMember, retail_bios, 128);
NP_CHECK_AT(LobbyMember, open_bios, 132);
NP_CHECK_AT(LobbyMember, spectator, 136);
NP_CHECK_AT(LobbyMember, card_reported, 140);
NP_CHECK_AT(LobbyMember, has_card, 144);
NP_CHECK_AT(LobbyMember, offers_card, 148);
NP_CHECK_AT(LobbyMember, country, 152);
NP_CHECK_SIZE(HostModEntry, 492);
NP_CHECK_SIZE(NetplayLaunchRecord, 240);
NP_CHECK_AT(NetplayLaunchRecord, body, 4);
#undef NP_CHECK_SIZE
#undef NP_CHECK_AT

/* A chat triple of the table (the lobby's or the server's), used only when
 * all three entries are present. */
typedef struct ChatPanelIo {
    void *user_data;
    int (*count)(void *user);
    int (*send)(void *user, const char *text);
    int (*line)(void *user, int index, ChatLine *out);
} ChatPanelIo;

#endif
