// The load before the first frame, one sequence for the player and the tool.
#include "shell/demo_load.h"

#include "base/report.h"
#include "base/status.h"
#include "core/release.h"
#include "core/render_buffer.h"
#include "core/timeline.h"
#include "effects/clips.h"
#include "effects/scene_effects.h"
#include "render/radiance_transfer.h"
#include "render/radiance_transfer_bake.h"
#include "shell/loading_screen.h"

// The steps are joined with || so that the first one to fail ends the load with its own message in
// error, and no later step runs. A failure also returns before ReleaseBakeTargets, so the bake
// targets are then still held.
bool LoadDemo (QuarnRenderBuffer* state, QuarnLoadProgress* progress, PlatformWindow* window,
               PlatformGLContext* context, void (*pictureShown) (void* data), void* data, QuarnError* error)
{
    if (!LoadLoadingPicture (progress, &state->settings, kLoadingPicture, error))
        return false;
    if (pictureShown != nullptr)
        pictureShown (data);
    if (!InitRenderState (state, window, context, error) || !ReadScriptMain (kTimelineScript, state, error) ||
        !LoadClipScript (kClipScript, &state->settings, &state->clips, error) || !BuildEffects (state, &state->screen, error))
        return false;
    // Every bake has run: its render targets are not needed while the demo plays.
    ReleaseBakeTargets (state);
    return true;
}

bool ReloadDemo (QuarnRenderBuffer* state, QuarnError* error)
{
    // The old scenes go before the script is read again, so a failure in a later step leaves the
    // demo without them; there is no way back to the previous state.
    if (!ReleaseLoadedScenes (state, error) || !ReadScriptMain (kTimelineScript, state, error) ||
        !BuildEffects (state, &state->screen, error))
        return false;
    ReleaseBakeTargets (state);
    return true;
}

void FatalStatus (const QuarnError& error)
{
    // The message goes through "%s", so a percent sign in it is printed, not taken as a format.
    FatalErrorCode (error.exitCode, error.caption, "%s", error.message);
}
