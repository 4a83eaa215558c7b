// Decoding cost of a 1024 x 1024 texture in each format the loader reads.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "assets/image.h"
#include "assets/image_decode.h"
#include "base/archive.h"
#include "base/status.h"
#include "tools/writers/archive_writer.h"
#include "tools/writers/image_writer.h"

namespace {

// A picture with smooth areas and hard edges, so that run-length files hold both packet kinds.
RasterImage TexturePicture (int channels)
{
    return MakeRasterImage (1024, 1024, channels, [channels] (int x, int y, uint8_t* p) {
        // Rows 0 to 63 are flat, rows 64 to 127 are not, and so on. In a flat row every pixel is
        // the same, such as 90, 130, 170; elsewhere x ^ y changes its lowest bit at each step in
        // x, so no two neighbours in a row are equal. The cast wraps sums above 255.
        const bool band = (y / 64) % 2 == 0;
        for (int c = 0; c < channels; ++c)
            p[c] = uint8_t (band ? 90 + 40 * c : (x ^ y) + c * 50);
    });
}

void DecodeBench (benchmark::State& state, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> archive;
    std::string error;
    BuildArchive ({{"texture", bytes}}, false, &archive, &error);
    char message[256];
    // Opening happens once, before the loop, so the timing covers decoding and not the archive.
    // The vector lives until after CloseArchive.
    OpenArchiveFromMemory (archive.data (), archive.size (), "bench.dat", message, sizeof message);
    ArchiveFile* file = nullptr;
    QuarnError failed {};
    if (!FileOpenChecked ("texture", &file, &failed)) {
        state.SkipWithError (failed.message);
        return;
    }
    for (auto _ : state) {
        QuarnSimpleImage image {};
        int format;
        ImageFailure failure;
        ImagePixels pixels = DecodeImage (&image, file, &format, &failure);
        benchmark::DoNotOptimize (pixels.data ());
    }
    // This counts encoded bytes, not pixels, so a format that packs the picture smaller shows a
    // lower byte rate for the same time. Compare formats by time.
    state.SetBytesProcessed (int64_t (state.iterations ()) * int64_t (bytes.size ()));
    CloseArchive (nullptr);
}

// The macro puts its arguments inside the benchmark's function, so the picture is built and
// encoded on each call of it, but ahead of the timed loop.
BENCHMARK_CAPTURE (DecodeBench, bmp24, WriteBMP (TexturePicture (3), 24))->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (DecodeBench, tga32, WriteTGA (TexturePicture (4), 32, false))->Unit (benchmark::kMillisecond);
// Same picture and depth as tga32, so the difference between the two is the cost of the run-length
// packets.
BENCHMARK_CAPTURE (DecodeBench, tga32rle, WriteTGA (TexturePicture (4), 32, true))->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (DecodeBench, jpeg, WriteJPEG (TexturePicture (3), 90))->Unit (benchmark::kMillisecond);

}  // namespace
