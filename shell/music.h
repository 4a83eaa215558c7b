// The soundtrack: "Ondrel.mp3" beside the archive, held in memory and played from the first frame.
#pragma once

#include <cstddef>

constexpr size_t kMaxMusicBytes = 256u << 20;  // larger files are refused as not music

// Opens the audio device and prepares the stream from a copy of the file in memory. A missing
// device or file is reported with a message box, followed on stderr by a line that says what
// happened in plain words (the file named as lying beside archiveName), and the demo plays on
// without music. Quiet (the user chose no music) reports nothing.
void MusicInit (const char* archiveName, bool quiet);

// Starts the stream from its beginning (nothing when there is no stream).
void MusicStart ();

// Frees the stream, then the device; harmless when there is none.
void MusicFree ();

// True while the stream plays.
bool MusicPlaying ();

// The soundtrack's bytes as read from the file (nullptr and 0 when there is none); valid until
// MusicFree.
const unsigned char* MusicBytes (size_t* length);
