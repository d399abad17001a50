#pragma once

#include "synth/WavetableData.h"

#include <memory>

// Memory for banks, as the cache allocates it: zero-filled fresh pages, written on first use.
namespace BankStorage
{
    struct Deleter { void operator() (Bank*) const noexcept; };
    using Pointer = std::unique_ptr<Bank, Deleter>;

    Pointer allocate(); // throws std::bad_alloc
}
