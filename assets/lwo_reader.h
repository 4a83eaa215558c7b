// What the object reader's files share: the reader's place in the file and its messages, reads that
// never pass the end of their chunk, the sub-chunk walk, what the file names only while it is read,
// and each chunk's reader. Only the reader's own files include it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "assets/lwo_object.h"
#include "assets/patch_subdivision.h"
#include "base/alloc.h"
#include "base/archive.h"

// A growing array of records built in place in an allocator block that the object then takes over
// whole: appended records are not cleared (the reader sets every field it keeps), and the block
// grows by doubling, or to the size a chunk announces.
template <typename T>
struct BlockArray {
    T* items = nullptr;
    size_t count = 0;
    size_t capacity = 0;

    BlockArray () = default;
    BlockArray (const BlockArray&) = delete;
    BlockArray& operator= (const BlockArray&) = delete;
    ~BlockArray () { QuarnFree (items); }

    size_t size () const { return count; }
    bool empty () const { return count == 0; }
    T* data () { return items; }
    const T* data () const { return items; }
    T& operator[] (size_t i) { return items[i]; }
    T* begin () { return items; }
    T* end () { return items + count; }

    // Room for added more records; throws std::bad_alloc when there is no memory for them.
    void Reserve (size_t added)
    {
        if (added <= capacity - count)
            return;
        const size_t wanted = count + added > 2 * capacity ? count + added : 2 * capacity;
        T* grown = static_cast<T*> (QuarnResize (items, wanted, sizeof (T), nullptr));
        if (grown == nullptr)
            throw std::bad_alloc ();
        items = grown;
        capacity = wanted;
    }
    // added records at the end, not cleared; returns the first.
    T* Append (size_t added)
    {
        Reserve (added);
        T* first = items + count;
        count += added;
        return first;
    }
    // The block, trimmed to its records, now the caller's (nullptr when empty).
    T* Release ()
    {
        T* block = count > 0 ? items : nullptr;
        if (count == 0)
            QuarnFree (items);
        else if (count < capacity)
            if (T* trimmed = static_cast<T*> (QuarnResize (items, count, sizeof (T), nullptr)))
                block = trimmed;
        items = nullptr;
        count = capacity = 0;
        return block;
    }
};

// Where the reader is in the file, and what its messages name.
struct ObjectReader {
    ArchiveFile* file;
    const uint8_t* data;                  // the file's bytes in the archive's memory
    uint32_t size;                        // and their count
    const char* path;
    QuarnError* error;
    uint32_t offset;                      // read position, bytes from the start of the file
    char context[32];                     // the chunk and sub-chunk ids being read: "SURF/BLOK/OPAC"
    size_t contextLength = 0;             // its characters (kept: the text is written a byte at a time)
    bool wide = false;                    // LWO3: sub-chunk sizes are four bytes, and groups are FORMs
};

// What the file names only while it is read. The tables are filled as far as their counts say
// and are not cleared beforehand.
struct ObjectReadState {
    int layer = 0;                        // the layer asked for, from 1
    int layerOrdinal = 0;                 // LAYR chunks seen so far
    bool inLayer = false;                 // the chunks being read belong to the asked layer
    uint32_t pointBase = 0;               // first point of the layer's latest PNTS chunk
    bool facePolygons = false;            // the latest POLS chunk of the layer holds faces
    bool patchPolygons = false;           // the latest POLS chunk of the layer holds subdivision patches
    uint32_t patchBase = 0;               // first patch of that chunk
    PatchList patches;                    // the layer's patches, subdivided once the file is read
    BlockArray<QuarnSimplePoint> points;
    BlockArray<QuarnSimpleTriangle> triangles;
    BlockArray<QuarnSimpleLine> lines;
    std::vector<uint32_t> polygonStart;   // first triangle of each polygon of the latest POLS, and the end
    std::vector<int32_t> polygonLine;     // each polygon's entry in lines, -1 for one with triangles
    int tagCount = 0;
    char tags[kMaxObjectTags][kMaxTagName + 1];
    int16_t tagSurface[kMaxObjectTags];   // surface number of each tag, -1 = none
    int clipChunkCount = 0;
    uint32_t clipIndex[kMaxObjectClips];  // the index each CLIP chunk gives itself
    int clipSlot[kMaxObjectClips];        // its slot in the object's clips, -1 for clip kinds not kept
    std::vector<QuarnCornerUV> cornerUVs; // the polygons' own UVs (VMAD), in file order
    std::vector<QuarnPointUV*> uvBlocks;  // the UV entries of each TXUV VMAP, until the object takes them

    ~ObjectReadState ()
    {
        for (QuarnPointUV* block : uvBlocks)
            QuarnFree (block);
    }
};

// A refused file: the message is in the reader's error record, and the refusal unwinds to
// ReadObjectLayer, which frees what was built and returns false. It never leaves the reader.
struct ObjectRefusal {};

// ---- Messages ----------------------------------------------------------------------------------

// Refuses the file: "Object PATH: chunk SURF/BLOK/OPAC at byte N: what", then throws ObjectRefusal.
[[noreturn]] void Fail (const ObjectReader& r, uint32_t at, const char* format, ...)
    __attribute__ ((format (printf, 3, 4)));

// Something odd that the reader reads past: one warning naming the object, the chunk and the byte.
void Warn (const ObjectReader& r, uint32_t at, const char* format, ...) __attribute__ ((format (printf, 3, 4)));

// The chunk path of the messages. PushContext appends "/id" (or sets id at depth 0) and returns
// the previous length, for PopContext.
size_t PushContext (ObjectReader& r, const char id[4]);
void PopContext (ObjectReader& r, size_t length);
void SetContext (ObjectReader& r, const char* text);

// ---- Reads bounded by their chunk ------------------------------------------------------------

inline bool Is (const char id[4], const char* name)
{
    return std::memcmp (id, name, 4) == 0;
}

// The file's position follows the reader's, as FileSeek would set it.
inline void Seek (ObjectReader& r, uint32_t offset)
{
    r.file->position = r.file->start + std::min (offset, r.file->size);
    r.offset = offset;
}

// Every read names the end of the chunk it belongs to and never passes it; the bytes come straight
// from the archive's memory. (The file's position catches up at the next Seek.)
inline const uint8_t* Take (ObjectReader& r, uint32_t count, uint32_t end)
{
    if (count > end - r.offset)
        Fail (r, r.offset, "%u bytes needed, only %u left in the chunk", count, end - r.offset);
    if (count > r.size - r.offset)
        Fail (r, r.offset, "the file ends early");
    const uint8_t* bytes = r.data + r.offset;
    r.offset += count;
    return bytes;
}

inline void ReadBytes (ObjectReader& r, void* out, uint32_t count, uint32_t end)
{
    std::memcpy (out, Take (r, count, end), count);
}

inline uint8_t ReadU1 (ObjectReader& r, uint32_t end)
{
    return *Take (r, 1, end);
}

inline uint16_t ReadU2 (ObjectReader& r, uint32_t end)
{
    const uint8_t* b = Take (r, 2, end);
    return uint16_t (b[0] << 8 | b[1]);
}

inline uint32_t ReadU4 (ObjectReader& r, uint32_t end)
{
    const uint8_t* b = Take (r, 4, end);
    return uint32_t (b[0]) << 24 | uint32_t (b[1]) << 16 | uint32_t (b[2]) << 8 | b[3];
}

inline float ReadF4 (ObjectReader& r, uint32_t end)
{
    const uint32_t bits = ReadU4 (r, end);
    float value;
    std::memcpy (&value, &bits, 4);
    return value;
}

double ReadF8 (ObjectReader& r, uint32_t end);

// A point, polygon, clip or envelope index: two bytes, or four when the first byte is 0xFF.
inline uint32_t ReadVX (ObjectReader& r, uint32_t end)
{
    const uint16_t high = ReadU2 (r, end);
    if ((high >> 8) != 0xFF)
        return high;
    return uint32_t (high & 0xFF) << 16 | ReadU2 (r, end);
}

inline void ReadId (ObjectReader& r, char id[4], uint32_t end)
{
    ReadBytes (r, id, 4, end);
}

// An S0 string of at most maxLength characters into out; the pad byte that makes it even is skipped.
void ReadName (ObjectReader& r, uint32_t end, char* out, int maxLength, const char* what);
void SkipName (ObjectReader& r, uint32_t end, const char* what);

// ---- Sub-chunks ------------------------------------------------------------------------------

// In an LWO3 file a group is "FORM", its size and its id, then its sub-chunks; what an LWO2 group
// holds before its sub-chunks (a name, an index, a value) sits first in a sub-chunk of the blank id
// "    ". Called after the FORM's size: replaces id by the group's own and steps into that blank
// sub-chunk's data, so the group reads as its LWO2 form does.
void EnterForm (ObjectReader& r, char id[4], uint32_t end);

// Calls handle (id, end of data, offset of the sub-chunk) for each sub-chunk (4-byte id, U2 size,
// data, even padding) from the position to end, and leaves the position at end.
template <typename Handler>
void ForEachSubchunk (ObjectReader& r, uint32_t end, Handler handle)
{
    while (end - r.offset >= (r.wide ? 8u : 6u)) {
        const uint32_t at = r.offset;
        char id[4];
        ReadId (r, id, end);
        const uint32_t size = r.wide ? ReadU4 (r, end) : ReadU2 (r, end);
        if (size > end - r.offset) {
            PushContext (r, id);
            Fail (r, at, "size %u runs past the enclosing chunk (%u bytes left)", size, end - r.offset);
        }
        const uint32_t dataEnd = r.offset + size;
        if (r.wide && Is (id, "FORM")) {
            if (size < 4) {
                PushContext (r, id);
                Fail (r, at, "a FORM of %u bytes has no room for its id", size);
            }
            EnterForm (r, id, dataEnd);
        }
        const size_t depth = PushContext (r, id);
        handle (id, dataEnd, at);
        PopContext (r, depth);
        Seek (r, dataEnd + (size & 1) <= end ? dataEnd + (size & 1) : end);
    }
    Seek (r, end);
}

static_assert (kMaxUVMapName == kMaxWeightMapName, "FindName serves both name tables");
static_assert (kMaxObjectTags <= INT16_MAX, "a triangle's surface field holds its tag while the file is read");

// The index of name among the first count names, -1 when none has it.
int FindName (const char (*names)[kMaxUVMapName + 1], int count, const char* name);

// ---- The chunks' readers ---------------------------------------------------------------------
// Each reads its chunk from the position to end; a chunk's offset (chunkAt) is where its id lies.

// TAGS: the names the polygons' surface tags refer to.
void ReadTags (ObjectReader& r, ObjectReadState& s, uint32_t end);

// PNTS: the layer's next points.
void ReadPoints (ObjectReader& r, ObjectReadState& s, uint32_t chunkAt, uint32_t end);

// The index of an entry of the layer's latest PNTS chunk, as a point index of the object.
uint32_t ReadPointIndex (ObjectReader& r, const ObjectReadState& s, uint32_t end, uint32_t entryAt);

// POLS: faces cut into triangles (points and lines kept apart), or subdivision patches kept for
// AddPatches; other polygon types are not read.
void ReadPolygons (ObjectReader& r, ObjectReadState& s, uint32_t end);

// PTAG SURF of the latest POLS: each polygon's tag, kept in its triangles' surface field until
// FinishLayer turns it into the tag's surface.
void ReadPolygonTags (ObjectReader& r, ObjectReadState& s, uint32_t end);

// The layer's patches, subdivided, as points and triangles after the faces' ones.
void AddPatches (ObjectReader& r, ObjectReadState& s, QuarnSimpleTriangleObject* object);

// VMAP TXUV and WGHT: the points' texture coordinates and bone weights.
void ReadVertexMap (ObjectReader& r, ObjectReadState& s, QuarnSimpleTriangleObject* object, uint32_t end);

// VMAD TXUV: per polygon and point, the coordinates that polygon uses at that corner (a seam).
// Each entry reaches every triangle cut from the polygon that has the point as a corner.
void ReadPolygonVertexMap (ObjectReader& r, ObjectReadState& s, QuarnSimpleTriangleObject* object, uint32_t end);

// The corner values sorted by triangle (file order kept within one), each triangle told where its
// entries start.
void IndexCornerUVs (ObjectReader& r, ObjectReadState& s);

// CLIP: a still image or an image sequence into the object's next clip slot; a clip of another
// kind keeps no slot (the layers that name it have no image).
void ReadClip (ObjectReader& r, ObjectReadState& s, QuarnSimpleTriangleObject* object, uint32_t chunkAt,
               uint32_t end);

// The image clip an IMAG or RIMG index names; nullptr for "no image" and for clips that hold no
// image to load (animations, references). Clips may be numbered from 0 or from 1: the index is
// the one the CLIP chunk gives itself, and only an index that no clip has means "no image"
// (LightWave writes 0 for it).
QuarnSimpleImage* FindClip (ObjectReader& r, const ObjectReadState& s, QuarnSimpleTriangleObject* object,
                            uint32_t clipIndex, uint32_t at, const char* id);

// SURF: the surface's values and image layers; a "Bone" surface is not kept.
void ReadSurface (ObjectReader& r, ObjectReadState& s, QuarnSimpleTriangleObject* object, uint32_t chunkAt,
                  uint32_t end);

// One BLOK: kept as a layer when it is an image map with an image clip; procedural, gradient and
// shader blocks give nothing the renderer draws and are skipped. channel is the layer's until a
// CHAN names one (a node input's texture says only "txtr").
void ReadBlock (ObjectReader& r, ObjectReadState& s, QuarnSimpleTriangleObject* object, QuarnSimpleSurface& surface,
                uint32_t blockAt, uint32_t end, uint8_t channel = kChannelColor);

// GLOS as a specular exponent: 2^(2 - t), t = glossiness x -10 truncated toward zero. The product is
// formed in double, so a stored 0.7 (0.699999988) gives t = -6 and 256.
int32_t GlossinessExponent (float glossiness);

// NODS: a surface's node graph; what it draws becomes the surface's own values and layers, and
// its transparency *transparency.
void ReadNodeGraph (ObjectReader& r, ObjectReadState& s, QuarnSimpleTriangleObject* object,
                    QuarnSimpleSurface& surface, float* transparency, uint32_t end);
