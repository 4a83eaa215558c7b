// The test program's engine record, its prepared objects, and a count of the loading steps the loaders report.
#pragma once

#include "base/loading.h"
#include "core/render_buffer.h"

// The record the tests of one program share, zero-filled as the player's is at its start, made at
// its first use and kept for the program (the GL fixture's record is this one).
inline QuarnRenderBuffer* TestEngineRecord ()
{
    static QuarnRenderBuffer* const state = new QuarnRenderBuffer {};
    return state;
}

// The prepared object and surfaces of an item, from the test record's mesh table (nullptr, or a
// crash of the test, for an item that has none).
inline QuarnObjectData* PreparedObject (const QuarnObject& object)
{
    return ObjectDataOf (&TestEngineRecord ()->meshes, object);
}
inline QuarnSurfaceData* PreparedSurface (const QuarnObject& object, int surface)
{
    return &PreparedObject (object)->surfaces[surface];
}

// Counts every loading step reported while it lives, as the shell counts them during a load.
struct LoadingStepCounter {
    int done = 0;
    LoadingStepCounter ()
    {
        SetLoadingHandlers ({[] (void* data, int count) { static_cast<LoadingStepCounter*> (data)->done += count; },
                             nullptr, this});
    }
    ~LoadingStepCounter () { SetLoadingHandlers ({}); }
    LoadingStepCounter (const LoadingStepCounter&) = delete;
    LoadingStepCounter& operator= (const LoadingStepCounter&) = delete;
};
