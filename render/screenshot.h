// Screenshots: the current colour buffer read back and written as a PNG file.
#pragma once

#include <cstdint>

// Reads width x height pixels from (x, y) of the current read buffer as RGBA, top row first.
// pixels holds 4 x width x height bytes.
void ReadFramePixels (int x, int y, int width, int height, uint8_t* pixels);

// Writes width x height RGBA pixels, bottom row first as glReadPixels gives them, as an 8-bit RGB
// PNG file (alpha dropped). Returns false, with the reason on stderr, when the file cannot be written.
bool SavePixelsPNG (const char* path, const uint8_t* rgba, int width, int height);

// Writes the region as an 8-bit RGB PNG file (alpha dropped: it holds the glow intensity, not
// coverage). Returns false, with the reason on stderr, when the file cannot be written.
bool SaveFramePNG (const char* path, int x, int y, int width, int height);
