#pragma once

#include <utility>
#include <vector>

// Scores detected onsets against the true ones the way onset-detection research does: each true onset
// matches at most one detected onset within a tolerance window and the other way round (a maximum
// one-to-one matching, as mir_eval computes it), from which precision, recall and F-measure follow.
namespace onseteval
{
    struct Matching
    {
        int matched = 0;
        std::vector<int> errors;                    // detected minus true onset of each pair, in samples, in order
        std::vector<std::pair<int, int>> pairs;     // indices into truth and detected of each pair, in order
    };

    // A maximum one-to-one matching of `detected` to `truth` (both sorted) within +-`window` samples; among
    // the maximum matchings, the one with the smallest total distance.
    Matching match (const std::vector<int>& truth, const std::vector<int>& detected, int window);

    struct Scores
    {
        double precision = 0.0;
        double recall = 0.0;
        double fMeasure = 0.0;
    };

    // With nothing true or nothing detected every score is 0, as mir_eval reports it.
    Scores scores (int matched, int truthCount, int detectedCount);

    // The q-quantile (0..1) with linear interpolation between the sorted values; 0 for no values.
    double quantile (std::vector<double> values, double q);
}
