// Music playback: the mp3 read whole into memory and played through the platform's audio stream.
#include "shell/music.h"

#include <cstdio>
#include <cstdlib>

#include "base/report.h"
#include "platform/platform.h"

namespace {

constexpr char kMusicFile[] = "Ondrel.mp3";

PlatformAudioStream* stream = nullptr;
unsigned char* musicBuffer = nullptr;   // must outlive the stream, which plays from it
size_t musicLength = 0;

const char* archiveShown = "demo.dat";  // the archive the file lies beside, for the messages
bool quietInit = false;

// A failure the run goes on past: a warning with the box's own text and, on its next line, what
// happened in plain words; the box too where there is a display. --quiet silences all of it.
void MusicWarning (const char* boxText, const char* plain)
{
    Warning ("%s\n%s", boxText, plain);
    if (!WarningsQuiet ())
        PlatformMessageBoxOnDisplay ("Error", boxText);
}

void NoMusicFile (const char* what)
{
    if (quietInit)
        return;
    char plain[900];
    std::snprintf (plain, sizeof plain, "%s %s: playing without music", kMusicFile, what);
    MusicWarning ("Brak pilku muzycznego.", plain);
}

// Reads the file as an exact byte copy; false (with the reason told) when it cannot.
bool ReadMusicFile ()
{
    FILE* file = std::fopen (kMusicFile, "rb");
    if (file == nullptr) {
        char what[600];
        std::snprintf (what, sizeof what, "not found beside %s", archiveShown);
        NoMusicFile (what);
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

void MusicInit (const char* archiveName, bool quiet)
{
    MusicFree ();
    archiveShown = archiveName;
    quietInit = quiet;
    char error[256] = "";
    // Headless runs have no listener: they decode and play on the dummy driver.
    if (!PlatformAudioOpen (PlatformIsHeadless (), error, sizeof error)) {
        if (!quiet) {
            char plain[400];
            std::snprintf (plain, sizeof plain, "no audio device (%s): playing without music", error);
            MusicWarning ("Inicjacja diwajsu", plain);
        }
        // Still decode and play, unheard, so the stream and its failures behave as with a device.
        if (!PlatformAudioOpen (true, error, sizeof error))
            return;
    }
    if (!ReadMusicFile ())
        return;
    stream = PlatformAudioLoad (musicBuffer, musicLength, error, sizeof error);
    if (stream == nullptr) {
        char what[400];
        std::snprintf (what, sizeof what, "is not music the decoder can play (%s)", error);
        NoMusicFile (what);
        std::free (musicBuffer);
        musicBuffer = nullptr;
    }
}

void MusicStart ()
{
    if (stream != nullptr && !PlatformAudioPlay (stream))
        std::fprintf (stderr, "%s: playback did not start\n", kMusicFile);
}

bool MusicStartAt (int ms)
{
    if (stream == nullptr)
        return false;
    const double length = PlatformAudioDuration (stream);
    if (length >= 0.0 && ms >= length * 1000.0)
        return false;
    if (!PlatformAudioPlay (stream)) {
        std::fprintf (stderr, "%s: playback did not start\n", kMusicFile);
        return false;
    }
    if (ms > 0 && !PlatformAudioSetPosition (ms * 0.001))
        std::fprintf (stderr, "%s: playback cannot start at %d ms: playing from its start\n", kMusicFile, ms);
    return true;
}

bool MusicSeek (int ms)
{
    if (stream == nullptr)
        return false;
    const double length = PlatformAudioDuration (stream);
    if (ms < 0 || (length >= 0.0 && ms >= length * 1000.0)) {
        PlatformAudioHalt ();
        return false;
    }
    if (PlatformAudioPlaying ())
        return PlatformAudioSetPosition (ms * 0.001) || MusicStartAt (ms);
    return MusicStartAt (ms);
}

void MusicPause (bool paused)
{
    if (stream != nullptr)
        PlatformAudioPause (paused);
}

double MusicPositionMs ()
{
    if (stream == nullptr || !PlatformAudioPlaying ())
        return -1.0;
    const double seconds = PlatformAudioPosition (stream);
    return seconds < 0.0 ? -1.0 : seconds * 1000.0;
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

const unsigned char* MusicBytes (size_t* length)
{
    *length = stream != nullptr ? musicLength : 0;
    return stream != nullptr ? musicBuffer : nullptr;
}
