// The LWO2 and LWO3 object reader: walks the file's chunks by id and size and keeps one layer's triangles.
#include "assets/lwo_object.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "assets/lwo_reader.h"
#include "base/alloc.h"
#include "base/archive.h"
#include "base/report.h"
#include "base/status.h"

namespace {

// Counts what the chunk holds that is read but not drawn; the position is kept.
void CountNotDrawn (ObjectReader& r, const ObjectReadState& s, QuarnSimpleTriangleObject* object, const char id[4],
                    uint32_t end)
{
    if (Is (id, "ENVL")) {
        ++object->notDrawn[kNotDrawnEnvelopes];
    } else if ((Is (id, "VMAP") || Is (id, "VMAD")) && s.inLayer && end - r.offset >= 4) {
        const uint32_t at = r.offset;
        char type[4];
        ReadId (r, type, end);
        Seek (r, at);
        object->notDrawn[kNotDrawnVertexColours] += Is (type, "RGB ") || Is (type, "RGBA");
    }
}

void ReadChunk (ObjectReader& r, ObjectReadState& s, QuarnSimpleTriangleObject* object, const char id[4],
                uint32_t chunkAt, uint32_t end)
{
    CountNotDrawn (r, s, object, id, end);
    if (Is (id, "TAGS")) {
        ReadTags (r, s, end);
    } else if (Is (id, "LAYR")) {
        ++s.layerOrdinal;
        s.inLayer = s.layerOrdinal == s.layer;
        s.facePolygons = false;
        s.patchPolygons = false;
    } else if (Is (id, "CLIP")) {
        ReadClip (r, s, object, chunkAt, end);
    } else if (Is (id, "SURF")) {
        ReadSurface (r, s, object, chunkAt, end);
    } else if (!s.inLayer) {
        return;
    } else if (Is (id, "PNTS")) {
        ReadPoints (r, s, chunkAt, end);
    } else if (Is (id, "VMAP")) {
        ReadVertexMap (r, s, object, end);
    } else if (Is (id, "POLS")) {
        ReadPolygons (r, s, end);
    } else if (Is (id, "PTAG") && (s.facePolygons || s.patchPolygons)) {
        ReadPolygonTags (r, s, end);
    } else if (Is (id, "VMAD")) {
        ReadPolygonVertexMap (r, s, object, end);
    }
    // Everything else (BBOX, VMPA, ENVL, DESC, TEXT, ICON …) is not used.
}

// The FORM header of an LWO2 or LWO3 file; returns the FORM's end.
uint32_t ReadFormHeader (ObjectReader& r, int layer)
{
    const uint32_t fileSize = r.file->size;
    char id[4];
    ReadId (r, id, fileSize);
    if (!Is (id, "FORM"))
        Fail (r, 0, "not an IFF file");
    const uint32_t formSize = ReadU4 (r, fileSize);
    if (formSize > fileSize - 8)
        Fail (r, 4, "the file ends early: FORM holds %u bytes, the file %u after its header", formSize, fileSize - 8);
    const uint32_t formEnd = 8 + formSize;
    ReadId (r, id, formEnd);
    if (Is (id, "LWOB"))
        Fail (r, 8, "an LWOB object (the LightWave 5 format), which is not read: save it as LWO2 or LWO3");
    if (!Is (id, "LWO2") && !Is (id, "LWO3"))
        Fail (r, 8, "not an LWO2 or LWO3 object");
    r.wide = Is (id, "LWO3");
    if (layer < 1)
        Fail (r, 8, "layer %d asked for (layers count from 1)", layer);
    return formEnd;
}

// Every chunk of the FORM, each by its id and size.
void ReadChunks (ObjectReader& r, ObjectReadState& s, QuarnSimpleTriangleObject* object, uint32_t formEnd)
{
    char id[4];
    while (formEnd - r.offset >= 8) {
        const uint32_t chunkAt = r.offset;
        ReadId (r, id, formEnd);
        const uint32_t size = ReadU4 (r, formEnd);
        SetContext (r, "");
        PushContext (r, id);
        if (size > formEnd - r.offset)
            Fail (r, chunkAt, "size %u runs past the end of the file (%u bytes left)", size, formEnd - r.offset);
        const uint32_t end = r.offset + size;
        if (r.wide && Is (id, "FORM")) {
            if (size < 4)
                Fail (r, chunkAt, "a FORM of %u bytes has no room for its id", size);
            EnterForm (r, id, end);
            SetContext (r, "");
            PushContext (r, id);
        }
        ReadChunk (r, s, object, id, chunkAt, end);
        Seek (r, end + (size & 1) <= formEnd ? end + (size & 1) : formEnd);
    }
}

// What the whole file settles for the layer read: its patches subdivided, each triangle's and
// line's tag turned into the tag's surface, the polygons' own UVs indexed by triangle.
void FinishLayer (ObjectReader& r, ObjectReadState& s, QuarnSimpleTriangleObject* object)
{
    AddPatches (r, s, object);
    for (size_t t = 0; t < s.triangles.size (); ++t) {
        const int32_t tag = s.triangles[t].surface;
        s.triangles[t].surface = int16_t (tag >= 0 ? s.tagSurface[tag] : -1);
    }
    for (QuarnSimpleLine& line : s.lines) {
        const bool point = line.vertex[0] == line.vertex[1];
        ++object->notDrawn[point ? kNotDrawnPoints : kNotDrawnLines];
        line.surface = int16_t (line.surface >= 0 ? s.tagSurface[line.surface] : -1);
    }
    IndexCornerUVs (r, s);
}

// The arrays built while reading become the object's; from here the points' UV lists and the
// blocks they lie in belong to the object.
void HandOverArrays (ObjectReader& r, ObjectReadState& s, QuarnSimpleTriangleObject* object)
{
    if (!s.cornerUVs.empty ()) {
        QuarnError allocation;
        object->cornerUVs = QuarnAllocArray<QuarnCornerUV> (s.cornerUVs.size (), &allocation);
        if (object->cornerUVs == nullptr)
            Fail (r, r.offset, "no memory for %zu polygon UV values: %s", s.cornerUVs.size (), allocation.message);
        std::copy (s.cornerUVs.begin (), s.cornerUVs.end (), object->cornerUVs);
        object->cornerUVCount = int32_t (s.cornerUVs.size ());
    }
    QuarnPointUV** blocks = nullptr;
    if (!s.uvBlocks.empty ()) {
        QuarnError allocation;
        blocks = QuarnAllocArray<QuarnPointUV*> (s.uvBlocks.size (), &allocation);
        if (blocks == nullptr)
            Fail (r, r.offset, "no memory for the list of %zu UV blocks: %s", s.uvBlocks.size (), allocation.message);
        std::copy (s.uvBlocks.begin (), s.uvBlocks.end (), blocks);
    }
    object->uvBlocks = blocks;
    object->uvBlockCount = int32_t (s.uvBlocks.size ());
    s.uvBlocks.clear ();
    object->triangleCount = int32_t (s.triangles.size ());
    object->triangles = s.triangles.Release ();
    object->pointCount = int32_t (s.points.size ());
    object->points = s.points.Release ();
    object->lineCount = int32_t (s.lines.size ());
    object->lines = s.lines.Release ();
}

// The chunks of the file into object and s: everything ReadObjectLayer keeps, or a refusal.
void ReadForm (ObjectReader& r, ObjectReadState& s, QuarnSimpleTriangleObject* object, int layer)
{
    const uint32_t formEnd = ReadFormHeader (r, layer);
    s.layer = layer;
    s.inLayer = layer == 1;  // chunks before the first LAYR belong to layer 1
    ReadChunks (r, s, object, formEnd);
    if (layer > (s.layerOrdinal > 0 ? s.layerOrdinal : 1))
        return;  // ReadObjectLayer reads layer 1 instead
    FinishLayer (r, s, object);
    HandOverArrays (r, s, object);
}

// The record's counts and arrays start empty. Its tables (surfaces, clips, map names, clip indices:
// some 400 KiB) are not cleared: each entry is set whole as the file adds it, and nothing reads past
// the counts.
void StartObject (QuarnSimpleTriangleObject* object)
{
    object->triangles = nullptr;
    object->points = nullptr;
    object->weightMapCount = 0;
    object->triangleCount = 0;
    object->surfaceCount = 0;
    object->pointCount = 0;
    object->clipCount = 0;
    object->uvMapCount = 0;
    object->patchCount = 0;
    object->cornerUVs = nullptr;
    object->cornerUVCount = 0;
    object->uvBlocks = nullptr;
    object->uvBlockCount = 0;
    object->lines = nullptr;
    object->lineCount = 0;
    std::fill (object->notDrawn, object->notDrawn + kNotDrawnKinds, 0);
}

}  // namespace

const char* NotDrawnName (int kind)
{
    static const char* const names[kNotDrawnKinds] = {
        "procedural textures", "gradients", "shader plug-ins", "vertex colour maps",
        "transparent surfaces without an alpha layer", "envelopes inside the object",
        "node-graph materials (only a Standard or Principled BSDF node wired to the Material input is read)",
        "front projections (drawn through the UV map)",
        "world-coordinate texture maps (projected in the object's frame)",
        "texture maps moved by a reference object (kept fixed to the object)",
        "points (one-point polygons; drawn under surfaces lightwave)",
        "lines (two-point polygons; drawn under surfaces lightwave)",
        "surface reflection images (RIMG; drawn under surfaces lightwave)",
        "image layers switched off (ENAB 0; drawn all the same, left out under surfaces lightwave)"};
    return kind >= 0 && kind < kNotDrawnKinds ? names[kind] : "?";
}

bool ReadObject (const char* path, QuarnSimpleTriangleObject** result, QuarnError* error)
{
    return ReadObjectLayer (path, 1, result, error);
}

bool ReadObjectLayer (const char* path, int layer, QuarnSimpleTriangleObject** result, QuarnError* error)
{
    *result = nullptr;
    ArchiveFile* file = nullptr;
    if (!FileOpenChecked (path, &file, error))
        return false;
    FileRewind (file);
    ObjectReader r {file, FileData (file), file->size, path, error, 0, ""};
    SetContext (r, "FORM");
    QuarnError allocation;
    auto* object = QuarnAllocUnclearedArray<QuarnSimpleTriangleObject> (1, &allocation);
    if (object == nullptr)
        return Failf (error, 1, "Object %s: no memory for the object record: %s", path, allocation.message);
    StartObject (object);
    // The reader's scratch (vectors, the tag table) is its own; a refusal or a failed allocation
    // unwinds to here, where everything built so far is freed.
    bool read = true;
    std::unique_ptr<ObjectReadState> s;
    try {
        s.reset (new ObjectReadState);  // not value-initialised: its tables are filled as they are read
        ReadForm (r, *s, object, layer);
    } catch (const ObjectRefusal&) {
        read = false;
    } catch (const std::bad_alloc&) {
        read = Failf (error, 1, "Object %s: chunk %s at byte %u: out of memory", path, r.context, r.offset);
    }
    // Until the object owns them, the points' UV lists hang from the reader's points.
    if (!read && s != nullptr && object->points == nullptr)
        for (QuarnSimplePoint& point : s->points)
            FreePointUVs (&point);
    FileRewind (file);
    if (!read) {
        FreeObject (object);
        return false;
    }
    const int layers = s->layerOrdinal > 0 ? s->layerOrdinal : 1;
    if (layer > layers) {
        // A scene that names a layer the file lacks still shows the object: its first layer.
        for (QuarnSimplePoint& point : s->points)
            FreePointUVs (&point);
        FreeObject (object);
        Warning ("Object %s: layer %d asked for, the file has %d; layer 1 is read instead", path, layer, layers);
        return ReadObjectLayer (path, 1, result, error);
    }
    *result = object;
    return true;
}

void FreeObject (QuarnSimpleTriangleObject* object)
{
    if (object == nullptr)
        return;
    for (int i = 0; i < object->pointCount; ++i)
        FreePointUVs (&object->points[i]);
    QuarnFree (object->points);
    QuarnFree (object->triangles);
    QuarnFree (object->lines);
    QuarnFree (object->cornerUVs);
    for (int i = 0; i < object->uvBlockCount; ++i)
        QuarnFree (object->uvBlocks[i]);
    QuarnFree (object->uvBlocks);
    QuarnFree (object);
}
