/*
 * Pairs true and detected onset positions, turns the pair count into precision, recall and
 * F-measure, and takes interpolated quantiles of error values. match fills a table of best (count,
 * distance) cells over prefixes of the two sorted lists, then walks it back from the corner to
 * recover the pairs. scores needs only the counts that match reports.
 */
#include "OnsetEvaluation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace onseteval
{
Matching match (const std::vector<int>& truth, const std::vector<int>& detected, int window)
{
    // On a line, crossing pairs can always be swapped for non-crossing ones that are no longer and no fewer,
    // so a dynamic programme over the two sorted lists finds the best matching.
    struct Cell
    {
        int count = 0;
        std::int64_t distance = 0;
        // Prefers more pairs, and only at equal counts a smaller summed distance, so the table
        // maximises the count first.
        bool better (const Cell& other) const
        {
            return count != other.count ? count > other.count : distance < other.distance;
        }
    };

    // Cell (i, j) covers the first i true and first j detected onsets; row 0 and column 0 stay
    // zero as the empty prefixes.
    const auto rows = truth.size() + 1;
    const auto columns = detected.size() + 1;
    std::vector<Cell> best (rows * columns);
    const auto at = [columns] (size_t i, size_t j) { return i * columns + j; };

    for (size_t i = 1; i < rows; ++i)
        for (size_t j = 1; j < columns; ++j)
        {
            // Best of leaving out the i-th true onset or the j-th detected one; on a tie the cell
            // from above is kept.
            auto cell = best[at (i - 1, j)];
            if (best[at (i, j - 1)].better (cell))
                cell = best[at (i, j - 1)];

            const auto distance = std::abs (detected[j - 1] - truth[i - 1]);
            if (distance <= window)
            {
                // Pairing these two extends the best matching of both shorter prefixes by one pair
                // and its distance.
                auto paired = best[at (i - 1, j - 1)];
                ++paired.count;
                paired.distance += distance;
                if (paired.better (cell))
                    cell = paired;
            }
            best[at (i, j)] = cell;
        }

    Matching result;
    result.matched = best[at (rows - 1, columns - 1)].count;

    // Walk back along one optimal path to collect the pairs.
    auto i = rows - 1;
    auto j = columns - 1;
    while (i > 0 && j > 0)
    {
        const auto& cell = best[at (i, j)];
        const auto distance = std::abs (detected[j - 1] - truth[i - 1]);
        if (distance <= window)
        {
            const auto& diagonal = best[at (i - 1, j - 1)];
            // A diagonal step is taken only when it reproduces this cell's count and distance
            // exactly, so the walk retraces a choice the forward pass could have made.
            if (diagonal.count + 1 == cell.count && diagonal.distance + distance == cell.distance)
            {
                result.errors.push_back (detected[j - 1] - truth[i - 1]);
                result.pairs.emplace_back ((int) i - 1, (int) j - 1);
                --i;
                --j;
                continue;
            }
        }

        // Otherwise the cell came from above when that neighbour equals it, else from the left.
        const auto& up = best[at (i - 1, j)];
        if (up.count == cell.count && up.distance == cell.distance)
            --i;
        else
            --j;
    }
    // Pairs were gathered from the end backwards, so reversing restores increasing order.
    std::reverse (result.errors.begin(), result.errors.end());
    std::reverse (result.pairs.begin(), result.pairs.end());
    return result;
}

Scores scores (int matched, int truthCount, int detectedCount)
{
    Scores result;
    // The early return also keeps both divisions below from dividing by zero.
    if (truthCount == 0 || detectedCount == 0)
        return result;

    result.precision = (double) matched / detectedCount;
    result.recall = (double) matched / truthCount;
    // With no match both ratios are 0, and the guard avoids 0/0. Example: 3 matched of 4 true and
    // 6 detected gives precision 0.5, recall 0.75, F-measure 0.6.
    if (matched > 0)
        result.fMeasure = 2.0 * result.precision * result.recall / (result.precision + result.recall);
    return result;
}

double quantile (std::vector<double> values, double q)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    // Example: five values and q = 0.3 give position 1.2, so the result is the second value plus
    // 0.2 of the gap to the third.
    const auto position = std::clamp (q, 0.0, 1.0) * (double) (values.size() - 1);
    const auto below = (size_t) std::floor (position);
    // At q = 1 the position is the last index and above is clamped to it, so the fraction is 0.
    const auto above = std::min (values.size() - 1, below + 1);
    return values[below] + (values[above] - values[below]) * (position - (double) below);
}
}
