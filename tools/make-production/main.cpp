// make-production: generates the sample production, every archive file into a folder and the
// soundtrack beside it. Usage: make-production DATA_DIR SOUNDTRACK.mp3
#include <cstdio>
#include <fstream>

#include "tools/make-production/film.h"
#include "tools/make-production/music.h"
#include "tools/make-production/objects.h"
#include "tools/make-production/production.h"
#include "tools/make-production/scenes.h"
#include "tools/make-production/textures.h"
#include "tools/writers/mp3_writer.h"


// Collects the scripts, glow programs, textures, objects and scenes in one Production, writes that
// to the data folder, then synthesizes the soundtrack and encodes it to the second path. Wrong
// usage returns 2, and a reported failure stops the run with 1. The folder is written first, so it
// stays behind if the soundtrack fails.
int main (int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf (stderr, "usage: make-production DATA_DIR SOUNDTRACK.mp3\n");
        return 2;
    }
    Production production;
    AddTimelineScript (&production);
    AddClipScript (&production);
    AddGlowPrograms (&production);
    AddTextures (&production);
    AddObjects (&production);
    AddScenes (&production);

    std::string error;
    if (!WriteProduction (production, argv[1], &error)) {
        std::fprintf (stderr, "make-production: %s\n", error.c_str ());
        return 1;
    }

    const std::vector<int16_t> pcm = SynthesizeSoundtrack ();
    std::vector<uint8_t> mp3;
    // The samples are interleaved stereo, so the frame count is half the vector's size.
    if (!EncodeMp3 ({pcm.data (), pcm.size () / 2, 2, kSampleRate}, kMp3DefaultBitrate, &mp3, &error)) {
        std::fprintf (stderr, "make-production: %s\n", error.c_str ());
        return 1;
    }
    std::ofstream out (argv[2], std::ios::binary);
    out.write (reinterpret_cast<const char*> (mp3.data ()), std::streamsize (mp3.size ()));
    // Closing before the test flushes the buffer, so a write that fails only then is still
    // reported.
    out.close ();
    if (!out) {
        std::fprintf (stderr, "make-production: %s: cannot write\n", argv[2]);
        return 1;
    }
    return 0;
}
