// What every reader harness shares: the fatal-error ending turned into an exception, and the
// archive made of the input.
#pragma once

#include <cstddef>
#include <cstdint>

// Thrown by the harnesses' FatalError: a reader that ends through it has refused the input, which
// is the expected ending for bad bytes, not a finding.
struct FuzzFatalError {
    int exitCode;
};

// Opens an archive that holds the input as its only entry, under name. False when it cannot.
bool OpenInputAsEntry (const char* name, const uint8_t* data, size_t size);

// Runs a reader on the input: a FatalError is caught and the harness returns normally.
template <typename Reader>
void RunReader (Reader&& reader)
{
    try {
        reader ();
    } catch (const FuzzFatalError&) {
    }
}
