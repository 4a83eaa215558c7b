// The program cache: what is found where, and what is never cached.
#include <gtest/gtest.h>

#include <memory>

#include "shaders/program_cache.h"

namespace {

// Checks the program cache, an open-addressing table of 2081 entries in which AddProgram and
// FindProgram walk the same probe sequence. A key starts at key % 2081 and moves on by key % 97 +
// 1, wrapping round, until the key and signature match or an empty entry ends the search with -1.
// Signatures here differ only in their layer count, which is enough to make them unequal.
QuarnProgramFeatures Signature (uint8_t layers)
{
    QuarnProgramFeatures f {};
    f.layerCount = layers;
    return f;
}

TEST (ProgramCacheTest, ProbingFindsWhatWasAdded)
{
    struct Case {
        const char* what;
        uint32_t key;
        int expectedIndex;                // where AddProgram puts it, after the keys before it
    };
    // Keys 5, 2086 and 4167 share the start index 5; their steps are 6, 50 and 94.
    const Case cases[] = {
        {"a key at its start index", 5, 5},
        {"the same start index: one step on", 2086, 5 + 2086 % 97 + 1},
        {"a third: its own step from the start, past the taken entry", 4167, 5 + 4167 % 97 + 1},
        {"an equal key with another signature is passed over; the probe wraps round", 2080, (2080 + 2080 % 97 + 1) % 2081},
        {"key 2081 starts at index 0", 2081, 0},
    };
    auto table = std::make_unique<QuarnShaderHashTable> ();
    ASSERT_TRUE (AddProgram (table.get (), 2080, Signature (9), 77));  // occupies the start of key 2080
    uint32_t program = 100;
    for (const Case& c : cases) {
        ASSERT_TRUE (AddProgram (table.get (), c.key, Signature (0), program)) << c.what;
        const int index = FindProgram (table.get (), c.key, Signature (0));
        EXPECT_EQ (index, c.expectedIndex) << c.what;
        // Stops here on -1, which would otherwise index before the entries.
        ASSERT_GE (index, 0) << c.what;
        EXPECT_EQ (table->entries[index].program, program) << c.what;
        ++program;
    }
    EXPECT_EQ (FindProgram (table.get (), 2080, Signature (9)), 2080);
    // Index 6 is empty, so this probe ends at its first entry.
    EXPECT_EQ (FindProgram (table.get (), 6, Signature (0)), -1);
}

TEST (ProgramCacheTest, KeyZeroIsNeverCached)
{
    auto table = std::make_unique<QuarnShaderHashTable> ();
    EXPECT_FALSE (AddProgram (table.get (), 0, Signature (0), 1));
    EXPECT_EQ (FindProgram (table.get (), 0, Signature (0)), -1);
    // Another key at index 0 does not make key 0 findable either.
    ASSERT_TRUE (AddProgram (table.get (), 2081, Signature (0), 2));
    EXPECT_EQ (FindProgram (table.get (), 0, Signature (0)), -1);
    EXPECT_EQ (table->count, 1);
}

TEST (ProgramCacheTest, EqualKeysWithDifferentSignaturesAreTwoPrograms)
{
    auto table = std::make_unique<QuarnShaderHashTable> ();
    ASSERT_TRUE (AddProgram (table.get (), 42, Signature (1), 10));
    // Passes over index 42, whose signature differs, and ends at the empty index 85.
    EXPECT_EQ (FindProgram (table.get (), 42, Signature (2)), -1);
    ASSERT_TRUE (AddProgram (table.get (), 42, Signature (2), 11));
    EXPECT_EQ (table->entries[FindProgram (table.get (), 42, Signature (1))].program, 10u);
    EXPECT_EQ (table->entries[FindProgram (table.get (), 42, Signature (2))].program, 11u);
}

TEST (ProgramCacheTest, AFullTableStopsCachingAndStillAnswers)
{
    auto table = std::make_unique<QuarnShaderHashTable> ();
    // 2081 is prime, so the multiples of 7 up to 14560 all start at different indices from 1 to
    // 2080, and index 0 stays empty.
    for (uint32_t key = 1; key <= kMaxCachedPrograms; ++key)
        ASSERT_TRUE (AddProgram (table.get (), key * 7, Signature (0), key));
    // Refused because of the count, although index 0 is still free.
    EXPECT_FALSE (AddProgram (table.get (), 999999, Signature (0), 1));
    EXPECT_EQ (table->count, kMaxCachedPrograms);
    // With one entry left empty every probe ends, found or not.
    EXPECT_EQ (FindProgram (table.get (), 999999, Signature (0)), -1);
    EXPECT_EQ (table->entries[FindProgram (table.get (), 7 * 2080, Signature (0))].program, 2080u);
}

}  // namespace
