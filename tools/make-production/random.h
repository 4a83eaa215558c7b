// The generator's own pseudo-random numbers: the same sequence on every machine and every build.
#pragma once

#include <cstdint>

// A 32-bit PCG generator (permuted congruential, XSH-RR output).
struct Random {
    uint64_t state;
};

inline Random MakeRandom (uint64_t seed)
{
    return Random {seed * 6364136223846793005ull + 1442695040888963407ull};
}

inline uint32_t NextU32 (Random* random)
{
    const uint64_t old = random->state;
    random->state = old * 6364136223846793005ull + 1442695040888963407ull;
    const uint32_t shifted = uint32_t (((old >> 18) ^ old) >> 27);
    const uint32_t rotation = uint32_t (old >> 59);
    return (shifted >> rotation) | (shifted << ((32 - rotation) & 31));
}

// Uniform in [0, 1).
inline float NextFloat (Random* random)
{
    return float (NextU32 (random) >> 8) * (1.0f / 16777216.0f);
}

// Uniform in [lo, hi).
inline float NextRange (Random* random, float lo, float hi)
{
    return lo + (hi - lo) * NextFloat (random);
}
