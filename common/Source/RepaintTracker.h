#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// What a painted region draws from, folded into one 64-bit number (FNV-1a over the values' bytes). Two equal
// states paint the same pixels, so a tick that finds a region's state unchanged leaves it alone.
class PaintState
{
public:
    PaintState& add (float value) noexcept { return addBytes (&value, sizeof (value)); }
    PaintState& add (double value) noexcept { return addBytes (&value, sizeof (value)); }
    PaintState& add (int value) noexcept { return addBytes (&value, sizeof (value)); }
    PaintState& add (bool value) noexcept { return add (value ? 1 : 0); }
    PaintState& add (juce::uint32 value) noexcept { return addBytes (&value, sizeof (value)); }
    PaintState& add (juce::Colour colour) noexcept { return add (colour.getARGB()); }
    PaintState& add (juce::Rectangle<int> area) noexcept
    {
        return add (area.getX()).add (area.getY()).add (area.getWidth()).add (area.getHeight());
    }
    PaintState& add (const juce::String& text) noexcept
    {
        add (text.getNumBytesAsUTF8() > 0 ? (int) text.getNumBytesAsUTF8() : 0);
        return addBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    juce::uint64 value() const noexcept { return hash; }

private:
    PaintState& addBytes (const void* data, size_t size) noexcept
    {
        const auto* bytes = static_cast<const juce::uint8*> (data);

        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;

        return *this;
    }

    juce::uint64 hash = 14695981039346656037ull;
};

// Repaints a component region by region, only where what a region draws from changed since the tick before:
// an idle window repaints nothing, and an animation repaints its own area. Message thread only.
class RepaintTracker
{
public:
    explicit RepaintTracker (juce::Component& owner) : component (owner) {}

    // Region `index` now covers `area` (in the component's coordinates; empty while it draws nothing) and draws from
    // `state`. When the state or the area differs from the last call, the area it had and the area it has are
    // repainted; the first call for a region always repaints.
    void update (int index, juce::Rectangle<int> area, const PaintState& state);

    // Every region repaints at its next update, as after a resize.
    void forgetAll() noexcept { regions.clear(); }

private:
    struct Region
    {
        juce::Rectangle<int> area;
        juce::uint64 state = 0;
        bool known = false;
    };

    juce::Component& component;
    std::vector<Region> regions;
};
