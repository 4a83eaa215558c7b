// Helper processes of the warm-up: when to start them, their command line, waiting for them, and
// the note in the cache that the driver's cache already holds a whole warm-up.
#include "shell/warm_up_helpers.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/gl_extensions.h"
#include "core/frame_driver.h"
#include "core/render_buffer.h"
#include "platform/platform.h"
#include "shell/end_signal.h"

extern char** environ;

namespace {

// A note of a whole warm-up; the key says everything that decides which code the driver built.
const QuarnCacheKind kPrimedKind = {{'Q', 'W', 'A', 'R', 'M', 'U', 'P', '1'}, ".warm"};

// An environment variable the way the driver reads its switches: "1", "true" or "yes" is on.
bool SwitchOn (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr && (std::strcmp (value, "1") == 0 || strcasecmp (value, "true") == 0 ||
                                strcasecmp (value, "yes") == 0);
}

bool SwitchOff (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr && (std::strcmp (value, "off") == 0 || std::strcmp (value, "0") == 0);
}

void AddText (QuarnCacheHasher* hasher, const char* text)
{
    // The terminating zero keeps "ab" + "c" apart from "a" + "bc"; a missing text is one zero.
    const char* value = text != nullptr ? text : "";
    AddToCacheKey (hasher, value, std::strlen (value) + 1);
}

void AddFile (QuarnCacheHasher* hasher, const char* path)
{
    struct stat info {};
    if (stat (path, &info) != 0)
        return;
    const int64_t identity[] = {int64_t (info.st_dev), int64_t (info.st_ino), int64_t (info.st_size),
                                int64_t (info.st_mtim.tv_sec), int64_t (info.st_mtim.tv_nsec)};
    AddToCacheKey (hasher, identity, sizeof identity);
}

// What decides the driver's code of a warm-up, and where the driver keeps it: the driver, its
// cache's folder, this player, the production and the settings that change what is drawn.
QuarnCacheKey PrimedKey (const QuarnRenderBuffer* state, const char* archive)
{
    QuarnCacheHasher hasher;
    BeginCacheKey (&hasher);
    const QuarnCapabilities* capabilities = state->capabilities;
    AddText (&hasher, capabilities != nullptr ? capabilities->vendor : nullptr);
    AddText (&hasher, capabilities != nullptr ? capabilities->renderer : nullptr);
    AddText (&hasher, capabilities != nullptr ? capabilities->version : nullptr);
    for (const char* name : {"MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR", "XDG_CACHE_HOME", "HOME"})
        AddText (&hasher, std::getenv (name));
    AddFile (&hasher, "/proc/self/exe");
    AddFile (&hasher, archive);
    const QuarnSettings& s = state->settings;
    const QuarnWindowGeometry& g = state->geometry;
    const int32_t settings[] = {g.renderWidth,    g.renderHeight,  s.colorBits,
                                s.depthBits,      s.shadowMapSize, s.anisotropy,
                                s.samples,        s.textureStorage, s.fullscreen,
                                state->schedule.startTime, state->schedule.endTime};
    AddToCacheKey (&hasher, settings, sizeof settings);
    return FinishCacheKey (&hasher);
}

// The helper's command line: a headless, silent player of the archive with the player's settings.
std::vector<std::string> HelperArguments (const QuarnRenderBuffer* state, const char* archive)
{
    const QuarnSettings& s = state->settings;
    return {"quarn",
            "--headless",
            "--no-music",
            "--quiet",
            "--mode",
            std::to_string (state->geometry.renderWidth) + "x" + std::to_string (state->geometry.renderHeight),
            "--samples",
            std::to_string (s.samples),
            "--anisotropy",
            std::to_string (s.anisotropy),
            "--shadow-map",
            std::to_string (s.shadowMapSize),
            // A name that starts like an option is still the archive.
            archive[0] == '-' ? std::string ("./") + archive : std::string (archive)};
}

// Starts a helper in the working folder with the tickets' pipe as descriptor kHelperTickets, its
// output and errors on /dev/null (the player loads the same production and tells what is wrong
// with it); -1 when it cannot start.
constexpr int kHelperTickets = 3;

pid_t StartHelper (const std::vector<std::string>& arguments, int tickets)
{
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str ()));
    argv.push_back (nullptr);
    const std::string named = std::string (kWarmUpTicketsVariable) + "=" + std::to_string (kHelperTickets);
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, kWarmUpTicketsVariable, sizeof kWarmUpTicketsVariable - 1) != 0 ||
            (*e)[sizeof kWarmUpTicketsVariable - 1] != '=')
            envp.push_back (*e);
    envp.push_back (const_cast<char*> (named.c_str ()));
    envp.push_back (nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, tickets, kHelperTickets);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawn (&pid, "/proc/self/exe", &actions, nullptr, argv.data (), envp.data ());
    posix_spawn_file_actions_destroy (&actions);
    return failed == 0 ? pid : -1;
}

// The next ticket, -1 when none is left (or the pipe fails).
int TakeTicket (int tickets)
{
    uint8_t ticket = 0;
    for (;;) {
        const ssize_t got = read (tickets, &ticket, 1);
        if (got == 1)
            return ticket;
        if (got < 0 && errno == EINTR)
            continue;
        return -1;
    }
}

}  // namespace

bool ReadWarmUpTickets (QuarnWarmUpHelpers* helpers)
{
    *helpers = {};
    helpers->parts = 1;
    helpers->tickets = -1;
    const char* text = std::getenv (kWarmUpTicketsVariable);
    if (text == nullptr)
        return false;
    int fd = -1, used = 0;
    struct stat info {};
    if (std::sscanf (text, "%d%n", &fd, &used) != 1 || text[used] != '\0' || fd < 0 || fstat (fd, &info) != 0 ||
        !S_ISFIFO (info.st_mode))
        return false;
    fcntl (fd, F_SETFD, FD_CLOEXEC);
    helpers->tickets = fd;
    // A helper ends with the player that started it.
    prctl (PR_SET_PDEATHSIG, SIGTERM);
    return true;
}

void WarmUpTicketScenes (QuarnWarmUpHelpers* helpers, QuarnRenderBuffer* state)
{
    if (helpers->tickets < 0)
        return;
    int32_t order[kWarmUpTickets];
    const int32_t count = WarmUpOrder (state, order, kWarmUpTickets);
    for (int ticket = TakeTicket (helpers->tickets); ticket >= 0 && ticket < count;
         ticket = TakeTicket (helpers->tickets))
        WarmUpScene (state, order[ticket]);
    close (helpers->tickets);
    helpers->tickets = -1;
}

int32_t WarmUpPartsFor (const char* renderer, int usableCores)
{
    if (renderer == nullptr || std::strstr (renderer, "llvmpipe") == nullptr)
        return 1;
    if (SwitchOn ("MESA_SHADER_CACHE_DISABLE") || SwitchOn ("MESA_GLSL_CACHE_DISABLE"))
        return 1;
    if (usableCores < 2)
        return 1;
    return usableCores < kMaxWarmUpParts ? usableCores : kMaxWarmUpParts;
}

void StartWarmUpHelpers (QuarnWarmUpHelpers* helpers, const QuarnRenderBuffer* state, const char* archive)
{
    *helpers = {};
    helpers->parts = 1;
    helpers->tickets = -1;
    if (SwitchOff (kWarmUpHelpersSwitch))
        return;
    const int32_t parts =
        WarmUpPartsFor (state->capabilities != nullptr ? state->capabilities->renderer : nullptr, PlatformUsableCores ());
    if (parts < 2)
        return;
    helpers->primed = PrimedKey (state, archive);
    char folder[kCachePathLength];
    if (CacheFolder (kWarmUpHelpersSwitch, folder)) {
        helpers->primedKnown = true;
        uint8_t mark = 0;
        if (ReadCacheEntry (folder, kPrimedKind, helpers->primed, 1, &mark, 1))
            return;
    }
    // Every ticket is in the pipe before anyone reads: a read finds one or the end, never waits.
    int ends[2] = {-1, -1};
    if (pipe2 (ends, O_CLOEXEC) != 0)
        return;
    uint8_t tickets[kWarmUpTickets];
    for (int i = 0; i < kWarmUpTickets; ++i)
        tickets[i] = uint8_t (i);
    const bool written = write (ends[1], tickets, sizeof tickets) == ssize_t (sizeof tickets);
    close (ends[1]);
    if (!written) {
        close (ends[0]);
        return;
    }
    const std::vector<std::string> arguments = HelperArguments (state, archive);
    for (int32_t part = 1; part < parts; ++part) {
        const pid_t pid = StartHelper (arguments, ends[0]);
        if (pid > 0)
            helpers->pids[helpers->parts++] = pid;
    }
    helpers->tickets = ends[0];
}

void WaitForWarmUpHelpers (QuarnWarmUpHelpers* helpers)
{
    const double until = PlatformTimerMs () + kWarmUpHelperWaitMs;
    for (int32_t part = 1; part < helpers->parts; ++part) {
        const pid_t pid = helpers->pids[part];
        if (pid <= 0)
            continue;
        int status = 0;
        while (waitpid (pid, &status, WNOHANG) == 0) {
            if (PlatformTimerMs () >= until || EndSignal () != 0) {
                // What a helper that hangs did not draw, the player's whole warm-up draws.
                kill (pid, SIGKILL);
                waitpid (pid, &status, 0);
                break;
            }
            usleep (1000);
        }
        helpers->pids[part] = 0;
    }
}

void NoteWarmUpPrimed (const QuarnWarmUpHelpers* helpers)
{
    char folder[kCachePathLength];
    if (!helpers->primedKnown || !CacheFolder (kWarmUpHelpersSwitch, folder))
        return;
    const uint8_t mark = 1;
    WriteCacheEntry (folder, kPrimedKind, helpers->primed, 1, &mark, 1);
}
