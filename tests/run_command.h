// Running the project's programs from tests: a command line, its output and its exit status.
#pragma once

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>

struct CommandRun {
    int status;                           // exit code; -1 when the program did not exit by itself
    std::string out;                      // standard output and standard error together
    double seconds;                       // wall-clock time of the run
};

inline CommandRun RunCommand (const std::string& command)
{
    const auto start = std::chrono::steady_clock::now ();
    CommandRun run {-1, {}, 0.0};
    FILE* pipe = popen ((command + " 2>&1").c_str (), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    size_t got;
    while ((got = std::fread (buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append (buffer, got);
    const int status = pclose (pipe);
    run.status = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    run.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
    return run;
}

// quarn-tool from the build folder with the arguments.
inline CommandRun RunQuarnTool (const std::string& arguments)
{
    return RunCommand (std::string (QUARN_BINARY_DIR) + "/quarn-tool " + arguments);
}

// A shell function for the scripts that drive a window: `waitfor FILE PATTERN [AFTER]` waits (a
// minute at most) until FILE, where the player's --verbose output goes, holds a line matching
// PATTERN, and with AFTER, one at or after the first line matching AFTER: the player's own word
// that it has handled a key or drawn a frame, instead of a guess at how long that takes. On time
// out it prints the file and fails.
inline const std::string kWaitForLine =
    "waitfor () { for i in $(seq 600); do "
    "if [ -n \"$3\" ]; then sed -n \"/$3/,\\$p\" \"$1\" | grep -q \"$2\" && return 0; "
    "else grep -q \"$2\" \"$1\" && return 0; fi; sleep 0.1; done; "
    "echo \"no line $2 in $1:\"; cat \"$1\"; return 1; }; ";

#ifdef QUARN_SOURCE_DIR
// A shell script run under an X server of its own (WIDTHxHEIGHTxDEPTH), which picks a free display
// itself: window tests started at the same moment never share one.
inline std::string UnderXvfb (const std::string& screen, const std::string& script)
{
    return std::string (QUARN_SOURCE_DIR) + "/tests/with-xvfb.sh " + screen + " sh -c '" + script + "'";
}
#endif
