// The checked allocator.
#include "base/alloc.h"

#include <cstdlib>

#include "base/status.h"

namespace {
// No block of this program comes near it; a request past it is a miscounted size, refused before
// the system is asked (a sanitizer's allocator would end the process instead of returning null).
constexpr size_t kMaxBlockBytes = size_t (1) << 36;
}  // namespace

void* QuarnAlloc (size_t count, size_t size, QuarnError* error)
{
    const size_t entries = count == 0 ? 1 : count;
    const size_t bytes = size == 0 ? 1 : size;
    void* block = entries > kMaxBlockBytes / bytes ? nullptr : std::calloc (entries, bytes);
    if (block == nullptr)
        Failf (error, 1, "out of memory (%zu entries of %zu bytes)", count, size);
    return block;
}

void* QuarnAllocUncleared (size_t count, size_t size, QuarnError* error)
{
    return QuarnResize (nullptr, count, size, error);
}

void* QuarnResize (void* block, size_t count, size_t size, QuarnError* error)
{
    const size_t entries = count == 0 ? 1 : count;
    const size_t bytes = size == 0 ? 1 : size;
    void* grown = entries > kMaxBlockBytes / bytes ? nullptr : std::realloc (block, entries * bytes);
    if (grown == nullptr)
        Failf (error, 1, "out of memory (%zu entries of %zu bytes)", count, size);
    return grown;
}

void QuarnFree (void* block)
{
    std::free (block);
}
