// The one checked allocator: zero-filled blocks whose size is checked before it is asked for, and
// a failure that is reported instead of ending the process.
#pragma once

#include <cstddef>

struct QuarnError;

// count entries of size bytes each, zero-filled (as calloc). nullptr, with "out of memory (N entries
// of M bytes)" in error, when the product overflows, passes 64 GiB, or the system has no such
// block; a request for 0 entries gives a block of one byte, so that success is never nullptr.
void* QuarnAlloc (size_t count, size_t size, QuarnError* error);

// count entries of size bytes, not cleared (as malloc), for a record whose reader sets every field
// it keeps; refused as QuarnAlloc refuses.
void* QuarnAllocUncleared (size_t count, size_t size, QuarnError* error);

// Grows or shrinks a block of QuarnAlloc or QuarnResize (nullptr for none) to count entries of size
// bytes, keeping what it held; entries past the old size are not cleared. nullptr, with the same
// message as QuarnAlloc's, when there is no such block; the old block is then left as it was.
void* QuarnResize (void* block, size_t count, size_t size, QuarnError* error);

// Releases a block of QuarnAlloc; nullptr is ignored.
void QuarnFree (void* block);

// QuarnAlloc typed: count zero-filled records of a trivially constructible type.
template <typename T>
T* QuarnAllocArray (size_t count, QuarnError* error)
{
    return static_cast<T*> (QuarnAlloc (count, sizeof (T), error));
}

// QuarnAllocUncleared typed.
template <typename T>
T* QuarnAllocUnclearedArray (size_t count, QuarnError* error)
{
    return static_cast<T*> (QuarnAllocUncleared (count, sizeof (T), error));
}
