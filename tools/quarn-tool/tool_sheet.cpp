// quarn-tool sheet: a contact sheet, PNG pictures of one size laid out in rows, read left to right
// and top to bottom, with a thin dark gap between them.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/input_file.h"
#include "base/output_file.h"
#include "tools/quarn-tool/tool_commands.h"
#include "tools/quarn-tool/tool_input.h"
#include "tools/quarn-tool/tool_png.h"

namespace {

// Combines PNG pictures of equal size into one RGB sheet. ToolSheet checks the arguments, loads
// every picture through ReadPicture and compares its size with the first, then works out the grid,
// copies the pictures into a prefilled buffer and has EncodeToolPNG encode it. All pictures are
// held in memory at once, and nothing is written until every one has been read and matched.
constexpr int kGap = 4;            // pixels between pictures and round the sheet
constexpr int kMaxColumns = 64;
constexpr int kMaxPictures = 4096;

// rgb holds height rows of width * 3 bytes, top row first and without padding; the row copies in
// ToolSheet count on that.
struct SheetPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

bool ReadPicture (const char* path, SheetPicture* picture)
{
    std::vector<uint8_t> bytes;
    char error[kOutputPathLength + 256];
    if (!ReadInputFile (path, kMaxToolInputBytes, &bytes, error, sizeof error)) {
        std::fprintf (stderr, "quarn-tool sheet: %s\n", error);
        return false;
    }
    NoteInputFile (path, "a picture of the sheet");
    png_image image;
    // libpng's simplified interface needs a zeroed structure with the version set before the first
    // call.
    std::memset (&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory (&image, bytes.data (), bytes.size ())) {
        std::fprintf (stderr, "quarn-tool sheet: %s: %s\n", path, image.message);
        return false;
    }
    // The format is set after begin_read has filled in the size and before PNG_IMAGE_SIZE, which
    // depends on it; libpng then converts grey or palette pictures to 8-bit RGB.
    image.format = PNG_FORMAT_RGB;
    picture->rgb.resize (PNG_IMAGE_SIZE (image));
    // With no background given, transparent pixels are blended onto the buffer's contents, zeros
    // after the resize, so they come out on black.
    if (!png_image_finish_read (&image, nullptr, picture->rgb.data (), 0, nullptr)) {
        std::fprintf (stderr, "quarn-tool sheet: %s: %s\n", path, image.message);
        return false;
    }
    picture->width = int (image.width);
    picture->height = int (image.height);
    return true;
}

int Usage (FILE* out, int status)
{
    std::fprintf (out, "usage: quarn-tool sheet OUT.png --columns N PICTURE.png...\n"
                       "Lays PNG pictures of one size out in rows of N, left to right and top to bottom.\n");
    return status;
}

}  // namespace

int ToolSheet (int argc, char** argv)
{
    if (argc == 2 && IsHelp (argv[1]))
        return Usage (stdout, 0);
    if (argc < 5 || std::strcmp (argv[2], "--columns") != 0)
        return Usage (stderr, 2);
    char* end = nullptr;
    const long columns = std::strtol (argv[3], &end, 10);
    // "4x" stops at the x and is refused; an empty argument reads as 0 and a huge one as the
    // largest long, so the range test catches both.
    if (*end != '\0' || columns < 1 || columns > kMaxColumns) {
        std::fprintf (stderr, "quarn-tool sheet: --columns takes 1 to %d, not \"%s\"\n", kMaxColumns, argv[3]);
        return 2;
    }
    const int count = argc - 4;
    if (count > kMaxPictures) {
        std::fprintf (stderr, "quarn-tool sheet: at most %d pictures, not %d\n", kMaxPictures, count);
        return 2;
    }
    std::vector<SheetPicture> pictures (static_cast<size_t> (count));
    for (int i = 0; i < count; ++i) {
        if (!ReadPicture (argv[4 + i], &pictures[size_t (i)]))
            return 1;
        if (pictures[size_t (i)].width != pictures[0].width || pictures[size_t (i)].height != pictures[0].height) {
            std::fprintf (stderr, "quarn-tool sheet: %s is %d x %d, the first picture %d x %d\n", argv[4 + i],
                          pictures[size_t (i)].width, pictures[size_t (i)].height, pictures[0].width,
                          pictures[0].height);
            return 1;
        }
    }
    // Fewer pictures than columns narrow the sheet: 3 with N = 5 give 3 across. The row count
    // rounds up: 7 with 3 across give (7 + 2) / 3 = 3.
    const int across = int (columns) < count ? int (columns) : count;
    const int rows = (count + across - 1) / across;
    const int w = pictures[0].width, h = pictures[0].height;
    // One gap leads and one follows each picture, so two pictures 100 wide give 4 + 2 * 104 = 212.
    const int width = kGap + across * (w + kGap), height = kGap + rows * (h + kGap);
    // The fill stays visible in the gaps and in the unused cells of the last row.
    std::vector<uint8_t> sheet (size_t (width) * size_t (height) * 3, 24);
    for (int i = 0; i < count; ++i) {
        const int x0 = kGap + (i % across) * (w + kGap), y0 = kGap + (i / across) * (h + kGap);
        for (int y = 0; y < h; ++y)
            std::memcpy (&sheet[(size_t (y0 + y) * size_t (width) + size_t (x0)) * 3],
                         &pictures[size_t (i)].rgb[size_t (y) * size_t (w) * 3], size_t (w) * 3);
    }
    png_image image;
    std::memset (&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32 (width);
    image.height = png_uint_32 (height);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes;
    if (!EncodeToolPNG (&image, sheet.data (), 0, &bytes)) {
        std::fprintf (stderr, "quarn-tool sheet: %s: %s\n", argv[1], image.message);
        return 1;
    }
    if (!WriteToolOutput ("sheet", argv[1], bytes.data (), bytes.size ()))
        return 1;
    std::printf ("%s: %d picture%s, %d x %d\n", argv[1], count, count == 1 ? "" : "s", width, height);
    return 0;
}
