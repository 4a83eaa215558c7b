// Parsing a command line of the player in tests: the arguments as a case writes them, the options
// ParseLaunchOptions makes of them, and the line for failure messages.
#pragma once

#include <string>
#include <vector>

#include "shell/options.h"

struct ParsedLaunch {
    QuarnLaunchOptions options {};       // points into the caller's arguments: keep them alive
    bool ok = false;
    char error[512] = "";
    std::string line;                     // the arguments, each followed by a blank
};

inline const char* ArgumentText (const char* argument) { return argument; }
inline const char* ArgumentText (const std::string& argument) { return argument.c_str (); }

template <typename Arguments>
ParsedLaunch ParseArguments (const Arguments& arguments)
{
    ParsedLaunch parsed;
    std::vector<char*> argv {const_cast<char*> ("quarn")};
    for (const auto& argument : arguments) {
        argv.push_back (const_cast<char*> (ArgumentText (argument)));
        parsed.line += std::string (ArgumentText (argument)) + " ";
    }
    parsed.ok = ParseLaunchOptions (int (argv.size ()), argv.data (), &parsed.options, parsed.error, sizeof parsed.error);
    return parsed;
}
