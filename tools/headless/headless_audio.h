// The headless runner's audio: its pump turns guest time into SPU frames
// (44,100 a second, 768 guest cycles each) and keeps them for a WAV file.
#pragma once

#include <string>

// The pump the scheduler calls at every SPU sample event and after every
// vertical blank: renders the frames owed since its last call, in chunks of
// at most 2,048, dropping what is owed beyond 2,048 as the host's pump
// does; the remainder of a frame carries over. With keep set (a --wav run)
// the frames are also kept.
void headless_audio_start(bool keep);
void headless_audio_pump();

// The kept frames as a 16-bit stereo 44,100 Hz WAV file, written whole or
// not at all. Empty error on success.
bool headless_write_wav(const std::string &path, std::string &error);
