#pragma once

#include <cstddef>

// Counts the times the current thread waits while a scope is open: for a mutex another thread holds,
// on a condition variable, or in a sleep. An uncontended lock is not a wait and is not counted.
namespace WaitCounter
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
} // namespace WaitCounter
