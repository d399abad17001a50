/*
 * Checks a three-item fixed list: items keep the order they were added in, a fourth add is
 * refused, and clear makes room again.
 */
#include "common/FixedList.h"

#include <gtest/gtest.h>

#include <vector>

TEST (FixedList, KeepsItsItemsInOrderAndRefusesOneTooMany)
{
    FixedList<int, 3> list;
    EXPECT_TRUE (list.empty());
    for (int i : { 7, 8, 9 })
        EXPECT_TRUE (list.add (i));
    EXPECT_TRUE (list.full());
    // A full list returns false instead of growing.
    EXPECT_FALSE (list.add (10));
    EXPECT_EQ (std::vector<int> (list.begin(), list.end()), (std::vector<int> { 7, 8, 9 }));

    list.clear();
    EXPECT_TRUE (list.empty());
    EXPECT_TRUE (list.add (1));
    EXPECT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0], 1);
}
