// The checked allocator: zero-filled blocks, and refusals that say what was asked for.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/alloc.h"
#include "base/status.h"

namespace {

TEST (CheckedAllocator, BlocksAreZeroFilledAndNeverNull)
{
    QuarnError error {};
    for (size_t count : {size_t (0), size_t (1), size_t (1000)}) {
        auto* block = static_cast<uint32_t*> (QuarnAlloc (count, sizeof (uint32_t), &error));
        ASSERT_NE (block, nullptr) << count;
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ (block[i], 0u);
        QuarnFree (block);
    }
    QuarnFree (nullptr);
}

// A size that cannot be had, whether the product overflows or no block is that large, is refused
// with the request in the message, never an abort or a short block.
TEST (CheckedAllocator, ImpossibleRequestsAreRefused)
{
    const struct {
        size_t count, size;
    } cases[] = {{SIZE_MAX / 2, 4}, {size_t (1) << 62, 1}};
    for (const auto& c : cases)
        for (auto* allocate : {&QuarnAlloc, &QuarnAllocUncleared}) {
            QuarnError error {};
            EXPECT_EQ (allocate (c.count, c.size, &error), nullptr);
            EXPECT_EQ (std::string (error.message), "out of memory (" + std::to_string (c.count) + " entries of " +
                                                        std::to_string (c.size) + " bytes)");
            EXPECT_EQ (error.exitCode, 1);
        }
}

}  // namespace
