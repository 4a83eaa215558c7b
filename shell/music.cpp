// Music playback: the mp3 read whole into memory and played through the platform's audio stream.
#include "shell/music.h"

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace {

constexpr char kMusicFile[] = "Ondrel.mp3";

PlatformAudioStream* stream = nullptr;
unsigned char* musicBuffer = nullptr;   // must outlive the stream, which plays from it
size_t musicLength = 0;

void NoMusicFile (const char* reason)
{
    std::fprintf (stderr, "%s: %s\n", kMusicFile, reason);
    PlatformMessageBox ("Error", "Brak pilku muzycznego.");
}

// Reads the file as an exact byte copy; false (with the reason told) when it cannot.
bool ReadMusicFile ()
{
    FILE* file = std::fopen (kMusicFile, "rb");
    if (file == nullptr) {
        NoMusicFile ("cannot be opened");
        return false;
    }
    long length = -1;
    if (std::fseek (file, 0, SEEK_END) == 0)
        length = std::ftell (file);
    std::rewind (file);
    if (length <= 0 || size_t (length) > kMaxMusicBytes) {
        std::fclose (file);
        NoMusicFile (length == 0 ? "is empty" : length < 0 ? "cannot be read" : "is larger than 256 MiB");
        return false;
    }
    musicBuffer = static_cast<unsigned char*> (std::malloc (size_t (length)));
    const size_t got = musicBuffer != nullptr ? std::fread (musicBuffer, 1, size_t (length), file) : 0;
    std::fclose (file);
    if (got != size_t (length)) {
        std::free (musicBuffer);
        musicBuffer = nullptr;
        NoMusicFile ("cannot be read whole");
        return false;
    }
    musicLength = got;
    return true;
}

}  // namespace

void MusicInit ()
{
    MusicFree ();
    char error[256] = "";
    // Headless runs have no listener: they decode and play on the dummy driver.
    if (!PlatformAudioOpen (PlatformIsHeadless (), error, sizeof error)) {
        std::fprintf (stderr, "audio device: %s\n", error);
        PlatformMessageBox ("Error", "Inicjacja diwajsu");
        // Still decode and play, unheard, so the stream and its failures behave as with a device.
        if (!PlatformAudioOpen (true, error, sizeof error))
            return;
    }
    if (!ReadMusicFile ())
        return;
    stream = PlatformAudioLoad (musicBuffer, musicLength, error, sizeof error);
    if (stream == nullptr) {
        NoMusicFile (error);
        std::free (musicBuffer);
        musicBuffer = nullptr;
    }
}

void MusicStart ()
{
    if (stream != nullptr && !PlatformAudioPlay (stream))
        std::fprintf (stderr, "%s: playback did not start\n", kMusicFile);
}

void MusicFree ()
{
    PlatformAudioFree (stream);
    stream = nullptr;
    PlatformAudioClose ();
    std::free (musicBuffer);
    musicBuffer = nullptr;
    musicLength = 0;
}

bool MusicPlaying ()
{
    return PlatformAudioPlaying ();
}
