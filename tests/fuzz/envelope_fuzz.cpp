// Envelope blocks: an ".env" file, then the same text read as two consecutive blocks, each curve
// evaluated around its keys.
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "assets/envelope.h"
#include "base/archive.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
void Evaluate (const Envelope& envelope)
{
    for (float t : {-1e30f, -10.0f, -0.5f, 0.0f, 0.3f, 1.0f, 7.5f, 1e30f, NAN, INFINITY})
        EvaluateEnvelope (&envelope, t);
    for (int k = 0; k < envelope.keyCount && k < 64; ++k)
        EvaluateEnvelope (&envelope, envelope.keys[k].time + 1e-3f);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (!OpenInputAsEntry ("Env/fuzz.env", data, size))
        return 0;
    Envelope one {};
    RunReader ([&] {
        LoadEnvelopeFile (&one, "Env/fuzz.env");
        Evaluate (one);
    });
    FreeEnvelope (&one);
    Envelope two[2] {};
    RunReader ([&] {
        ArchiveFile* file = FileOpen ("Env/fuzz.env", "r");
        FileRewind (file);
        ReadEnvelopes (file, two, 2);
        Evaluate (two[0]);
        Evaluate (two[1]);
    });
    FreeEnvelope (&two[0]);
    FreeEnvelope (&two[1]);
    CloseArchive (nullptr);
    return 0;
}
