#pragma once

#include <array>
#include <cstddef>

// A list with its room fixed at compile time, for the audio thread: adding never touches the heap,
// and a full list refuses the item instead.
template <typename Item, size_t capacity>
class FixedList
{
public:
    // False, keeping the list as it was, when it is full.
    bool add (const Item& item) noexcept
    {
        if (count == capacity)
            return false;
        items[count++] = item;
        return true;
    }

    void clear() noexcept { count = 0; }
    size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    bool full() const noexcept { return count == capacity; }
    static constexpr size_t maxSize() noexcept { return capacity; }

    const Item& operator[] (size_t index) const noexcept { return items[index]; }
    const Item* begin() const noexcept { return items.data(); }
    const Item* end() const noexcept { return items.data() + count; }

private:
    std::array<Item, capacity> items {};
    size_t count = 0;
};
