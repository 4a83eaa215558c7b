// The image decoders, chosen by content as the texture loader chooses them: BMP, TGA, JPEG.
#include <cstdint>

#include "assets/image.h"
#include "assets/image_decode.h"
#include "core/archive.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (!OpenInputAsEntry ("Tex/fuzz.img", data, size))
        return 0;
    RunReader ([&] {
        QuarnSimpleImage image {};
        int format = 0;
        ImagePixels pixels = DecodeImage (&image, FileOpen ("Tex/fuzz.img", "rb"), &format);
        if (pixels.size () != size_t (image.width) * size_t (image.height) * size_t (image.bitsPerPixel / 8))
            __builtin_trap ();  // the block must be exactly what the sizes say
    });
    CloseArchive (nullptr);
    return 0;
}
