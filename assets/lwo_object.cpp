// The LWO2 and LWO3 object reader: walks the file's chunks by id and size and keeps one layer's triangles.
#include "assets/lwo_object.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "assets/mesh_ops.h"
#include "assets/patch_subdivision.h"
#include "base/alloc.h"
#include "base/archive.h"
#include "base/report.h"
#include "base/status.h"

namespace {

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

struct Reader {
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
struct ReadState {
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

    ~ReadState ()
    {
        for (QuarnPointUV* block : uvBlocks)
            QuarnFree (block);
    }
};

// A refused file: the message is in the reader's error record, and the refusal unwinds to
// ReadObjectLayer, which frees what was built and returns false. It never leaves this file.
struct ObjectRefusal {};

[[noreturn]] void Fail (const Reader& r, uint32_t at, const char* format, ...) __attribute__ ((format (printf, 3, 4)));
[[noreturn]] void Fail (const Reader& r, uint32_t at, const char* format, ...)
{
    char what[256];
    va_list arguments;
    va_start (arguments, format);
    std::vsnprintf (what, sizeof what, format, arguments);
    va_end (arguments);
    Failf (r.error, 1, "Object %s: chunk %s at byte %u: %s", r.path, r.context, at, what);
    throw ObjectRefusal {};
}

// Something odd that the reader reads past: one warning naming the object, the chunk and the byte.
void Warn (const Reader& r, uint32_t at, const char* format, ...) __attribute__ ((format (printf, 3, 4)));
void Warn (const Reader& r, uint32_t at, const char* format, ...)
{
    char what[256];
    va_list arguments;
    va_start (arguments, format);
    std::vsnprintf (what, sizeof what, format, arguments);
    va_end (arguments);
    Warning ("Object %s: chunk %s at byte %u: %s", r.path, r.context, at, what);
}

bool Is (const char id[4], const char* name)
{
    return std::memcmp (id, name, 4) == 0;
}

// Appends "/id" (or sets id at depth 0) and returns the previous length, for PopContext.
size_t PushContext (Reader& r, const char id[4])
{
    const size_t length = r.contextLength;
    char* out = r.context + length;
    if (length > 0 && length + 5 < sizeof r.context)
        *out++ = '/';
    if (size_t (out - r.context) + 4 < sizeof r.context) {
        for (int i = 0; i < 4; ++i)
            out[i] = id[i] >= 0x20 && id[i] < 0x7F ? id[i] : '?';
        out[4] = '\0';
        r.contextLength = size_t (out - r.context) + 4;
    }
    return length;
}

void PopContext (Reader& r, size_t length)
{
    r.context[length] = '\0';
    r.contextLength = length;
}

void SetContext (Reader& r, const char* text)
{
    std::snprintf (r.context, sizeof r.context, "%s", text);
    r.contextLength = std::strlen (r.context);
}

// The file's position follows the reader's, as FileSeek would set it.
void Seek (Reader& r, uint32_t offset)
{
    r.file->position = r.file->start + std::min (offset, r.file->size);
    r.offset = offset;
}

// Every read names the end of the chunk it belongs to and never passes it; the bytes come straight
// from the archive's memory. (The file's position catches up at the next Seek.)
inline const uint8_t* Take (Reader& r, uint32_t count, uint32_t end)
{
    if (count > end - r.offset)
        Fail (r, r.offset, "%u bytes needed, only %u left in the chunk", count, end - r.offset);
    if (count > r.size - r.offset)
        Fail (r, r.offset, "the file ends early");
    const uint8_t* bytes = r.data + r.offset;
    r.offset += count;
    return bytes;
}

void ReadBytes (Reader& r, void* out, uint32_t count, uint32_t end)
{
    std::memcpy (out, Take (r, count, end), count);
}

inline uint8_t ReadU1 (Reader& r, uint32_t end)
{
    return *Take (r, 1, end);
}

inline uint16_t ReadU2 (Reader& r, uint32_t end)
{
    const uint8_t* b = Take (r, 2, end);
    return uint16_t (b[0] << 8 | b[1]);
}

inline uint32_t ReadU4 (Reader& r, uint32_t end)
{
    const uint8_t* b = Take (r, 4, end);
    return uint32_t (b[0]) << 24 | uint32_t (b[1]) << 16 | uint32_t (b[2]) << 8 | b[3];
}

float ReadF4 (Reader& r, uint32_t end)
{
    const uint32_t bits = ReadU4 (r, end);
    float value;
    std::memcpy (&value, &bits, 4);
    return value;
}

double ReadF8 (Reader& r, uint32_t end)
{
    const uint64_t high = ReadU4 (r, end);
    const uint64_t bits = high << 32 | ReadU4 (r, end);
    double value;
    std::memcpy (&value, &bits, 8);
    return value;
}

// A point, polygon, clip or envelope index: two bytes, or four when the first byte is 0xFF.
uint32_t ReadVX (Reader& r, uint32_t end)
{
    const uint16_t high = ReadU2 (r, end);
    if ((high >> 8) != 0xFF)
        return high;
    return uint32_t (high & 0xFF) << 16 | ReadU2 (r, end);
}

void ReadId (Reader& r, char id[4], uint32_t end)
{
    ReadBytes (r, id, 4, end);
}

// An S0 string of at most maxLength characters into out; the pad byte that makes it even is skipped.
void ReadName (Reader& r, uint32_t end, char* out, int maxLength, const char* what)
{
    const uint32_t at = r.offset;
    int length = 0;
    for (;;) {
        if (r.offset == end)
            Fail (r, at, "%s has no terminating zero before the end of the chunk", what);
        const char c = char (ReadU1 (r, end));
        if (c == '\0')
            break;
        if (length == maxLength)
            Fail (r, at, "%s is longer than %d characters", what, maxLength);
        out[length++] = c;
    }
    out[length] = '\0';
    if ((length + 1) % 2 != 0 && r.offset < end)
        Seek (r, r.offset + 1);
}

void SkipName (Reader& r, uint32_t end, const char* what)
{
    char scratch[kMaxTagName + 1];
    ReadName (r, end, scratch, kMaxTagName, what);
}

// Calls handle (id, end of data, offset of the sub-chunk) for each sub-chunk (4-byte id, U2 size,
// data, even padding) from the position to end, and leaves the position at end.
// In an LWO3 file a group is "FORM", its size and its id, then its sub-chunks; what an LWO2 group
// holds before its sub-chunks (a name, an index, a value) sits first in a sub-chunk of the blank id
// "    ". Called after the FORM's size: replaces id by the group's own and steps into that blank
// sub-chunk's data, so the group reads as its LWO2 form does.
void EnterForm (Reader& r, char id[4], uint32_t end)
{
    ReadId (r, id, end);
    if (end - r.offset < 8)
        return;
    const uint32_t at = r.offset;
    char blank[4];
    ReadId (r, blank, end);
    if (!Is (blank, "    ")) {
        Seek (r, at);
        return;
    }
    const uint32_t size = ReadU4 (r, end);
    if (size > end - r.offset)
        Fail (r, at, "the FORM's leading data of %u bytes runs past the FORM (%u bytes left)", size, end - r.offset);
}

template <typename Handler>
void ForEachSubchunk (Reader& r, uint32_t end, Handler handle)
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

int FindName (const char (*names)[kMaxUVMapName + 1], int count, const char* name)
{
    for (int i = 0; i < count; ++i)
        if (std::strcmp (names[i], name) == 0)
            return i;
    return -1;
}

void ReadTags (Reader& r, ReadState& s, uint32_t end)
{
    while (r.offset < end) {
        if (s.tagCount == kMaxObjectTags)
            Fail (r, r.offset, "more than %d tags", kMaxObjectTags);
        ReadName (r, end, s.tags[s.tagCount], kMaxTagName, "a tag name");
        s.tagSurface[s.tagCount++] = -1;
    }
}

void ReadPoints (Reader& r, ReadState& s, uint32_t chunkAt, uint32_t end)
{
    const uint32_t size = end - r.offset;
    if (size % 12 != 0)
        Warn (r, chunkAt, "size %u is not a whole number of points (12 bytes each): the last %u bytes are not read",
              size, size % 12);
    s.pointBase = uint32_t (s.points.size ());
    // A point's triangle list is filled as far as its count; the rest of it is never read.
    for (QuarnSimplePoint* point = s.points.Append (size / 12); point != s.points.end (); ++point) {
        point->triangleCount = 0;
        point->uvs = nullptr;
        point->weight[0] = point->weight[1] = 0;
        point->weightMap[0] = point->weightMap[1] = 0;
        point->weightCount = 0;
    }
    const uint32_t firstAt = r.offset;
    const uint8_t* bytes = Take (r, size, end);
    for (size_t i = s.pointBase; i < s.points.size (); ++i, bytes += 12) {
        float* position = s.points[i].position;
        for (int k = 0; k < 3; ++k) {
            const uint8_t* b = bytes + 4 * k;
            const uint32_t bits = uint32_t (b[0]) << 24 | uint32_t (b[1]) << 16 | uint32_t (b[2]) << 8 | b[3];
            std::memcpy (&position[k], &bits, 4);
        }
        if (!std::isfinite (position[0]) || !std::isfinite (position[1]) || !std::isfinite (position[2]))
            Fail (r, firstAt + uint32_t (12 * (i - s.pointBase)), "point %zu has a coordinate that is not a finite number",
                  i - s.pointBase);
    }
}

// The index of an entry of the layer's latest PNTS chunk, as a point index of the object.
uint32_t ReadPointIndex (Reader& r, const ReadState& s, uint32_t end, uint32_t entryAt)
{
    const uint32_t index = ReadVX (r, end);
    const uint32_t count = uint32_t (s.points.size ()) - s.pointBase;
    if (index >= count)
        Fail (r, entryAt, "point %u beyond the %u points of the layer's PNTS", index, count);
    return s.pointBase + index;
}

// A UV map's map index by name, made when the file has not named it in a VMAP yet.
int UVMapIndex (Reader& r, QuarnSimpleTriangleObject* object, const char* name, uint32_t nameAt)
{
    int map = FindName (object->uvMapNames, object->uvMapCount, name);
    if (map < 0) {
        if (object->uvMapCount == kMaxUVMaps)
            Fail (r, nameAt, "more than %d UV maps", kMaxUVMaps);
        map = object->uvMapCount++;
        std::strcpy (object->uvMapNames[map], name);
    }
    return map;
}

void ReadVertexMap (Reader& r, ReadState& s, QuarnSimpleTriangleObject* object, uint32_t end)
{
    char type[4];
    ReadId (r, type, end);
    const uint16_t dimension = ReadU2 (r, end);
    const bool uv = Is (type, "TXUV"), weight = Is (type, "WGHT");
    if (!uv && !weight)
        return;
    const uint32_t nameAt = r.offset;
    char name[kMaxUVMapName + 1];
    ReadName (r, end, name, uv ? kMaxUVMapName : kMaxWeightMapName, uv ? "a UV map name" : "a weight map name");
    if (dimension < (uv ? 2 : 1)) {
        Warn (r, nameAt, "map \"%s\" has %u values per point, fewer than its kind needs: it is not read", name,
              dimension);
        return;
    }

    int map;
    if (uv) {
        map = UVMapIndex (r, object, name, nameAt);
    } else {
        map = FindName (object->weightMapNames, object->weightMapCount, name);
        if (map < 0) {
            if (object->weightMapCount == kMaxWeightMaps)
                Fail (r, nameAt, "more than %d weight maps", kMaxWeightMaps);
            map = object->weightMapCount++;
            std::strcpy (object->weightMapNames[map], name);
        }
    }
    // A UV map's entries go into one block: an entry takes at least ten bytes of the chunk (a point
    // index and two values), which bounds their number.
    QuarnPointUV* block = nullptr;
    size_t used = 0;
    const size_t capacity = uv ? (end - r.offset) / 10 : 0;
    if (capacity > 0) {
        QuarnError allocation;
        s.uvBlocks.push_back (nullptr);
        block = s.uvBlocks.back () = QuarnAllocUnclearedArray<QuarnPointUV> (capacity, &allocation);
        if (block == nullptr)
            Fail (r, nameAt, "no memory for %zu UV entries: %s", capacity, allocation.message);
    }
    while (r.offset < end) {
        const uint32_t entryAt = r.offset;
        QuarnSimplePoint& point = s.points[ReadPointIndex (r, s, end, entryAt)];
        const float first = ReadF4 (r, end);
        const float second = uv ? ReadF4 (r, end) : 0.0f;
        for (int extra = uv ? 2 : 1; extra < dimension; ++extra)
            ReadF4 (r, end);
        if (uv) {
            // Only a map's first entry for a point is ever looked up; keeping the later ones would
            // make a map that repeats one point cost its length squared.
            float u, v;
            if (FindPointUV (&point, map, &u, &v))
                continue;
            if (used == capacity)
                Fail (r, entryAt, "more UV entries than the chunk has room for");
            QuarnPointUV* entry = &block[used++];
            *entry = QuarnPointUV {first, second, map, 1, nullptr};
            QuarnPointUV** link = &point.uvs;
            while (*link != nullptr)
                link = &(*link)->next;
            *link = entry;
        } else {
            if (point.weightCount == kMaxPointWeights)
                Fail (r, entryAt, "point %u has more than %d weights", uint32_t (&point - s.points.data ()),
                      kMaxPointWeights);
            point.weight[point.weightCount] = first;
            point.weightMap[point.weightCount] = map;
            ++point.weightCount;
        }
    }
}

// Enters triangles first to count - 1 (made at the end of the triangle array, vertex and normal set)
// into their corners' triangle lists, and gives them no tag yet. While the file is read, a
// triangle's surface holds its tag number (-1 for none; tags fit: kMaxObjectTags); ReadForm turns
// it into the tag's surface at the end.
void AddTriangles (Reader& r, ReadState& s, size_t first, int count, uint32_t polygonAt)
{
    for (int t = 0; t < count; ++t) {
        const int32_t index = int32_t (first) + t;
        QuarnSimpleTriangle& triangle = s.triangles[size_t (index)];
        for (int corner = 0; corner < 3; ++corner) {
            QuarnSimplePoint& point = s.points[size_t (triangle.vertex[corner])];
            if (point.triangleCount == kMaxPointTriangles)
                Fail (r, polygonAt, "point %d is used by more than %d triangles", triangle.vertex[corner],
                      kMaxPointTriangles);
            point.triangles[point.triangleCount++] = index;
        }
        triangle.tangent[0] = triangle.tangent[1] = triangle.tangent[2] = 0;
        triangle.surface = -1;
        triangle.firstCornerUV = 0;
        triangle.cornerUVCount = 0;
    }
}

// The corners of a PTCH chunk; they become triangles when the whole layer is read (AddPatches).
void ReadPatches (Reader& r, ReadState& s, uint32_t end)
{
    if (s.patches.start.empty ())
        s.patches.start.push_back (0);
    s.patchBase = uint32_t (s.patches.tags.size ());
    while (r.offset < end) {
        const uint32_t polygonAt = r.offset;
        const int count = ReadU2 (r, end) & 0x03FF;
        for (int i = 0; i < count; ++i)
            s.patches.corners.push_back (int32_t (ReadPointIndex (r, s, end, polygonAt)));
        s.patches.start.push_back (uint32_t (s.patches.corners.size ()));
        s.patches.tags.push_back (-1);
    }
}

void ReadPolygons (Reader& r, ReadState& s, uint32_t end)
{
    char type[4];
    ReadId (r, type, end);
    s.facePolygons = Is (type, "FACE");
    s.patchPolygons = Is (type, "PTCH");
    s.polygonStart.clear ();
    s.polygonLine.clear ();
    if (s.patchPolygons) {
        ReadPatches (r, s, end);
        return;
    }
    if (!s.facePolygons)
        return;
    // Room for a list of quads (ten bytes, two triangles each); triangles need less, larger
    // polygons grow the arrays.
    const size_t expected = (end - r.offset) / 5;
    s.triangles.Reserve (expected);
    s.polygonStart.reserve (expected / 2 + 1);
    s.polygonStart.push_back (uint32_t (s.triangles.size ()));
    int32_t corners[kMaxPolygonCorners];
    while (r.offset < end) {
        const uint32_t polygonAt = r.offset;
        const int count = ReadU2 (r, end) & 0x03FF;  // the top six bits are flags
        if (end - r.offset >= 4u * uint32_t (count)) {
            // Room for every index at its longest: one check of the chunk's end for them all.
            const uint32_t pointCount = uint32_t (s.points.size ()) - s.pointBase;
            const uint8_t* const from = r.data + r.offset;
            const uint8_t* b = from;
            for (int i = 0; i < count; ++i) {
                uint32_t index = uint32_t (b[0]) << 8 | b[1];
                b += 2;
                if ((index >> 8) == 0xFF) {
                    index = (index & 0xFF) << 16 | uint32_t (b[0]) << 8 | b[1];
                    b += 2;
                }
                if (index >= pointCount)
                    Fail (r, polygonAt, "point %u beyond the %u points of the layer's PNTS", index, pointCount);
                corners[i] = int32_t (s.pointBase + index);
            }
            r.offset += uint32_t (b - from);
        } else {
            for (int i = 0; i < count; ++i)
                corners[i] = int32_t (ReadPointIndex (r, s, end, polygonAt));
        }
        // Polygons of one or two corners (points, lines) give no triangles: they are kept as lines.
        if (count >= 3) {
            const size_t first = s.triangles.size ();
            QuarnSimpleTriangle* cut = s.triangles.Append (size_t (count - 2));
            const int made = CutPolygonWithNormals (s.points.data (), corners, count, cut);
            s.triangles.count = first + size_t (made);
            AddTriangles (r, s, first, made, polygonAt);
            s.polygonLine.push_back (-1);
        } else if (count >= 1) {
            QuarnSimpleLine* line = s.lines.Append (1);
            line->vertex[0] = corners[0];
            line->vertex[1] = corners[count - 1];
            line->surface = -1;  // its tag, until ReadForm gives it the tag's surface
            s.polygonLine.push_back (int32_t (s.lines.size () - 1));
        } else {
            s.polygonLine.push_back (-1);
        }
        s.polygonStart.push_back (uint32_t (s.triangles.size ()));
    }
}

void ReadPolygonTags (Reader& r, ReadState& s, uint32_t end)
{
    char type[4];
    ReadId (r, type, end);
    if (!Is (type, "SURF"))
        return;
    const uint32_t polygonCount =
        s.patchPolygons ? uint32_t (s.patches.tags.size ()) - s.patchBase : uint32_t (s.polygonStart.size ()) - 1;
    while (r.offset < end) {
        const uint32_t entryAt = r.offset;
        const uint32_t polygon = ReadVX (r, end);
        const uint16_t tag = ReadU2 (r, end);
        if (polygon >= polygonCount)
            Fail (r, entryAt, "polygon %u beyond the %u polygons of POLS", polygon, polygonCount);
        if (tag >= s.tagCount)
            Fail (r, entryAt, "tag %u beyond the %d names of TAGS", tag, s.tagCount);
        if (s.patchPolygons) {
            s.patches.tags[s.patchBase + polygon] = tag;
            continue;
        }
        for (uint32_t t = s.polygonStart[polygon]; t < s.polygonStart[polygon + 1]; ++t)
            s.triangles[t].surface = int16_t (tag);
        if (polygon < s.polygonLine.size () && s.polygonLine[polygon] >= 0)
            s.lines[size_t (s.polygonLine[polygon])].surface = int16_t (tag);
    }
}

// VMAD TXUV: per polygon and point, the coordinates that polygon uses at that corner (a seam).
// Each entry reaches every triangle cut from the polygon that has the point as a corner.
void ReadPolygonVertexMap (Reader& r, ReadState& s, QuarnSimpleTriangleObject* object, uint32_t end)
{
    char type[4];
    ReadId (r, type, end);
    const uint16_t dimension = ReadU2 (r, end);
    if (!Is (type, "TXUV"))
        return;
    const uint32_t nameAt = r.offset;
    char name[kMaxUVMapName + 1];
    ReadName (r, end, name, kMaxUVMapName, "a UV map name");
    if (dimension < 2) {
        Warn (r, nameAt, "map \"%s\" has %u values per corner, fewer than 2: it is not read", name, dimension);
        return;
    }
    if (!s.facePolygons)
        return;  // the polygons it names are no faces (bones, patches): nothing of them is drawn
    const int map = UVMapIndex (r, object, name, nameAt);
    const uint32_t polygonCount = uint32_t (s.polygonStart.size ()) - 1;
    bool strayTold = false;
    while (r.offset < end) {
        const uint32_t entryAt = r.offset;
        const int32_t point = int32_t (ReadPointIndex (r, s, end, entryAt));
        const uint32_t polygon = ReadVX (r, end);
        const float u = ReadF4 (r, end);
        const float v = ReadF4 (r, end);
        for (int extra = 2; extra < dimension; ++extra)
            ReadF4 (r, end);
        if (polygon >= polygonCount)
            Fail (r, entryAt, "polygon %u beyond the %u polygons of POLS", polygon, polygonCount);
        bool found = false;
        for (uint32_t t = s.polygonStart[polygon]; t < s.polygonStart[polygon + 1]; ++t)
            for (int c = 0; c < 3; ++c)
                if (s.triangles[t].vertex[c] == point) {
                    s.cornerUVs.push_back ({int32_t (t), c, map, u, v});
                    found = true;
                }
        // A polygon of one or two corners has no triangles to carry the value.
        if (!found && s.polygonStart[polygon] != s.polygonStart[polygon + 1] && !strayTold) {
            Warn (r, entryAt, "point %d is no corner of polygon %u: such values of the map are not used",
                  point - int32_t (s.pointBase), polygon);
            strayTold = true;
        }
    }
}

// The corner values sorted by triangle (file order kept within one), each triangle told where its
// entries start.
void IndexCornerUVs (Reader& r, ReadState& s)
{
    std::stable_sort (s.cornerUVs.begin (), s.cornerUVs.end (),
                      [] (const QuarnCornerUV& a, const QuarnCornerUV& b) { return a.triangle < b.triangle; });
    for (size_t i = 0; i < s.cornerUVs.size (); ++i) {
        QuarnSimpleTriangle& triangle = s.triangles[s.cornerUVs[i].triangle];
        if (triangle.cornerUVCount == 0)
            triangle.firstCornerUV = int32_t (i);
        if (triangle.cornerUVCount == INT16_MAX) {
            SetContext (r, "VMAD");
            Fail (r, r.offset, "triangle %d has more than %d polygon UV values", s.cornerUVs[i].triangle, INT16_MAX);
        }
        ++triangle.cornerUVCount;
    }
}

void ReadClip (Reader& r, ReadState& s, QuarnSimpleTriangleObject* object, uint32_t chunkAt, uint32_t end)
{
    if (s.clipChunkCount == kMaxObjectClips)
        Fail (r, chunkAt, "more than %d clips", kMaxObjectClips);
    const int entry = s.clipChunkCount++;
    s.clipIndex[entry] = ReadU4 (r, end);
    s.clipSlot[entry] = -1;
    bool first = true;
    ForEachSubchunk (r, end, [&] (const char id[4], uint32_t dataEnd, uint32_t at) {
        // The first sub-chunk says what the clip is; the rest (filters, timing) is not used.
        if (!first)
            return;
        first = false;
        if (!Is (id, "STIL") && !Is (id, "ISEQ"))
            return;
        QuarnSimpleImage& clip = object->clips[object->clipCount];
        clip = QuarnSimpleImage {};
        if (Is (id, "STIL")) {
            ReadName (r, dataEnd, clip.name, kMaxImageName, "the image file name");
            clip.firstFrame = 0;
            clip.endFrame = 1;
        } else {
            clip.digitCount = ReadU1 (r, dataEnd);
            ReadU1 (r, dataEnd);  // flags
            ReadU2 (r, dataEnd);  // offset
            ReadU2 (r, dataEnd);  // reserved
            clip.firstFrame = int16_t (ReadU2 (r, dataEnd));
            clip.endFrame = int16_t (ReadU2 (r, dataEnd));
            ReadName (r, dataEnd, clip.name, kMaxImageName, "the sequence prefix");
            ReadName (r, dataEnd, clip.suffix, kMaxImageSuffix, "the sequence suffix");
            if (clip.digitCount < 1 || clip.digitCount > 3)
                Fail (r, at, "image sequence with %d digits (1 to 3 are supported)", clip.digitCount);
            const int frames = clip.endFrame - clip.firstFrame;
            if (frames < 1 || frames > kMaxImageFrames)
                Fail (r, at, "image sequence from frame %d to %d (1 to %d frames are supported)", clip.firstFrame,
                      clip.endFrame, kMaxImageFrames);
        }
        object->clipIndices[object->clipCount] = s.clipIndex[entry];
        s.clipSlot[entry] = object->clipCount++;
    });
}

// GLOS as a specular exponent: 2^(2 - t), t = glossiness x -10 truncated toward zero. The product is
// formed in double, so a stored 0.7 (0.699999988) gives t = -6 and 256.
int32_t GlossinessExponent (float glossiness)
{
    if (!std::isfinite (glossiness))
        return 4;
    double t = std::trunc (double (glossiness) * -10.0);
    if (t < -28)  // keeps the exponent inside an int for glossiness above 3
        t = -28;
    return int32_t (std::pow (2.0, 2.0 - t));
}

uint8_t ChannelCode (const char id[4], uint8_t unchanged)
{
    static const char* const names[] = {"COLR", "REFL", "SPEC", "TRAN", "TRNL", "BUMP", "DIFF", "LUMI", "GLOS", "RIND"};
    for (uint8_t code = 0; code < 10; ++code)
        if (Is (id, names[code]))
            return code;
    return unchanged;
}

// The image clip an IMAG or RIMG index names; nullptr for "no image" and for clips that hold no
// image to load (animations, references). Clips may be numbered from 0 or from 1: the index is
// the one the CLIP chunk gives itself, and only an index that no clip has means "no image"
// (LightWave writes 0 for it).
QuarnSimpleImage* FindClip (Reader& r, const ReadState& s, QuarnSimpleTriangleObject* object, uint32_t clipIndex,
                            uint32_t at, const char* id)
{
    int entry = 0;
    while (entry < s.clipChunkCount && s.clipIndex[entry] != clipIndex)
        ++entry;
    if (entry == s.clipChunkCount && clipIndex == 0)
        return nullptr;
    if (entry == s.clipChunkCount) {
        Warn (r, at, "%s names clip %u, which the file does not hold: the %s has no image", id, clipIndex,
              std::strcmp (id, "RIMG") == 0 ? "surface's reflection" : "layer");
        return nullptr;
    }
    if (s.clipSlot[entry] < 0)
        return nullptr;
    return &object->clips[s.clipSlot[entry]];
}

// One BLOK: kept as a layer when it is an image map with an image clip; procedural, gradient and
// shader blocks give nothing the renderer draws and are skipped. channel is the layer's until a
// CHAN names one (a node input's texture says only "txtr").
void ReadBlock (Reader& r, ReadState& s, QuarnSimpleTriangleObject* object, QuarnSimpleSurface& surface,
                uint32_t blockAt, uint32_t end, uint8_t channel = kChannelColor)
{
    if (end - r.offset < 6)
        return;
    QuarnSurfaceLayer layer {};
    layer.channel = channel;
    layer.opacity = 1;
    layer.projection = kProjectionUV;
    layer.size[0] = layer.size[1] = layer.size[2] = 1;
    layer.wrapWidthAmount = layer.wrapHeightAmount = 1;
    layer.enabled = 1;
    bool isImageMap = false;
    uint32_t clipIndex = 0, imagAt = 0;
    bool hasImage = false;
    bool header = true;
    bool worldCoordinates = false, referenceObject = false;
    ForEachSubchunk (r, end, [&] (const char id[4], uint32_t dataEnd, uint32_t at) {
        if (header) {
            header = false;
            isImageMap = Is (id, "IMAP");
            object->notDrawn[kNotDrawnProcedural] += Is (id, "PROC");
            object->notDrawn[kNotDrawnGradient] += Is (id, "GRAD");
            object->notDrawn[kNotDrawnShader] += Is (id, "SHDR");
            if (!isImageMap)
                return;
            SkipName (r, dataEnd, "the layer ordinal");
            ForEachSubchunk (r, dataEnd, [&] (const char hid[4], uint32_t hEnd, uint32_t) {
                if (Is (hid, "CHAN")) {
                    char channel[4];
                    ReadId (r, channel, hEnd);
                    layer.channel = ChannelCode (channel, layer.channel);
                } else if (Is (hid, "OPAC")) {
                    layer.opacityType = uint8_t (ReadU2 (r, hEnd));
                    layer.opacity = ReadF4 (r, hEnd);
                } else if (Is (hid, "ENAB")) {
                    layer.enabled = ReadU2 (r, hEnd) != 0;
                }
            });
            return;
        }
        if (!isImageMap)
            return;
        if (Is (id, "IMAG")) {
            imagAt = at;
            hasImage = true;
            clipIndex = ReadVX (r, dataEnd);
        } else if (Is (id, "WRAP")) {
            layer.wrapWidth = uint8_t (ReadU2 (r, dataEnd));
            layer.wrapHeight = uint8_t (ReadU2 (r, dataEnd));
        } else if (Is (id, "PIXB")) {
            layer.pixelBlending = uint8_t (ReadU2 (r, dataEnd));
        } else if (Is (id, "PROJ")) {
            // A projection code past the known ones draws through the UV map, as before PROJ.
            const uint16_t projection = ReadU2 (r, dataEnd);
            layer.projection = uint8_t (projection <= kProjectionUV ? projection : kProjectionUV);
        } else if (Is (id, "AXIS")) {
            const uint16_t axis = ReadU2 (r, dataEnd);
            if (axis > 2)
                Warn (r, at, "axis %u (0 X, 1 Y, 2 Z are known): the layer keeps axis %u", axis, layer.axis);
            else
                layer.axis = uint8_t (axis);
        } else if (Is (id, "WRPW") || Is (id, "WRPH")) {
            const float amount = ReadF4 (r, dataEnd);
            float& kept = Is (id, "WRPW") ? layer.wrapWidthAmount : layer.wrapHeightAmount;
            if (!std::isfinite (amount))
                Warn (r, at, "wrap amount that is not a finite number: it stays %g", double (kept));
            else
                kept = amount;
        } else if (Is (id, "TMAP")) {
            // The texture's place in the object: centre, size and rotation. The falloff is not used,
            // nor are world coordinates and a reference object: the map is fixed to the object, and
            // a projected layer that asks for either is counted as not drawn as asked.
            ForEachSubchunk (r, dataEnd, [&] (const char tid[4], uint32_t tEnd, uint32_t tAt) {
                if (Is (tid, "CSYS")) {
                    worldCoordinates = ReadU2 (r, tEnd) == 1;
                    return;
                }
                if (Is (tid, "OREF")) {
                    // An item name; empty or "(none)" when the map follows no item.
                    const uint32_t length = tEnd - r.offset;
                    const char* item = reinterpret_cast<const char*> (Take (r, length, tEnd));
                    referenceObject = length > 0 && item[0] != '\0' &&
                                      !(length >= 7 && std::memcmp (item, "(none)", 7) == 0);
                    return;
                }
                float* vector = Is (tid, "CNTR") ? layer.center : Is (tid, "SIZE") ? layer.size
                                                              : Is (tid, "ROTA") ? layer.rotation : nullptr;
                if (vector == nullptr)
                    return;
                float read[3];
                for (float& value : read)
                    value = ReadF4 (r, tEnd);
                if (!std::isfinite (read[0]) || !std::isfinite (read[1]) || !std::isfinite (read[2]))
                    Warn (r, tAt, "a value that is not a finite number: the three keep theirs");
                else
                    std::memcpy (vector, read, sizeof read);
            });
        } else if (Is (id, "VMAP")) {
            char name[kMaxUVMapName + 1];
            ReadName (r, dataEnd, name, kMaxUVMapName, "the layer's UV map name");
            const int map = FindName (object->uvMapNames, object->uvMapCount, name);
            if (map >= 0)
                layer.uvMap = uint8_t (map);
        }
    });
    if (!isImageMap || !hasImage)
        return;
    QuarnSimpleImage* clip = FindClip (r, s, object, clipIndex, imagAt, "IMAG");
    if (clip == nullptr)
        return;
    if (surface.layerCount == kMaxSurfaceLayers)
        Fail (r, blockAt, "surface \"%s\" has more than %d image layers", surface.name, kMaxSurfaceLayers);
    layer.clip = clip;
    surface.layers[surface.layerCount++] = layer;
    const bool projected = layer.projection < kProjectionFront;
    object->notDrawn[kNotDrawnFrontProjections] += layer.projection == kProjectionFront;
    object->notDrawn[kNotDrawnWorldCoordinates] += projected && worldCoordinates;
    object->notDrawn[kNotDrawnReferenceObjects] += projected && referenceObject;
    object->notDrawn[kNotDrawnDisabledLayers] += layer.enabled == 0;
}

// A surface's node graph (NODS). What is drawn of it are the two graphs LightWave writes for a plain
// material: a Standard node wired straight to the Surface node's Material input, whose inputs'
// values (colour, diffuse, specular, glossiness, transparency) and image textures become the
// surface's own; and a Principled BSDF node wired the same way (LightWave 2019's default), whose
// colour and its image, specular, roughness and metallic become the surface's colour, specular
// level, glossiness (of 1 - roughness) and diffuse level (1 - metallic). Any other graph in use is counted as not drawn; a graph not in use (NSTA 0,
// or nothing connected) leaves the surface's own values, as LightWave draws it.
struct NodeGraph {
    bool inUse = true;                    // NROT NSTA
    char surfaceNode[kMaxTagName + 1] = "Surface";  // NNME of the Surface node
    bool hasStandard = false;             // a Standard node's inputs were read (LWO3 only)
    char standardNode[kMaxTagName + 1] = "";        // its NNME
    bool principled = false;              // the material node read is a Principled BSDF
    bool unread = false;                  // a Standard input holds something the surface cannot show
    QuarnSimpleSurface material;          // the surface as the Standard node makes it
    float transparency = 0;
    int connections = 0;
    bool materialFromStandard = false;    // one of them: Standard node -> the Surface's Material input
};

// The channel of a Standard node's input, for the textures on it; kNoChannel when it has none.
constexpr uint8_t kNoChannel = 0xFF;

uint8_t NodeInputChannel (const char* input)
{
    static const char* const names[] = {"Color",        "Reflection", "Specular", "Transparency",
                                        "Translucency", "Bump",       "Diffuse",  "Luminosity",
                                        "Glossiness",   "Refraction Index"};
    for (uint8_t code = 0; code < 10; ++code)
        if (std::strcmp (input, names[code]) == 0)
            return code;
    return kNoChannel;
}

bool NextIdIs (Reader& r, uint32_t end, const char* id)
{
    return end - r.offset >= 4 && std::memcmp (r.data + r.offset, id, 4) == 0;
}

// One ENTR of a Standard node: the input's NAME, then its VALU: the value's type name ("vparam",
// "vparam3"), an inner VALU with the count and the numbers (doubles), and TXTR groups of blocks.
void ReadStandardInput (Reader& r, ReadState& s, QuarnSimpleTriangleObject* object, NodeGraph& graph, uint32_t end)
{
    // Of a Principled BSDF's inputs, only the colour takes pictures the surface can show.
    auto channelOf = [&graph] (const char* input) {
        if (graph.principled)
            return std::strcmp (input, "Color") == 0 ? kChannelColor : kNoChannel;
        return NodeInputChannel (input);
    };
    char input[kMaxTagName + 1] = "";
    float value[3] = {};
    double first = 0;                     // value[0] as the file holds it: 1 - a roughness of 0.6 is 0.4
    uint32_t count = 0;
    ForEachSubchunk (r, end, [&] (const char id[4], uint32_t dataEnd, uint32_t) {
        if (Is (id, "NAME")) {
            ReadName (r, dataEnd, input, kMaxTagName, "the node input's name");
            return;
        }
        if (!Is (id, "VALU"))
            return;
        if (!NextIdIs (r, dataEnd, "FORM"))
            SkipName (r, dataEnd, "the value's type");
        ForEachSubchunk (r, dataEnd, [&] (const char vid[4], uint32_t vEnd, uint32_t vAt) {
            if (Is (vid, "VALU")) {
                count = ReadU4 (r, vEnd);
                for (uint32_t i = 0; i < count && i < 3; ++i) {
                    const double number = ReadF8 (r, vEnd);
                    if (!std::isfinite (number))
                        Warn (r, vAt, "input \"%s\" has a value that is not a finite number: it stays %g", input,
                              double (value[i]));
                    else
                        value[i] = float (number);
                    if (i == 0)
                        first = number;
                }
            } else if (Is (vid, "TXTR")) {
                const uint8_t channel = channelOf (input);
                ForEachSubchunk (r, vEnd, [&] (const char bid[4], uint32_t bEnd, uint32_t bAt) {
                    if (!Is (bid, "BLOK"))
                        return;
                    if (channel == kNoChannel)
                        graph.unread = true;
                    else
                        ReadBlock (r, s, object, graph.material, bAt, bEnd, channel);
                });
            }
        });
    });
    QuarnSimpleSurface& m = graph.material;
    if (std::strcmp (input, "Color") == 0 && count >= 3) {
        std::copy (value, value + 3, m.color);
        m.color[3] = 1;
    } else if (count < 1) {
        return;
    } else if (graph.principled) {
        if (std::strcmp (input, "Specular") == 0)
            m.specular = value[0];
        else if (std::strcmp (input, "Roughness") == 0)
            m.glossiness = GlossinessExponent (float (1.0 - std::clamp (first, 0.0, 1.0)));
        else if (std::strcmp (input, "Metallic") == 0)
            m.diffuse = 1.0f - std::clamp (value[0], 0.0f, 1.0f);
        else if (std::strcmp (input, "Transparency") == 0 && value[0] > 0) {
            m.color[3] = value[0];
            graph.transparency = value[0];
        }
    } else if (std::strcmp (input, "Diffuse") == 0) {
        m.diffuse = value[0];
    } else if (std::strcmp (input, "Specular") == 0) {
        m.specular = value[0];
    } else if (std::strcmp (input, "Glossiness") == 0) {
        m.glossiness = GlossinessExponent (value[0]);
    } else if (std::strcmp (input, "Transparency") == 0 && value[0] > 0) {
        m.color[3] = value[0];
        graph.transparency = value[0];
    }
}

// A Standard node's NDTA: SATR, META and ADAT groups around the inputs' ENTR groups.
void ReadStandardNode (Reader& r, ReadState& s, QuarnSimpleTriangleObject* object, NodeGraph& graph, uint32_t end)
{
    ForEachSubchunk (r, end, [&] (const char id[4], uint32_t dataEnd, uint32_t) {
        if (Is (id, "SATR") || Is (id, "META") || Is (id, "ADAT"))
            ReadStandardNode (r, s, object, graph, dataEnd);
        else if (Is (id, "ENTR"))
            ReadStandardInput (r, s, object, graph, dataEnd);
    });
}

void ReadNodeGraph (Reader& r, ReadState& s, QuarnSimpleTriangleObject* object, QuarnSimpleSurface& surface,
                    float* transparency, uint32_t end)
{
    // What the graph's blocks count is kept only when the graph is what the surface draws.
    int notDrawn[kNotDrawnKinds];
    std::memcpy (notDrawn, object->notDrawn, sizeof notDrawn);
    std::unique_ptr<NodeGraph> graph (new NodeGraph);
    graph->material = surface;
    ForEachSubchunk (r, end, [&] (const char id[4], uint32_t dataEnd, uint32_t) {
        if (Is (id, "NROT")) {
            ForEachSubchunk (r, dataEnd, [&] (const char nid[4], uint32_t nEnd, uint32_t) {
                if (Is (nid, "NSTA"))
                    graph->inUse = ReadU2 (r, nEnd) != 0;
            });
        } else if (Is (id, "NNDS")) {
            ForEachSubchunk (r, dataEnd, [&] (const char nid[4], uint32_t nEnd, uint32_t) {
                if (!Is (nid, "NTAG"))
                    return;  // NSRV names the next node's kind again
                char kind[kMaxTagName + 1] = "", name[kMaxTagName + 1] = "";
                bool standard = false;
                ForEachSubchunk (r, nEnd, [&] (const char tid[4], uint32_t tEnd, uint32_t) {
                    if (Is (tid, "NRNM")) {
                        ReadName (r, tEnd, kind, kMaxTagName, "the node's kind");
                    } else if (Is (tid, "NNME")) {
                        ReadName (r, tEnd, name, kMaxTagName, "the node's name");
                    } else if (Is (tid, "NDTA") && r.wide && !graph->hasStandard &&
                               (std::strcmp (kind, "Standard") == 0 || std::strcmp (kind, "Principled BSDF") == 0)) {
                        standard = true;
                        graph->principled = std::strcmp (kind, "Principled BSDF") == 0;
                        if (graph->principled) {
                            // What its inputs hold when the file leaves them out: metallic 0,
                            // specular 0.5, roughness 0.5.
                            graph->material.diffuse = 1;
                            graph->material.specular = 0.5f;
                            graph->material.glossiness = GlossinessExponent (0.5f);
                        }
                        ReadStandardNode (r, s, object, *graph, tEnd);
                    }
                });
                if (standard) {
                    graph->hasStandard = true;
                    std::strcpy (graph->standardNode, name);
                } else if (std::strcmp (kind, "Surface") == 0) {
                    std::strcpy (graph->surfaceNode, name);
                }
            });
        } else if (Is (id, "NCON")) {
            // Each connection: INME the node that takes it, IINM its input, IINN the node it comes
            // from, IONM that node's output.
            char node[kMaxTagName + 1] = "", input[kMaxTagName + 1] = "", from[kMaxTagName + 1] = "";
            ForEachSubchunk (r, dataEnd, [&] (const char cid[4], uint32_t cEnd, uint32_t) {
                if (Is (cid, "INME")) {
                    ReadName (r, cEnd, node, kMaxTagName, "the connected node's name");
                } else if (Is (cid, "IINM")) {
                    ReadName (r, cEnd, input, kMaxTagName, "the connected input's name");
                } else if (Is (cid, "IINN")) {
                    ReadName (r, cEnd, from, kMaxTagName, "the connecting node's name");
                    ++graph->connections;
                    graph->materialFromStandard |= graph->hasStandard && std::strcmp (node, graph->surfaceNode) == 0 &&
                                                   std::strcmp (input, "Material") == 0 &&
                                                   std::strcmp (from, graph->standardNode) == 0;
                }
            });
        }
    });
    if (!graph->inUse || graph->connections == 0) {
        std::memcpy (object->notDrawn, notDrawn, sizeof notDrawn);
        return;
    }
    if (graph->connections > 1 || !graph->materialFromStandard || graph->unread) {
        std::memcpy (object->notDrawn, notDrawn, sizeof notDrawn);
        ++object->notDrawn[kNotDrawnNodeMaterials];
        return;
    }
    std::copy (graph->material.color, graph->material.color + 4, surface.color);
    surface.diffuse = graph->material.diffuse;
    surface.specular = graph->material.specular;
    surface.glossiness = graph->material.glossiness;
    std::copy (graph->material.layers, graph->material.layers + kMaxSurfaceLayers, surface.layers);
    surface.layerCount = graph->material.layerCount;
    if (graph->transparency > 0)
        *transparency = graph->transparency;
}

void ReadSurface (Reader& r, ReadState& s, QuarnSimpleTriangleObject* object, uint32_t chunkAt, uint32_t end)
{
    char name[kMaxSurfaceName + 1];
    ReadName (r, end, name, kMaxSurfaceName, "the surface name");
    SkipName (r, end, "the source surface name");
    // Bone polygons are skeleton helpers: their surface is not kept and their tag keeps no surface.
    if (std::strcmp (name, "Bone") == 0)
        return;
    if (object->surfaceCount == kMaxObjectSurfaces)
        Fail (r, chunkAt, "more than %d surfaces", kMaxObjectSurfaces);
    for (int tag = 0; tag < s.tagCount; ++tag)
        if (std::strcmp (s.tags[tag], name) == 0) {
            s.tagSurface[tag] = int16_t (object->surfaceCount);
            break;
        }
    QuarnSimpleSurface& surface = object->surfaces[object->surfaceCount++];
    surface = QuarnSimpleSurface {};
    surface.smoothingCos = 1;
    surface.color[3] = 1;
    surface.side = 1;
    std::strcpy (surface.name, name);
    float transparency = 0;
    ForEachSubchunk (r, end, [&] (const char id[4], uint32_t dataEnd, uint32_t at) {
        if (Is (id, "COLR")) {
            for (int i = 0; i < 3; ++i)
                surface.color[i] = ReadF4 (r, dataEnd);
            surface.color[3] = 1;
        } else if (Is (id, "DIFF")) {
            surface.diffuse = ReadF4 (r, dataEnd);
        } else if (Is (id, "TRAN")) {
            surface.color[3] = ReadF4 (r, dataEnd);
            transparency = surface.color[3];
        } else if (Is (id, "SPEC")) {
            surface.specular = ReadF4 (r, dataEnd);
        } else if (Is (id, "GLOS")) {
            surface.glossiness = GlossinessExponent (ReadF4 (r, dataEnd));
        } else if (Is (id, "GVAL")) {
            surface.glow = ReadF4 (r, dataEnd);
        } else if (Is (id, "SIDE")) {
            surface.hasSide = 1;
            surface.side = ReadU2 (r, dataEnd);
        } else if (Is (id, "REFL")) {
            surface.reflection = ReadF4 (r, dataEnd);
        } else if (Is (id, "RIMG")) {
            surface.reflectionImage = FindClip (r, s, object, ReadVX (r, dataEnd), at, "RIMG");
        } else if (Is (id, "SMAN")) {
            surface.smoothingAngle = ReadF4 (r, dataEnd);
            surface.smoothingCos = std::cos (surface.smoothingAngle);
        } else if (Is (id, "BLOK")) {
            ReadBlock (r, s, object, surface, at, dataEnd);
        } else if (Is (id, "NODS")) {
            ReadNodeGraph (r, s, object, surface, &transparency, dataEnd);
        }
    });
    bool alphaLayer = false;
    for (int k = 0; k < surface.layerCount; ++k)
        alphaLayer |= surface.layers[k].channel == kChannelTransparency || surface.layers[k].opacityType == 5;
    object->notDrawn[kNotDrawnTransparency] += transparency > 0 && !alphaLayer;
    object->notDrawn[kNotDrawnReflectionImages] += surface.reflectionImage != nullptr && surface.reflection > 0;
}

// Counts what the chunk holds that is read but not drawn; the position is kept.
void CountNotDrawn (Reader& r, const ReadState& s, QuarnSimpleTriangleObject* object, const char id[4], uint32_t end)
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

void ReadChunk (Reader& r, ReadState& s, QuarnSimpleTriangleObject* object, const char id[4], uint32_t chunkAt,
                uint32_t end)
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

// The layer's patches, subdivided, as points and triangles after the faces' ones.
void AddPatches (Reader& r, ReadState& s, QuarnSimpleTriangleObject* object)
{
    if (s.patches.tags.empty ())
        return;
    object->patchCount = int32_t (s.patches.tags.size ());
    SetContext (r, "POLS/PTCH");
    SubdividedPatches refined;
    SubdividePatches (s.points.data (), s.patches, kPatchLevels, &refined);
    const int32_t base = int32_t (s.points.size ());
    s.points.Reserve (refined.points.size ());
    s.triangles.Reserve (2 * refined.quads.size ());
    for (const PatchPoint& p : refined.points) {
        QuarnSimplePoint point {};
        std::copy (p.position, p.position + 3, point.position);
        // The two strongest weights, in weight map order as the file's points keep them.
        std::vector<PatchWeight> weights = p.weights;
        std::stable_sort (weights.begin (), weights.end (),
                          [] (const PatchWeight& a, const PatchWeight& b) { return a.weight > b.weight; });
        if (weights.size () > size_t (kMaxPointWeights))
            weights.resize (kMaxPointWeights);
        std::sort (weights.begin (), weights.end (),
                   [] (const PatchWeight& a, const PatchWeight& b) { return a.map < b.map; });
        for (const PatchWeight& w : weights) {
            point.weight[point.weightCount] = w.weight;
            point.weightMap[point.weightCount++] = w.map;
        }
        *s.points.Append (1) = point;
        for (const PatchUV& uv : p.uvs) {
            QuarnError allocation;
            if (!AddPointUV (&s.points[s.points.size () - 1], uv.u, uv.v, uv.map, &allocation))
                Fail (r, r.offset, "no memory for a UV entry: %s", allocation.message);
        }
    }
    for (size_t q = 0; q < refined.quads.size (); ++q) {
        int32_t corners[4];
        for (int i = 0; i < 4; ++i)
            corners[i] = base + refined.quads[q][size_t (i)];
        float normal[3];
        const bool hasArea = PolygonNormal (s.points.data (), corners, 4, normal);
        const int32_t halves[2][3] = {{corners[0], corners[1], corners[2]}, {corners[0], corners[2], corners[3]}};
        const size_t first = s.triangles.size ();
        QuarnSimpleTriangle* cut = s.triangles.Append (2);
        for (int t = 0; t < 2; ++t) {
            std::copy (halves[t], halves[t] + 3, cut[t].vertex);
            CutTriangleNormal (&cut[t], s.points.data (), normal, hasArea);
        }
        AddTriangles (r, s, first, 2, r.offset);
        s.triangles[first].surface = s.triangles[first + 1].surface = int16_t (refined.quadTags[q]);
    }
}

// The chunks of the file into object and s: everything ReadObjectLayer keeps, or a refusal.
void ReadForm (Reader& r, ReadState& s, QuarnSimpleTriangleObject* object, int layer)
{
    ArchiveFile* file = r.file;
    const uint32_t fileSize = file->size;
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

    s.layer = layer;
    s.inLayer = layer == 1;  // chunks before the first LAYR belong to layer 1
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
    if (layer > (s.layerOrdinal > 0 ? s.layerOrdinal : 1))
        return;  // ReadObjectLayer reads layer 1 instead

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
    // The arrays built while reading become the object's; from here the points' UV lists and the
    // blocks they lie in belong to the object.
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
    Reader r {file, FileData (file), file->size, path, error, 0, ""};
    SetContext (r, "FORM");
    QuarnError allocation;
    auto* object = QuarnAllocUnclearedArray<QuarnSimpleTriangleObject> (1, &allocation);
    if (object == nullptr)
        return Failf (error, 1, "Object %s: no memory for the object record: %s", path, allocation.message);
    StartObject (object);
    // The reader's scratch (vectors, the tag table) is its own; a refusal or a failed allocation
    // unwinds to here, where everything built so far is freed.
    bool read = true;
    std::unique_ptr<ReadState> s;
    try {
        s.reset (new ReadState);  // not value-initialised: its tables are filled as they are read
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
