// Format detection and the BMP and TGA decoders.
#include "assets/image_decode.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/image.h"
#include "base/archive.h"

namespace {

constexpr uint32_t kBmpFileHeaderSize = 14;
constexpr uint32_t kBmpInfoHeaderSize = 40;   // the smallest header with the fields read here
constexpr uint32_t kBmpUncompressed = 0;
constexpr uint32_t kBmpBitfields = 3;
constexpr uint32_t kTgaHeaderStart = 12;      // id length, colour map type, image type, colour map, origin
constexpr uint32_t kTgaSizeBlock = 6;         // width, height, depth, descriptor
constexpr uint32_t kTgaMaxRun = 128;          // pixels of one run-length packet

// Byte offset within the entry: the form used in messages and for indexing FileData.
uint32_t Offset (const ArchiveFile* file)
{
    return file->position - file->start;
}

// The subtraction is unsigned, so it means something only while the position is not past the end;
// sizes taken from a header are compared with it before anything is skipped or read.
uint32_t Remaining (const ArchiveFile* file)
{
    return file->start + file->size - file->position;
}

// Built byte by byte, so neither the host's byte order nor the alignment of p matters: 0x80 0x02
// gives 640.
uint16_t Le16 (const uint8_t* p)
{
    return uint16_t (p[0] | p[1] << 8);
}

// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t Le32 (const uint8_t* p)
{
    return uint32_t (p[0]) | uint32_t (p[1]) << 8 | uint32_t (p[2]) << 16 | uint32_t (p[3]) << 24;
}

// Writes "NAME: message (detail)" as the reason; returns the empty block of a failed decode.
__attribute__ ((format (printf, 4, 5)))
ImagePixels Fail (ImageFailure* failure, const ArchiveFile* file, const char* message, const char* detailFormat, ...)
{
    char detail[256];
    va_list args;
    va_start (args, detailFormat);
    std::vsnprintf (detail, sizeof detail, detailFormat, args);
    va_end (args);
    std::snprintf (failure->text, sizeof failure->text, "%s: %s (%s)", file->name, message, detail);
    // An empty block is the failure signal that ReadTgaPixels tests for; ReadTgaSize drops it and
    // returns false instead.
    return {};
}

// The BMP and TGA paths call this only once their pixels are complete, so a refused file leaves
// the description's old sizes in place.
void SetImageSize (QuarnSimpleImage* image, int width, int height, int bitsPerPixel)
{
    image->width = width;
    image->height = height;
    image->bitsPerPixel = bitsPerPixel;
}

struct TgaSize {
    int width, height, depth;
};

// The size block after the TGA header start, checked; skips the image id that follows it. False
// with the reason in failure.
bool ReadTgaSize (ArchiveFile* file, uint32_t idLength, TgaSize* size, ImageFailure* failure)
{
    uint8_t block[kTgaSizeBlock];
    // Taken before the read, so that the message names where the block starts and not where the
    // reading stopped.
    const uint32_t at = Offset (file);
    const size_t got = FileRead (block, 1, sizeof block, file);
    if (got < sizeof block) {
        Fail (failure, file, "File Header reading failed", "%zu of %u bytes of the image size at byte offset %u", got,
              kTgaSizeBlock, at);
        return false;
    }
    const int width = Le16 (block);
    const int height = Le16 (block + 2);
    const int depth = block[4];
    // Both sides come from unsigned 16-bit fields, so zero is the only value too small. The upper
    // limit also keeps later 32-bit products in range: 8192 x 8192 pixels of 4 bytes are 268435456
    // bytes.
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide) {
        Fail (failure, file, "Invalid TGA file", "size %d x %d; 1 to %d pixels a side expected", width, height,
              kMaxImageSide);
        return false;
    }
    if (depth != 24 && depth != 32) {
        Fail (failure, file, "Invalid TGA file", "%d bits per pixel; 24 or 32 expected", depth);
        return false;
    }
    // Checked before the seek, because an id longer than the rest of the file would put the
    // position past the end and make Remaining wrap to a huge number.
    if (idLength > Remaining (file)) {
        Fail (failure, file, "TGA reading failed", "an image id of %u bytes runs past the end of the file", idLength);
        return false;
    }
    FileSeek (file, long (idLength), 1);
    *size = {width, height, depth};
    return true;
}

// Keeps the pixels in file order, unlike the run-length reader, which fills its block from the
// end.
ImagePixels ReadUncompressedTgaPixels (const TgaSize& size, ArchiveFile* file, ImageFailure* failure)
{
    const size_t bytes = size_t (size.width) * size.height * (size.depth / 8);
    // Tested before the allocation, so a short file with a large stated size costs no memory; 640
    // x 480 at 24 bits needs 921600 bytes.
    if (bytes > Remaining (file))
        return Fail (failure, file, "TGA reading failed", "%zu bytes of pixels expected at byte offset %u, %u remain",
                     bytes, Offset (file), Remaining (file));
    ImagePixels pixels (bytes);
    FileRead (pixels.data (), 1, bytes, file);
    return pixels;
}

// Walks the packets directly in the entry's data with a local offset and moves the file position
// only after the last one, so a failure midway leaves the position at the first packet.
ImagePixels ReadRleTgaPixels (const TgaSize& size, ArchiveFile* file, ImageFailure* failure)
{
    const uint32_t pixelBytes = uint32_t (size.depth) / 8;
    const uint32_t total = uint32_t (size.width) * uint32_t (size.height);
    // Each packet holds at most 128 pixels in at least 1 + pixelBytes bytes: a file too short for
    // that is refused before the block is allocated.
    const uint64_t leastBytes = uint64_t ((total + kTgaMaxRun - 1) / kTgaMaxRun) * (1 + pixelBytes);
    // For 640 x 480 at 24 bits, 307200 pixels need at least 2400 packets of 4 bytes, so fewer than
    // 9600 remaining bytes are refused.
    if (leastBytes > Remaining (file))
        return Fail (failure, file, "TGA reading failed", "%u bytes at byte offset %u cannot hold %u run-length pixels",
                     Remaining (file), Offset (file), total);

    ImagePixels pixels (size_t (total) * pixelBytes);
    // Offsets from the start of the file.
    const uint8_t* data = FileData (file);
    const uint32_t end = file->size;
    uint32_t at = Offset (file);
    uint32_t decoded = 0;
    // Every pass either fails or decodes at least one pixel, so the loop ends. Throughout it at <=
    // end and decoded <= total hold, which keeps the unsigned differences below from wrapping.
    while (decoded < total) {
        if (at >= end)
            return Fail (failure, file, "Could not read RLE header",
                         "end of file at byte offset %u after %u of %u pixels", at, decoded, total);
        const uint32_t packetAt = at;
        const uint8_t header = data[at++];
        // The low seven bits store the count less one: 0x00 is a single literal pixel and 0xFF a
        // run of 128.
        const uint32_t count = (header & 0x7Fu) + 1;
        const bool run = header >= 0x80;
        // A packet may cross from one row into the next but not pass the last pixel; without this
        // test the target index below would wrap below zero.
        if (count > total - decoded)
            return Fail (failure, file, "Too many pixels read",
                         "the packet at byte offset %u holds %u pixels, %u remain", packetAt, count, total - decoded);
        // A run stores one pixel however long it is, a literal packet stores them all: at 24 bits,
        // header 0x82 is followed by 3 bytes and 0x02 by 9, both for 3 pixels.
        const uint32_t packetBytes = run ? pixelBytes : count * pixelBytes;
        if (packetBytes > end - at)
            return Fail (failure, file, "TGA reading failed", "the packet at byte offset %u needs %u bytes, %u remain",
                         packetAt, packetBytes, end - at);
        // Pixel k of the file lands at N - 1 - k: the block is the file's pixel order reversed.
        for (uint32_t i = 0; i < count; ++i) {
            // A run reads the same stored pixel on each pass; a literal packet steps through its
            // own.
            const uint8_t* source = data + at + (run ? 0 : i * pixelBytes);
            // With 4 pixels in total and 1 decoded, the next goes to index 2. Only the order of
            // pixels is reversed; the bytes inside each one keep theirs.
            std::memcpy (pixels.data () + size_t (total - 1 - decoded - i) * pixelBytes, source, pixelBytes);
        }
        at += packetBytes;
        decoded += count;
    }
    file->position = file->start + at;
    return pixels;
}

}  // namespace

// Goes by content alone, not by the file name. The failure text is written only when the result is
// kImageUnknown.
int DetectImageFormat (ArchiveFile* file, ImageFailure* failure)
{
    // The two patterns differ only in byte 2, the image type, which DecodeTGA reads again to
    // choose between its two pixel readers.
    static const uint8_t kTgaPlain[kTgaHeaderStart] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    static const uint8_t kTgaRle[kTgaHeaderStart] = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};

    uint8_t bytes[kBmpFileHeaderSize];
    // The entry may be shorter than the buffer, so each comparison below first checks that enough
    // bytes were read; the rest of the buffer is not initialised.
    const size_t got = FileRead (bytes, 1, sizeof bytes, file);
    FileRewind (file);
    if (got == 0) {
        Fail (failure, file, "File Header reading failed", "the file is empty");
        return kImageUnknown;
    }
    if (got >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return kImageBMP;
    // True-colour TGA without image id or colour map and with origin (0, 0).
    if (got >= kTgaHeaderStart &&
        (std::memcmp (bytes, kTgaPlain, kTgaHeaderStart) == 0 || std::memcmp (bytes, kTgaRle, kTgaHeaderStart) == 0))
        return kImageTGA;
    if (HasPngSignature (file))
        return kImagePNG;
    char error[200];
    // Tried last because its error text becomes the detail of the message when no format matches.
    if (HasJpegHeader (file, error, sizeof error))
        return kImageJPEG;
    std::snprintf (failure->text, sizeof failure->text, "%s: not a BMP, TGA, JPEG or PNG image (%s)", file->name, error);
    return kImageUnknown;
}

// Checks every header field and the size of the pixel data before it allocates the pixel block,
// then copies row by row. The sizes in the description are set last.
ImagePixels DecodeBMP (QuarnSimpleImage* image, ArchiveFile* file, ImageFailure* failure)
{
    uint8_t fileHeader[kBmpFileHeaderSize];
    const uint32_t base = Offset (file);
    const size_t got = FileRead (fileHeader, 1, sizeof fileHeader, file);
    if (got < sizeof fileHeader)
        return Fail (failure, file, "File Header reading failed", "%zu of %u bytes", got, kBmpFileHeaderSize);
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M')
        return Fail (failure, file, "This is not a BMP file", "first bytes 0x%02x 0x%02x", fileHeader[0],
                     fileHeader[1]);

    // The headers (information header, masks, palette) run up to the pixel data.
    const uint32_t dataOffset = Le32 (fileHeader + 10);
    // Guarantees at least 40 bytes in the header buffer, so the fixed field offsets read below are
    // inside it, and keeps the subtractions of the file header size from wrapping.
    if (dataOffset < kBmpFileHeaderSize + kBmpInfoHeaderSize)
        return Fail (failure, file, "Bitmap Header reading failed",
                     "pixel data offset %u leaves no room for a %u-byte header", dataOffset, kBmpInfoHeaderSize);
    if (dataOffset - kBmpFileHeaderSize > Remaining (file))
        return Fail (failure, file, "Bitmap Header reading failed",
                     "pixel data offset %u is past the end of the file (%u bytes)", dataOffset, file->size - base);
    // Reading everything up to the pixel data in one piece leaves the file position exactly on the
    // first pixel row.
    std::vector<uint8_t> header (dataOffset - kBmpFileHeaderSize);
    FileRead (header.data (), 1, header.size (), file);

    // The buffer starts after the 14-byte file header, so field offsets here count from the
    // information header.
    const uint32_t infoSize = Le32 (header.data ());
    if (infoSize < kBmpInfoHeaderSize || infoSize > header.size ())
        return Fail (failure, file, "Bitmap Header reading failed",
                     "information header of %u bytes at byte offset %u; %u to %zu expected", infoSize,
                     base + kBmpFileHeaderSize, kBmpInfoHeaderSize, header.size ());
    const int32_t width = int32_t (Le32 (header.data () + 4));
    const int32_t height = int32_t (Le32 (header.data () + 8));
    const uint32_t depth = Le16 (header.data () + 14);
    const uint32_t compression = Le32 (header.data () + 16);
    if (depth != 8 && depth != 24 && depth != 32)
        return Fail (failure, file, "Bitmap Header reading failed", "%u bits per pixel; 8, 24 or 32 expected", depth);
    // Widened to 64 bits first, because the lowest 32-bit height has no positive counterpart in 32
    // bits.
    const int64_t rows = std::llabs (int64_t (height));
    if (width < 1 || width > kMaxImageSide || rows < 1 || rows > kMaxImageSide)
        return Fail (failure, file, "Bitmap Header reading failed", "size %d x %d; 1 to %d pixels a side expected",
                     width, height, kMaxImageSide);
    // The masks are looked up right after the 40 bytes of basic fields. Bit fields at any other
    // depth fall through to the compression refusal.
    if (compression == kBmpBitfields && depth == 32) {
        // Accepted only with the masks of plain blue, green, red, alpha bytes.
        const bool masks = header.size () >= kBmpInfoHeaderSize + 12 && Le32 (header.data () + 40) == 0x00FF0000u &&
                           Le32 (header.data () + 44) == 0x0000FF00u && Le32 (header.data () + 48) == 0x000000FFu;
        if (!masks)
            return Fail (failure, file, "Bitmap Header reading failed",
                         "channel masks other than blue, green, red, alpha bytes");
    } else if (compression != kBmpUncompressed) {
        return Fail (failure, file, "Bitmap Header reading failed", "compression %u; uncompressed pixels expected",
                     compression);
    }

    // Rows are padded to 4 bytes in the file and handed over without the padding.
    const uint32_t rowBytes = uint32_t (width) * depth / 8;
    // Rounds up to a multiple of 4: five pixels at 24 bits take 15 bytes and a stride of 16.
    const uint32_t stride = (rowBytes + 3) & ~3u;
    // The last row counts without its padding, so a file that ends right after its last pixel is
    // accepted: two such rows need 16 + 15 = 31 bytes.
    const uint64_t needed = uint64_t (rows - 1) * stride + rowBytes;
    if (needed > Remaining (file))
        return Fail (failure, file, "Bitmap reading failed",
                     "%lld rows of %u bytes need %llu bytes at byte offset %u, %u remain", (long long) rows, rowBytes,
                     (unsigned long long) needed, Offset (file), Remaining (file));
    ImagePixels pixels (size_t (rows) * rowBytes);
    const uint8_t* data = FileData (file) + Offset (file);
    for (int64_t r = 0; r < rows; ++r) {
        // A top-down file (negative height) is turned so that its first row is the bottom too.
        const int64_t target = height > 0 ? r : rows - 1 - r;
        // In a top-down file of 3 rows, row 0 is copied to row 2. Source offsets step by the
        // padded stride, target offsets by the bare row size.
        std::memcpy (pixels.data () + target * rowBytes, data + r * stride, rowBytes);
    }
    FileSeek (file, long (needed), 1);
    SetImageSize (image, width, int (rows), int (depth));
    return pixels;
}

namespace {

// The pixels after the size block, the sizes set only when the block is complete.
ImagePixels ReadTgaPixels (QuarnSimpleImage* image, ArchiveFile* file, uint32_t idLength, bool runLength,
                           ImageFailure* failure)
{
    TgaSize size {};
    if (!ReadTgaSize (file, idLength, &size, failure))
        return {};
    ImagePixels pixels =
        runLength ? ReadRleTgaPixels (size, file, failure) : ReadUncompressedTgaPixels (size, file, failure);
    // An accepted size has at least one pixel, so an empty block can only mean failure.
    if (!pixels.empty ())
        SetImageSize (image, size.width, size.height, size.depth);
    return pixels;
}

}  // namespace

// Reads the 12-byte header start itself, then passes on the id length, so that the id between the
// size block and the pixels is skipped.
ImagePixels DecodeTGA (QuarnSimpleImage* image, ArchiveFile* file, ImageFailure* failure)
{
    uint8_t header[kTgaHeaderStart];
    const size_t got = FileRead (header, 1, sizeof header, file);
    if (got < sizeof header)
        return Fail (failure, file, "Could not read file header", "%zu of %u bytes", got, kTgaHeaderStart);
    if (header[1] != 0)
        return Fail (failure, file, "Not supported TGA format", "colour map type %u; no colour map expected",
                     header[1]);
    if (header[2] != 2 && header[2] != 10)
        return Fail (failure, file, "Not supported TGA format", "image type %u; 2 or 10 expected", header[2]);
    return ReadTgaPixels (image, file, header[0], header[2] == 10, failure);
}

// Expects the file position to be at the size block already, past the 12-byte header start, and
// takes the image id as absent.
ImagePixels DecodeUncompressedTGA (QuarnSimpleImage* image, ArchiveFile* file, ImageFailure* failure)
{
    return ReadTgaPixels (image, file, 0, false, failure);
}

// Has the same precondition as DecodeUncompressedTGA, but the pixels come back in reverse file
// order.
ImagePixels DecodeRleTGA (QuarnSimpleImage* image, ArchiveFile* file, ImageFailure* failure)
{
    return ReadTgaPixels (image, file, 0, true, failure);
}

ImagePixels DecodeImage (QuarnSimpleImage* image, ArchiveFile* file, int* format, ImageFailure* failure)
{
    // Cleared first, so no reason from an earlier decode is left in the record when this one
    // succeeds.
    failure->text[0] = 0;
    *format = DetectImageFormat (file, failure);
    ImagePixels pixels;
    switch (*format) {
    case kImageBMP: pixels = DecodeBMP (image, file, failure); break;
    case kImageTGA: pixels = DecodeTGA (image, file, failure); break;
    case kImageJPEG: pixels = DecodeJPEG (image, file, failure); break;
    case kImagePNG: pixels = DecodePNG (image, file, failure); break;
    // The block stays empty, and the reason is the one DetectImageFormat wrote.
    default: break;
    }
    // Done after failures too, so the caller gets the entry back at its start whatever the result.
    FileRewind (file);
    return pixels;
}
