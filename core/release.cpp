// Release points: kept in time order, built from the timeline when the script places them.
#include "core/release.h"

#include <cstdlib>

#include "core/render_buffer.h"
#include "core/report.h"
#include "core/timeline.h"

constexpr int kReleaseOrderExitCode = 102;

void AddReleasePoint (QuarnSettings* settings, int time)
{
    ReleasePoint* last = settings->releaseLast;
    if (last != nullptr) {
        if (last->time > time)
            FatalErrorCode (kReleaseOrderExitCode, "Error",
                            "garbage_collection at %d ms comes after one at %d ms: release points must be in time order",
                            time, last->time);
        if (last->time == time)
            return;
    }
    ReleasePoint* point = static_cast<ReleasePoint*> (std::calloc (1, sizeof (ReleasePoint)));
    if (point == nullptr)
        FatalError ("Error", "out of memory while placing a release point");
    point->time = time;
    point->prev = last;
    if (last != nullptr)
        last->next = point;
    else
        settings->releaseFirst = point;
    settings->releaseLast = point;
    BuildReleasePoint (settings, point);
}

void BuildReleasePoint (QuarnSettings* settings, ReleasePoint* point)
{
    point->textureCount = 0;
    point->meshCount = 0;
    point->done = 0;
    const int previous = point->prev != nullptr ? point->prev->time : 0;
    const TimelineEntry* atPoint = settings->timelineFirst;
    while (atPoint != nullptr && atPoint->time < point->time)
        atPoint = atPoint->next;
    const TimelineEntry* atPrevious = settings->timelineFirst;
    while (atPrevious != nullptr && atPrevious->time < previous)
        atPrevious = atPrevious->next;
    if (atPoint == nullptr || atPrevious == nullptr)
        FatalErrorCode (kReleaseOrderExitCode, "Error", "garbage_collection at %d ms lies beyond the end of the timeline (%d ms)",
                        point->time, settings->timelineLast->time);
    // Scenes hold no prepared meshes or textures yet, so nothing is listed for deletion.
}

void RunReleasePoint (ReleasePoint* point)
{
    (void) point;
}
