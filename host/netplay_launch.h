// The start-up of a netplay session. A run is a session when its netplay
// configuration is enabled (the command line, PSX_NETPLAY and PSX_NET_*,
// or a request the launcher hands back). Such a run clears the mods
// instead of committing them, keeps the software rasteriser at 1x as the
// authority (host/startup_video.h), and after the vblank callback is
// registered must pass, in this order:
//
//   the disc: with a disc path, its identity (serial, expected CRC, the
//   game's netplay requirements for that disc) gives the table-of-contents
//   fingerprint published to the lobby and the verdict; without one, the
//   launcher's earlier disc check must have accepted a disc;
//   a bind address that is not empty;
//   psx_netplay_start, which this build's offline netplay interface always
//   refuses (-1).
//
// Each refusal prints its line on stderr and ends the start-up with exit
// code 1. Past a start (a build with a netplay library) the transport line
// is printed, and before the guest runs it waits in lockstep for the
// first admitted tick; a return to the lobby, then or when the guest run
// ends, tears the session's window, audio and renderers down and ends the
// process with 0, without an exit trace.
//
// Main thread only.
#ifndef PSX_HOST_NETPLAY_LAUNCH_H
#define PSX_HOST_NETPLAY_LAUNCH_H

#include "host/startup_globals.h"
#include "launcher/launcher_records.h"

// The launcher's write-back on play: with the request flag set the
// configuration is enabled and takes the request (one slot, two with a
// second player, the explicit count above 0 over both; bind and peer at
// most 63 characters, read no further than their fields), the session is
// marked as started from the lobby and "tolvane: launcher netplay ..." is
// printed; without it g_netplay_from_lobby is 0 and the configuration
// stays as it was.
void netplay_take_launcher_request(const VorlinLauncherCNetplayRequest &request, PsxNetplayConfig &config);

// The mods cleared for the session (in place of committing the player's
// plan); false after "tolvane: cannot clear mods for netplay: ...".
bool netplay_launch_clear_mods();

// The start checks above, when netplay is enabled (true at once when it is
// not); false after a refusal's line.
bool netplay_launch_start(StartupValues &values);

// Lockstep before the guest runs, when a session is active: false when a
// return to the lobby was asked for meanwhile (the lobby teardown has run
// and the process ends with 0), true to enter the guest. session is the
// bring-up's session counter (2 or more: a rematch).
bool netplay_launch_lockstep(int session);

// The session's end on a return to the lobby: pacing handed back to
// vsync, netplay, rewind and memory cards shut down and flushed, audio,
// player 1's gamepad, the renderers and the window closed, the netplay
// locks and dual raster off, the lobby left, SDL shut down.
void netplay_lobby_teardown();

#endif
