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
