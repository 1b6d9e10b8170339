// Main panel painting: slot rows and input meter of the capture editor.
#include "PluginEditor.h"
#include "editor/EditorPainting.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;
using namespace panelpaint;

namespace
{
    // Used for the M button's outline and letter while the slot is muted.
    const juce::Colour mutedRed { 0xff8f2f2f };

    // Sharp corners and flat ends, used for the star and the slot outlines.
    juce::PathStrokeType thinStroke (float thickness)
    {
        return { thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
    }

    // A five-pointed star centred in `area`: ten points from the top outer point, 36 degrees apart clockwise.
    juce::Path makeStar (juce::Rectangle<float> area)
    {
        // The outer radius is 48% of the shorter side and the inner radius is 45% of the outer
        // one. A 10 x 10 area gives 4.8 and 2.16. Even indices take the outer radius.
        const auto outer = 0.48f * juce::jmin (area.getWidth(), area.getHeight());
        const auto inner = 0.45f * outer;
        const auto centre = area.getCentre();
        juce::Path star;

        for (int i = 0; i < 10; ++i)
        {
            const auto radius = i % 2 == 0 ? outer : inner;
            const auto angle = juce::degreesToRadians (36.0f * (float) i);
            // Using sine for x and minus cosine for y puts angle 0 straight up and turns
            // clockwise, since screen y grows downward.
            const juce::Point<float> point { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };

            if (i == 0)
                star.startNewSubPath (point);
            else
                star.lineTo (point);
        }

        star.closeSubPath();
        return star;
    }

    // The colour of a meter segment from its middle value in dB.
    juce::Colour meterSegmentColour (float middleDb)
    {
        // Example: a segment centred at -6 dB is halfway from yellow to orange, and one at -24 dB
        // is halfway from green to yellow. Anything above 0 dB is red.
        const juce::Colour green (0xff44bf35), yellow (0xffc6bf3c), orange (0xffd88926);

        if (middleDb > 0.0f)
            return juce::Colour (0xff9b292d);

        if (middleDb >= -12.0f)
            return toward (yellow, orange, (middleDb + 12.0f) / 12.0f);

        if (middleDb >= -36.0f)
            return toward (green, yellow, (middleDb + 36.0f) / 24.0f);

        return green;
    }
}

// The paint order sets the layering: plain rows first, then the shapes of rows with any selection
// amount, then the meter and the selected row on top, with its outline stroked last.
void Editor::paintSlotRows (juce::Graphics& g)
{
    const auto sel = juce::jlimit (0, numSlots - 1, selectedSlot);

    // The other rows, in their plain boxes.
    for (int i = 0; i < numSlots; ++i)
    {
        // The selected row is skipped here and drawn last.
        if (i == sel)
            continue;

        const auto row = slotRowBounds[(size_t) i].toFloat();
        // A plain row's box is 2 px narrower than the row. If the row is narrower still, box
        // clamps the width to 0.
        const auto rowBox = box (row.getX() + 0.5f, row.getY() + 0.5f, juce::jmax (0.0f, row.getWidth() - 2.0f) - 1.0f,
                                 row.getHeight() - 1.0f);
        g.setColour (juce::Colour (0xbd000000));
        g.fillRoundedRectangle (rowBox, 3.0f);
        // An active slot's border is about half opaque; an inactive one's is faint.
        g.setColour (getSlotColour (i).withAlpha ((juce::uint8) (captureProcessor.isCaptureSlotActive (i) ? 0x7d : 0x2a)));
        g.drawRoundedRectangle (rowBox, 3.0f, 1.0f);
        drawSlotContent (g, i, false);
    }

    // The joined shapes, a row that lost the selection fading out of its own.
    for (int i = 0; i < numSlots; ++i)
    {
        // Written as a negated comparison so a NaN amount is skipped too.
        const auto amount = slotSelectAmount[(size_t) i];

        if (! (amount > 0.01f))
            continue;

        // The selected slot is also filled here; its outline waits until the meter and content are
        // drawn.
        const auto path = createActiveSlotPath (i, amount);
        g.setColour (atAlpha (juce::Colours::black, 0.84f * amount));
        g.fillPath (path);

        // A row losing the selection fades its outline out with its amount.
        if (i != sel)
        {
            g.setColour (atAlpha (getSlotColour (i), amount * (captureProcessor.isCaptureSlotActive (i) ? 0.588f : 0.196f)));
            g.strokePath (path, thinStroke (1.0f));
        }
    }

    // The selected row over its meter column.
    const auto amount = slotSelectAmount[(size_t) sel];
    // The meter is painted after the black fills and before the selected row, so the row's fill
    // and content cover any part of the meter that overlaps the row.
    const auto path = createActiveSlotPath (sel, amount);
    drawInputMeter (g, sel);

    const auto row = slotRowBounds[(size_t) sel].toFloat();
    g.setColour (juce::Colour (0xeb000000));
    // The selected row gets a nearly opaque fill, darker than the plain rows' 0xbd.
    g.fillRoundedRectangle (box (row.getX() + 0.5f, row.getY() + 0.5f, row.getWidth() - 1.0f, row.getHeight() - 1.0f), 3.0f);
    drawSlotContent (g, sel, true);

    // Stroked last, so the outline is drawn over the meter and the row content.
    g.setColour (atAlpha (getSlotColour (sel), amount * (captureProcessor.isCaptureSlotActive (sel) ? 0.98f : 0.196f)));
    g.strokePath (path, thinStroke (1.0f));
}

// An out-of-range slot gives an empty path. An amount at or below 0.001 (or negative) gives just
// the row's rounded box. Any larger amount gives the full joined outline; the amount only picks
// the shape and never scales it.
juce::Path Editor::createActiveSlotPath (int slot, float amount) const
{
    juce::Path path;

    if (slot < 0 || slot >= numSlots)
        return path;

    const auto row = slotRowBounds[(size_t) slot].toFloat();
    const auto meter = slotMeterBounds[(size_t) slot].toFloat();

    if (amount < 0.0f || juce::jmin (1.0f, amount) <= 0.001f)
    {
        path.addRoundedRectangle (box (row.getX() + 0.5f, row.getY() + 0.5f, row.getWidth() - 1.0f, row.getHeight() - 1.0f), 3.0f);
        return path;
    }

    // One outline around the row and the meter column; each corner is a quadratic curve through the corner.
    const auto h = row.getRight(), l = h + 2.0f, m = l + 3.0f;
    const auto r = meter.getRight() + 2.0f, top = meter.getY(), t = meter.getBottom(), d = row.getBottom();
    const auto x = row.getX(), y = row.getY();

    // The outline runs clockwise from the meter's top left: along its top, down its right side and
    // back along its bottom.
    path.startNewSubPath (m, top);
    path.lineTo (r - 3.0f, top);
    path.quadraticTo (r, top, r, top + 3.0f);

    path.lineTo (r, t - 3.0f);
    path.quadraticTo (r, t, r - 3.0f, t);
    path.lineTo (m, t);
    path.quadraticTo (l, t, l, t - 3.0f);

    // Screen y grows downward. When the meter ends more than 3 px below the row, the outline
    // climbs the connector at l to the row's bottom; otherwise it curves straight into the row.
    if (t - 3.0f > d)
    {
        path.lineTo (l, d + 3.0f);
        path.quadraticTo (l, d, h, d);
    }
    else
    {
        path.quadraticTo (l, t, h, t);
    }

    path.lineTo (x + 3.0f, d);
    path.quadraticTo (x, d, x, d - 3.0f);
    path.lineTo (x, y + 3.0f);
    path.quadraticTo (x, y, x + 3.0f, y);

    // This mirrors the bottom. When the row starts more than 3 px below the meter's top, the
    // outline climbs l to the top; otherwise it joins the starting point directly.
    if (y > top + 3.0f)
    {
        path.lineTo (h, y);
        path.quadraticTo (l, y, l, y - 3.0f);
        path.lineTo (l, top + 3.0f);
        path.quadraticTo (l, top, m, top);
    }
    else
    {
        path.lineTo (m, top);
    }

    path.closeSubPath();
    return path;
}

void Editor::drawSlotContent (juce::Graphics& g, int slot, bool selected)
{
    // k scales every alpha in the row: 0.2 for an inactive slot, 1 for the selected one, and 0.6
    // for the others.
    const auto info = captureProcessor.getCaptureSlotInfo (slot);
    const auto row = slotRowBounds[(size_t) slot];
    const auto x = row.getX(), y = row.getY();
    const auto accent = getSlotColour (slot);
    const auto k = ! info.active ? 0.2f : (selected ? 1.0f : 0.6f);
    const auto labelFont = font (7.9f, true);

    // Slot labels count from 1.
    text (g, "SL" + juce::String (slot + 1), { x + 3, y + 3, 17, 8 }, atAlpha (accent, 0.96f * k), labelFont,
          juce::Justification::centredLeft, 1, 0.72f);

    // Lead star: filled gold on the lead, outlined elsewhere.
    const auto starArea = leadStarBounds[(size_t) slot];

    // A slot with empty star bounds gets no star.
    if (starArea.getWidth() > 0 && starArea.getHeight() > 0)
    {
        const auto star = makeStar (starArea.toFloat());

        if (info.isLead)
        {
            g.setColour (atAlpha (optionsGold, 0.95f * k));
            g.fillPath (star);
        }
        else
        {
            g.setColour (atAlpha (accent, 0.3f * k));
            g.strokePath (star, thinStroke (0.9f));
        }
    }

    // Input format: bright linked rings for stereo, faint ones for mono.
    {
        // The two rings are 3.904 px apart and 5.44 px across, so they overlap. Both are centred 7
        // px below the row's top.
        constexpr float diameter = 5.44f;
        const auto ringY = (float) y + 7.0f - diameter / 2.0f;
        const auto drawRings = [&]
        {
            for (auto centreX : { (float) x + 30.048f, (float) x + 33.952f })
                g.drawEllipse (centreX - diameter / 2.0f, ringY, diameter, diameter, 1.15f);
        };

        if (info.stereo)
        {
            g.setColour (accent.withAlpha ((juce::uint8) 0xeb));
            drawRings();
        }
        else
        {
            // A layer is as large as the clip: confined to the rings, not the whole repainted area.
            juce::Graphics::ScopedSaveState ringsState (g);
            g.reduceClipRegion (juce::Rectangle<float> ((float) x + 30.048f - diameter / 2.0f, ringY, 3.904f + diameter, diameter)
                                    .expanded (2.0f).getSmallestIntegerContainer());
            // The layer composites both rings as one image at 0.24 opacity, so their overlap is
            // not drawn twice as dark as the rest.
            g.beginTransparencyLayer (0.24f);
            g.setColour (atAlpha (accent, k));
            drawRings();
            g.endTransparencyLayer();
        }
    }

    // The mute button switches to red only while the slot is muted; solo always uses the slot
    // colour.
    drawSlotSoloMuteButton (g, soloButtonBounds[(size_t) slot], "S", accent, info.solo, k);
    drawSlotSoloMuteButton (g, muteButtonBounds[(size_t) slot], "M", info.muted ? mutedRed : accent, info.muted, k);

    // The name editor sits where the name is drawn.
    if (slotNameEditIndex != slot)
        text (g, info.name, slotNameBounds[(size_t) slot], atAlpha (juce::Colour (0xfff6f1e2), 0.78f * k), labelFont,
              juce::Justification::centredLeft, 1, 0.64f);

    const auto gainArea = slotGainBounds[(size_t) slot];
    // The OUT label is drawn before the empty-bar check, so it shows even when the bar does not.
    text (g, "OUT", { x + 3, gainArea.getY(), 14, gainArea.getHeight() }, atAlpha (accent, 0.9f * k), font (5.9f, true),
          juce::Justification::centredLeft, 1, 0.7f);

    if (gainArea.getWidth() <= 0 || gainArea.getHeight() <= 0)
        return;

    // Output-gain bar over -68..0 dB, dimmed until takes exist.
    const auto gainDb = info.outputGainDb;
    // The bar dims to 36% until the slot has input and takes exist.
    const auto availability = info.hasInput && captureProcessor.hasRecordedSamples() ? 1.0f : 0.36f;
    // The bar spans -68..0 dB: -34 dB fills half of it, and anything at or above 0 dB fills it
    // all.
    const auto filledWidth = (float) gainArea.getWidth() * clamp01 ((gainDb + 68.0f) / 68.0f);
    const auto rounded = juce::roundToInt (gainDb);
    // Positive values get a plus sign. -3.4 reads "-3" and 0.2 reads "0".
    const auto gainText = rounded > 0 ? "+" + juce::String (rounded) : juce::String (rounded);
    const juce::Rectangle<int> gainTextBox { gainArea.getX() + 2, gainArea.getY(), juce::jmax (0, gainArea.getWidth() - 4),
                                             juce::jmax (0, gainArea.getHeight()) };
    const auto gainFont = font (8.0f, true);

    g.setColour (atAlpha (juce::Colours::black, 0.58f * k));
    g.fillRect (gainArea);
    g.setColour (atAlpha (accent, 0.78f * availability * k));
    g.fillRect (gainArea.toFloat().withWidth (filledWidth));
    g.setColour (atAlpha (accent, 0.46f * availability * k));
    g.drawRect (gainArea, 1);
    text (g, gainText, gainTextBox, atAlpha (accent, 0.86f * availability * k), gainFont, juce::Justification::centred, 1, 0.74f);

    // The digits read dark over the filled part.
    if (filledWidth > 1.0f)
    {
        // The digits are drawn a second time in black, clipped to the filled part, so one number
        // reads dark over the bar and accent-coloured beyond it.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (gainArea.withWidth (juce::roundToInt (filledWidth)));
        text (g, gainText, gainTextBox, atAlpha (juce::Colours::black, 0.88f * availability * k), gainFont,
              juce::Justification::centred, 1, 0.74f);
    }
}

// Nothing is drawn for an empty area or zero alpha. On means a tinted fill, a strong 0.9 px border
// and a full-strength letter; off means a faint black fill and a 0.65 px border.
void Editor::drawSlotSoloMuteButton (juce::Graphics& g, juce::Rectangle<int> area, juce::StringRef label,
                                     juce::Colour colour, bool on, float alpha)
{
    if (area.getWidth() <= 0 || area.getHeight() <= 0 || alpha <= 0.0f)
        return;

    const auto bounds = area.toFloat();
    const auto buttonBox = box (bounds.getX() + 0.4f, bounds.getY() + 0.4f, bounds.getWidth() - 0.8f, bounds.getHeight() - 0.8f);

    g.setColour (on ? atAlpha (colour, 0.2f * alpha) : atAlpha (juce::Colours::black, 0.12f * alpha));
    g.fillRoundedRectangle (buttonBox, 1.4f);
    g.setColour (atAlpha (colour, (on ? 0.96f : 0.38f) * alpha));
    g.drawRoundedRectangle (buttonBox, 1.4f, on ? 0.9f : 0.65f);
    text (g, label, { area.getX() + 1, area.getY(), juce::jmax (0, area.getWidth() - 2), area.getHeight() },
          atAlpha (colour, (on ? 1.0f : 0.58f) * alpha), font (5.6f, true), juce::Justification::centred, 1, 0.72f);
}

void Editor::drawInputMeter (juce::Graphics& g, int slot)
{
    const auto meter = slotMeterBounds[(size_t) slot];

    if (meter.getWidth() <= 0 || meter.getHeight() <= 0)
        return;

    // The clip keeps the segment boxes and lit bars inside the meter's bounds.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (meter);

    // Level and hold are clamped to the meter's -60..+12 dB range.
    const auto level = juce::jlimit (-60.0f, 12.0f, slotMeterDb[(size_t) slot]);
    const auto hold = juce::jlimit (-60.0f, 12.0f, slotPeakHoldDb[(size_t) slot]);
    const auto left = (float) meter.getX(), width = (float) meter.getWidth();
    const auto barWidth = juce::jmax (0.0f, width - 2.0f);

    // 36 segments of 2 dB from +12 dB at the top, 3 px tall every 5 px.
    for (int k = 0; k < 36; ++k)
    {
        const auto segmentTop = 12.0f - 2.0f * (float) k;
        const auto segmentBottom = segmentTop - 2.0f;
        // The segments step 5 px apart. The stack runs from 89 px above the meter's vertical
        // centre to 89 px below it.
        const auto y = (float) (meter.getY() + meter.getHeight() / 2 - 89 + 5 * k);
        // The colour uses the segment's middle value, 1 dB below its top: 11 dB for the first
        // segment (red) and -1 dB for the seventh.
        const auto colour = meterSegmentColour (11.0f - 2.0f * (float) k);
        // lit is the share of the segment's 2 dB that the level covers. A level of -5 dB on the
        // -6..-4 segment gives 0.5; segments wholly under the level give 1.
        const auto lit = clamp01 ((level - segmentBottom) / 2.0f);
        const juce::Rectangle<float> bar { left + 1.0f, y + 0.75f, barWidth, 1.5f };

        g.setColour (juce::Colours::black);
        g.fillRect (juce::Rectangle<float> (left, y, width, 3.0f));
        g.setColour (atAlpha (colour, 0.13f));
        g.fillRect (bar);

        if (lit > 0.0f)
        {
            // The lit part grows upward from the bottom of the bar.
            const auto top = y + 2.25f - 1.5f * lit;
            // middle is the vertical centre of the lit part. The gradient runs left to right, from
            // dark through the plain colour at 52% to bright.
            const auto middle = top + 0.75f * lit;
            juce::ColourGradient gradient (atAlpha (darkened (colour, 0.45f), 0.72f), left + 1.0f, middle,
                                           atAlpha (brightened (colour, 0.26f), 0.88f), left + 1.0f + barWidth, middle, false);
            gradient.addColour (0.52, atAlpha (colour, 0.96f));
            g.setGradientFill (gradient);
            g.fillRect (juce::Rectangle<float> (left + 1.0f, top, barWidth, 1.5f * lit));

            // A faint highlight traces the top edge of the lit part.
            g.setColour (atAlpha (brightened (colour, 0.45f), 0.18f * lit));
            g.drawLine (left + 2.0f, top + 0.5f, left + barWidth, top + 0.5f, 1.0f);
        }

        // The hold lights exactly one segment, the one whose range (bottom, top] contains it. A
        // hold at the -60 floor shows nothing.
        if (hold > -59.9f && hold > segmentBottom && hold <= segmentTop)
        {
            g.setColour (atAlpha (colour, 0.92f));
            g.fillRect (bar);
        }

        // The outline stays at 0.18 alpha up to lit 0.35, then rises to 0.82 at full. Lit 0.675
        // gives 0.5.
        g.setColour (atAlpha (colour, 0.18f + 0.64f * clamp01 ((lit - 0.35f) / 0.65f)));
        g.drawRect (juce::Rectangle<float> (left, y, width, 3.0f), 1.0f);
    }
}
