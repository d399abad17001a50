#include "support/ThreadStartCounter.h"

#include <dlfcn.h>

namespace
{
thread_local int openScopes = 0;
thread_local size_t starts = 0;

using StartRoutine = void* (*) (void*);
using CreateFunction = int (*) (void*, const void*, StartRoutine, void*);
} // namespace

// The system's pthread.h is kept out of this file so the hook can be declared with plain pointers.
extern "C" int pthread_create (void* thread, const void* attributes, StartRoutine routine, void* argument)
{
    static const auto real = reinterpret_cast<CreateFunction> (dlsym (RTLD_NEXT, "pthread_create"));
    if (openScopes > 0)
        ++starts;
    return real (thread, attributes, routine, argument);
}

namespace ThreadStartCounter
{
Scope::Scope() noexcept : start (starts) { ++openScopes; }
Scope::~Scope() noexcept { --openScopes; }
size_t Scope::count() const noexcept { return starts - start; }
} // namespace ThreadStartCounter
