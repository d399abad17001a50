/*
 * Hands out the generated wavetable banks from one process-wide instance. A reader first checks
 * the bank's ready flag without locking. On a miss, build takes that bank's own mutex, checks the
 * flag again, allocates and fills the bank, and then publishes it with a release store. It then
 * wakes any thread blocked in waitUntilReady through readyMutex and the condition variable.
 */
#include "synth/BankCache.h"

#include "synth/WavetableGenerator.h"

#include <algorithm>
#include <new>

WavetableData::BankCache& WavetableData::BankCache::getInstance()
{
    static BankCache cache;
    return cache;
}

WavetableData::BankCache::BankCache()
{
    for (auto& flag : ready)
        flag.store (false, std::memory_order_relaxed);
}

WavetableData::BankCache::~BankCache() = default;

bool WavetableData::BankCache::isBankReady (int bankIndex) const noexcept
{
    // The index is clamped, so an out-of-range request reads the nearest end bank; for example 25
    // reads bank 19 and -3 reads bank 0.
    return ready[(std::size_t) std::clamp (bankIndex, 0, numBanks - 1)].load (std::memory_order_acquire);
}

const float* WavetableData::BankCache::getBankIfReady (int bankIndex) const noexcept
{
    const auto index = (std::size_t) std::clamp (bankIndex, 0, numBanks - 1);
    // This acquire load pairs with the release store in build, so a caller that sees true also
    // sees the filled samples.
    return ready[index].load (std::memory_order_acquire) ? banks[index]->data()->data()->data() : nullptr;
}

const float* WavetableData::BankCache::getBank (int bankIndex) noexcept
{
    if (const float* bank = getBankIfReady (bankIndex))
        return bank;

    try
    {
        return build (std::clamp (bankIndex, 0, numBanks - 1));
    }
    catch (const std::bad_alloc&)
    {
        // Silence rather than a crash; the next request tries again.
        return silentBank();
    }
}

bool WavetableData::BankCache::buildBank (int bankIndex) noexcept
{
    // getBank returns the silent bank only when allocation fails, so comparing against it tells
    // success from failure.
    return getBank (bankIndex) != silentBank();
}

bool WavetableData::BankCache::waitUntilReady (int bankIndex, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock (readyMutex);
    // The predicate is checked again under readyMutex on every wake, so a spurious wake or a wake
    // for another bank just waits on.
    return readyChanged.wait_for (lock, timeout, [this, bankIndex] { return isBankReady (bankIndex); });
}

int WavetableData::BankCache::numBanksReady() const noexcept
{
    int count = 0;
    for (const auto& flag : ready)
        count += flag.load (std::memory_order_acquire) ? 1 : 0;
    return count;
}

const float* WavetableData::BankCache::build (int bankIndex)
{
    const auto index = (std::size_t) bankIndex;
    {
        const std::lock_guard<std::mutex> lock (mutexes[index]);

        // A thread that queued on this mutex behind the builder finds the bank ready here and
        // skips a second fill.
        if (! ready[index].load (std::memory_order_acquire))
        {
            // Any earlier storage is released before the new allocation, so two banks' memory is
            // never held at once for this index.
            banks[index].reset();
            banks[index] = BankStorage::allocate();
            WavetableGenerator::fillBank (bankIndex, *banks[index], WavetableGenerator::FillPath::automatic, true);
            // The flag is stored only after the fill finishes; readers that see true never read a
            // half-written bank.
            ready[index].store (true, std::memory_order_release);
        }
    }

    {
        // Taken so that a waiter between its check and its wait cannot miss the news.
        const std::lock_guard<std::mutex> lock (readyMutex);
    }
    readyChanged.notify_all();
    // Reading outside the lock is fine here because build only replaces storage while the flag is
    // still false.
    return banks[index]->data()->data()->data();
}
