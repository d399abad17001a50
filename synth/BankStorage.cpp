#include "synth/BankStorage.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#if ! defined(_WIN32)
 #include <sys/mman.h>
#endif

void BankStorage::Deleter::operator() (Bank* bank) const noexcept
{
    if (bank == nullptr)
        return;

   #if defined(_WIN32)
    std::free (bank);
   #else
    munmap (bank, sizeof (Bank));
   #endif
}

BankStorage::Pointer BankStorage::allocate()
{
   #if defined(_WIN32)
    void* memory = std::calloc (1, sizeof (Bank));

    if (memory == nullptr)
        throw std::bad_alloc();
   #else
    // Fresh anonymous pages read as zero, so the fill may leave silent stretches unwritten (and untouched).
    // Each level is exactly 2 MiB; aligning the bank to that lets Linux back it with huge pages, which
    // makes the first writes to fresh memory several times cheaper.
    constexpr std::size_t alignment = (std::size_t) 2 << 20;
    static_assert (sizeof (Bank) % alignment == 0, "a bank must be whole 2 MiB blocks");

    const std::size_t mappedSize = sizeof (Bank) + alignment;
    void* mapped = mmap (nullptr, mappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

    if (mapped == MAP_FAILED)
        throw std::bad_alloc();

    const auto start = reinterpret_cast<std::uintptr_t> (mapped);
    const auto aligned = (start + alignment - 1) & ~(std::uintptr_t) (alignment - 1);
    const std::size_t before = aligned - start;
    const std::size_t after = mappedSize - before - sizeof (Bank);

    if (before > 0) munmap (mapped, before);
    if (after > 0)  munmap (reinterpret_cast<void*> (aligned + sizeof (Bank)), after);

    void* memory = reinterpret_cast<void*> (aligned);

    #if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise (memory, sizeof (Bank), MADV_HUGEPAGE); // only advice: without it the bank works the same
    #endif
   #endif

    return Pointer (new (memory) Bank);
}
