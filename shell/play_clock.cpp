// The demo clock while playing: system clock or music position, pause and seek.
#include "shell/play_clock.h"

#include <cmath>

void ResetMusicClock (QuarnMusicClock* clock, double positionMs, double nowMs)
{
    // Older offsets need no clearing, as offsetCount hides them. Setting lastMs as well is what
    // lets the clock go back after a seek.
    clock->offsets[0] = positionMs - nowMs;
    clock->offsetCount = 1;
    clock->nextOffset = 1 % kMusicReadings;
    clock->lastPositionMs = positionMs;
    clock->lastMs = positionMs;
}

double MusicClockNow (QuarnMusicClock* clock, double positionMs, double nowMs)
{
    // Position 500 first seen at 1000 gives the offset -500. At 1010 with the position still 500,
    // the direct offset is -510, so -500 wins and the estimate is 510.
    if (positionMs != clock->lastPositionMs) {
        clock->offsets[clock->nextOffset] = positionMs - nowMs;
        clock->nextOffset = (clock->nextOffset + 1) % kMusicReadings;
        if (clock->offsetCount < kMusicReadings)
            ++clock->offsetCount;
        clock->lastPositionMs = positionMs;
    }
    double best = positionMs - nowMs;
    for (int i = 0; i < clock->offsetCount; ++i)
        if (clock->offsets[i] > best)
            best = clock->offsets[i];
    double estimate = nowMs + best;
    if (estimate > positionMs + kMusicAheadMs)
        estimate = positionMs + kMusicAheadMs;
    // Applied after the cap, so the result never falls below the last one even when the stream
    // reports an earlier position.
    if (estimate < clock->lastMs)
        estimate = clock->lastMs;
    clock->lastMs = estimate;
    return estimate;
}

void StartPlayClock (QuarnPlayClock* clock, int32_t t, const QuarnClockReadings& readings)
{
    clock->heldTime = t;
    clock->lastTime = t;
    clock->baseTime = t;
    clock->baseClockMs = readings.nowMs;
    clock->followsMusic = clock->musicDrives && readings.musicMs >= 0.0;
    if (clock->followsMusic)
        ResetMusicClock (&clock->music, readings.musicMs, readings.nowMs);
}

int32_t PlayClockTime (QuarnPlayClock* clock, const QuarnClockReadings& readings)
{
    if (clock->paused)
        return clock->heldTime;
    if (clock->followsMusic && readings.musicMs < 0.0) {
        // The music ended (or was stopped): the system clock goes on from where it had got to.
        clock->followsMusic = false;
        // Counting on from lastTime rather than the old baseTime avoids a jump at the handover.
        clock->baseTime = clock->lastTime;
        clock->baseClockMs = readings.nowMs;
    }
    if (clock->followsMusic) {
        const double music = MusicClockNow (&clock->music, readings.musicMs, readings.nowMs);
        clock->lastTime = int32_t (std::floor (music + clock->musicLeadMs));
    } else {
        clock->lastTime = clock->baseTime + int32_t (std::floor (readings.nowMs - clock->baseClockMs));
    }
    return clock->lastTime;
}

void PausePlayClock (QuarnPlayClock* clock, bool paused, const QuarnClockReadings& readings)
{
    // Resuming a running clock would otherwise restart it from an old heldTime.
    if (paused == clock->paused)
        return;
    if (paused) {
        clock->paused = true;
        clock->heldTime = clock->lastTime;
        return;
    }
    clock->paused = false;
    // Starting anew from the current readings keeps the length of the pause out of demo time.
    StartPlayClock (clock, clock->heldTime, readings);
}
