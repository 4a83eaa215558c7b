// The checked allocator.
#include "base/alloc.h"

#include <cstdint>
#include <cstdlib>

#include "base/status.h"

void* QuarnAlloc (size_t count, size_t size, QuarnError* error)
{
    const size_t entries = count == 0 ? 1 : count;
    const size_t bytes = size == 0 ? 1 : size;
    void* block = entries > SIZE_MAX / bytes ? nullptr : std::calloc (entries, bytes);
    if (block == nullptr)
        Failf (error, 1, "out of memory (%zu entries of %zu bytes)", count, size);
    return block;
}

void QuarnFree (void* block)
{
    std::free (block);
}
