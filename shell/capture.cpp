// Capture: the frames of the demo's range at exact times into PNG files and a video, with progress.
#include "shell/capture.h"

#include <GL/gl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/archive.h"
#include "core/render_buffer.h"
#include "platform/platform.h"
#include "render/screenshot.h"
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
    while (PlatformPollEvent (&event)) {
        if (event.type == kEventQuit || event.type == kEventClose ||
            (event.type == kEventKeyDown && event.key == kKeyEscape))
            stop = true;
        else if (event.type == kEventKeyDown && event.key == kKeyF1)
            PlatformShowCursor (true);
    }
    return stop;
}

void ShowProgress (QuarnProgress* progress, int64_t done)
{
    if (!ProgressDue (progress, done))
        return;
    const double seconds = ProgressSeconds (progress);
    char line[160];
    FormatCaptureProgress (line, sizeof line, done, progress->total, seconds > 0 ? done / seconds : 0.0,
                           progress->terminal);
    PrintProgress (progress, line, done == progress->total);
}

}  // namespace

QuarnCaptureRange CaptureRange (const QuarnSettings* settings)
{
    const int32_t end = settings->endTime < settings->duration ? settings->endTime : settings->duration;
    return {settings->startTime, end};
}

int32_t CaptureFrameTime (QuarnCaptureRange range, int32_t fps, int64_t k)
{
    return range.start + int32_t ((k * 1000 * 2 + fps) / (2 * int64_t (fps)));
}

int64_t CaptureFrameCount (QuarnCaptureRange range, int32_t fps)
{
    if (range.end <= range.start)
        return 0;
    // The k with k / fps < (end - start) / 1000 s, counted exactly in whole numbers.
    const int64_t span = int64_t (range.end - range.start) * fps;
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
    QuarnSettings& settings = state->settings;
    const QuarnCaptureRange range = CaptureRange (&settings);
    int64_t total = CaptureFrameCount (range, options.fps);
    if (options.frames > 0 && options.frames < total)
        total = options.frames;
    if (total == 0) {
        std::fprintf (stderr, "quarn: nothing to capture: the demo runs from %d ms to %d ms\n", range.start, range.end);
        ShutdownDemo (shell, state);
        return 2;
    }
    const int width = settings.clientWidth, height = settings.clientHeight;

    if (options.captureDir != nullptr) {
        std::error_code failed;
        std::filesystem::create_directories (options.captureDir, failed);
        if (failed || !std::filesystem::is_directory (options.captureDir)) {
            std::fprintf (stderr, "quarn: --capture %s: the folder cannot be made (%s)\n", options.captureDir,
                          failed ? failed.message ().c_str () : "a file of that name is in the way");
            ShutdownDemo (shell, state);
            return 1;
        }
    }
    char error[640] = "";
    QuarnVideoWriter* video = nullptr;
    if (options.videoPath != nullptr) {
        size_t mp3Length = 0;
        const unsigned char* mp3 = settings.noMusic == 0 ? MusicBytes (&mp3Length) : nullptr;
        const QuarnVideoSettings videoSettings {options.videoPath, width, height, options.fps,
                                                options.crf >= 0 ? options.crf : kDefaultCrf, mp3, mp3Length,
                                                range.start};
        video = OpenVideoWriter (&videoSettings, error, sizeof error);
        if (video == nullptr) {
            std::fprintf (stderr, "quarn: --video %s\n", error);
            ShutdownDemo (shell, state);
            return 1;
        }
    }

    // As on the first frame of playback, the archive goes: everything was loaded from it.
    CloseArchive ("demo.dat");
    std::vector<uint8_t> pixels (size_t (width) * size_t (height) * 4);
    std::string path;
    if (options.captureDir != nullptr)
        path.reserve (std::string (options.captureDir).size () + 32);
    QuarnProgress progress;
    BeginProgress (&progress, total);
    int code = 0;
    int64_t done = 0;
    for (int64_t k = 0; k < total; ++k) {
        if (!shell->headless && StopAsked (state)) {
            std::fprintf (stderr, "quarn: capture stopped after %lld of %lld frames\n", static_cast<long long> (done),
                          static_cast<long long> (total));
            code = 1;
            break;
        }
        const double frameStart = PlatformTimerMs ();
        DrawFrameAt (state, CaptureFrameTime (range, options.fps, k));
        GLint alignment = 4;
        glGetIntegerv (GL_PACK_ALIGNMENT, &alignment);
        glPixelStorei (GL_PACK_ALIGNMENT, 1);
        glReadPixels (0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data ());
        glPixelStorei (GL_PACK_ALIGNMENT, alignment);
        // The window shows what is being captured.
        PlatformSwapBuffers (state->deviceContext);
        if (options.captureDir != nullptr) {
            char name[32];
            std::snprintf (name, sizeof name, "/frame_%06lld.png", static_cast<long long> (k));
            path.assign (options.captureDir).append (name);
            if (!SavePixelsPNG (path.c_str (), pixels.data (), width, height)) {
                code = 1;
                break;
            }
        }
        if (video != nullptr && !WriteVideoFrame (video, pixels.data (), error, sizeof error)) {
            std::fprintf (stderr, "quarn: --video %s\n", error);
            code = 1;
            break;
        }
        ++done;
        const double frameMs = PlatformTimerMs () - frameStart;
        RecordFrameTime (shell, frameMs);
        RecordSceneFrameTime (shell, state->currentScene, frameMs);
        ShowProgress (&progress, done);
    }
    EndProgress (&progress);
    PlatformMakeCurrent (nullptr, nullptr);
    if (video != nullptr && !CloseVideoWriter (video, error, sizeof error)) {
        std::fprintf (stderr, "quarn: --video %s\n", error);
        code = 1;
    }
    const double seconds = (PlatformTimerMs () - progress.startMs) / 1000.0;
    std::printf ("capture_frames %lld\n", static_cast<long long> (done));
    std::printf ("capture_seconds %.3f\n", seconds);
    std::printf ("capture_fps %.3f\n", seconds > 0 ? done / seconds : 0.0);
    std::fflush (stdout);
    ShutdownDemo (shell, state);
    return code;
}
