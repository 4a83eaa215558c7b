// Music playback: the mp3 read whole into memory and played through the platform's audio stream.
#include "shell/music.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/input_file.h"
#include "base/report.h"
#include "platform/platform.h"

namespace {

constexpr const char* kMusicFile = kMusicFileName;

// The one soundtrack of the run on the one audio device, from MusicInit to MusicFree, with what
// MusicInit was told for the messages of the later calls.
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

// Reads the file as an exact byte copy; false (with the reason told) when it cannot. The open
// never waits (a FIFO of that name is refused, not read from).
bool ReadMusicFile ()
{
    struct stat info {};
    char error[600] = "";
    const int fd = OpenInputFile (kMusicFile, false, &info, error, sizeof error);
    if (fd < 0) {
        char what[700];
        struct stat probe {};
        if (lstat (kMusicFile, &probe) != 0 && errno == ENOENT)
            std::snprintf (what, sizeof what, "not found beside %s", archiveShown);
        else
            std::snprintf (what, sizeof what, "%s", error + std::strlen (kMusicFile) + 2);  // "is a FIFO, not a file"
        NoMusicFile (what);
        return false;
    }
    const uint64_t length = uint64_t (info.st_size);
    if (length == 0 || length > kMaxMusicBytes) {
        close (fd);
        NoMusicFile (length == 0 ? "is empty" : "is larger than 256 MiB");
        return false;
    }
    musicBuffer = static_cast<unsigned char*> (std::malloc (size_t (length)));
    size_t got = 0;
    while (musicBuffer != nullptr && got < length) {
        const ssize_t n = read (fd, musicBuffer + got, size_t (length) - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t (n);
    }
    close (fd);
    if (got != length) {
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
