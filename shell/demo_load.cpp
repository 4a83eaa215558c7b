// The load before the first frame, one sequence for the player and the tool.
#include "shell/demo_load.h"

#include "core/render_buffer.h"
#include "core/timeline.h"
#include "effects/clips.h"
#include "effects/scene_effects.h"
#include "shell/loading_screen.h"

void LoadDemo (QuarnRenderBuffer* state, PlatformWindow* window, PlatformGLContext* context, PlatformWindow* dc,
               void (*pictureShown) (void* data), void* data)
{
    LoadLoadingPicture (state, kLoadingPicture);
    if (pictureShown != nullptr)
        pictureShown (data);
    InitRenderState (state, window, context, dc);
    ReadScriptMain (kTimelineScript, state);
    LoadClipScript (kClipScript, &state->settings, &state->clips);
    BuildEffects (state);
}
