// Captures cut in parts, and --jobs: the parts run as processes of their own, their progress read
// from one pipe, a video's parts joined at the end.
#include "shell/capture_jobs.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/archive.h"
#include "base/status.h"
#include "core/render_buffer.h"
#include "core/timeline.h"
#include "platform/platform.h"
#include "shell/capture.h"
#include "shell/demo_load.h"
#include "shell/end_signal.h"
#include "shell/options.h"
#include "shell/progress.h"
#include "shell/video_module.h"

extern char** environ;

namespace {

// The cores this process may run on (a batch system's share of the machine, or all of it).
int UsableCores ()
{
    cpu_set_t cores;
    CPU_ZERO (&cores);
    if (sched_getaffinity (0, sizeof cores, &cores) == 0 && CPU_COUNT (&cores) > 0)
        return CPU_COUNT (&cores);
    const long online = sysconf (_SC_NPROCESSORS_ONLN);
    return online > 0 ? int (online) : 1;
}

// The frames the options capture, from the script's range; -1 with the reason on stderr.
int64_t CaptureTotal (const QuarnLaunchOptions& options, const char* archive)
{
    char error[640] = "";
    if (!TryOpenArchive (archive, error, sizeof error)) {
        std::fprintf (stderr, "quarn: %s\n", error);
        return -1;
    }
    QuarnRenderBuffer* state = GetRenderBuffer ();
    InitSettings (&state->settings);
    QuarnError failure {};
    if (!ReadScriptInit (kTimelineScript, state, &failure)) {
        std::fprintf (stderr, "quarn: %s\n", failure.message);
        return -1;
    }
    if (!ApplyPlayRange (&options, &state->settings, error, sizeof error)) {
        std::fprintf (stderr, "quarn: %s\n", error);
        return -1;
    }
    CloseArchive ("demo.dat");
    int64_t total = CaptureFrameCount (CaptureRange (&state->settings), options.fps);
    if (options.frames > 0 && options.frames < total)
        total = options.frames;
    return total;
}

// The part's command line: the player's own, less --jobs, with --part and the part's video.
std::vector<std::string> PartArguments (const QuarnLaunchOptions& options, int argc, char** argv, int32_t part,
                                        int32_t parts)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp (argv[i], "--jobs") == 0) {
            ++i;
            continue;
        }
        arguments.push_back (argv[i]);
        if (std::strcmp (argv[i], "--video") == 0 && i + 1 < argc) {
            arguments.push_back (PartVideoPath (options.videoPath, part, parts));
            ++i;
        }
    }
    arguments.push_back ("--part");
    arguments.push_back (std::to_string (part) + "/" + std::to_string (parts));
    if (!options.headless)
        arguments.push_back ("--headless");
    // The whole capture's outputs were checked before the parts start; each part's frames then
    // meet the others' in the folder.
    if (!options.overwrite)
        arguments.push_back ("--overwrite");
    // Every part loads the same production: the first tells its warnings, the others only errors.
    if (part > 0 && !options.quiet)
        arguments.push_back ("--quiet");
    return arguments;
}

struct RunningPart {
    pid_t pid;
    int status;                           // the exit code once ended, -1 while running
};

// Starts one part in `folder` with its output on /dev/null (its errors on the player's stderr);
// -1 when it cannot be started.
pid_t StartPart (const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                 const char* folder)
{
    std::vector<char*> argv, envp;
    for (const std::string& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str ()));
    argv.push_back (nullptr);
    for (const std::string& e : environment)
        envp.push_back (const_cast<char*> (e.c_str ()));
    envp.push_back (nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addchdir_np (&actions, folder);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawn (&pid, "/proc/self/exe", &actions, nullptr, argv.data (), envp.data ());
    posix_spawn_file_actions_destroy (&actions);
    if (failed != 0) {
        std::fprintf (stderr, "quarn: --jobs: a part cannot be started (%s)\n", std::strerror (failed));
        return -1;
    }
    return pid;
}

// The parts' environment: the player's own, with the progress pipe's write end and, unless the
// user chose it, the rasteriser's threads shared among the parts.
std::vector<std::string> PartEnvironment (int progressEnd, int32_t parts)
{
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, kProgressPipeVariable, std::strlen (kProgressPipeVariable)) != 0)
            environment.push_back (*e);
    environment.push_back (std::string (kProgressPipeVariable) + "=" + std::to_string (progressEnd));
    if (std::getenv ("LP_NUM_THREADS") == nullptr) {
        const int threads = UsableCores () / parts;
        environment.push_back ("LP_NUM_THREADS=" + std::to_string (threads > 1 ? threads : 1));
    }
    return environment;
}

// The parts as they run, and how the run goes.
struct PartsRun {
    std::vector<RunningPart> running;     // the parts started
    size_t ended = 0;                     // of them, those that have ended
    int code = 0;                         // the run's exit code: the first failure's
    int64_t done = 0;                     // frames written, as the parts told through the pipe
};

// SIGTERM to every part still running.
void StopParts (const PartsRun& run)
{
    for (const RunningPart& part : run.running)
        if (part.status == -1)
            kill (part.pid, SIGTERM);
}

// A part that ends: its exit code; the first failure stops the others.
void PartEnded (PartsRun& run, pid_t pid, int status)
{
    for (RunningPart& part : run.running) {
        if (part.pid != pid)
            continue;
        part.status = WIFEXITED (status) ? WEXITSTATUS (status) : 1;
        ++run.ended;
        if (part.status != 0 && run.code == 0) {
            run.code = part.status;
            StopParts (run);
        }
    }
}

// The parts' progress from the pipe's read end until every part has closed it, shown as one
// capture's; the parts that end meanwhile are noted, and SIGINT or SIGTERM to this process ends
// the parts too.
void FollowParts (PartsRun& run, int progressEnd, int64_t total, QuarnProgress* progress)
{
    char bytes[4096];
    bool open = true;
    bool signalled = false;
    while (open) {
        if (EndSignal () != 0 && !signalled) {
            signalled = true;
            if (run.code == 0)
                run.code = EndSignalExitCode (1);
            StopParts (run);
        }
        pollfd readable {progressEnd, POLLIN, 0};
        if (poll (&readable, 1, 250) > 0) {
            const ssize_t got = read (progressEnd, bytes, sizeof bytes);
            if (got > 0) {
                // The speed counts from the first frame, after the parts' load, as one process's does.
                if (run.done == 0)
                    BeginProgress (progress, total);
                run.done += got;
                ShowCaptureProgress (progress, run.done < total ? run.done : total);
            } else if (got == 0 || errno != EINTR) {
                open = false;
            }
        }
        int status = 0;
        for (pid_t pid; (pid = waitpid (-1, &status, WNOHANG)) > 0;)
            PartEnded (run, pid, status);
    }
}

// Waits for the parts that have not ended yet.
void WaitForParts (PartsRun& run)
{
    while (run.ended < run.running.size ()) {
        int status = 0;
        const pid_t pid = waitpid (-1, &status, 0);
        if (pid < 0 && errno == EINTR)
            continue;
        if (pid < 0)
            break;
        PartEnded (run, pid, status);
    }
}

// The parts' videos joined into the film, when the run went well; the parts removed either way.
// Returns the run's exit code.
int JoinPartVideos (const QuarnLaunchOptions& options, int32_t parts, int code)
{
    std::vector<std::string> videos;
    if (options.videoPath != nullptr)
        for (int32_t k = 0; k < parts; ++k)
            videos.push_back (PartVideoPath (options.videoPath, k, parts));
    if (code == 0 && options.videoPath != nullptr) {
        std::vector<const char*> paths;
        for (const std::string& video : videos)
            paths.push_back (video.c_str ());
        const QuarnVideoJoin join {options.videoPath, paths.data (), parts, options.overwrite};
        char error[1024] = "";
        if (!JoinVideoChunks (&join, error, sizeof error)) {
            std::fprintf (stderr, "quarn: --video %s\n", error);
            code = 1;
        }
    }
    for (const std::string& video : videos)
        std::remove (video.c_str ());
    return code;
}

}  // namespace

QuarnCapturePart CapturePart (int64_t total, int32_t part, int32_t parts)
{
    const int64_t first = total * part / parts;
    return {first, total * (part + 1) / parts - first};
}

std::string PartVideoPath (const char* path, int32_t part, int32_t parts)
{
    const std::string film (path);
    const size_t slash = film.rfind ('/');
    size_t dot = film.rfind ('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
        dot = film.size ();
    return film.substr (0, dot) + ".part-" + std::to_string (part) + "-of-" + std::to_string (parts) + film.substr (dot);
}

int RunCaptureJobs (const QuarnLaunchOptions& options, int argc, char** argv, const char* folder, const char* archive)
{
    const int64_t total = CaptureTotal (options, archive);
    if (total < 0)
        return 1;
    if (total == 0) {
        std::fprintf (stderr, "quarn: nothing to capture\n");
        return 2;
    }
    // No part without a frame.
    const int32_t parts = options.jobs < total ? options.jobs : int32_t (total);
    if (options.videoPath != nullptr) {
        // The module is needed for the join: better to know now than after drawing.
        char error[640] = "";
        if (LoadVideoModule (error, sizeof error) == nullptr) {
            std::fprintf (stderr, "quarn: --video %s\n", error);
            return 1;
        }
    }
    int pipeEnds[2];
    if (pipe2 (pipeEnds, O_CLOEXEC) != 0) {
        std::fprintf (stderr, "quarn: --jobs: no pipe for the parts' progress (%s)\n", std::strerror (errno));
        return 1;
    }
    // The write end goes to the parts; the read end stays here.
    fcntl (pipeEnds[1], F_SETFD, 0);
    const std::vector<std::string> environment = PartEnvironment (pipeEnds[1], parts);
    InstallEndSignals ();
    PartsRun run;
    for (int32_t k = 0; k < parts && run.code == 0; ++k) {
        const pid_t pid = StartPart (PartArguments (options, argc, argv, k, parts), environment, folder);
        if (pid < 0)
            run.code = 1;
        else
            run.running.push_back ({pid, -1});
    }
    close (pipeEnds[1]);

    QuarnProgress progress;
    BeginProgress (&progress, total);
    FollowParts (run, pipeEnds[0], total, &progress);
    close (pipeEnds[0]);
    WaitForParts (run);
    if (run.code == 0 && run.done < total)
        run.code = 1;
    run.code = JoinPartVideos (options, parts, run.code);
    if (run.code == 0 && options.captureDir != nullptr)
        RemoveCaptureFramesFrom (options.captureDir, total);
    if (run.code != 0)
        std::fprintf (stderr, "quarn: the capture in %d parts stopped after %lld of %lld frames\n", parts,
                      static_cast<long long> (run.done), static_cast<long long> (total));
    EndProgress (&progress);
    PrintCaptureTotals (&progress, run.done);
    return run.code;
}
