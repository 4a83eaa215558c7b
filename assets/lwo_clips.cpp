// An object's image clips: stills and numbered sequences, and the clip a layer's index names.
#include "assets/lwo_reader.h"

#include <cstring>

// Notes the clip index of each chunk, even one whose kind is not used, so that FindClip can tell
// such a clip from one the file does not hold. A slot of -1 means that no image was stored.
void ReadClip (ObjectReader& r, ObjectReadState& s, QuarnSimpleTriangleObject* object, uint32_t chunkAt,
               uint32_t end)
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
        // A still sets only its name and frame range, so the other fields must not keep old
        // values.
        clip = QuarnSimpleImage {};
        if (Is (id, "STIL")) {
            ReadName (r, dataEnd, clip.name, kMaxImageName, "the image file name");
            clip.firstFrame = 0;
            // The end frame is exclusive: 0 to 1 is one picture.
            clip.endFrame = 1;
        } else {
            clip.digitCount = ReadU1 (r, dataEnd);
            ReadU1 (r, dataEnd);  // flags
            ReadU2 (r, dataEnd);  // offset
            ReadU2 (r, dataEnd);  // reserved
            // Frame numbers are signed: 0xFFFF is read as -1.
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
        // Counted only after every check has passed, so the image, its clip index and the slot
        // share one number.
        s.clipSlot[entry] = object->clipCount++;
    });
}

// The returned image stays in the object's own array. Null means that the layer or surface goes
// without an image.
QuarnSimpleImage* FindClip (ObjectReader& r, const ObjectReadState& s, QuarnSimpleTriangleObject* object,
                            uint32_t clipIndex, uint32_t at, const char* id)
{
    int entry = 0;
    while (entry < s.clipChunkCount && s.clipIndex[entry] != clipIndex)
        ++entry;
    // The search comes first because a file may hold a clip numbered 0; when it does not, 0 means
    // no image and needs no warning.
    if (entry == s.clipChunkCount && clipIndex == 0)
        return nullptr;
    if (entry == s.clipChunkCount) {
        Warn (r, at, "%s names clip %u, which the file does not hold: the %s has no image", id, clipIndex,
              std::strcmp (id, "RIMG") == 0 ? "surface's reflection" : "layer");
        return nullptr;
    }
    // The chunk exists but gave neither a still nor a sequence.
    if (s.clipSlot[entry] < 0)
        return nullptr;
    return &object->clips[s.clipSlot[entry]];
}
