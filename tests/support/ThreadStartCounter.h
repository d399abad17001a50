#pragma once

#include <cstddef>

// Counts the threads the current thread starts while a scope is open (every std::thread and
// std::async launch goes through pthread_create, which this hooks).
namespace ThreadStartCounter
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
} // namespace ThreadStartCounter
