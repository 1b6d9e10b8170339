#include "RepaintTracker.h"

void RepaintTracker::update (int index, juce::Rectangle<int> area, const PaintState& state)
{
    jassert (index >= 0);

    if ((size_t) index >= regions.size())
        regions.resize ((size_t) index + 1);

    auto& region = regions[(size_t) index];

    if (region.known && region.state == state.value() && region.area == area)
        return;

    // The old area shows the old state until it is painted again, wherever the region went.
    if (region.known && ! region.area.isEmpty() && region.area != area)
        component.repaint (region.area);

    if (! area.isEmpty())
        component.repaint (area);

    region.area = area;
    region.state = state.value();
    region.known = true;
}
