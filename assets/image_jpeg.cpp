// The JPEG decoder over libjpeg, with an error manager that returns control to the decoder.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "assets/image.h"
#include "assets/image_decode.h"
#include "base/archive.h"
#include "base/report.h"

namespace {

// libjpeg's error exit must not return. It jumps back to the setjmp of the phase that called the
// library; the phases below hold only trivially destructible locals, so the jump skips no
// destructor, and the C++ caller reports the message and destroys the decompression object.
struct JpegErrorManager {
    jpeg_error_mgr standard;              // first: libjpeg sees the record as its own error manager
    std::jmp_buf exit;
    const char* fileName;                 // for warnings
    bool quiet;                           // no warnings: the header is read again by the decoder
    bool rows;                            // the rows are being read: a file that ends early warns
    char message[JMSG_LENGTH_MAX];        // the library's text of the error that ended a phase
};

struct JpegDecoder {
    jpeg_decompress_struct info;
    JpegErrorManager error;
};

void JpegErrorExit (j_common_ptr info)
{
    JpegErrorManager* manager = reinterpret_cast<JpegErrorManager*> (info->err);
    manager->standard.format_message (info, manager->message);
    std::longjmp (manager->exit, 1);
}

void JpegEmitMessage (j_common_ptr info, int level)
{
    if (level >= 0)
        return;  // trace output
    JpegErrorManager* manager = reinterpret_cast<JpegErrorManager*> (info->err);
    // A header that ends early holds no picture. Rows that end early decode as the library fills
    // them in, as its own standard manager lets it: a warning, and the picture goes on.
    const bool cut = manager->standard.msg_code == JWRN_JPEG_EOF;
    if (cut && !manager->rows) {
        manager->standard.format_message (info, manager->message);
        std::longjmp (manager->exit, 1);
    }
    if (manager->standard.num_warnings++ == 0 && !manager->quiet) {
        char text[JMSG_LENGTH_MAX];
        manager->standard.format_message (info, text);
        Warning ("%s: %s%s", manager->fileName, text, cut ? ": the rows after it are filled in by the decoder" : "");
    }
}

// Reads the header from the bytes. False with the reason in the error manager.
bool JpegStart (JpegDecoder* decoder, const uint8_t* bytes, unsigned long size)
{
    decoder->info.err = jpeg_std_error (&decoder->error.standard);
    decoder->error.standard.error_exit = JpegErrorExit;
    decoder->error.standard.emit_message = JpegEmitMessage;
    if (setjmp (decoder->error.exit) != 0)
        return false;
    jpeg_create_decompress (&decoder->info);
    jpeg_mem_src (&decoder->info, bytes, size);
    jpeg_read_header (&decoder->info, TRUE);
    return true;
}

// Decompresses into rows of rowBytes, scanline k into row rows - 1 - k. False with the reason in
// the error manager.
bool JpegReadRows (JpegDecoder* decoder, uint8_t* block, size_t rowBytes, uint32_t rows)
{
    if (setjmp (decoder->error.exit) != 0)
        return false;
    decoder->error.rows = true;
    jpeg_start_decompress (&decoder->info);
    if (decoder->info.output_height != rows || decoder->info.output_width * decoder->info.output_components != rowBytes) {
        std::snprintf (decoder->error.message, sizeof decoder->error.message, "output of %u x %u x %d differs from the header",
                       decoder->info.output_width, decoder->info.output_height, decoder->info.output_components);
        return false;
    }
    while (decoder->info.output_scanline < rows) {
        JSAMPROW row = block + size_t (rows - 1 - decoder->info.output_scanline) * rowBytes;
        jpeg_read_scanlines (&decoder->info, &row, 1);
    }
    jpeg_finish_decompress (&decoder->info);
    return true;
}

// The file's bytes from its position on.
const uint8_t* RemainingBytes (const ArchiveFile* file)
{
    return FileData (file) + (file->position - file->start);
}

unsigned long RemainingSize (const ArchiveFile* file)
{
    return file->start + file->size - file->position;
}

}  // namespace

bool HasJpegHeader (ArchiveFile* file, char* error, int errorSize)
{
    JpegDecoder decoder;
    std::memset (&decoder, 0, sizeof decoder);
    decoder.error.fileName = file->name;
    decoder.error.quiet = true;
    const bool complete = JpegStart (&decoder, RemainingBytes (file), RemainingSize (file));
    if (!complete)
        std::snprintf (error, size_t (errorSize), "%s", decoder.error.message);
    jpeg_destroy_decompress (&decoder.info);
    return complete;
}

ImagePixels DecodeJPEG (QuarnSimpleImage* image, ArchiveFile* file, ImageFailure* failure)
{
    JpegDecoder decoder;
    std::memset (&decoder, 0, sizeof decoder);
    decoder.error.fileName = file->name;
    const unsigned long size = RemainingSize (file);
    if (!JpegStart (&decoder, RemainingBytes (file), size)) {
        jpeg_destroy_decompress (&decoder.info);
        std::snprintf (failure->text, sizeof failure->text, "%s: JPEG: %s", file->name, decoder.error.message);
        return {};
    }

    const uint32_t width = decoder.info.image_width;
    const uint32_t height = decoder.info.image_height;
    int components = 0;
    switch (decoder.info.jpeg_color_space) {
    case JCS_GRAYSCALE: decoder.info.out_color_space = JCS_GRAYSCALE; components = 1; break;
    case JCS_YCbCr:
    case JCS_RGB: decoder.info.out_color_space = JCS_RGB; components = 3; break;
    default: break;
    }
    if (components == 0 || width > uint32_t (kMaxImageSide) || height > uint32_t (kMaxImageSide)) {
        std::snprintf (failure->text, sizeof failure->text,
                       "%s: JPEG: %u x %u pixels with %d components; grey or colour, at most %d pixels a side expected",
                       file->name, width, height, decoder.info.num_components, kMaxImageSide);
        jpeg_destroy_decompress (&decoder.info);
        return {};
    }

    const size_t rowBytes = size_t (width) * components;
    ImagePixels pixels (rowBytes * height);
    if (!JpegReadRows (&decoder, pixels.data (), rowBytes, height)) {
        jpeg_destroy_decompress (&decoder.info);
        std::snprintf (failure->text, sizeof failure->text, "%s: JPEG: %s", file->name, decoder.error.message);
        return {};
    }
    file->position += uint32_t (size - decoder.info.src->bytes_in_buffer);
    jpeg_destroy_decompress (&decoder.info);

    image->width = int (width);
    image->height = int (height);
    image->bitsPerPixel = 8 * components;
    return pixels;
}
