// quarn-tool envelope: an envelope file's value at given demo times, one line per time.
#include <cstdio>
#include <string>

#include "assets/envelope.h"
#include "base/demo_time.h"
#include "base/status.h"
#include "tools/quarn-tool/tool_commands.h"
#include "tools/quarn-tool/tool_input.h"

namespace {

const char kUsage[] =
    "usage: quarn-tool envelope FILE TIME...\n"
    "Evaluates the envelope in FILE (an .env file on disk or demo.dat:NAME) at each TIME and prints\n"
    "one value per line, in the order of the times, with full float precision.\n"
    "A TIME is milliseconds of scene time, written as the scripts write times, MINUTES:SECONDS:MS\n"
    "(1:02:500 = 62500 ms), or as a plain whole number of milliseconds (62500, -250). The curve is\n"
    "evaluated at TIME x 0.001 seconds, as the player does.\n";

// Milliseconds from "m:s:ms" or a plain integer; false when the text is neither or out of range.
bool ParseMilliseconds (const char* text, int* milliseconds)
{
    return ParseDemoTime (text, kTimeTool, milliseconds) == DemoTimeResult::kOk;
}

}  // namespace

int ToolEnvelope (int argc, char** argv)
{
    if (argc >= 2 && IsHelp (argv[1])) {
        std::fputs (kUsage, stdout);
        return 0;
    }
    if (argc < 3) {
        std::fputs (kUsage, stderr);
        return 2;
    }
    // Every time is checked before the file is read, so bad usage never counts as bad input.
    for (int i = 2; i < argc; ++i) {
        int milliseconds = 0;
        if (!ParseMilliseconds (argv[i], &milliseconds)) {
            std::fprintf (stderr, "quarn-tool envelope: \"%s\" is not a time (MINUTES:SECONDS:MS or milliseconds)\n",
                          argv[i]);
            return 2;
        }
    }
    const std::string name = OpenToolInput (argv[1]);
    Envelope envelope{};
    if (QuarnError error; !LoadEnvelopeFile (&envelope, name.c_str (), &error))
        EndWithError (error);
    for (int i = 2; i < argc; ++i) {
        int milliseconds = 0;
        ParseMilliseconds (argv[i], &milliseconds);
        std::printf ("%.9g\n", double (EvaluateEnvelope (&envelope, float (milliseconds) * 0.001f)));
    }
    FreeEnvelope (&envelope);
    return 0;
}
