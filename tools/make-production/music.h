// The film's soundtrack, synthesized: pad, bass, plucked arpeggio, lead, bells and drums.
#pragma once

#include <cstdint>
#include <vector>

// Interleaved stereo 16-bit PCM at kSampleRate, exactly kFilmMs long.
std::vector<int16_t> SynthesizeSoundtrack ();
