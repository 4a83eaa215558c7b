// The clip script reader. The archive holds the script and one envelope, "Env/Fade.env"; pictures
// need textures, so "load texture" ends at its file (unless the script itself decodes as one). The
// clip programs are compiled by the driver and left out here: the harness has no GL context.
#include <cstdint>
#include <string>
#include <vector>

#include "base/archive.h"
#include "base/report.h"
#include "base/status.h"
#include "core/render_buffer.h"
#include "effects/clip_programs.h"
#include "effects/clips.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/writers/archive_writer.h"
#include "tests/engine_record.h"

bool BuildClipPrograms (QuarnClipState*, QuarnError*) { return true; }

namespace {
const char kFade[] = "{ Envelope\n  2\n  Key 0 0 0 0 0 0 0 0 0\n  Key 1 2 3 0 0 0 0 0 0\n  Behaviors 1 1\n}\n";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::vector<uint8_t> image;
    std::string error;
    if (!BuildArchive ({{kClipScript, std::vector<uint8_t> (data, data + size)},
                        {"Env/Fade.env", std::vector<uint8_t> (kFade, kFade + sizeof kFade - 1)}},
                       false, &image, &error))
        return 0;
    char message[256];
    if (!OpenArchiveFromMemory (image.data (), image.size (), "fuzz.dat", message, sizeof message))
        return 0;
    SetWarningsQuiet (true);
    QuarnRenderBuffer* state = TestEngineRecord ();
    QuarnError refusal {};
    if (!LoadClipScript (kClipScript, &state->settings, &state->clips, &refusal)) {
        // A refusal says what is wrong and gives back every picture and envelope it loaded.
        const QuarnClipState& clips = state->clips;
        if (refusal.message[0] == 0 || clips.imageCount + clips.envelopeCount + clips.clipCount != 0)
            __builtin_trap ();
    }
    ReleaseClipScript (&state->clips);
    CloseArchive (nullptr);
    return 0;
}
