/*
 * Replaces the pthread mutex lock, the condition-variable waits and the sleeps so that each call a
 * thread makes while it has a WaitCounter scope open adds one to that thread's counter, then hands
 * the call on to the sanitizer's interceptor or the next definition. A scope snapshots the counter
 * when it is made, and count answers how many waits followed. Counter and scope depth are
 * thread_local, so each thread sees only its own waits, and nested scopes on one thread share one
 * counter.
 */
#include "support/WaitCounter.h"

#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

namespace
{
// Depth rather than a flag, so nested scopes keep counting until the outermost one closes.
thread_local int openScopes = 0;
thread_local size_t waits = 0;

inline void note() noexcept
{
    if (openScopes > 0)
        ++waits;
}

// Under ThreadSanitizer the next definition is libc's, which would hide every lock from it; its own
// interceptor comes first there, when it has one.
template <typename Function>
Function real (const char* name, Function interceptor) noexcept
{
    // The weak declarations below are null unless a sanitizer runtime defines them, so without one
    // the lookup falls through to the system library.
    return interceptor != nullptr ? interceptor : reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}
} // namespace

extern "C"
{
__attribute__ ((weak)) int __interceptor_pthread_mutex_lock (pthread_mutex_t*);
__attribute__ ((weak)) int __interceptor_pthread_cond_wait (pthread_cond_t*, pthread_mutex_t*);
__attribute__ ((weak)) int __interceptor_pthread_cond_timedwait (pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
__attribute__ ((weak)) int __interceptor_pthread_cond_clockwait (pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*);
__attribute__ ((weak)) int __interceptor_nanosleep (const struct timespec*, struct timespec*);
__attribute__ ((weak)) int __interceptor_clock_nanosleep (clockid_t, int, const struct timespec*, struct timespec*);
}

// Every std::mutex, std::condition_variable and sleep of the standard library ends in one of these.
extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    // Looked up once, on the first call, and kept for the process.
    static const auto lock = real<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock", __interceptor_pthread_mutex_lock);
    // A lock that trylock takes at once is uncontended and returns uncounted; outside any scope
    // trylock is skipped, so the call costs one comparison before the real lock.
    if (openScopes > 0 && pthread_mutex_trylock (mutex) == 0)
        return 0;
    note();
    return lock (mutex);
}

int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    static const auto wait = real<int (*) (pthread_cond_t*, pthread_mutex_t*)> ("pthread_cond_wait", __interceptor_pthread_cond_wait);
    note();
    return wait (condition, mutex);
}

int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const struct timespec* until)
{
    static const auto wait = real<int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*)> ("pthread_cond_timedwait", __interceptor_pthread_cond_timedwait);
    note();
    return wait (condition, mutex, until);
}

int pthread_cond_clockwait (pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock, const struct timespec* until)
{
    static const auto wait = real<int (*) (pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*)> ("pthread_cond_clockwait", __interceptor_pthread_cond_clockwait);
    note();
    return wait (condition, mutex, clock, until);
}

int nanosleep (const struct timespec* duration, struct timespec* remaining)
{
    static const auto sleep = real<int (*) (const struct timespec*, struct timespec*)> ("nanosleep", __interceptor_nanosleep);
    note();
    return sleep (duration, remaining);
}

int clock_nanosleep (clockid_t clock, int flags, const struct timespec* until, struct timespec* remaining)
{
    static const auto sleep = real<int (*) (clockid_t, int, const struct timespec*, struct timespec*)> ("clock_nanosleep", __interceptor_clock_nanosleep);
    note();
    return sleep (clock, flags, until, remaining);
}
}

namespace WaitCounter
{
Scope::Scope() noexcept : start (waits) { ++openScopes; }
Scope::~Scope() noexcept { --openScopes; }
// Waits seen by an inner scope show in every enclosing scope too.
size_t Scope::count() const noexcept { return waits - start; }
} // namespace WaitCounter
