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

// The pump's phase: the cycle of its last call and the cycles of a frame
// carried over. A snapshot load puts back the phase of the save, so the
// SPU renders the same frames at the same cycles again.
struct HeadlessAudioPhase {
    uint64_t last_cycle = 0;
    uint64_t remainder = 0;
};
HeadlessAudioPhase headless_audio_phase();
void headless_audio_set_phase(const HeadlessAudioPhase &phase);

// The kept frames as a 16-bit stereo 44,100 Hz WAV file, written whole or
// not at all. Empty error on success.
bool headless_write_wav(const std::string &path, std::string &error);
