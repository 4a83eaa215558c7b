// Decoding BMP, TGA, JPEG and PNG files as ImageMagick writes them, and refusing damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <zlib.h>

#include "assets/image.h"
#include "assets/image_decode.h"
#include "base/report.h"
#include "core/render_buffer.h"
#include "tests/image_fixtures.h"

#include "render/textures.h"
#include "tests/must_succeed.h"

namespace {

using namespace image_fixtures;

// How the decoded block's pixels are ordered against ImageMagick's raster.
enum class Order {
    BottomUp,   // rows reversed: the block's first row is the picture's bottom row
    FileOrder,  // as ImageMagick reads it (its TGA raster is the file's pixel order)
    Reversed,   // every pixel reversed: run-length TGA
};

// One conversion by ImageMagick and the description DecodeImage must give for the result. The
// format, depth and order also steer ExpectedBlock, so a wrong value here fails the pixel
// comparison as well as the field checks.
struct MagickCase {
    const char* file;
    bool grey;                            // source picture: the grey one, else the colour one
    const char* options;                  // convert's options
    const char* prefix;                   // convert's output format prefix, when the suffix does not say it
    // The kImage... value DecodeImage must report; ExpectedBlock also picks the channel order by
    // it.
    int format;
    int bitsPerPixel;
    Order order;
};

// Where the prefix is empty, the suffix of the file name tells ImageMagick which format to write,
// so the suffix of such a row can't be changed freely.
const MagickCase kMagickCases[] = {
    {"grey8.bmp", true, "-type Palette -compress none", "BMP3:", kImageBMP, 8, Order::BottomUp},
    {"colour24.bmp", false, "-alpha off", "BMP3:", kImageBMP, 24, Order::BottomUp},
    {"colour32.bmp", false, "", "BMP:", kImageBMP, 32, Order::BottomUp},
    {"colour24.tga", false, "-alpha off", "", kImageTGA, 24, Order::FileOrder},
    {"colour32.tga", false, "", "", kImageTGA, 32, Order::FileOrder},
    {"colour24rle.tga", false, "-alpha off -compress RLE", "", kImageTGA, 24, Order::Reversed},
    {"colour32rle.tga", false, "-compress RLE", "", kImageTGA, 32, Order::Reversed},
    {"grey.jpg", true, "", "", kImageJPEG, 8, Order::BottomUp},
    {"colour.jpg", false, "-alpha off -quality 90", "", kImageJPEG, 24, Order::BottomUp},
    // PNG shows as JPEG does; grey with alpha and a palette with transparency become RGBA.
    {"grey.png", true, "-define png:color-type=0", "", kImagePNG, 8, Order::BottomUp},
    {"greyalpha.png", false, "-colorspace Gray -define png:color-type=4", "", kImagePNG, 32, Order::BottomUp},
    {"colour24.png", false, "-alpha off -define png:color-type=2", "", kImagePNG, 24, Order::BottomUp},
    {"colour32.png", false, "-define png:color-type=6", "", kImagePNG, 32, Order::BottomUp},
    {"palette.png", false, "-alpha off -define png:color-type=3", "", kImagePNG, 24, Order::BottomUp},
    {"palettealpha.png", false, "", "PNG8:", kImagePNG, 32, Order::BottomUp},
};

// ImageMagick's RGBA raster turned into the block the decoder must give: its channel order and
// depth, in the format's pixel order.
std::vector<uint8_t> ExpectedBlock (const std::vector<uint8_t>& rgba, int width, int height, const MagickCase& c)
{
    // The depths in the table give 1, 3 or 4 bytes a pixel; the block has no padding between rows.
    const int bytes = c.bitsPerPixel / 8;
    std::vector<uint8_t> block (size_t (width) * height * bytes);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The raster has four bytes a pixel whatever the file's own depth, so the source index
            // is scaled by 4 and the target index by bytes.
            const uint8_t* source = &rgba[(size_t (y) * width + x) * 4];
            // Pixel index in the block, counted in pixels and not bytes. For x = 2, y = 1 in a 7 x
            // 5 picture it is 9 in file order, (5 - 1 - 1) * 7 + 2 = 23 bottom-up, and 35 - 1 - 9
            // = 25 when reversed.
            size_t at = size_t (y) * width + x;
            if (c.order == Order::BottomUp)
                at = size_t (height - 1 - y) * width + x;
            else if (c.order == Order::Reversed)
                at = size_t (width) * height - 1 - at;
            uint8_t* target = &block[at * bytes];
            // A grey pixel has equal red, green and blue in the raster, so the first of them is
            // the grey value.
            if (bytes == 1) {
                target[0] = source[0];
                continue;
            }
            // BMP and TGA blocks keep blue first; JPEG and PNG blocks keep red first. Green and
            // alpha have the same place in both orders.
            const bool bgr = c.format != kImageJPEG && c.format != kImagePNG;
            target[0] = source[bgr ? 2 : 0];
            target[1] = source[1];
            target[2] = source[bgr ? 0 : 2];
            if (bytes == 4)
                target[3] = source[3];
        }
    return block;
}

// ImageMagick both writes each file and reads it back, and the decoder's block must equal that
// reading byte for byte.
TEST (ImageDecode, MatchesImageMagick)
{
    const fs::path grey = SavePam (GreyPicture (), "grey.pam");
    const fs::path colour = SavePam (ColourPicture (), "colour.pam");
    for (const MagickCase& c : kMagickCases) {
        SCOPED_TRACE (c.file);
        const fs::path path = ScratchFolder () / c.file;
        // The quotes keep the prefix and the path together as one argument, while the options stay
        // unquoted so that the shell splits them into words. RunOutput returns only when convert
        // has ended, so the file is complete before it is read.
        RunOutput ("convert '" + (c.grey ? grey : colour).string () + "' " + c.options + " '" + c.prefix + path.string () + "'");
        // The expectation comes from the written file, not from the source picture, so what JPEG
        // compression or a palette changed is in both sides of the comparison.
        const std::vector<uint8_t> rgba = MagickRGBA (path);

        ArchiveFile* file = OpenImageBytes (c.file, ReadBytes (path));
        ASSERT_NE (file, nullptr);
        QuarnSimpleImage image {};
        // Starts as unknown, so the check below passes only if DecodeImage sets it.
        int format = kImageUnknown;
        ImageFailure failure {};
        const ImagePixels pixels = DecodeImage (&image, file, &format, &failure);
        EXPECT_STREQ (failure.text, "");
        EXPECT_EQ (format, c.format);
        EXPECT_EQ (image.bitsPerPixel, c.bitsPerPixel);
        // Has to hold before ExpectedBlock runs, since that indexes the raster by the decoded
        // width and height without checking; a wrong size ends the test here instead of reading
        // past the raster.
        ASSERT_EQ (rgba.size (), size_t (image.width) * image.height * 4);
        EXPECT_EQ (pixels, ExpectedBlock (rgba, image.width, image.height, c));
        EXPECT_EQ (file->position, file->start);  // rewound for the next reader
    }
}

// A BMP with negative height stores its top row first. Both forms of one picture must decode to
// the same block and to a positive height.
TEST (ImageDecode, NegativeHeightBmpShowsTheSameWay)
{
    const RasterImage picture = ColourPicture ();
    std::vector<uint8_t> bottomUp = WriteBMP (picture, 24);
    // The same picture stored top-down: rows in the opposite order, height negated.
    std::vector<uint8_t> topDown = bottomUp;
    // A row of 7 pixels takes 7 * 3 = 21 bytes, padded to a multiple of four: 24. The rows start
    // after the 14-byte file header and the 40-byte information header: 54. Another picture width
    // needs another stride.
    const size_t stride = 24, data = 54;
    // Whole rows move, padding included: with 5 rows, row 0 is taken from row 4 and row 4 from row
    // 0.
    for (int r = 0; r < picture.height; ++r)
        std::memcpy (&topDown[data + r * stride], &bottomUp[data + (picture.height - 1 - r) * stride], stride);
    // The height is a signed 32-bit field at byte 22, low byte first. The copy takes the integer
    // as it lies in memory, so it relies on a little-endian machine.
    const int32_t negative = -picture.height;
    std::memcpy (&topDown[22], &negative, 4);

    QuarnSimpleImage image {};
    ImageFailure failure {};
    const ImagePixels a = DecodeBMP (&image, OpenImageBytes ("up.bmp", bottomUp), &failure);
    // Reuses the same description, so the height checked below is the one set by the top-down
    // file.
    const ImagePixels b = DecodeBMP (&image, OpenImageBytes ("down.bmp", topDown), &failure);
    EXPECT_EQ (image.height, picture.height);
    EXPECT_EQ (a, b);
}

TEST (ImageDecode, RecoverableJpegDamageWarnsOnceWithTheFileName)
{
    std::vector<uint8_t> jpeg = WriteJPEG (ColourPicture (), 90);
    // The first marker takes two bytes, so the zeros land between it and the next marker, where
    // the JPEG library skips them and reports how many it skipped.
    jpeg.insert (jpeg.begin () + 2, {0, 0});  // stray bytes before the second marker
    // The counter runs on across tests, so only its growth during this decode is checked.
    const int warnings = WarningCount ();
    testing::internal::CaptureStderr ();
    QuarnSimpleImage image {};
    int format;
    ImageFailure failure {};
    const ImagePixels pixels = DecodeImage (&image, OpenImageBytes ("stray.jpg", jpeg), &format, &failure);
    const std::string err = testing::internal::GetCapturedStderr ();
    // 7 x 5 pixels of 3 bytes make 105 bytes: the damage costs no pixels.
    EXPECT_EQ (pixels.size (), 7u * 5 * 3);
    EXPECT_EQ (WarningCount (), warnings + 1);
    EXPECT_NE (err.find ("warning: stray.jpg: Corrupt JPEG data: 2 extraneous bytes"), std::string::npos) << err;
}

// A JPEG cut inside its rows decodes whole, the rows after the cut as the library fills them in,
// with one warning naming the file.
TEST (ImageDecode, ACutJpegDecodesWithAWarning)
{
    const std::vector<uint8_t> jpeg = WriteJPEG (ColourPicture (), 90);
    // A JPEG ends with a two-byte end marker, so cutting eight bytes also takes the last six
    // before it.
    const std::vector<uint8_t> cut (jpeg.begin (), jpeg.end () - 8);  // into the rows' data
    const int warnings = WarningCount ();
    testing::internal::CaptureStderr ();
    QuarnSimpleImage image {};
    int format;
    ImageFailure failure {};
    const ImagePixels pixels = DecodeImage (&image, OpenImageBytes ("cut.jpg", cut), &format, &failure);
    const std::string err = testing::internal::GetCapturedStderr ();
    EXPECT_EQ (pixels.size (), 7u * 5 * 3) << failure.text;
    EXPECT_EQ (image.width, 7);
    EXPECT_EQ (image.height, 5);
    EXPECT_EQ (WarningCount (), warnings + 1);
    // Compares all that was written to stderr, where the test above only searches it, so any extra
    // line fails here.
    EXPECT_EQ (err, "warning: cut.jpg: Premature end of JPEG file: the rows after it are filled in by the decoder\n");
}

// Damaged files: a byte string, and the message the decoder must give.
struct DamagedCase {
    const char* name;
    std::vector<uint8_t> bytes;
    // Parentheses that belong to the message are escaped. Only the start of the message has to
    // match, so a pattern may stop before its end.
    const char* message;                  // regex of the message, after the file name
};

// Overwrites bytes in place without changing the length, so the patch must end within the bytes.
// The parameter is a copy, which lets many cases start from one undamaged file.
std::vector<uint8_t> Patched (std::vector<uint8_t> bytes, size_t at, std::vector<uint8_t> patch)
{
    std::copy (patch.begin (), patch.end (), bytes.begin () + long (at));
    return bytes;
}

// Keeps the first length bytes. A length beyond the end would append zeros instead of cutting.
std::vector<uint8_t> Cut (std::vector<uint8_t> bytes, size_t length)
{
    bytes.resize (length);
    return bytes;
}

std::vector<uint8_t> Concat (std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert (a.end (), b.begin (), b.end ());
    return a;
}

// The PNG with another width in its header, the header's checksum made good again.
std::vector<uint8_t> WithPngWidth (std::vector<uint8_t> bytes, uint32_t width)
{
    // PNG stores numbers high byte first: 8193 is 0x2001 and becomes 0, 0, 0x20, 0x01.
    const uint8_t big[4] = {uint8_t (width >> 24), uint8_t (width >> 16), uint8_t (width >> 8), uint8_t (width)};
    // The width follows the 8-byte signature, the 4-byte chunk length and the 4-byte chunk name: 8
    // + 4 + 4 = 16.
    std::memcpy (&bytes[16], big, 4);
    const uLong crc = crc32 (0, &bytes[12], 17);  // "IHDR" and its 13 bytes
    const uint8_t sum[4] = {uint8_t (crc >> 24), uint8_t (crc >> 16), uint8_t (crc >> 8), uint8_t (crc)};
    // The checksum follows the bytes it covers: 12 + 17 = 29. Left stale, it would make the file a
    // checksum case like crc.png, and the size limit would not be what is tested.
    std::memcpy (&bytes[29], sum, 4);
    return bytes;
}

// A TGA header of a true-colour image of the type, size and depth, followed by body.
std::vector<uint8_t> Tga (int type, int width, int height, int depth, const std::vector<uint8_t>& body)
{
    // An 18-byte header, which is why the messages below give byte offset 18 for the first pixel
    // data. Sizes are two bytes, low byte first: 9000 is 0x2328 and becomes 0x28, 0x23.
    return Concat ({0, 0, uint8_t (type), 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t (width), uint8_t (width >> 8),
                    uint8_t (height), uint8_t (height >> 8), uint8_t (depth), 0},
                   body);
}

std::vector<DamagedCase> DamagedCases ()
{
    const RasterImage picture = ColourPicture ();
    // The BMP cases patch these offsets, low byte first: 10 pixel data offset, 14 information
    // header size, 18 width, 22 height, 28 bits per pixel, 30 compression. So {0xA0, 0x86, 0x01,
    // 0} at 10 is 0x186A0, or 100000. The file has 54 + 5 * 24 = 174 bytes; less 10, 110 remain
    // for the rows. The 117 needed are 4 * 24 + 21, as the last row's padding is not counted.
    const std::vector<uint8_t> bmp = WriteBMP (picture, 24);
    const std::vector<uint8_t> jpeg = WriteJPEG (ColourPicture (64, 48), 90);
    const std::vector<uint8_t> png = WritePNG (picture);
    // In run-length TGA the top bit of a packet's first byte marks a run and the low seven bits
    // hold the count less one. 0x84 is a run of 5, 0x81 a run of 2, and 0x03 is 4 literal pixels,
    // or 12 bytes at 24 bits. A packet covers at most 128 pixels, so the 5 bytes of tiny.tga can't
    // fill 8192 x 8192 = 67108864 pixels, and the decoder must say so from the sizes.
    return {
        {"empty.bmp", {}, "File Header reading failed \\(the file is empty"},
        {"text.txt", {'h', 'e', 'l', 'l', 'o', '\n'}, "not a BMP, TGA, JPEG or PNG image \\(Not a JPEG file"},
        {"short.bmp", {'B', 'M', 0, 0, 0, 0}, "File Header reading failed \\(6 of 14 bytes"},
        {"offset.bmp", Patched (bmp, 10, {0xA0, 0x86, 0x01, 0}), "Bitmap Header reading failed \\(pixel data offset 100000 is past the end"},
        {"nohead.bmp", Patched (bmp, 10, {20, 0, 0, 0}), "Bitmap Header reading failed \\(pixel data offset 20 leaves no room"},
        {"info.bmp", Patched (bmp, 14, {12, 0, 0, 0}), "Bitmap Header reading failed \\(information header of 12 bytes"},
        {"depth.bmp", Patched (bmp, 28, {16, 0}), "Bitmap Header reading failed \\(16 bits per pixel"},
        {"wide.bmp", Patched (bmp, 18, {0, 0, 1, 0}), "Bitmap Header reading failed \\(size 65536 x 5"},
        {"flat.bmp", Patched (bmp, 22, {0, 0, 0, 0}), "Bitmap Header reading failed \\(size 7 x 0"},
        {"rle8.bmp", Patched (bmp, 30, {1, 0, 0, 0}), "Bitmap Header reading failed \\(compression 1"},
        {"cut.bmp", Cut (bmp, bmp.size () - 10), "Bitmap reading failed \\(5 rows of 21 bytes need 117 bytes at byte offset 54, 110 remain"},
        {"sizeless.tga", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0}, "File Header reading failed \\(2 of 6 bytes"},
        {"zero.tga", Tga (2, 0, 5, 24, {}), "Invalid TGA file \\(size 0 x 5"},
        {"huge.tga", Tga (2, 9000, 5, 24, {}), "Invalid TGA file \\(size 9000 x 5"},
        {"depth.tga", Tga (2, 7, 5, 16, std::vector<uint8_t> (70)), "Invalid TGA file \\(16 bits per pixel"},
        {"mapped.tga", Patched (Tga (1, 7, 5, 8, {}), 1, {1}), "not a BMP, TGA, JPEG or PNG image"},
        {"cut.tga", Tga (2, 7, 5, 24, std::vector<uint8_t> (104)), "TGA reading failed \\(105 bytes of pixels expected at byte offset 18, 104 remain"},
        // 2 x 2 pixels: a run of 5 passes the last pixel.
        {"overrun.tga", Tga (10, 2, 2, 24, {0x84, 1, 2, 3}), "Too many pixels read \\(the packet at byte offset 18 holds 5 pixels, 4 remain"},
        {"ends.tga", Tga (10, 2, 2, 24, {0x81, 1, 2, 3}), "Could not read RLE header \\(end of file at byte offset 22 after 2 of 4 pixels"},
        {"raw.tga", Tga (10, 2, 2, 24, {0x03, 1, 2, 3, 4, 5, 6}), "TGA reading failed \\(the packet at byte offset 18 needs 12 bytes, 6 remain"},
        {"tiny.tga", Tga (10, 8192, 8192, 32, {0xFF, 1, 2, 3, 4}), "TGA reading failed \\(5 bytes at byte offset 18 cannot hold 67108864"},
        {"head.jpg", Cut (jpeg, 40), "not a BMP, TGA, JPEG or PNG image \\(Premature end of JPEG file"},
        {"cut.png", Cut (png, png.size () - 20), "PNG: .+"},
        {"signature.png", Cut (png, 8), "PNG: .+"},
        {"crc.png", Patched (png, 29, {uint8_t (png[29] ^ 0xFF)}), "PNG: .+"},
        {"huge.png", WithPngWidth (png, 8193), "PNG: 8193 x 5 pixels; at most 8192 pixels a side expected"},
    };
}

// A damaged file gives no pixels and its reason, names the file, leaves the description's sizes as
// they were and rewinds the file; the process goes on.
TEST (ImageDecode, DamagedFilesGiveNoPixelsAndAMessage)
{
    for (const DamagedCase& c : DamagedCases ()) {
        SCOPED_TRACE (c.name);
        ArchiveFile* file = OpenImageBytes (c.name, c.bytes);
        QuarnSimpleImage image {};
        // Values set beforehand, so that a decoder which fills in or clears the sizes before it
        // finds the damage is caught.
        image.width = 3;
        image.height = 2;
        image.bitsPerPixel = 32;
        int format;
        ImageFailure failure {};
        const ImagePixels pixels = DecodeImage (&image, file, &format, &failure);
        EXPECT_TRUE (pixels.empty ());
        // The pattern is anchored at the start, so the message must begin with the file name. The
        // name goes in unescaped, and its dot matches any character.
        EXPECT_TRUE (std::regex_search (failure.text, std::regex (std::string ("^") + c.name + ": " + c.message)))
            << failure.text;
        EXPECT_EQ (image.width, 3);
        EXPECT_EQ (image.height, 2);
        EXPECT_EQ (image.bitsPerPixel, 32);
        EXPECT_EQ (file->position, file->start);
    }
}

// A frame's file name is the prefix, the frame number and the suffix, the number padded with zeros
// to digitCount places.
TEST (ImageDecode, FrameFileNames)
{
    struct Case {
        // With 0 the name is used alone, without number or suffix. From 1 to 3 it is the least
        // number of digits: frame 7 at 3 gives 007, and 1234 keeps its four. The values 4 and -1
        // must be refused.
        int digitCount;
        int frame;
        const char* expected;             // nullptr: no name
    };
    const Case cases[] = {
        {0, 0, "Demo/pic"}, {1, 5, "Demo/pic5.tga"}, {1, 12, "Demo/pic12.tga"}, {2, 0, "Demo/pic00.tga"},
        {2, 2, "Demo/pic02.tga"}, {3, 7, "Demo/pic007.tga"}, {3, 1234, "Demo/pic1234.tga"}, {4, 1, nullptr},
        {-1, 1, nullptr},
    };
    QuarnSimpleImage image {};
    std::strcpy (image.name, "Demo/pic");
    std::strcpy (image.suffix, ".tga");
    for (const Case& c : cases) {
        image.digitCount = c.digitCount;
        char name[64];
        const bool made = ImageFrameFileName (&image, c.frame, name, sizeof name);
        EXPECT_EQ (made, c.expected != nullptr) << c.digitCount;
        // The buffer is not initialised, so it is read only when a name was made.
        if (made && c.expected != nullptr) {
            EXPECT_STREQ (name, c.expected);
        }
    }
    // Too small on purpose: "Demo/pic01.tga" needs 14 characters and a terminator, and the call
    // must refuse rather than give a shortened name.
    char small[8];
    image.digitCount = 2;
    EXPECT_FALSE (ImageFrameFileName (&image, 1, small, sizeof small));
}

// Image names as exporters write them, against an archive that holds the files elsewhere.
TEST (ImagePaths, NamesAsExportersWriteThemFindTheirFiles)
{
    std::vector<uint8_t> archive;
    std::string error;
    std::vector<ArchiveEntryData> entries;
    // Only the names matter here; each entry holds a single byte, as nothing is decoded.
    for (const char* name : {"Demo/Objects/Images/wood.jpg", "Demo/Objects/wood.jpg", "Demo/Textures/Metal.PNG",
                             "Demo/stone.tga", "Images/stone.tga", "Demo/wave00.tga", "Demo/wave01.tga"})
        entries.push_back ({name, {1}});
    ASSERT_TRUE (BuildArchive (entries, false, &archive, &error)) << error;
    char message[256];
    ASSERT_TRUE (OpenArchiveFromMemory (archive.data (), archive.size (), "test.dat", message, sizeof message));

    struct Case {
        const char* name;
        // The object file that refers to the image; its folder is where "beside the object"
        // starts.
        const char* object;
        int how;
        // The archive's own spelling of the name, so metal.png is answered with Metal.PNG; empty
        // when nothing is found.
        const char* found;
    } cases[] = {
        {"Demo/stone.tga", "Demo/Objects/box.lwo", kImageFoundExactly, "Demo/stone.tga"},
        {"Images/wood.jpg", "Demo/Objects/box.lwo", kImageFoundBesideObject, "Demo/Objects/Images/wood.jpg"},
        {"C:Users/me/scene/Images/wood.jpg", "Demo/Objects/box.lwo", kImageFoundBesideObject,
         "Demo/Objects/Images/wood.jpg"},
        {"C:\\Users\\me\\wood.jpg", "Demo/Objects/box.lwo", kImageFoundBesideObject, "Demo/Objects/wood.jpg"},
        {"../stone.tga", "Demo/Objects/box.lwo", kImageFoundBesideObject, "Demo/stone.tga"},
        {"Q:ASSIMP/test/stone.tga", "box.lwo", kImageFoundByFileName, "Demo/stone.tga"},
        {"/home/me/metal.png", "Demo/Objects/box.lwo", kImageFoundByFileName, "Demo/Textures/Metal.PNG"},
        {"C:Users/me/missing.jpg", "Demo/Objects/box.lwo", kImageNotFound, ""},
        {"../../../stone.tga", "Demo/Objects/box.lwo", kImageFoundBesideObject, "Demo/stone.tga"},
    };
    // The rows cover an exact name, leading folders dropped until the rest fits beside the object
    // (C:Users/me/scene/Images/wood.jpg is found as Images/wood.jpg there), steps up with "..",
    // and last the bare file name anywhere in the archive. The order counts: wood.jpg lies in two
    // folders, and the longer match decides between them.
    for (const Case& c : cases) {
        SCOPED_TRACE (c.name);
        char found[256] = "";
        EXPECT_EQ (FindImageFile (c.name, c.object, found, sizeof found), c.how);
        EXPECT_STREQ (found, c.found);
    }

    // A description follows the file found, with one warning naming both; a sequence keeps its
    // numbering and takes the found folder.
    QuarnSimpleImage still {};
    std::strcpy (still.name, "C:Users/me/Images/wood.jpg");
    still.endFrame = 1;
    QuarnSimpleImage sequence {};
    // For a sequence the name is only the prefix: with two digits and the suffix it stands for
    // wave00.tga and wave01.tga, which the archive holds under Demo.
    std::strcpy (sequence.name, "D:\\render\\wave");
    std::strcpy (sequence.suffix, ".tga");
    sequence.digitCount = 2;
    sequence.endFrame = 2;
    const int warnings = WarningCount ();
    testing::internal::CaptureStderr ();
    EXPECT_TRUE (FindImageFiles (&still, "Demo/Objects/box.lwo"));
    EXPECT_TRUE (FindImageFiles (&sequence, "Demo/Objects/box.lwo"));
    const std::string told = testing::internal::GetCapturedStderr ();
    EXPECT_STREQ (still.name, "Demo/Objects/Images/wood.jpg");
    EXPECT_STREQ (sequence.name, "Demo/wave");
    EXPECT_STREQ (sequence.suffix, ".tga");
    // One warning for each description, so the sequence counts once and not once per frame.
    EXPECT_EQ (WarningCount (), warnings + 2);
    EXPECT_NE (told.find ("Object Demo/Objects/box.lwo: image \"C:Users/me/Images/wood.jpg\" is not in the archive; "
                          "\"Demo/Objects/Images/wood.jpg\" is used"),
               std::string::npos)
        << told;

    QuarnSimpleImage missing {};
    std::strcpy (missing.name, "C:nowhere.jpg");
    missing.endFrame = 1;
    // When no file is found the call reports it by its result and leaves the name as it was.
    EXPECT_FALSE (FindImageFiles (&missing, "Demo/box.lwo"));
    EXPECT_STREQ (missing.name, "C:nowhere.jpg");
    CloseArchive ("test.dat");
}

// The shared table: the same files share an entry; one image past the last entry is refused
// before anything is loaded (so no GL context is needed here).
TEST (ImageTableTest, SharesEntriesAndRefusesImagesPastTheLast)
{
    // Static storage keeps the whole render buffer off the stack and starts it zeroed, so the
    // fields not set below are zero in every entry.
    static QuarnRenderBuffer state {};
    for (int i = 0; i < kMaxTextures; ++i) {
        QuarnSimpleImage& entry = state.textures.images[i];
        std::snprintf (entry.name, sizeof entry.name, "Demo/tex%d.tga", i);
        entry.endFrame = 1;
    }
    // The table is now full: a lookup can only return an entry that is there or fail.
    state.textures.imageCount = kMaxTextures;

    QuarnSimpleImage known {};
    std::strcpy (known.name, "Demo/tex77.tga");
    known.endFrame = 1;
    // The result is the entry's index, so the image named tex77 must come back as 77 even with no
    // room left.
    EXPECT_EQ (FindOrLoadImage (&state, &known, &state.settings, MustSucceed ()), 77);

    // The same prefix with another suffix names other files.
    QuarnSimpleImage sequence = known;
    // Now a numbered sequence that shares only the prefix with entry 77. Matching by name alone
    // would wrongly return 77 here.
    sequence.digitCount = 2;
    std::strcpy (sequence.suffix, ".bmp");
    QuarnError error {};
    EXPECT_EQ (FindOrLoadImage (&state, &sequence, &state.settings, &error), -1);
    EXPECT_STREQ (error.message, "Demo/tex77.tga: more than 128 images; the texture table is full");
    // The refused image must not be counted, or later lookups would run past the last entry.
    EXPECT_EQ (state.textures.imageCount, kMaxTextures);
}

}  // namespace
