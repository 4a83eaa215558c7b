// Captures cut in parts: --part K/N draws one contiguous part of the range (PNG frames under their
// numbers in the whole capture, or a video part that quarn-tool join puts together), and --jobs N
// draws the N parts in processes of their own on this machine, with one progress bar, and joins them.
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

// Where --jobs puts part `part` of a video before the join: beside it, "film.mp4" giving
// "film.part-2-of-8.mp4" (the container stays the one the film's extension names).
std::string PartVideoPath (const char* path, int32_t part, int32_t parts);

// The environment variable through which --jobs hands its parts a pipe: each part writes one byte
// to it for every frame it has written.
constexpr char kProgressPipeVariable[] = "QUARN_PROGRESS_FD";

// The run of --jobs N (N > 1), instead of loading: reads the range from the archive's script, runs
// the parts with the rest of the command line (in `folder`, where the player was started), shows
// their progress as one, joins a video and removes its parts. Returns the exit code.
int RunCaptureJobs (const QuarnLaunchOptions& options, int argc, char** argv, const char* folder, const char* archive);
