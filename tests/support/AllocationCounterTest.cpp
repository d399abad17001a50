/*
 * Checks that allocations through new and through malloc are each counted once, that growth in a
 * vector built before the scope is seen, and that plain arithmetic counts nothing.
 */
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"

#include <memory>
#include <vector>

TEST (AllocationCounter, SeesEveryKindOfAllocation)
{
    {
        AllocationCounter::Scope scope;
        auto p = std::make_unique<int> (3);
        EXPECT_EQ (scope.count(), 1u);
    }
    {
        AllocationCounter::Scope scope;
        // volatile keeps the malloc and free pair from being removed as unused.
        void* volatile p = std::malloc (16);
        std::free (p);
        EXPECT_EQ (scope.count(), 1u);
    }
    {
        std::vector<int> v;
        AllocationCounter::Scope scope;
        v.push_back (1);
        EXPECT_GE (scope.count(), 1u);
    }
    {
        AllocationCounter::Scope scope;
        int x = 0;
        x += 1;
        EXPECT_EQ (scope.count(), 0u);
    }
}
