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

/* The BIOS preparation's progress: a fraction from 0 to 1 (negative: no
 * new fraction) and a line of text; called on the launcher's job thread. */
typedef void (*VorlinLauncherCBiosPrepareProgress)(void *user, float fraction, const char *text);

#ifdef __cplusplus
}
#endif

#endif
