// The capture's video file: RGBA frames encoded as H.264 and an mp3 soundtrack copied in as it
// is, packet for packet, through FFmpeg's libraries. Knows nothing of the window or of GL.
#pragma once

#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr int32_t kMaxVideoParts = 1024;   // parts one join takes

struct QuarnVideoWriter;                  // the open file with its encoder and the soundtrack's reader

struct QuarnVideoSettings {
    const char* path;                     // the file; its extension picks the container (VideoContainerOf)
    int32_t width;                        // pixels, both even (the encoder stores colour at half size)
    int32_t height;
    int32_t fps;                          // frames per second; frame k is shown at k / fps s
    int32_t crf;                          // the encoder's constant quality, 0 (lossless) to 51
    const uint8_t* mp3;                   // the soundtrack's bytes, nullptr for a silent video; they
    size_t mp3Length;                     // must stay valid until CloseVideoWriter
    int32_t audioStartMs;                 // the soundtrack's position at the first frame: what lies
                                          // before it is left out
    int64_t soundFrames;                  // the frames whose sound is copied: 0 for those written; the
                                          // first part of a capture cut in parts carries the whole range's
    const char* part;                     // nullptr, or the part's place noted in the file for the join
                                          // ("quarn part K/N frames FIRST+COUNT of TOTAL", PartNote)
    bool replace;                         // an existing file at path may be replaced
    int32_t threads;                      // the encoder's threads, 0 for as many as the machine's cores
};

// A video made of parts drawn apart: the parts' files, in any order, and the joined file.
struct QuarnVideoJoin {
    const char* path;
    const char* const* parts;
    int32_t partCount;
    bool replace;                         // an existing file at path may be replaced
};

// The container of a video file by its extension, in any letter case: "mp4" for ".mp4", "matroska"
// for ".mkv", "mov" for ".mov"; nullptr for any other.
inline const char* VideoContainerOf (const char* path)
{
    const char* dot = std::strrchr (path, '.');
    const char* slash = std::strrchr (path, '/');
    if (dot == nullptr || (slash != nullptr && dot < slash))
        return nullptr;
    if (strcasecmp (dot, ".mp4") == 0)
        return "mp4";
    if (strcasecmp (dot, ".mkv") == 0)
        return "matroska";
    if (strcasecmp (dot, ".mov") == 0)
        return "mov";
    return nullptr;
}

// Creates the file (a new file beside the name, renamed onto it by CloseVideoWriter when whole:
// base/output_file.h; an existing file is replaced only when replace is set) and writes its
// header. nullptr, with the reason (naming the file) in error, when the size is odd, no H.264 encoder exists, the soundtrack is no mp3 or the file cannot be made.
QuarnVideoWriter* OpenVideoWriter (const QuarnVideoSettings* settings, char* error, size_t errorSize);

// Encodes the next frame: width x height RGBA pixels with the bottom row first, as glReadPixels
// gives them. The soundtrack follows up to the frame's end. False with the reason in error.
bool WriteVideoFrame (QuarnVideoWriter* writer, const uint8_t* rgba, char* error, size_t errorSize);

// The note a part's file carries: "quarn part 1/4 frames 250+250 of 1000".
void PartNote (char* text, size_t size, int32_t part, int32_t parts, int64_t first, int64_t count, int64_t total);

// Reads a note back; false when the text is no note or its numbers do not fit together.
bool ReadPartNote (const char* text, int32_t* part, int32_t* parts, int64_t* first, int64_t* count, int64_t* total);

// Joins the parts of one capture, each encoded with the same settings, into one file without
// encoding anything again: their video one after the other, and the soundtrack the first part
// carries for the whole range. Refuses parts that are missing, doubled, of another capture or
// encoded otherwise, naming the file. False with the reason in error; the file is then not made.
bool JoinVideoChunks (const QuarnVideoJoin* join, char* error, size_t errorSize);

// Drains the encoder, copies the soundtrack up to the end of the last frame, finishes the file,
// puts it at its name and frees the writer (also after a failure, when no file is left behind and
// an old file at the name stays as it was). False with the reason in error.
bool CloseVideoWriter (QuarnVideoWriter* writer, char* error, size_t errorSize);
