// Tests that read the shared LightWave fixtures: without them a developer's run skips the test,
// but a CI run (CI set in the environment) fails it, so a missing fixture folder cannot turn the
// suite green by running nothing.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

// True when the run is a CI run, where every fixture must be present.
inline bool SharedFixturesRequired ()
{
    const char* ci = std::getenv ("CI");
    return ci != nullptr && ci[0] != 0;
}

// Ends the test for want of a fixture: a failure under CI, a skip elsewhere. message is anything
// a test can stream ("no fixtures in " << folder).
#define QUARN_SKIP_WITHOUT_FIXTURES(message)                                                                       \
    do {                                                                                                           \
        if (SharedFixturesRequired ())                                                                             \
            GTEST_FAIL () << message << " (CI is set: the shared fixtures must be there)";                        \
        else                                                                                                       \
            GTEST_SKIP () << message;                                                                              \
    } while (false)
