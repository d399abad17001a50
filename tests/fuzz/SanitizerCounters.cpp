// The allocation and thread-start counters of the test runner, for the sanitizer build.
//
// The plain counters (support/AllocationCounter.cpp, support/ThreadStartCounter.cpp) replace malloc
// and pthread_create outright. Under AddressSanitizer that takes the heap away from it (memory its
// interceptors allocate is then handed to libc's free: "free(): invalid pointer") and starts threads
// it never registered (reports name "thread T-1" and then trip its own CHECKs). Here the same counts
// come from the sanitizer's allocation hook and from a wrapper around its pthread_create
// interceptor, so the real-time tests keep their meaning and the heap stays checked.

#include "support/AllocationCounter.h"
#include "support/ThreadStartCounter.h"

#include <sanitizer/allocator_interface.h>

namespace
{
thread_local int openAllocationScopes = 0;
thread_local size_t allocations = 0;
thread_local int openThreadScopes = 0;
thread_local size_t starts = 0;

// Every allocation the program makes (malloc, calloc, realloc, operator new and the interceptors')
// passes through the sanitizer's allocator, which calls this with the new block.
void noteAllocation (const volatile void*, size_t)
{
    if (openAllocationScopes > 0)
        ++allocations;
}

void noteFree (const volatile void*) {}

[[maybe_unused]] const int allocationHook = __sanitizer_install_malloc_and_free_hooks (noteAllocation, noteFree);

using StartRoutine = void* (*) (void*);
} // namespace

// ASan's own pthread_create (clang 14's runtime exports it under this name; the plain symbol is only a
// weak alias of it, which the definition below takes over, as libstdc++'s calls must reach a hook).
extern "C" int __interceptor_pthread_create (void* thread, const void* attributes, StartRoutine routine, void* argument);
extern "C" int pthread_create (void* thread, const void* attributes, StartRoutine routine, void* argument);

extern "C" int pthread_create (void* thread, const void* attributes, StartRoutine routine, void* argument)
{
    if (openThreadScopes > 0)
        ++starts;
    return __interceptor_pthread_create (thread, attributes, routine, argument);
}

namespace AllocationCounter
{
Scope::Scope() noexcept : start (allocations) { ++openAllocationScopes; }
Scope::~Scope() noexcept { --openAllocationScopes; }
size_t Scope::count() const noexcept { return allocations - start; }
} // namespace AllocationCounter

namespace ThreadStartCounter
{
Scope::Scope() noexcept : start (starts) { ++openThreadScopes; }
Scope::~Scope() noexcept { --openThreadScopes; }
size_t Scope::count() const noexcept { return starts - start; }
} // namespace ThreadStartCounter
