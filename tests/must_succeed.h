// A failure record for calls a test expects to succeed: `ReadScriptMain (path, state, MustSucceed ())`.
// The record lives until the end of the statement and fails the test with the call's message when
// the call reported one.
#pragma once

#include <gtest/gtest.h>

#include "base/status.h"

struct MustSucceedRecord {
    QuarnError error {};
    MustSucceedRecord () = default;
    MustSucceedRecord (const MustSucceedRecord&) = delete;
    ~MustSucceedRecord ()
    {
        if (error.message[0] != 0)
            ADD_FAILURE () << "failed: " << error.message << " (exit code " << error.exitCode << ")";
    }
    operator QuarnError* () { return &error; }
};

inline MustSucceedRecord MustSucceed ()
{
    return {};
}
