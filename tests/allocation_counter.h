// Counts every allocation of the process's C++ code, so a test can see that frames allocate nothing.
// Include it in exactly one file of a test executable: it replaces the global operator new.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<long> allocations {0};

// The replacements pair malloc with free, which the compiler cannot see through its own new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new (std::size_t size)
{
    ++allocations;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc ();
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocations;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new[] (std::size_t size, const std::nothrow_t& nothrow) noexcept { return operator new (size, nothrow); }
// Every form of delete frees what every form of new took from malloc (the driver's compiler uses
// the nothrow forms).
void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
#pragma GCC diagnostic pop
