// The reading steps' forms that end the process on failure, kept for the engine's loaders that do
// not report yet: each runs the reporting form and ends with its message and exit code. The file
// goes when the last of those loaders returns its errors.
#include "assets/envelope.h"
#include "assets/lwo_object.h"
#include "assets/scene.h"
#include "base/archive.h"
#include "base/report.h"
#include "base/status.h"

namespace {
[[noreturn]] void End (const QuarnError& error)
{
    FatalErrorCode (error.exitCode, error.caption, "%s", error.message);
}
}  // namespace

ArchiveFile* FileOpen (const char* name, const char*)
{
    ArchiveFile* file = nullptr;
    if (QuarnError error; !FileOpenChecked (name, &file, &error))
        End (error);
    return file;
}

void LoadEnvelopeFile (Envelope* envelope, const char* path)
{
    if (QuarnError error; !LoadEnvelopeFile (envelope, path, &error))
        End (error);
}

QuarnSimpleTriangleObject* ReadObjectLayer (const char* path, int layer)
{
    QuarnSimpleTriangleObject* object = nullptr;
    if (QuarnError error; !ReadObjectLayer (path, layer, &object, &error))
        End (error);
    return object;
}

QuarnSimpleTriangleObject* ReadObject (const char* path)
{
    return ReadObjectLayer (path, 1);
}

void ReadSceneFile (QuarnScene* scene, const char* path)
{
    if (QuarnError error; !ReadSceneFile (scene, path, &error))
        End (error);
}

void ResolveSceneParents (QuarnScene* scene)
{
    if (QuarnError error; !ResolveSceneParents (scene, &error))
        End (error);
}
