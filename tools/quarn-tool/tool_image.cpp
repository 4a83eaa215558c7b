// quarn-tool image: decodes an image as the player does; prints its format, size and depth, and
// with -o writes the decoded pixels as a PNG that shows the texture as it is uploaded.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/image.h"
#include "assets/image_decode.h"
#include "base/archive.h"
#include "base/report.h"
#include "base/status.h"
#include "tools/quarn-tool/tool_commands.h"
#include "tools/quarn-tool/tool_input.h"
#include "tools/quarn-tool/tool_png.h"

namespace {

// Decodes one image through the archive layer, prints its format, size and depth, and can encode
// the pixels again as a PNG. ToolImage parses the arguments, opens the input and calls
// DecodeImage; the format found there picks the name FormatName prints and the channel order
// WritePng uses. Bad usage returns 2, a failed decode or write returns 1.
const char* FormatName (int format)
{
    switch (format) {
    case kImageBMP: return "BMP";
    case kImageTGA: return "TGA";
    case kImageJPEG: return "JPEG";
    case kImagePNG: return "PNG";
    default: return "unknown";
    }
}

// The block's first row is the bottom of the texture, so the PNG is written from the last row up.
bool WritePng (const char* path, const QuarnSimpleImage& image, int format, const ImagePixels& pixels)
{
    png_image png;
    // libpng's simplified interface expects the structure cleared and its version set before it is
    // used.
    std::memset (&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32 (image.width);
    png.height = png_uint_32 (image.height);
    // JPEG and PNG pixels are passed on as red first, the other formats as blue first. An 8-bit
    // image is written as gray, so the flag has no effect on it.
    const bool bgr = format != kImageJPEG && format != kImagePNG;
    switch (image.bitsPerPixel) {
    case 8: png.format = PNG_FORMAT_GRAY; break;
    case 24: png.format = bgr ? PNG_FORMAT_BGR : PNG_FORMAT_RGB; break;
    default: png.format = bgr ? PNG_FORMAT_BGRA : PNG_FORMAT_RGBA; break;
    }
    // Rows are packed without padding: 100 pixels at 24 bits take 100 * (24 / 8) = 300 bytes. The
    // call below negates this, libpng's sign for a block stored bottom row first, while the
    // pointer stays at the start of the block.
    const png_int_32 rowBytes = png_int_32 (image.width * (image.bitsPerPixel / 8));
    std::vector<uint8_t> bytes;
    if (!EncodeToolPNG (&png, pixels.data (), -rowBytes, &bytes)) {
        std::fprintf (stderr, "quarn-tool image: %s: %s\n", path, png.message);
        return false;
    }
    return WriteToolOutput ("image", path, bytes.data (), bytes.size ());
}

}  // namespace

int ToolImage (int argc, char** argv)
{
    const char* input = nullptr;
    const char* output = nullptr;
    bool usageError = argc < 2;
    for (int i = 1; i < argc && !usageError; ++i) {
        if (IsHelp (argv[i])) {
            std::printf ("usage: quarn-tool image FILE [-o out.png]\n"
                         "Decodes a BMP, TGA, JPEG or PNG image as the player does and prints 'format', 'width',\n"
                         "'height' and 'depth' lines. With -o, writes the pixels as a PNG showing the\n"
                         "texture as it is uploaded (the decoded block's first row at the bottom).\n");
            return 0;
        }
        // One -o with a path and one input are accepted. A second -o, a -o with nothing after it,
        // or a second input falls through to the usage error.
        if (std::strcmp (argv[i], "-o") == 0 && i + 1 < argc && output == nullptr)
            output = argv[++i];
        else if (argv[i][0] != '-' && input == nullptr)
            input = argv[i];
        else
            usageError = true;
    }
    if (usageError || input == nullptr) {
        std::fprintf (stderr, "usage: quarn-tool image FILE [-o out.png]\n");
        return 2;
    }

    const std::string name = OpenToolInput (input);
    ArchiveFile* file = nullptr;
    if (QuarnError error; !FileOpenChecked (name.c_str (), &file, &error))
        EndWithError (error);
    QuarnSimpleImage image {};
    int format = kImageUnknown;
    ImageFailure failure {};
    const ImagePixels pixels = DecodeImage (&image, file, &format, &failure);
    // An empty block is how a failed decode is recognised; the reason is in failure.text.
    if (pixels.empty ()) {
        std::fprintf (stderr, "Failure: %s\n", failure.text);
        return 1;
    }
    std::printf ("format %s\nwidth %d\nheight %d\ndepth %d\n", FormatName (format), image.width, image.height,
                 image.bitsPerPixel);
    // The facts are already on stdout by now, so a failed PNG write changes the exit status but
    // not the printed lines.
    if (output != nullptr && !WritePng (output, image, format, pixels))
        return 1;
    return 0;
}
