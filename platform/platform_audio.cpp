// The audio device and an mp3 stream played from memory, over SDL2_mixer.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>

#include "platform/platform.h"

// Plays music from memory through SDL2_mixer's single music channel. Opening the device comes
// first, since loading refuses without it; a loaded stream is then played, and pause, seek and
// halt act on whatever the channel holds, not on a given stream. Streams are freed before the
// device is closed.
struct PlatformAudioStream {
    Mix_Music* music;
};

namespace {
constexpr int kFrequency = 44100;
constexpr int kChannels = 2;
// Mix_OpenAudio counts this in sample frames: 2048 at 44100 Hz is about 46 ms per buffer.
constexpr int kChunkBytes = 2048;
// SDL_mixer has one audio device for the whole process: whether it is open now.
bool audioOpen = false;
}  // namespace

bool PlatformAudioOpen (bool dummy, char* error, size_t errorSize)
{
    // A second open succeeds without looking at dummy: the driver chosen first stays.
    if (audioOpen)
        return true;
    // The hint must precede SDL_InitSubSystem, which picks the driver.
    if (dummy)
        SDL_SetHint (SDL_HINT_AUDIODRIVER, "dummy");
    if (SDL_InitSubSystem (SDL_INIT_AUDIO) != 0) {
        std::snprintf (error, errorSize, "%s", SDL_GetError ());
        return false;
    }
    Mix_Init (MIX_INIT_MP3);
    if (Mix_OpenAudio (kFrequency, MIX_DEFAULT_FORMAT, kChannels, kChunkBytes) != 0) {
        std::snprintf (error, errorSize, "%s", Mix_GetError ());
        Mix_Quit ();
        SDL_QuitSubSystem (SDL_INIT_AUDIO);
        return false;
    }
    audioOpen = true;
    return true;
}

PlatformAudioStream* PlatformAudioLoad (const void* bytes, size_t length, char* error, size_t errorSize)
{
    if (!audioOpen) {
        std::snprintf (error, errorSize, "the audio device is not open");
        return nullptr;
    }
    // SDL_RWFromConstMem takes an int, so 2147483647 bytes is the most that survives the cast
    // below.
    if (length > size_t (INT32_MAX)) {
        std::snprintf (error, errorSize, "%zu bytes are more than a stream can hold", length);
        return nullptr;
    }
    SDL_RWops* source = SDL_RWFromConstMem (bytes, int (length));
    // The final 1 hands source to the mixer, which closes it even when loading fails, so it is not
    // closed here.
    Mix_Music* music = source != nullptr ? Mix_LoadMUSType_RW (source, MUS_MP3, 1) : nullptr;
    if (music == nullptr) {
        std::snprintf (error, errorSize, "%s", Mix_GetError ());
        return nullptr;
    }
    return new PlatformAudioStream {music};
}

double PlatformAudioDuration (PlatformAudioStream* stream)
{
    return stream != nullptr ? Mix_MusicDuration (stream->music) : -1.0;
}

bool PlatformAudioPlay (PlatformAudioStream* stream)
{
    return stream != nullptr && Mix_PlayMusic (stream->music, 0) == 0;  // 0 loops: played once
}

bool PlatformAudioPlaying ()
{
    return audioOpen && Mix_PlayingMusic () != 0;
}

double PlatformAudioPosition (PlatformAudioStream* stream)
{
    return stream != nullptr ? Mix_GetMusicPosition (stream->music) : -1.0;
}

bool PlatformAudioSetPosition (double seconds)
{
    return audioOpen && Mix_SetMusicPosition (seconds) == 0;
}

void PlatformAudioPause (bool paused)
{
    if (!audioOpen)
        return;
    if (paused)
        Mix_PauseMusic ();
    else
        Mix_ResumeMusic ();
}

void PlatformAudioHalt ()
{
    if (audioOpen)
        Mix_HaltMusic ();
}

void PlatformAudioFree (PlatformAudioStream* stream)
{
    if (stream == nullptr)
        return;
    // Halts the channel even if another stream is playing on it.
    Mix_HaltMusic ();
    Mix_FreeMusic (stream->music);
    delete stream;
}

void PlatformAudioClose ()
{
    if (!audioOpen)
        return;
    // Undoes PlatformAudioOpen in reverse order; clearing the flag lets a later open start afresh.
    Mix_CloseAudio ();
    Mix_Quit ();
    SDL_QuitSubSystem (SDL_INIT_AUDIO);
    audioOpen = false;
}
