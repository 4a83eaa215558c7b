// quarn-tool envelope: an envelope file's value at given demo times, one line per time.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assets/envelope.h"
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

bool ParsePart (const char* text, const char* end, long long* value)
{
    if (text == end)
        return false;
    std::string part (text, end);
    char* stop = nullptr;
    errno = 0;
    *value = std::strtoll (part.c_str (), &stop, 10);
    return errno == 0 && *stop == 0 && stop != part.c_str ();
}

// Milliseconds from "m:s:ms" or a plain integer; false when the text is neither or out of range.
bool ParseMilliseconds (const char* text, int* milliseconds)
{
    long long value = 0;
    const char* colon1 = std::strchr (text, ':');
    if (colon1 == nullptr) {
        if (!ParsePart (text, text + std::strlen (text), &value))
            return false;
    } else {
        const char* colon2 = std::strchr (colon1 + 1, ':');
        long long m = 0, s = 0, ms = 0;
        if (colon2 == nullptr || !ParsePart (text, colon1, &m) || !ParsePart (colon1 + 1, colon2, &s) ||
            !ParsePart (colon2 + 1, text + std::strlen (text), &ms))
            return false;
        if (m < -100000 || m > 100000 || s < -10000000 || s > 10000000)
            return false;
        value = ms + 1000 * s + 60000 * m;
    }
    if (value < -2147483647LL || value > 2147483647LL)
        return false;
    *milliseconds = int (value);
    return true;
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
    LoadEnvelopeFile (&envelope, name.c_str ());
    for (int i = 2; i < argc; ++i) {
        int milliseconds = 0;
        ParseMilliseconds (argv[i], &milliseconds);
        std::printf ("%.9g\n", double (EvaluateEnvelope (&envelope, float (milliseconds) * 0.001f)));
    }
    FreeEnvelope (&envelope);
    return 0;
}
