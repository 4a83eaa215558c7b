// The soundtrack: "Ondrel.mp3" beside the archive, held in memory and played from the first frame.
#pragma once

#include <cstddef>

constexpr size_t kMaxMusicBytes = 256u << 20;  // larger files are refused as not music
constexpr char kMusicFileName[] = "Ondrel.mp3";  // in the working folder, beside the archive

// Opens the audio device and prepares the stream from a copy of the file in memory. A missing
// device or file is reported with a message box, followed on stderr by a line that says what
// happened in plain words (the file named as lying beside archiveName), and the demo plays on
// without music. Quiet (the user chose no music) reports nothing.
void MusicInit (const char* archiveName, bool quiet);

// Starts the stream from its beginning (nothing when there is no stream).
void MusicStart ();

// Plays the stream from ms into it (from its start when ms is 0); past the music's end it stays
// silent. True when it plays.
bool MusicStartAt (int ms);

// Moves the music to ms into it, playing or paused as it was; an ended stream plays again from
// there. Past the music's end it stops. True when it plays (or is paused) afterwards.
bool MusicSeek (int ms);

// Pauses or resumes the music.
void MusicPause (bool paused);

// The stream's position in ms as the mixer last advanced it; negative when there is none.
double MusicPositionMs ();

// Frees the stream, then the device; harmless when there is none.
void MusicFree ();

// True while the stream plays.
bool MusicPlaying ();

// The soundtrack's bytes as read from the file (nullptr and 0 when there is none); valid until
// MusicFree.
const unsigned char* MusicBytes (size_t* length);
