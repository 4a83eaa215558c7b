// Envelope blocks: an ".env" file, then the same text read as two consecutive blocks, each curve
// evaluated around its keys.
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "assets/envelope.h"
#include "base/archive.h"
#include "base/status.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
void Evaluate (const Envelope& envelope)
{
    for (float t : {-1e30f, -10.0f, -0.5f, 0.0f, 0.3f, 1.0f, 7.5f, 1e30f, NAN, INFINITY})
        EvaluateEnvelope (&envelope, t);
    for (int k = 0; k < envelope.keyCount && k < 64; ++k)
        EvaluateEnvelope (&envelope, envelope.keys[k].time + 1e-3f);
}

// A refusal says what is wrong and leaves the envelopes without keys.
void CheckRefusal (const QuarnError& error, const Envelope* envelopes, int count)
{
    if (error.message[0] == 0)
        __builtin_trap ();
    for (int i = 0; i < count; ++i)
        if (envelopes[i].keys != nullptr || envelopes[i].keyCount != 0)
            __builtin_trap ();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (!OpenInputAsEntry ("Env/fuzz.env", data, size))
        return 0;
    Envelope one {};
    QuarnError error {};
    if (LoadEnvelopeFile (&one, "Env/fuzz.env", &error))
        Evaluate (one);
    else
        CheckRefusal (error, &one, 1);
    FreeEnvelope (&one);

    Envelope two[2] {};
    ArchiveFile* file = nullptr;
    if (FileOpenChecked ("Env/fuzz.env", &file, &error)) {
        FileRewind (file);
        error = QuarnError {};
        if (ReadEnvelopes (file, two, 2, nullptr, &error)) {
            Evaluate (two[0]);
            Evaluate (two[1]);
        } else {
            CheckRefusal (error, two, 2);
        }
    }
    FreeEnvelope (&two[0]);
    FreeEnvelope (&two[1]);
    CloseArchive (nullptr);
    return 0;
}
