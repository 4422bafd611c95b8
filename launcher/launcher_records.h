/* The flat records through which the host's checks answer the launcher.
 * Plain C layouts: the launcher zeroes a record, hands it to the host's
 * callback, and keeps a copy in its model. Text fields are NUL-terminated
 * within their size. */
#ifndef PSX_LAUNCHER_LAUNCHER_RECORDS_H
#define PSX_LAUNCHER_LAUNCHER_RECORDS_H

#ifdef __cplusplus
extern "C" {
#endif

/* A chosen disc image as the host's disc check saw it. */
typedef struct VorlinLauncherCDiscVerify {
    char serial[16];      /* boot serial of the disc as identified */
    char region[8];       /* region text */
    int identified;       /* non-zero when an ISO9660 volume was found */
    int verdict;          /* 1 verified, 2 verified with warnings, 3 mismatch or failure */
    int tracks;           /* track count (netplay hosts only) */
    int netplay_ok;       /* the disc satisfies the netplay expectation */
    char fingerprint[65]; /* table-of-contents fingerprint, 64 hex digits */
    char message[160];    /* explanation shown under the verdict */
    char reserved[32];
} VorlinLauncherCDiscVerify;

/* A chosen BIOS image as the host's BIOS check saw it. */
typedef struct VorlinLauncherCBiosVerify {
    int usable;        /* the BIOS can be used without preparation */
    int mismatch;      /* a BIOS, but not the one this build expects */
    char message[160]; /* explanation shown to the player */
    int needs_prepare; /* a step the player can take (preparing it, Generate & rebuild) makes it usable */
    int not_applicable; /* no BIOS is needed; treated as usable */
} VorlinLauncherCBiosVerify;

/* A netplay session the player asked for on the launcher's netplay pages
 * (part of the settings record the launcher hands back on play). The
 * address fields need not be terminated: their readers stop at the field's
 * end. */
typedef struct VorlinLauncherCNetplayRequest {
    int requested;          /* non-zero: start a session */
    int slot;               /* the local player's slot */
    int input_player;       /* the pad the local player drives; -1 the slot's own */
    int delay;              /* input delay in frames */
    char bind[64];          /* local address:port */
    char peer[64];          /* the peer's address:port, or empty */
    unsigned session_id;
    unsigned mask;          /* the seated players, one bit each */
    int second_player;      /* a second player is seated: two slots */
    int slot_count;         /* above 0: the slot count, over second_player */
    int player_table_valid; /* player_table holds the lobby's values */
    int player_table[9];    /* one value per player (the netplay library's meaning) */
    /* Passed on to the netplay configuration as they are. */
    unsigned flag_a;
    unsigned value_a;
    int prediction;
    unsigned flag_b;
    unsigned force_turn;
    unsigned mode;          /* 0 delay, 1 rollback */
    unsigned guest_memcard;
} VorlinLauncherCNetplayRequest;

/* The BIOS preparation's progress: a fraction from 0 to 1 (negative: no
 * new fraction) and a line of text; called on the launcher's job thread. */
typedef void (*VorlinLauncherCBiosPrepareProgress)(void *user, float fraction, const char *text);

#ifdef __cplusplus
}
#endif

#endif
