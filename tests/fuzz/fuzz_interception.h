// The exit interception of the harnesses whose readers still end the process on bad input.
#pragma once

// Thrown by those harnesses' FatalError: a reader that ends through it has refused the input, which
// is the expected ending for bad bytes, not a finding.
struct FuzzFatalError {
    int exitCode;
};

// Runs a reader on the input: a FatalError is caught and the harness returns normally.
template <typename Reader>
void RunReader (Reader&& reader)
{
    try {
        reader ();
    } catch (const FuzzFatalError&) {
    }
}
