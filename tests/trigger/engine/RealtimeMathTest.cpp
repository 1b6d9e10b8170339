#include <gtest/gtest.h>

#include "engine/RealtimeMath.h"

#include <vector>

// The ring read back from a write position lands on the slot the floored modulo names, over the whole range of
// look-backs it is used with: no look-back at all, across the wrap, and the full length.
TEST (RealtimeMath, RingIndexBackMatchesTheFlooredModulo)
{
    for (const auto length : { 1, 2, 7, 64, 1162, 8192 })
    {
        std::vector<int> positions;
        if (length <= 64)
            for (int position = 0; position < length; ++position)
                positions.push_back (position);
        else
            positions = { 0, 1, length / 2, length - 2, length - 1 };

        for (const auto position : positions)
            for (int back = 0; back <= length; ++back)
            {
                const auto expected = ((position - back) % length + length) % length;
                ASSERT_EQ (realtime::ringIndexBack (position, back, length), expected)
                    << "length " << length << ", position " << position << ", back " << back;
            }
    }
}
