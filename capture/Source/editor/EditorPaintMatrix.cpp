// Main panel painting: take matrix and steppers of the capture editor.
#include "PluginEditor.h"
#include "EditorEnvironment.h"
#include "editor/EditorPainting.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;
using Processor = VelmoraautosamplerAudioProcessor;
using namespace panelpaint;

namespace
{
    // The lattice is always painted at its full size. Cells past the processor's current column
    // and row counts are drawn as out of range rather than left out. getCellBounds lays the
    // lattice out as 12 columns by 5 rows.
    constexpr int latticeColumns = Processor::maxMatrixColumns;
    constexpr int latticeRows = Processor::maxMatrixRows;
    // Used as the elapsed time when no slide runs. It equals the end of the last cell's fade, 280
    // + 150 ms.
    constexpr double slideMs = 430.0;

    // A take's peak as the cell shows it: -60 dB at or below 0.000001.
    juce::String peakText (float peak)
    {
        // The floor keeps log10 away from zero. A peak of 0.5 gives 20 · log10(0.5) ≈ -6.02 dB.
        // Any peak at or below 0.000001 is shown as -60.
        return Editor::formatMeterDb (peak <= 0.000001f ? -60.0f : 20.0f * std::log10 (peak));
    }

    juce::Colour peakTextColour (float peak)
    {
        // Red above full scale after the output gain.
        return peak > 1.0f ? juce::Colour (0xffff4f4f) : juce::Colour (0xfff1ead7);
    }
}

// The gap scales with width: 4 px at 532 px wide, and never below 1 px. There are 11 gaps between
// 12 columns and 4 gaps between 5 rows. For a 532 x 200 area: gap 4, cell 40.67 x 36.8, and column
// 11 ends exactly at 532. Column and row are not range-checked.
juce::Rectangle<float> Editor::getCellBounds (juce::Rectangle<int> area, int column, int row) const
{
    const auto bounds = area.toFloat();
    const auto gap = juce::jmax (1.0f, bounds.getWidth() / 532.0f * 4.0f);
    const auto cellWidth = (bounds.getWidth() - 11.0f * gap) / 12.0f;
    const auto cellHeight = (bounds.getHeight() - 4.0f * gap) / 5.0f;
    return { bounds.getX() + (float) column * (cellWidth + gap), bounds.getY() + (float) row * (cellHeight + gap),
             cellWidth, cellHeight };
}

// The dimming reaches its maximum of 0.62 at -68 dB and below. At -34 dB it is 0.5 · 0.62 = 0.31,
// and positive gains add none. Position 0 gives the light tint (34% toward white) and position 1
// gives the dark tint (18% toward black).
juce::Colour Editor::matrixCellColour (int slot, float gainDb, float position) const
{
    // Soft columns lighter, loud ones darker; a lowered output gain darkens the whole slot.
    const auto base = getSlotColour (slot);
    const auto dim = gainDb < 0.0f ? juce::jmin (1.0f, gainDb / -68.0f) * 0.62f : 0.0f;
    const auto light = toward (base, juce::Colours::white, 0.34f);
    const auto dark = toward (base, juce::Colours::black, 0.18f);
    return toward (toward (light, dark, position), juce::Colours::black, dim);
}

void Editor::paintSteppers (juce::Graphics& g)
{
    // Each stepper shows its slider's value truncated to int, plus its own hover flag.
    drawStepperPanel (g, velocityStepperBounds, "VELOCITY", (int) velocitySlider.getValue(), velocityStepperHovered);
    drawStepperPanel (g, roundRobinStepperBounds, "ROUND-ROBIN", (int) roundRobinSlider.getValue(), roundRobinStepperHovered);
    drawStepperPanel (g, retriggerStepperBounds, "RETRIGGER", (int) retriggerSlider.getValue(), retriggerStepperHovered);
}

// Everything is sized against a 33 px tall panel, and only the height sets the scale. At h = 33, s
// = 1: signs are 18 px wide, the title sits 6 px down and is 8 px tall, and the value sits 14 px
// down and is 16 px tall. The value box is the width left between the two sign boxes; a narrow
// panel clamps it to 0.
Editor::StepperLayout Editor::getStepperLayout (juce::Rectangle<int> area)
{
    StepperLayout layout;
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto s = layout.scale = (float) h / 33.0f;
    const auto sign = juce::jmax (0, juce::roundToInt (18.0f * s));
    const auto margin = juce::roundToInt (2.0f * s);

    layout.title = { x, y + juce::roundToInt (6.0f * s), w, juce::jmax (0, juce::roundToInt (8.0f * s)) };
    layout.minus = { x + 2, y + margin, sign, juce::jmax (0, h - 2 * margin) };
    layout.plus = { x + w - sign - 2, y + margin, sign, juce::jmax (0, h - 2 * margin) };
    layout.value = { x + sign + 2, y + juce::roundToInt (14.0f * s), juce::jmax (0, w - 2 * sign - 4),
                     juce::jmax (0, juce::roundToInt (16.0f * s)) };
    return layout;
}

void Editor::drawStepperPanel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, int value,
                               bool hovered)
{
    // An empty area draws nothing, so no negative-size panel is built.
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;

    const auto layout = getStepperLayout (area);
    const auto s = layout.scale;
    // The panel is inset half a pixel on every side of the area.
    const auto panel = box ((float) area.getX() + 0.5f, (float) area.getY() + 0.5f, (float) area.getWidth() - 1.0f,
                            (float) area.getHeight() - 1.0f);

    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (panel, 3.0f * s);

    if (hovered)
    {
        // The hover tint is laid over the black base fill, not instead of it.
        g.setColour (atAlpha (controlBlue, 0.13f));
        g.fillRoundedRectangle (panel, 3.0f * s);
    }

    g.setColour (atAlpha (controlBlue, 0.88f));
    g.drawRoundedRectangle (panel, 3.0f * s, juce::jmax (1.0f, s));

    const juce::Colour ink (0xff86c1d9);
    // The title uses a smaller font, a slightly translucent ink, and may squeeze to 72% width
    // before truncating.
    text (g, title, layout.title, juce::Colour (0xeb86c1d9), font (6.0f * s, false), juce::Justification::centred, 1, 0.72f);
    text (g, "-", layout.minus, ink, font (11.0f * s, false), juce::Justification::centred, 1);
    text (g, "+", layout.plus, ink, font (11.0f * s, false), juce::Justification::centred, 1);
    text (g, juce::String (value), layout.value, ink, font (11.5f * s, false), juce::Justification::centred, 1, 0.72f);
}

void Editor::paintTakeMatrix (juce::Graphics& g)
{
    auto& p = captureProcessor;
    // The atomics are loaded once, so the whole pass uses one consistent column count, row count
    // and armed flag.
    const auto columns = p.matrixColumns.load();
    const auto rows = p.matrixRows.load();
    const auto armed = p.captureArmed.load();
    const auto cellHeight = getCellBounds (matrixBounds, 0, 0).getHeight();
    // Border thickness is 3.5% of the cell height, and at least 1 px.
    const auto edge = juce::jmax (1.0f, 0.035f * cellHeight);

    bool anyInput = false;

    // The scan stops at the first slot that reports input.
    for (int slot = 0; slot < numSlots && ! anyInput; ++slot)
        anyInput = p.getCaptureSlotInfo (slot).hasInput;

    // Nothing to record into: the empty lattice, in-range cells with a brighter border.
    if (! anyInput)
    {
        for (int row = 0; row < latticeRows; ++row)
        {
            for (int column = 0; column < latticeColumns; ++column)
            {
                const auto cell = getCellBounds (matrixBounds, column, row);
                const auto inRange = row < rows && column < columns;

                g.setColour (inRange ? juce::Colour (0xff08090b) : juce::Colour (0x5708090b));
                g.fillRect (cell);
                g.setColour (inRange ? juce::Colour (0x6b2b2d31) : juce::Colour (0x2e2b2d31));
                g.drawRect (cell, edge);
            }
        }

        return;
    }

    // Both slot indices are clamped so the queries and colour lookups stay within the slots.
    const auto sel = juce::jlimit (0, numSlots - 1, selectedSlot);
    const auto prev = juce::jlimit (0, numSlots - 1, previousSelectedSlot);
    const auto selInfo = p.getCaptureSlotInfo (sel);
    const auto prevInfo = p.getCaptureSlotInfo (prev);
    const auto hasData = p.hasRecordedSamples();
    // Output gain only tints cells once takes exist; before that, both gains count as 0 dB (no
    // dimming).
    const auto gainSel = hasData ? selInfo.outputGainDb : 0.0f;
    const auto gainPrev = hasData ? prevInfo.outputGainDb : 0.0f;
    // A slide needs unfinished progress and two distinct slots. Otherwise every cell's weight w is
    // 1 and only the selected slot shows.
    const auto sliding = slotSlideProgress < 1.0f && prev != sel;
    const auto elapsedMs = sliding ? EditorEnvironment::current().getMillisecondCounterHiRes() - slotSlideStartMs : slideMs;

    for (int row = 0; row < latticeRows; ++row)
    {
        for (int column = 0; column < latticeColumns; ++column)
        {
            const auto index = row * latticeColumns + column;
            const auto cell = getCellBounds (matrixBounds, column, row);

            // The slide sweeps the lattice cell by cell: cell 0 fades over 0..150 ms, cell 59 over 280..430 ms.
            const auto w = sliding ? smoothstep ((float) (elapsedMs - index * 280.0 / 59.0) / 150.0f) : 1.0f;

            // Each query takes samplesLock for itself; nothing here holds it.
            const auto prevCell = p.getCellInfoForSlot (prev, column, row);
            // prevCell and selCell are the same cell seen through each slot. Each value below is
            // mixed as prev · (1 − w) + sel · w.
            const auto selCell = p.getCellInfoForSlot (sel, column, row);
            const auto out = row >= rows || column >= columns;
            // Position runs over the full 12-column lattice regardless of the current column
            // count. For example, column 6 gives 0.545.
            const auto position = (float) column / 11.0f;

            // Example: halfway through a slide (w 0.5) from -68 dB to 0 dB, gainBlend is -34 and
            // dimGain is 0.5.
            const auto gainBlend = gainPrev * (1.0f - w) + gainSel * w;
            const auto dimGain = gainBlend < 0.0f ? juce::jmin (1.0f, gainBlend / -68.0f) : 0.0f;
            // An inactive slot draws at 20% opacity. A slide between an active and an inactive
            // slot fades the opacity between 1 and 0.2.
            const auto activity = (prevInfo.active ? 1.0f : 0.2f) * (1.0f - w) + (selInfo.active ? 1.0f : 0.2f) * w;
            const auto filled = (prevCell.hasSample ? 1.0f : 0.0f) * (1.0f - w) + (selCell.hasSample ? 1.0f : 0.0f) * w;
            const auto colour = toward (matrixCellColour (prev, gainPrev, position), matrixCellColour (sel, gainSel, position), w);

            float borderFactor = 0.26f;

            if (out)
            {
                g.setColour (juce::Colour (0xff090b0f));
            }
            else
            {
                // The fill is darkened toward black: 0.74 for a filled cell, 0.83 for an empty
                // one, plus up to 0.1 more at full dimming. The result is kept within 0.18..0.92,
                // and the slot's activity is used as alpha.
                g.setColour (atAlpha (toward (colour, juce::Colours::black,
                                              juce::jlimit (0.18f, 0.92f, 0.83f - 0.09f * filled + 0.1f * dimGain)),
                                      activity));
                // The border strength is 0.92 for a filled cell and 0.74 for an empty one. Dimming
                // lowers it by up to 0.16, within 0.3..1.
                borderFactor = juce::jlimit (0.3f, 1.0f, 0.74f + 0.18f * filled - 0.16f * dimGain);
            }

            // Out-of-range cells keep an opaque dark fill and a faint border at factor 0.26.
            g.fillRect (cell);
            g.setColour (atAlpha (colour, borderFactor * activity));
            g.drawRect (cell, edge);

            // A cell with no sample in either slot gets neither flash nor peak text.
            if (filled <= 0.001f)
                continue;

            // The preview flash.
            const auto flash = cellFlash[(size_t) index];

            // The flash is only drawn in range. Its glow goes through the per-cell object at the
            // same index as cellFlash.
            if (! out && flash > 0.001f)
            {
                const auto flashColour = toward (colour, juce::Colours::white, 0.35f);
                // The flash fill sits inside the border, inset by one edge width.
                const auto inner = box (cell.getX() + edge, cell.getY() + edge, cell.getWidth() - 2.0f * edge,
                                        cell.getHeight() - 2.0f * edge);
                juce::Path innerPath;
                innerPath.addRectangle (inner);
                cellFlashGlows[(size_t) index].draw (g, innerPath, atAlpha (flashColour, 0.8f * flash * activity), 4);
                g.setColour (atAlpha (flashColour, 0.35f * flash * activity));
                g.fillRect (inner);
                g.setColour (atAlpha (flashColour, 0.92f * flash * activity));
                // The flash outline is centred half an edge in, and is at least 1 px thick.
                g.drawRect (box (cell.getX() + 0.5f * edge, cell.getY() + 0.5f * edge, cell.getWidth() - edge,
                                 cell.getHeight() - edge),
                            juce::jmax (1.0f, 1.4f * edge));
            }

            // Peak texts, the old slot's fading out while the new slot's fades in.
            const auto insetX = juce::roundToInt (0.04f * cell.getWidth());
            // The text box is inset 4% of the cell size on each side, and rounded to whole pixels.
            const auto insetY = juce::roundToInt (0.04f * cell.getHeight());
            const juce::Rectangle<int> textBox { juce::roundToInt (cell.getX()) + insetX, juce::roundToInt (cell.getY()) + insetY,
                                                 juce::jmax (0, juce::roundToInt (cell.getWidth()) - 2 * insetX),
                                                 juce::jmax (0, juce::roundToInt (cell.getHeight()) - 2 * insetY) };
            // The peak text is 23% of the cell height, kept within 7.3..44 px. A 36.8 px cell
            // gives about 8.5 px.
            const auto textFont = font (juce::jlimit (7.3f, 44.0f, 0.23f * cell.getHeight()), true);
            const auto textAlpha = 0.86f * activity;

            // The thresholds skip drawing a text that would be invisible at the start or end of
            // the slide.
            if (prevCell.hasSample && w < 0.999f)
                text (g, peakText (prevCell.peak), textBox, atAlpha (peakTextColour (prevCell.peak), (1.0f - w) * textAlpha),
                      textFont, juce::Justification::centred, 1, 0.64f);

            if (selCell.hasSample && w > 0.001f)
                text (g, peakText (selCell.peak), textBox, atAlpha (peakTextColour (selCell.peak), w * textAlpha),
                      textFont, juce::Justification::centred, 1, 0.64f);
        }
    }

    // The pulsing target on the cell the next take will fill.
    if (captureReady && armed && selInfo.active && nextCaptureColumn >= 0 && nextCaptureColumn < columns
        && nextCaptureRow >= 0 && nextCaptureRow < rows)
    {
        // The target is drawn after every cell so its glow can spread over its neighbours.
        const auto target = getCellBounds (matrixBounds, nextCaptureColumn, nextCaptureRow);
        // Unlike the cell loop, the target's position spreads over the in-range columns only. With
        // 4 columns, column 3 gives 1.0, and a single column gives 0.
        const auto position = columns >= 2 ? (float) nextCaptureColumn / (float) (columns - 1) : 0.0f;
        const auto targetColour = matrixCellColour (sel, gainSel, position);
        const auto now = EditorEnvironment::current().getMillisecondCounterHiRes();
        // The pulse is driven by the clock directly, so it keeps moving on every repaint. At
        // 0.0065 rad per ms, one cycle lasts about 967 ms, eased by smoothstep.
        const auto pulse = smoothstep (0.5f + 0.5f * (float) std::sin (0.0065 * now));
        // The unit grows from 5.5% to 7.3% of the cell height with the pulse, and is at least 1.5
        // px. A 36.8 px cell gives 2.02 to 2.69.
        const auto unit = juce::jmax (1.5f, target.getHeight() * (0.055f + 0.018f * pulse));
        const auto glowColour = toward (targetColour, juce::Colours::white, 0.46f + 0.18f * pulse);
        // The outer ring sits 1.4 to 2.6 units outside the cell. Its glow radius is 10 to 18.
        // repaintChangedRegions marks the target expanded by 2.6 units + 18 + 3, so the full pulse
        // stays inside the repainted area.
        const auto outset = unit * (1.4f + 1.2f * pulse);
        const auto outer = box (target.getX() - outset, target.getY() - outset, target.getWidth() + 2.0f * outset,
                                target.getHeight() + 2.0f * outset);

        juce::Path outerPath;
        outerPath.addRectangle (outer);
        // The shape changes every frame with the pulse, so the glow is drawn directly rather than
        // cached.
        glow (g, outerPath, atAlpha (glowColour, 0.38f + 0.26f * pulse), juce::roundToInt (10.0f + 8.0f * pulse));
        g.setColour (atAlpha (glowColour, 0.1f + 0.12f * pulse));
        g.fillRect (box (target.getX() + 0.6f * unit, target.getY() + 0.6f * unit, target.getWidth() - 1.2f * unit,
                         target.getHeight() - 1.2f * unit));
        // The main ring is nearly opaque whatever the pulse.
        g.setColour (glowColour.withAlpha ((juce::uint8) 0xfa));
        g.drawRect (box (target.getX() + 0.35f * unit, target.getY() + 0.35f * unit, target.getWidth() - 0.7f * unit,
                         target.getHeight() - 0.7f * unit),
                    unit);
        g.setColour (atAlpha (glowColour, 0.28f + 0.22f * pulse));
        g.drawRect (outer, juce::jmax (1.0f, 0.46f * unit));

        // Corner brackets inside the cell.
        const auto innerWidth = juce::jmax (0.0f, target.getWidth() - 3.4f * unit);
        // The brackets are inset 1.7 units on each side. They only appear when the inner area is
        // more than 4 units each way, and each arm is 20% of the shorter inner side.
        const auto innerHeight = juce::jmax (0.0f, target.getHeight() - 3.4f * unit);

        if (innerWidth > 4.0f * unit && innerHeight > 4.0f * unit)
        {
            const auto bx = target.getX() + 1.7f * unit, by = target.getY() + 1.7f * unit;
            const auto length = 0.2f * juce::jmin (innerWidth, innerHeight);
            const auto right = bx + innerWidth, bottom = by + innerHeight;
            juce::Path brackets;

            // Adds one open L-shaped subpath, with b as the corner point.
            const auto corner = [&brackets] (juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
            {
                brackets.startNewSubPath (a);
                brackets.lineTo (b);
                brackets.lineTo (c);
            };

            // The corners are added clockwise from the top left, each with its arms running along
            // the two sides.
            corner ({ bx, by + length }, { bx, by }, { bx + length, by });
            corner ({ right - length, by }, { right, by }, { right, by + length });
            corner ({ right, bottom - length }, { right, bottom }, { right - length, bottom });
            corner ({ bx + length, bottom }, { bx, bottom }, { bx, bottom - length });

            g.setColour (atAlpha (juce::Colours::white, 0.5f + 0.28f * pulse));
            // Mitered joins keep the bracket corners sharp; butt caps end the arms flat.
            g.strokePath (brackets, { juce::jmax (1.0f, 0.55f * unit), juce::PathStrokeType::mitered, juce::PathStrokeType::butt });
        }
    }

    // LISTEN on: a red frame around the matrix.
    if (armed)
    {
        // The frame lies 2 px outside matrixBounds. The matrix region repaints matrixBounds
        // expanded by 3, which covers it.
        const auto frame = matrixBounds.toFloat();
        g.setColour (juce::Colour (0xe68f2f2f));
        g.drawRect (box (frame.getX() - 2.0f, frame.getY() - 2.0f, frame.getWidth() + 4.0f, frame.getHeight() + 4.0f), 2.0f);
    }
}
