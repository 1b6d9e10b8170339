#pragma once

#include "engine/OnsetTracker.h"

#include <vector>

// The detector's five history rings, a look-ahead long, and the tracker's view of them: peak, change, novelty, front
// score and front rise, in that order. The caller writes at `history.writePosition` and moves it on.
struct TrackerHistoryRings
{
    explicit TrackerHistoryRings (int latency)
    {
        for (auto& ring : rings)
            ring.assign ((size_t) latency, 0.0f);

        history.peak = rings[0].data();
        history.change = rings[1].data();
        history.novelty = rings[2].data();
        history.frontScore = rings[3].data();
        history.frontRise = rings[4].data();
        history.latency = latency;
    }

    // The history points into the rings.
    TrackerHistoryRings (const TrackerHistoryRings&) = delete;
    TrackerHistoryRings& operator= (const TrackerHistoryRings&) = delete;

    std::vector<float> rings[5];
    OnsetTracker::History history;
};
