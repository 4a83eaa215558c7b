// The image decoders, chosen by content as the texture loader chooses them: BMP, TGA, JPEG, PNG.
#include <cstdint>

#include "assets/image.h"
#include "assets/image_decode.h"
#include "base/archive.h"
#include "base/status.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (!OpenInputAsEntry ("Tex/fuzz.img", data, size))
        return 0;
    ArchiveFile* file = nullptr;
    QuarnError error {};
    if (!FileOpenChecked ("Tex/fuzz.img", &file, &error))
        __builtin_trap ();  // the entry was just made
    QuarnSimpleImage image {};
    int format = 0;
    ImageFailure failure;
    ImagePixels pixels = DecodeImage (&image, file, &format, &failure);
    // A failure says what is wrong and leaves the sizes alone; a block is exactly what they say.
    if (pixels.empty () ? failure.text[0] == 0 || image.width != 0
                        : pixels.size () != size_t (image.width) * size_t (image.height) * size_t (image.bitsPerPixel / 8))
        __builtin_trap ();
    CloseArchive (nullptr);
    return 0;
}
