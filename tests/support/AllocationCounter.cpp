/*
 * Replaces the C allocation functions and the global new and delete operators with wrappers over
 * glibc's internal __libc_ entry points, so each heap request on the thread passes through note().
 * The per-thread count rises only while at least one Scope is open. Each Scope reports the growth
 * since it was built, so nested scopes each see their own share. Frees pass straight through
 * uncounted.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);
}

namespace
{
thread_local int openScopes = 0;
thread_local size_t allocations = 0;

inline void note() noexcept
{
    if (openScopes > 0)
        ++allocations;
}
} // namespace

extern "C"
{
void* malloc (size_t size)
{
    note();
    return __libc_malloc (size);
}

void* calloc (size_t n, size_t size)
{
    note();
    return __libc_calloc (n, size);
}

void* realloc (void* p, size_t size)
{
    note();
    return __libc_realloc (p, size);
}

void free (void* p) { __libc_free (p); }
}

void* operator new (size_t size)
{
    note();
    // A zero-byte request asks for one byte, so new still returns a distinct pointer; on failure
    // it throws bad_alloc.
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (size_t size) { return operator new (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    note();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (size_t size, const std::nothrow_t& t) noexcept { return operator new (size, t); }
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept { __libc_free (p); }

namespace AllocationCounter
{
Scope::Scope() noexcept : start (allocations) { ++openScopes; }
Scope::~Scope() noexcept { --openScopes; }
size_t Scope::count() const noexcept { return allocations - start; }
} // namespace AllocationCounter
