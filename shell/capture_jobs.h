// Captures cut in parts: --part K/N draws one contiguous part of the range (PNG frames under their
// numbers in the whole capture, or a video part that quarn-tool join puts together), and --jobs N
// cuts the range into many short pieces that N processes of their own on this machine take one
// after another as they finish the one before, with one progress bar, and joins them.
#pragma once

#include <cstdint>
#include <string>

struct QuarnLaunchOptions;

// The frames [first, first + count) of part `part` of `parts` of a capture of `total` frames: the
// parts follow one another and differ in length by one frame at most.
struct QuarnCapturePart {
    int64_t first;
    int64_t count;
};
QuarnCapturePart CapturePart (int64_t total, int32_t part, int32_t parts);

// The pieces --jobs cuts a capture of `total` frames at `fps` into, each CapturePart (total, j,
// pieces): about a second of film each, or shorter so that every process has four at least, never
// more than the frames nor than one join takes. Many short pieces keep every process busy to the
// end: one that draws a cheap scene takes more of them, instead of waiting idle for the slowest.
int32_t CapturePieceCount (int64_t total, int32_t fps, int32_t jobs);

// Where --jobs puts part `part` of a video before the join: beside it, "film.mp4" giving
// "film.part-2-of-8.mp4" (the container stays the one the film's extension names).
std::string PartVideoPath (const char* path, int32_t part, int32_t parts);

// The environment variable through which --jobs hands its parts a pipe: each part writes one byte
// to it for every frame it has written.
constexpr char kProgressPipeVariable[] = "QUARN_PROGRESS_FD";

// The environment variable through which --jobs hands its processes the pieces: "FD/PIECES", the
// read end of a pipe holding the piece numbers in order (two bytes each, least significant first)
// and the number of pieces. A process takes the next number when it has drawn the piece before,
// so each goes forward through the film, and ends when the pipe is empty.
constexpr char kPiecePipeVariable[] = "QUARN_PIECE_PIPE";

// The run of --jobs N (N > 1), instead of loading: reads the range from the archive's script, runs
// the parts with the rest of the command line (in `folder`, where the player was started), shows
// their progress as one, joins a video and removes its parts. Returns the exit code.
int RunCaptureJobs (const QuarnLaunchOptions& options, int argc, char** argv, const char* folder, const char* archive);
