#pragma once

#include <cstddef>

// Counts heap allocations made by the current thread while a scope is open. Every path into the
// heap is hooked (operator new and malloc/calloc/realloc), so a block that allocates cannot hide.
namespace AllocationCounter
{
class Scope
{
public:
    Scope() noexcept;
    ~Scope() noexcept;
    size_t count() const noexcept;

private:
    size_t start;
};
} // namespace AllocationCounter
