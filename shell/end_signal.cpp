// SIGINT and SIGTERM: a flag the loops look at, chained to the platform's own handlers.
#include "shell/end_signal.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Signal handlers are the process's and see no data of ours: the signal's flag and the handlers
// they replaced live here.
volatile sig_atomic_t endSignal = 0;
struct sigaction previousInterrupt {};
struct sigaction previousTerminate {};

void OnEndSignal (int number)
{
    // A second signal while the first is being acted on ends the process at once.
    if (endSignal != 0)
        _exit (128 + number);
    endSignal = number;
    const struct sigaction& previous = number == SIGINT ? previousInterrupt : previousTerminate;
    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)
        previous.sa_handler (number);
}

}  // namespace

void HoldEndSignals ()
{
    sigset_t held;
    sigemptyset (&held);
    sigaddset (&held, SIGINT);
    sigaddset (&held, SIGTERM);
    pthread_sigmask (SIG_BLOCK, &held, nullptr);
}

void InstallEndSignals ()
{
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction (SIGINT, &action, &previousInterrupt);
    sigaction (SIGTERM, &action, &previousTerminate);
    sigset_t held;
    sigemptyset (&held);
    sigaddset (&held, SIGINT);
    sigaddset (&held, SIGTERM);
    pthread_sigmask (SIG_UNBLOCK, &held, nullptr);
}

int EndSignal ()
{
    return endSignal;
}

void EndAtSignal ()
{
    std::fprintf (stderr, "quarn: ended by %s\n", endSignal == SIGINT ? "SIGINT" : "SIGTERM");
    std::exit (EndSignalExitCode (0));
}

int EndSignalExitCode (int code)
{
    return endSignal != 0 ? 128 + endSignal : code;
}
