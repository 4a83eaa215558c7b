// Images: the description of a single image or numbered image sequence, one texture per frame.
#pragma once

#include <cstdint>

struct ArchiveFile;

constexpr int kMaxTextures = 128;         // entries of the shared texture table
constexpr int kMaxImageName = 127;        // characters of an image name or sequence prefix
constexpr int kMaxImageSuffix = 127;      // characters of a sequence suffix
constexpr int kMaxImageFrames = 1000;     // frames of one image sequence
constexpr int kMaxImageSide = 8192;       // pixels of a decoded image's width or height

// Format codes of DetectImageFormat.
constexpr int kImageUnknown = 0;
constexpr int kImageBMP = 1;
constexpr int kImageTGA = 2;
constexpr int kImageJPEG = 4;
constexpr int kImagePNG = 8;

struct QuarnSimpleImage {
    int32_t firstFrame;                   // first frame number of a sequence (0 for a single image)
    int32_t endFrame;                     // endFrame - firstFrame frames (1 for a single image)
    int32_t digitCount;                   // 0: the file is name; 1-3: name, frame number with that many digits, suffix
    int32_t width;                        // pixels, set by the decoder
    int32_t height;                       // pixels, set by the decoder
    int32_t bitsPerPixel;                 // 8, 24 or 32, set by the decoder
    uint32_t* textures;                   // one GL texture name per frame, allocated by LoadImageTextures
    char name[kMaxImageName + 1];         // file path of a single image, or the path prefix of a sequence
    char suffix[kMaxImageSuffix + 1];     // text after the frame number in sequence file names
};

// The archive name of frame i (counted from 0, whatever firstFrame is). False when the description
// has a digit count other than 0-3 or the name does not fit in size bytes.
bool ImageFrameFileName (const QuarnSimpleImage* image, int frame, char* out, int size);

// How FindImageFile found an image file named in an object.
constexpr int kImageNotFound = -1;
constexpr int kImageFoundExactly = 0;        // the archive holds the name as written
constexpr int kImageFoundBesideObject = 1;   // the path, or a tail of it, in the object's folder
constexpr int kImageFoundByFileName = 2;     // an entry anywhere with the same file name

// The archive entry an object's image name means, as exporters write names (drive letters,
// absolute or backslashed paths): the name as written; else, with slashes made forward and the
// drive dropped, the path and then each shorter tail of it in the object's folder; else the first
// entry whose file name is the same (as written, then in any letter case). The entry goes to
// found; the result says how it was found.
int FindImageFile (const char* name, const char* objectPath, char* found, int size);

// Points the description (its name, or a sequence's prefix) at the files FindImageFile finds for
// its first frame, with one warning naming both when they are not the files as written. False,
// with the description unchanged, when nothing matches.
bool FindImageFiles (QuarnSimpleImage* image, const char* objectPath);
