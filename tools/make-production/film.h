// The plan of the sample film: its length, tempo and where the scenes change, shared by the
// soundtrack, the timeline script and the clip script so that pictures and music agree.
#pragma once

constexpr int kSampleRate = 44100;
constexpr float kTempoBpm = 120.0f;          // one 4/4 bar = 2 s
constexpr int kBarMs = 2000;
constexpr int kFilmBars = 40;
constexpr int kFilmMs = kFilmBars * kBarMs;  // 80 s; the script's duration and the music's length

// Demo times (ms) at which the film's parts begin; the last one ends at kFilmMs.
constexpr int kPartTitle = 0;
constexpr int kPartSeabed = 4 * kBarMs;
constexpr int kPartTunnel = 11 * kBarMs;
constexpr int kPartCliff = 18 * kBarMs;
constexpr int kPartLeap = 25 * kBarMs;
constexpr int kPartCredits = 32 * kBarMs;
