// Loading steps and load times, passed on to the registered handlers.
#include "base/loading.h"

#include "platform/platform.h"

namespace {

// Set once by whoever shows the load: the readers deep below it reach the loading screen and the
// load's clock through them without knowing either.
QuarnLoadingHandlers handlers {};

// The phases being timed, innermost last: one load runs at a time, on the main thread.
struct OpenPhase {
    int phase;
    double startMs;
    double innerMs;                       // time of the phases nested inside it
};
constexpr int kMaxPhaseDepth = 8;
OpenPhase openPhases[kMaxPhaseDepth];
int phaseDepth = 0;                       // may pass kMaxPhaseDepth: those levels are not timed

}  // namespace

void SetLoadingHandlers (const QuarnLoadingHandlers& set)
{
    handlers = set;
}

void LoadingStep (int count)
{
    if (handlers.step != nullptr)
        handlers.step (handlers.data, count);
}

const char* LoadPhaseName (int phase)
{
    static const char* const kNames[kLoadPhaseCount] = {"inflate", "decode", "upload", "compile", "bake",
                                                        "screen",  "warmup", "driver", "prepare"};
    return phase >= 0 && phase < kLoadPhaseCount ? kNames[phase] : "?";
}

void LoadTimeSpent (int phase, double ms)
{
    if (handlers.time != nullptr && phase >= 0 && phase < kLoadPhaseCount)
        handlers.time (handlers.data, phase, ms);
}

void BeginLoadPhase (int phase)
{
    if (phaseDepth < kMaxPhaseDepth)
        openPhases[phaseDepth] = {phase, PlatformTimerMs (), 0.0};
    // Counts untimed levels too, so their ends are matched and do not close a timed phase.
    ++phaseDepth;
}

void EndLoadPhase ()
{
    if (phaseDepth == 0)
        return;
    --phaseDepth;
    if (phaseDepth >= kMaxPhaseDepth)
        return;
    const OpenPhase& open = openPhases[phaseDepth];
    const double elapsed = PlatformTimerMs () - open.startMs;
    // An outer phase of 100 ms around an inner one of 20 ms reports 80, the inner one 20.
    LoadTimeSpent (open.phase, elapsed - open.innerMs);
    // Adds the full elapsed time, deeper phases included, since those were credited only to this
    // one.
    if (phaseDepth > 0)
        openPhases[phaseDepth - 1].innerMs += elapsed;
}
