// The demo clock while playing: the system clock, or the music's playback position smoothed by the
// system clock; pause holds it, a seek sets it anew. Plain functions over the readings of one frame,
// so a test can hand in any clock and stream it likes.
#pragma once

#include <cstdint>

constexpr int kMusicReadings = 8;         // stream positions remembered for the smoothing
constexpr double kMusicAheadMs = 100.0;   // the furthest the clock runs past the stream's last position

// What the clock reads once a frame.
struct QuarnClockReadings {
    double nowMs;                         // the system clock
    double musicMs;                       // the stream's position as the mixer last advanced it; < 0: not playing
};

// The music's position between the mixer's updates. The mixer advances its position a buffer at a
// time, so a position is exact only at the moment it changes, and the frame that sees the change
// sees it late. Each change seen gives a lower bound of (position - system clock); the largest of
// the last few is the best estimate, which a stall of the frame loop leaves intact.
struct QuarnMusicClock {
    double offsets[kMusicReadings];       // ms: position - system clock at the frame that saw each change
    int32_t offsetCount;
    int32_t nextOffset;
    double lastPositionMs;                // the stream's position at the last reading
    double lastMs;                        // the last estimate handed out; estimates never run back
};

// Starts the smoothing at a position the stream has just been given (a start, a seek, a resume).
void ResetMusicClock (QuarnMusicClock* clock, double positionMs, double nowMs);

// The music's position now (ms), from the stream's reported position and the system clock:
// smooth between the stream's updates, never backwards, never more than kMusicAheadMs past the
// reported position (a stream that stops stops the clock).
double MusicClockNow (QuarnMusicClock* clock, double positionMs, double nowMs);

struct QuarnPlayClock {
    bool musicDrives;                     // the run lets the music be the clock whenever it plays
    double musicLeadMs;                   // demo time - music position, fixed for the run
    bool paused;                          // demo time holds at heldTime
    int32_t heldTime;                     // ms of demo time shown while paused
    bool followsMusic;                    // now: demo time = music position + musicLeadMs
    double baseClockMs;                   // system clock at baseTime: demo time = baseTime + (now - baseClockMs)
    int32_t baseTime;
    int32_t lastTime;                     // the time the last frame was given
    QuarnMusicClock music;
};

// Starts the clock at demo time t, the stream just started or moved to t - musicLeadMs by the
// caller. When the music drives and the stream plays, demo time follows the stream from now on;
// otherwise the system clock counts from t. Pause is kept as it was (paused: held at t).
void StartPlayClock (QuarnPlayClock* clock, int32_t t, const QuarnClockReadings& readings);

// The demo time of this frame (ms). Held while paused. A stream that ends hands over to the
// system clock at the time reached, so the pictures play on.
int32_t PlayClockTime (QuarnPlayClock* clock, const QuarnClockReadings& readings);

// Pauses at the time last given, or resumes from the held time (the stream resumed by the caller
// first, so the smoothing starts at its position).
void PausePlayClock (QuarnPlayClock* clock, bool paused, const QuarnClockReadings& readings);
