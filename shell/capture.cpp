// Capture: the frames of the demo's range at exact times into PNG files and a video, with progress.
#include "shell/capture.h"

#include <GL/gl.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/archive.h"
#include "base/input_file.h"
#include "base/output_file.h"
#include "core/render_buffer.h"
#include "platform/platform.h"
#include "render/box_filter.h"
#include "render/screenshot.h"
#include "shell/capture_jobs.h"
#include "shell/encode_queue.h"
#include "shell/end_signal.h"
#include "shell/music.h"
#include "shell/options.h"
#include "shell/progress.h"
#include "shell/video_writer.h"
#include "shell/window.h"

namespace {

// Escape, closing the window or a quit stops a windowed capture; the rest is ignored (the size
// stays what the capture started with).
bool StopAsked (QuarnRenderBuffer* state)
{
    PlatformEvent event;
    bool stop = false;
    // Empties the whole queue even after a stop was seen, so no event is left waiting for the next
    // frame.
    while (PlatformPollEvent (&event)) {
        if (event.type == kEventQuit || event.type == kEventClose ||
            (event.type == kEventKeyDown && event.key == kKeyEscape))
            stop = true;
        else if (event.type == kEventKeyDown && event.key == kKeyF1)
            PlatformShowCursor (true);
    }
    return stop;
}

// The pipe of --jobs, when this run is one of its parts: -1 otherwise.
int ProgressPipe ()
{
    const char* text = std::getenv (kProgressPipeVariable);
    if (text == nullptr)
        return -1;
    char* end = nullptr;
    const long fd = std::strtol (text, &end, 10);
    return end != text && *end == 0 && fd > 2 && fcntl (int (fd), F_GETFD) != -1 ? int (fd) : -1;
}

// The pieces of --jobs, when this run is one of its processes: the pipe they are taken from and
// how many the range is cut into; fd -1 otherwise.
struct PieceSource {
    int fd;
    int32_t pieces;
};

PieceSource PieceSourceOf ()
{
    const char* text = std::getenv (kPiecePipeVariable);
    if (text == nullptr)
        return {-1, 0};
    char* end = nullptr;
    const long fd = std::strtol (text, &end, 10);
    if (end == text || *end != '/' || fd <= 2 || fcntl (int (fd), F_GETFD) == -1)
        return {-1, 0};
    const char* count = end + 1;
    const long pieces = std::strtol (count, &end, 10);
    if (end == count || *end != 0 || pieces < 1 || pieces > kMaxVideoParts)
        return {-1, 0};
    return {int (fd), int32_t (pieces)};
}

// The next piece's number from the pipe into piece: 1, or 0 when none is left, or -1 with the
// reason told when the pipe gives no piece of the range.
int TakePiece (PieceSource source, int32_t* piece)
{
    uint8_t number[2];
    ssize_t got;
    while ((got = read (source.fd, number, sizeof number)) < 0 && errno == EINTR) {
    }
    if (got == 0)
        return 0;
    *piece = number[0] | (number[1] << 8);
    if (got != 2 || *piece >= source.pieces) {
        std::fprintf (stderr, "quarn: --jobs: the pieces' pipe gives no piece of the range (%s)\n",
                      got < 0 ? std::strerror (errno) : "a broken number");
        return -1;
    }
    return 1;
}

// The frame number of a capture's file name ("frame_000012.png" is 12), or -1 for another name.
long long FrameNumberOf (const char* name)
{
    const size_t length = std::strlen (name);
    if (length < 11 || std::strncmp (name, "frame_", 6) != 0 || std::strcmp (name + length - 4, ".png") != 0)
        return -1;
    long long number = 0;
    for (size_t i = 6; i < length - 4; ++i) {
        if (name[i] < '0' || name[i] > '9' || number > (1LL << 40))
            return -1;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

// The frames numbered first to end - 1 that the folder holds.
long long CountFramesIn (const char* folder, long long first, long long end)
{
    DIR* directory = opendir (folder);
    if (directory == nullptr)
        return 0;
    long long count = 0;
    while (const dirent* entry = readdir (directory)) {
        const long long number = FrameNumberOf (entry->d_name);
        count += number >= first && number < end ? 1 : 0;
    }
    closedir (directory);
    return count;
}

// The rasteriser's threads: LP_NUM_THREADS when set, else one a core.
int RasteriserThreads ()
{
    const char* text = std::getenv ("LP_NUM_THREADS");
    const long threads = text != nullptr ? std::strtol (text, nullptr, 10) : long (std::thread::hardware_concurrency ());
    return threads < 1 ? 1 : threads > 1024 ? 1024 : int (threads);
}

// The PNG writers of one run: as many as keep pace with the rasteriser's threads, at most four.
int PngWriterThreads ()
{
    const int threads = RasteriserThreads ();
    return threads > 4 ? 4 : threads;
}

// The video of the frames `part` of a capture of `total` frames: the whole film, or piece
// `piece` of `pieces` beside it, or the part --part names. A part's video carries the part's place
// for the join; the first part also carries the soundtrack of the whole range, the others none.
// nullptr with the reason told when it cannot be opened.
QuarnVideoWriter* OpenCaptureVideo (const QuarnLaunchOptions& options, const QuarnSettings& settings,
                                    const QuarnSchedule& schedule, int width,
                                    int height, int64_t total, QuarnCapturePart part, int32_t piece, int32_t pieces)
{
    const std::string path = pieces > 0 ? PartVideoPath (options.videoPath, piece, pieces) : std::string (options.videoPath);
    char note[96] = "";
    if (pieces > 0)
        PartNote (note, sizeof note, piece, pieces, part.first, part.count, total);
    else if (options.parts > 0)
        PartNote (note, sizeof note, options.part, options.parts, part.first, part.count, total);
    size_t mp3Length = 0;
    const unsigned char* mp3 = settings.noMusic == 0 && part.first == 0 ? MusicBytes (&mp3Length) : nullptr;
    QuarnVideoSettings videoSettings {path.c_str (), width, height, options.fps,
                                      options.crf >= 0 ? options.crf : kDefaultCrf, mp3, mp3Length,
                                      CaptureRange (&schedule).start, total, note[0] != 0 ? note : nullptr};
    videoSettings.replace = OutputOverwrite ();
    // A process of --jobs shares the machine with the others: its encoder takes the process's share
    // of the cores, as its rasteriser does, instead of threads for every core.
    if (ProgressPipe () >= 0)
        videoSettings.threads = RasteriserThreads ();
    char error[kOutputPathLength + 640] = "";
    QuarnVideoWriter* video = OpenVideoWriter (&videoSettings, error, sizeof error);
    if (video == nullptr)
        std::fprintf (stderr, "quarn: --video %s\n", error);
    return video;
}

// A supersampled capture's window must be exactly N times the mode, within what the driver draws:
// its frames are read at that size and filtered down to the mode's. False, with the reason told,
// when it is not.
bool CheckSupersampledWindow (const QuarnLaunchOptions& options, const QuarnWindowGeometry& geometry)
{
    const int factor = options.supersample;
    const int width = (options.width != 0 ? options.width : kDefaultModeWidth) * factor;
    const int height = (options.height != 0 ? options.height : kDefaultModeHeight) * factor;
    GLint largest[2] = {0, 0};
    glGetIntegerv (GL_MAX_VIEWPORT_DIMS, largest);
    if (width > largest[0] || height > largest[1]) {
        std::fprintf (stderr, "quarn: --supersample %d: the frames would be drawn at %d x %d; the driver draws at most "
                      "%d x %d\n", factor, width, height, int (largest[0]), int (largest[1]));
        return false;
    }
    if (geometry.clientWidth != width || geometry.clientHeight != height) {
        std::fprintf (stderr, "quarn: --supersample %d: the window came out at %d x %d, not the %d x %d the frames are "
                      "drawn at (a smaller display cannot hold it; --headless draws off screen)\n", factor,
                      geometry.clientWidth, geometry.clientHeight, width, height);
        return false;
    }
    return true;
}

// One capture run: what its steps share.
struct CaptureRun {
    const QuarnLaunchOptions& options;
    QuarnShell* shell;
    QuarnRenderBuffer* state;
    QuarnCaptureRange range;
    int64_t total;                        // frames of the whole capture
    PieceSource pieces;                   // --jobs: where this process takes its pieces; fd -1 otherwise
    int32_t piece;                        // the piece being drawn
    QuarnCapturePart part;                // the frames being drawn: the part, the piece or the whole
    int factor;                           // --supersample, 1 = off
    int width;                            // the frames' size (the mode's)
    int height;
    std::vector<uint8_t> large;           // a supersampled frame before it is brought down
    QuarnVideoWriter* video;
    QuarnEncodeQueue* queue;
    int progressPipe;                     // --jobs: one byte a frame written goes there; -1 otherwise
    QuarnProgress progress;
    int64_t shown;                        // frames told so far
};

// The frames this run draws first: the first piece it takes, its part, or the whole. 0 when it
// can go on, otherwise the exit code (told).
int TakeFirstPart (CaptureRun& run)
{
    run.piece = 0;
    if (run.pieces.fd >= 0) {
        // None left: the other processes took every piece while this one loaded.
        const int taken = TakePiece (run.pieces, &run.piece);
        if (taken <= 0)
            return taken < 0 ? 1 : -1;
    }
    const QuarnLaunchOptions& options = run.options;
    run.part = run.pieces.fd >= 0 ? CapturePart (run.total, run.piece, run.pieces.pieces)
               : options.parts > 0 ? CapturePart (run.total, options.part, options.parts)
                                   : QuarnCapturePart {0, run.total};
    if (run.part.count == 0) {
        std::fprintf (stderr, "quarn: --part %d/%d: the capture has %lld frames, too few for %d parts\n", options.part,
                      options.parts, static_cast<long long> (run.total), options.parts);
        return 2;
    }
    return 0;
}

// The capture's folder, made when it is not there; a part meets the frames of the others in it,
// so only its own may not be there already. 0, or the exit code (told).
int PrepareCaptureFolder (const CaptureRun& run)
{
    const QuarnLaunchOptions& options = run.options;
    if (options.captureDir == nullptr)
        return 0;
    if (options.parts > 0 && !OutputOverwrite ()) {
        const long long earlier = CountFramesIn (options.captureDir, run.part.first, run.part.first + run.part.count);
        if (earlier > 0) {
            std::fprintf (stderr, "quarn: --capture %s: the folder holds %lld of this part's frames from an earlier "
                          "capture; --overwrite replaces them\n", options.captureDir, earlier);
            return 1;
        }
    }
    std::error_code failed;
    std::filesystem::create_directories (options.captureDir, failed);
    if (failed || !std::filesystem::is_directory (options.captureDir)) {
        std::fprintf (stderr, "quarn: --capture %s: the folder cannot be made (%s)\n", options.captureDir,
                      failed ? failed.message ().c_str () : "a file of that name is in the way");
        return 1;
    }
    return 0;
}

// The video of the part (when one is asked for) and the queue that writes the frames beside the
// drawing. 0, or the exit code (told).
int StartWriting (CaptureRun& run)
{
    const QuarnLaunchOptions& options = run.options;
    QuarnRenderBuffer* state = run.state;
    if (options.videoPath != nullptr) {
        run.video = OpenCaptureVideo (options, state->settings, state->schedule, run.width, run.height, run.total,
                                      run.part, run.piece, run.pieces.pieces);
        if (run.video == nullptr)
            return 1;
    }
    const QuarnEncodeSettings encodeSettings {options.captureDir, run.video, run.width, run.height, PngWriterThreads (),
                                              OutputOverwrite ()};
    run.queue = StartEncodeQueue (&encodeSettings);
    if (run.queue == nullptr) {
        std::fprintf (stderr, "quarn: no memory for the capture's frames (%d x %d)\n", run.width, run.height);
        char error[640] = "";
        CloseVideoWriter (run.video, error, sizeof error);
        return 1;
    }
    return 0;
}

// Tells the frames written so far: one byte a frame down the pipe of --jobs (a full pipe only
// slows the part down), or the progress line.
void ShowWritten (CaptureRun& run, int64_t written)
{
    for (char ticks[256] = {}; run.progressPipe >= 0 && run.shown < written;) {
        const int64_t n = written - run.shown < int64_t (sizeof ticks) ? written - run.shown : int64_t (sizeof ticks);
        const ssize_t sent = write (run.progressPipe, ticks, size_t (n));
        if (sent <= 0)
            break;
        run.shown += sent;
    }
    if (run.progressPipe < 0 && written > run.shown)
        ShowCaptureProgress (&run.progress, run.shown = written);
}

// A process of --jobs goes on with the next piece it takes, forward through the film: 1 when
// there is one, 0 when none is left, -1 on a failure (told).
int TakeNextPiece (CaptureRun& run)
{
    const int taken = run.pieces.fd >= 0 ? TakePiece (run.pieces, &run.piece) : 0;
    if (taken <= 0)
        return taken;
    run.part = CapturePart (run.total, run.piece, run.pieces.pieces);
    if (run.video == nullptr)
        return 1;
    QuarnVideoWriter* next = OpenCaptureVideo (run.options, run.state->settings, run.state->schedule, run.width,
                                               run.height, run.total, run.part, run.piece, run.pieces.pieces);
    if (next == nullptr)
        return -1;
    SwitchVideo (run.queue, next);
    return 1;
}

// Draws frame k and hands it to the queue; false when the queue has stopped on a failure.
bool CaptureFrame (CaptureRun& run, int64_t k)
{
    QuarnRenderBuffer* state = run.state;
    const double frameStart = PlatformTimerMs ();
    DrawFrameAt (state, CaptureFrameTime (run.range, run.options.fps, k));
    // Waits only while every buffer is still being written; none once a write has failed.
    uint8_t* pixels = TakeFrameBuffer (run.queue);
    if (pixels == nullptr)
        return false;
    const int factor = run.factor;
    GLint alignment = 4;
    glGetIntegerv (GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    glReadPixels (0, 0, run.width * factor, run.height * factor, GL_RGBA, GL_UNSIGNED_BYTE,
                  factor > 1 ? run.large.data () : pixels);
    glPixelStorei (GL_PACK_ALIGNMENT, alignment);
    if (factor > 1)
        BoxFilterDown (run.large.data (), run.width, run.height, factor, pixels);
    SubmitFrame (run.queue, pixels, k);
    // The window shows what is being captured.
    PlatformSwapBuffers (state->window);
    const double frameMs = PlatformTimerMs () - frameStart;
    RecordFrameTime (run.shell, frameMs);
    RecordSceneFrameTime (run.shell, state->slots.currentScene, frameMs);
    return true;
}

// Draws the part's frames, and then those of every further piece this process takes; the exit
// code (a stop or a failure told).
int DrawCaptureFrames (CaptureRun& run)
{
    for (int64_t k = run.part.first;; ++k) {
        if (k == run.part.first + run.part.count) {
            const int taken = TakeNextPiece (run);
            if (taken <= 0)
                return taken < 0 ? 1 : 0;
            k = run.part.first;
        }
        if (EndSignal () != 0 || (!run.shell->headless && StopAsked (run.state))) {
            std::fprintf (stderr, "quarn: capture stopped after %lld of %lld frames\n",
                          static_cast<long long> (FramesWritten (run.queue)), static_cast<long long> (run.part.count));
            return 1;
        }
        if (!CaptureFrame (run, k))
            return 1;
        ShowWritten (run, FramesWritten (run.queue));
    }
}

// Waits for the last frames to be written and tells the totals; frames of an earlier, longer
// capture that would follow this one's go (a part or a piece leaves the others' frames alone).
int FinishCapture (CaptureRun& run, int code)
{
    PlatformMakeCurrent (nullptr, nullptr);
    int64_t written = 0;
    char error[640] = "";
    if (!FinishEncodeQueue (run.queue, &written, error, sizeof error)) {
        std::fprintf (stderr, "quarn: the capture stopped: %s\n", error);
        code = 1;
    }
    const QuarnLaunchOptions& options = run.options;
    if (code == 0 && options.captureDir != nullptr && options.parts == 0 && run.pieces.fd < 0)
        RemoveCaptureFramesFrom (options.captureDir, written);
    ShowWritten (run, written);
    EndProgress (&run.progress);
    PrintCaptureTotals (&run.progress, written);
    return code;
}

}  // namespace

void RemoveCaptureFramesFrom (const char* folder, long long from)
{
    DIR* directory = opendir (folder);
    if (directory == nullptr)
        return;
    while (const dirent* entry = readdir (directory))
        if (FrameNumberOf (entry->d_name) >= from)
            unlinkat (dirfd (directory), entry->d_name, 0);
    closedir (directory);
}

void ShowCaptureProgress (QuarnProgress* progress, int64_t done)
{
    if (!ProgressDue (progress, done))
        return;
    const double seconds = ProgressSeconds (progress);
    char line[160];
    FormatCaptureProgress (line, sizeof line, done, progress->total, seconds > 0 ? done / seconds : 0.0,
                           progress->terminal);
    PrintProgress (progress, line, done == progress->total);
}

void PrintCaptureTotals (const QuarnProgress* progress, int64_t done)
{
    const double seconds = ProgressSeconds (progress);
    std::printf ("capture_frames %lld\n", static_cast<long long> (done));
    std::printf ("capture_seconds %.3f\n", seconds);
    std::printf ("capture_fps %.3f\n", seconds > 0 ? done / seconds : 0.0);
    std::fflush (stdout);
}

bool CheckCaptureFolder (const char* folder, bool overwrite, char* error, size_t errorSize)
{
    struct stat info {};
    if (stat (folder, &info) != 0)
        return true;
    if (!S_ISDIR (info.st_mode)) {
        std::snprintf (error, errorSize, "%s: is a file, not a folder for the frames", folder);
        return false;
    }
    DIR* directory = opendir (folder);
    if (directory == nullptr) {
        std::snprintf (error, errorSize, "%s: the folder cannot be read (%s)", folder, std::strerror (errno));
        return false;
    }
    long long frames = 0;
    char first[300] = "", odd[300] = "";
    const char* oddKind = nullptr;
    while (const dirent* entry = readdir (directory)) {
        if (FrameNumberOf (entry->d_name) < 0)
            continue;
        if (frames++ == 0)
            std::snprintf (first, sizeof first, "%s", entry->d_name);
        struct stat status {};
        if (oddKind == nullptr && fstatat (dirfd (directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISREG (status.st_mode)) {
            std::snprintf (odd, sizeof odd, "%s", entry->d_name);
            oddKind = FileKindName (status.st_mode);
        }
    }
    closedir (directory);
    // A frame's name that is not a plain file is never written through, --overwrite or not.
    if (oddKind != nullptr) {
        std::snprintf (error, errorSize, "%s/%s: is %s, not a frame; an output is never written through one", folder,
                       odd, oddKind);
        return false;
    }
    if (frames > 0 && !overwrite) {
        std::snprintf (error, errorSize, "%s: the folder holds %lld frame%s of an earlier capture (%s%s); --overwrite "
                       "replaces them",
                       folder, frames, frames == 1 ? "" : "s", first, frames > 1 ? ", ..." : "");
        return false;
    }
    return true;
}

QuarnCaptureRange CaptureRange (const QuarnSchedule* schedule)
{
    const int32_t end = schedule->endTime < schedule->duration ? schedule->endTime : schedule->duration;
    return {schedule->startTime, end};
}

int32_t CaptureFrameTime (QuarnCaptureRange range, int32_t fps, int64_t k)
{
    // Rounds k * 1000 / fps to the nearest millisecond in whole numbers. At 60 fps, frames 1, 2
    // and 3 fall at 2060/120 = 17, 4060/120 = 33 and 6060/120 = 50 ms. Starting from k each time
    // keeps rounding errors from adding up; fps must be positive.
    return range.start + int32_t ((k * 1000 * 2 + fps) / (2 * int64_t (fps)));
}

int64_t CaptureFrameCount (QuarnCaptureRange range, int32_t fps)
{
    if (range.end <= range.start)
        return 0;
    // The k with k / fps < (end - start) / 1000 s, counted exactly in whole numbers.
    const int64_t span = int64_t (range.end - range.start) * fps;
    // Rounds up, because frame 0 counts and the end is exclusive. At 60 fps, 1000 ms gives 60
    // frames, while 1001 ms gives 61, since frame 60 at 1000 ms still lies before the end.
    return (span + 999) / 1000;
}

void FormatCaptureProgress (char* text, size_t size, int64_t done, int64_t total, double framesPerSecond,
                            bool terminal)
{
    char left[32] = "";
    if (framesPerSecond > 0) {
        char duration[24];
        FormatDuration (duration, sizeof duration, double (total - done) / framesPerSecond);
        std::snprintf (left, sizeof left, ", %s left", duration);
    }
    if (!terminal) {
        std::snprintf (text, size, "capture %lld/%lld frames, %.1f fps%s\n", static_cast<long long> (done),
                       static_cast<long long> (total), framesPerSecond, left);
        return;
    }
    char bar[kProgressBarWidth + 3];
    FormatProgressBar (bar, sizeof bar, done, total);
    // Spaces at the end wipe what a longer line before it left.
    std::snprintf (text, size, "\rcapture %s %lld/%lld frames, %.1f fps%s   ", bar, static_cast<long long> (done),
                   static_cast<long long> (total), framesPerSecond, left);
}

int RunCapture (const QuarnLaunchOptions& options, QuarnShell* shell, QuarnRenderBuffer* state)
{
    CaptureRun run {options, shell, state, CaptureRange (&state->schedule), 0, PieceSourceOf (), 0, {}, 1, 0, 0, {},
                    nullptr, nullptr, -1, {}, 0};
    run.total = CaptureFrameCount (run.range, options.fps);
    if (options.frames > 0 && options.frames < run.total)
        run.total = options.frames;
    if (run.total == 0) {
        std::fprintf (stderr, "quarn: nothing to capture: the demo runs from %d ms to %d ms\n", run.range.start,
                      run.range.end);
        ShutdownDemo (shell, state);
        return 2;
    }
    // A part of the capture draws its share of the frames, numbered as in the whole; a process of
    // --jobs draws the pieces it takes, one after another.
    int code = TakeFirstPart (run);
    // With --supersample N the window is N times the mode; the frames keep the mode's size.
    run.factor = options.supersample > 1 ? options.supersample : 1;
    if (code == 0 && run.factor > 1 && !CheckSupersampledWindow (options, state->geometry))
        code = 2;
    if (code == 0)
        code = PrepareCaptureFolder (run);
    run.width = state->geometry.clientWidth / run.factor;
    run.height = state->geometry.clientHeight / run.factor;
    if (code == 0 && run.factor > 1)
        run.large.resize (size_t (state->geometry.clientWidth) * size_t (state->geometry.clientHeight) * 4);
    if (code == 0)
        code = StartWriting (run);
    if (code != 0) {
        ShutdownDemo (shell, state);
        return code < 0 ? 0 : code;
    }

    // As on the first frame of playback, the archive goes: everything was loaded from it.
    CloseArchive ("demo.dat");
    run.progressPipe = ProgressPipe ();
    BeginProgress (&run.progress, run.part.count);
    code = FinishCapture (run, DrawCaptureFrames (run));
    ShutdownDemo (shell, state);
    return code;
}
