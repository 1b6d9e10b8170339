/*
 * Tests for the scope, gain-meter and status-indicator painters in scopepaint, and for the editor
 * code that feeds them its own values. Each test draws into a RecordingGraphics that keeps every
 * fill with its kind, colour and bounds, then checks counts, positions and colours; a few tests
 * also read pixels from the backing image. Canvas owns the image, the recorder and the Graphics,
 * Columns holds the per-column scope data, and MeterDrawing works out the segment grid the meter
 * should use. IndicatorRig builds a real processor and editor, so a parameter change shows up on
 * the next repaint of the indicator panel.
 */
#include <gtest/gtest.h>

#include "editor/EditorScopePaint.h"
#include "EditorTestSupport.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "PluginTypefaceRegistry.h"
#include "RecordingGraphics.h"

#include <cmath>

using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;
using editortest::RecordingGraphics;
using Kind = RecordingGraphics::Kind;

namespace
{
    // The tests find each painted element by these exact ARGB values, so a fill only matches if
    // the painter uses the very same colour, alpha included.
    const juce::Colour thresholdColour (0xebffa24b);
    const juce::Colour envelopeFill (0x38f6f1e2);
    const juce::Colour envelopeLine (0xe0f6f1e2);
    const juce::Colour markerColour (0xf5e95c3f);
    const juce::Colour indicatorAccent (0xff4d8eb0);
    const juce::Colour indicatorBorder (0xff2b4f63);
    const juce::Colour waveColour (0xeb86c1d9);

    // Members are initialised in declaration order, and that order is needed here: the recorder
    // wraps the image and the Graphics wraps the recorder.
    struct Canvas
    {
        explicit Canvas (int width, int height)
            : image (juce::Image::ARGB, width, height, true), recording (std::make_unique<RecordingGraphics> (image)),
              g (*recording)
        {
            // Sets the registry's embedded face as the default before anything is drawn, so the
            // glyph counts below come from one known face.
            makeEmbeddedInterTheDefaultFace (getPluginTypefaceRegistry());
        }

        // Fills come back in drawing order, so the tests can treat index 0 as the first element
        // painted, for example the upper threshold line.
        std::vector<RecordingGraphics::Operation> ofColour (juce::Colour colour) const
        {
            return recording->fillsIn (colour);
        }

        juce::Image image;
        std::unique_ptr<RecordingGraphics> recording;
        juce::Graphics g;
    };

    // Three parallel per-column arrays of the same width. The default width of 0 gives empty
    // columns, which draw the threshold lines and background only.
    struct Columns
    {
        explicit Columns (size_t width = 0)
            : envelope (width, 0.0f), onsets (width, 0)
        {
            hitLevels[0].assign (width, 0.0f);
            hitLevels[1].assign (width, 0.0f);
        }

        // Each draw call below builds a fresh view right after the vectors have been filled.
        scopepaint::ScopeColumnsView view() const { return { envelope, hitLevels, onsets }; }

        std::vector<float> envelope;
        std::array<std::vector<float>, 2> hitLevels;
        std::vector<std::uint8_t> onsets;
    };

    // With a 200 x 100 area at the origin, the centre is y = 50 and the half height is 50, which
    // the expected offsets below are scaled by.
    const juce::Rectangle<int> scopeArea (0, 0, 200, 100);
}

//==============================================================================
TEST (TriggerEditor, ScopeAmplitudeSpreadsMinus46ToMinus8Point5Decibels)
{
    using scopepaint::scopeAmplitude;
    // Anything at or below 0.005 maps to 0, and 0.3758374 and above maps to 1. The -19 dB case
    // fits a straight line in amplitude between them: (0.1122 - 0.0050) / (0.3758 - 0.0050) ≈
    // 0.289.
    EXPECT_EQ (scopeAmplitude (0.0f), 0.0f);
    EXPECT_EQ (scopeAmplitude (0.005f), 0.0f);
    EXPECT_NEAR (scopeAmplitude (0.00501187f), 0.0f, 1.0e-6f);
    EXPECT_NEAR (scopeAmplitude (0.1122018f), 0.289f, 0.001f);   // -19 dB
    EXPECT_NEAR (scopeAmplitude (0.3758374f), 1.0f, 1.0e-5f);
    EXPECT_EQ (scopeAmplitude (0.5f), 1.0f);
    // Negative input saturates like positive input, so the magnitude is what counts; NaN falls to
    // 0 and infinity to 1.
    EXPECT_EQ (scopeAmplitude (-0.5f), 1.0f);
    EXPECT_EQ (scopeAmplitude (7.0f), 1.0f);
    EXPECT_EQ (scopeAmplitude (std::nanf ("")), 0.0f);
    EXPECT_EQ (scopeAmplitude (std::numeric_limits<float>::infinity()), 1.0f);
}

// Detail values outside 0..1 behave like the nearest end: -3 draws like 0 (lines on the top and
// bottom edges), and 9 draws like 1 (both lines on the centre).
TEST (TriggerEditor, ScopeThresholdLinesFollowTheDetail)
{
    // Detail 0.5 is -19 dB: 0.289 of the half height above and below the centre; 0 on the edges, 1 on the centre.
    const std::pair<float, float> cases[] { { 0.5f, 0.289f }, { 0.0f, 1.0f }, { 1.0f, 0.0f }, { 0.25f, 0.590f },
                                            { -3.0f, 1.0f }, { 9.0f, 0.0f } };

    // A fresh canvas for each case keeps one case's fills out of the next case's recording.
    for (auto [detail, offset] : cases)
    {
        Canvas canvas (200, 100);
        const Columns empty;
        scopepaint::drawScope (canvas.g, scopeArea, empty.view(), detail, 0.0f, 1.0f);

        const auto lines = canvas.ofColour (thresholdColour);
        ASSERT_EQ (lines.size(), 2u) << detail;
        // For detail 0.5: 50 - 0.289 x 50 ≈ 35.55 for the upper line and 64.45 for the lower one.
        EXPECT_NEAR (lines[0].bounds.getCentreY(), 50.0f - offset * 50.0f, 0.1f) << detail;
        EXPECT_NEAR (lines[1].bounds.getCentreY(), 50.0f + offset * 50.0f, 0.1f) << detail;
        // Each line spans the whole 200 px width and is one unit tall at scale 1.
        EXPECT_NEAR (lines[0].bounds.getWidth(), 200.0f, 0.01f);
        EXPECT_NEAR (lines[0].bounds.getHeight(), 1.0f, 0.01f);

        // Empty columns: no envelope.
        EXPECT_TRUE (canvas.ofColour (envelopeFill).empty());
    }

    // Line width 2 at 150 % and 200 %.
    Canvas canvas (200, 100);
    // The last argument is the scale; at 2.0 the line thickness doubles to 2.
    scopepaint::drawScope (canvas.g, scopeArea, Columns().view(), 0.5f, 0.0f, 2.0f);
    EXPECT_NEAR (canvas.ofColour (thresholdColour).front().bounds.getHeight(), 2.0f, 0.01f);

    // The pixels agree: the row 14 px above the centre is orange, the rows between are the scope's own blue.
    Canvas pixels (200, 100);
    scopepaint::drawScope (pixels.g, scopeArea, Columns().view(), 0.5f, 0.0f, 1.0f);
    // The upper line at detail 0.5 sits at about 35.05..36.05, so row 35 is almost fully covered,
    // and a red channel above 150 marks the orange line colour.
    EXPECT_GT (pixels.image.getPixelAt (100, 35).getRed(), 150);
    // Row 45 lies between the upper line and the centre, where neither the envelope (empty here)
    // nor a line is drawn, so the pixel must be the exact background colour.
    EXPECT_EQ (pixels.image.getPixelAt (100, 45), juce::Colour (0xff0f1721));
}

// quiet maps to amplitude 0 and loud to about 1; NaN in every column must behave like silence.
TEST (TriggerEditor, ScopeEnvelopeSitsOnTheCentreWhenQuietAndOnTheEdgesWhenLoud)
{
    Columns quiet (200), loud (200), bad (200);
    std::fill (quiet.envelope.begin(), quiet.envelope.end(), 0.005f);
    std::fill (loud.envelope.begin(), loud.envelope.end(), 0.3758f);
    std::fill (bad.envelope.begin(), bad.envelope.end(), std::nanf (""));

    // Every draw must give exactly one envelope fill plus two outline strokes. An empty rectangle
    // is returned when the fill is missing, so the later checks fail instead of reading an empty
    // vector.
    const auto envelopeBounds = [] (const Columns& columns)
    {
        Canvas canvas (200, 100);
        scopepaint::drawScope (canvas.g, scopeArea, columns.view(), 0.5f, 0.0f, 1.0f);
        const auto fills = canvas.ofColour (envelopeFill);
        EXPECT_EQ (fills.size(), 1u);
        EXPECT_EQ (canvas.ofColour (envelopeLine).size(), 2u);   // upper and lower outline
        return fills.empty() ? juce::Rectangle<float>() : fills.front().bounds;
    };

    EXPECT_NEAR (envelopeBounds (quiet).getHeight(), 0.0f, 0.001f);
    // At amplitude 1 the envelope reaches from the top edge (0) to the bottom edge (100) of the
    // area.
    EXPECT_NEAR (envelopeBounds (loud).getY(), 0.0f, 0.01f);
    EXPECT_NEAR (envelopeBounds (loud).getBottom(), 100.0f, 0.01f);
    // NaN from the tick draws nothing: no line across the panel.
    EXPECT_NEAR (envelopeBounds (bad).getHeight(), 0.0f, 0.001f);

    // The outlines: the upper one follows the top of the envelope column by column.
    juce::Path upper;
    Columns ramp (200);
    // The ramp climbs from amplitude 0 at column 0 to exactly 1 at column 199, so the upper
    // outline runs from the centre (y = 50) up to the top (y = 0).
    for (size_t i = 0; i < 200; ++i)
        ramp.envelope[i] = (float) i / 199.0f * 0.3758374f;
    scopepaint::buildEnvelopeOutline (upper, scopeArea, ramp.envelope, true);
    EXPECT_NEAR (upper.getBounds().getY(), 0.0f, 0.01f);
    EXPECT_NEAR (upper.getBounds().getBottom(), 50.0f, 0.01f);
    // Outline points sit at column positions 0..199, which gives a width of 199, not 200.
    EXPECT_NEAR (upper.getBounds().getWidth(), 199.0f, 0.01f);
    // The same path is reused, so isEmpty also shows that building with a zero-width area leaves
    // no earlier contents behind.
    scopepaint::buildEnvelopeOutline (upper, scopeArea.withWidth (0), ramp.envelope, true);
    EXPECT_TRUE (upper.isEmpty());
}

TEST (TriggerEditor, ScopeDrawsOneMarkerPerTriggerRunAtItsWeightedCentre)
{
    // Onsets mark trigger columns; neighbouring marked columns form a single run that gets a
    // single marker.
    Columns columns (200);
    // A run three columns wide, loudest in its middle, and a single column further on.
    for (size_t i = 50; i < 53; ++i)
        columns.onsets[i] = 1;
    // Only column 51 of the first run has a non-zero value, so its weighted centre is exactly 51.
    columns.envelope[51] = 0.3758374f;
    columns.onsets[120] = 1;
    columns.envelope[120] = 0.0f;
    columns.hitLevels[0][120] = 0.5f;

    Canvas canvas (200, 100);
    scopepaint::drawScope (canvas.g, scopeArea, columns.view(), 0.5f, 0.0f, 1.0f);
    const auto marks = canvas.ofColour (markerColour);

    // A line and a pair of triangles per marker.
    ASSERT_EQ (marks.size(), 4u);
    EXPECT_NEAR (marks[0].bounds.getCentreX(), 51.0f, 0.01f);
    // The loud run reaches from y + 7 s to y + h - 7 s; the triangles poke out by s beyond the line's ends.
    EXPECT_NEAR (marks[0].bounds.getY(), 7.0f, 0.01f);
    EXPECT_NEAR (marks[0].bounds.getBottom(), 93.0f, 0.01f);
    EXPECT_NEAR (marks[1].bounds.getY(), 6.0f, 0.01f);
    EXPECT_NEAR (marks[1].bounds.getWidth(), 6.0f, 0.01f);
    // The quiet single column: at its own column, at least 6 s from the centre.
    EXPECT_NEAR (marks[2].bounds.getCentreX(), 120.0f, 0.01f);
    // The second run has a zero envelope, and its marker still spans ±6 around the centre: 44 to
    // 56.
    EXPECT_NEAR (marks[2].bounds.getY(), 44.0f, 0.01f);
    EXPECT_NEAR (marks[2].bounds.getBottom(), 56.0f, 0.01f);

    // Weighted: a run of two with weights 1 : 3 sits a quarter of the way from the heavier column.
    Columns weighted (200);
    // In this run the only non-zero values are the hit levels, and the centre works out as (10 x
    // 0.25 + 11 x 0.75) / (0.25 + 0.75) = 10.75.
    weighted.onsets[10] = weighted.onsets[11] = 1;
    weighted.hitLevels[0][10] = 0.25f;
    weighted.hitLevels[0][11] = 0.75f;
    Canvas second (200, 100);
    scopepaint::drawScope (second.g, scopeArea, weighted.view(), 0.5f, 0.0f, 1.0f);
    // One run gives one line plus one triangle pair, so two fills.
    ASSERT_EQ (second.ofColour (markerColour).size(), 2u);
    EXPECT_NEAR (second.ofColour (markerColour)[0].bounds.getCentreX(), 10.75f, 0.01f);
}

TEST (TriggerEditor, ScopeHitLevelTracesShowWhileAKnobIsSelected)
{
    Columns columns (200);
    std::fill (columns.hitLevels[0].begin(), columns.hitLevels[0].end(), 0.5f);
    std::fill (columns.hitLevels[1].begin(), columns.hitLevels[1].end(), 1.0f);
    // One NaN among otherwise valid values checks that a single bad column doesn't throw the trace
    // out of the panel.
    columns.hitLevels[1][7] = std::nanf ("");

    // The colours are compared with alpha forced to 255, so a trace is found at any overlay alpha;
    // only path fills count.
    const auto traces = [&columns] (float alpha)
    {
        Canvas canvas (200, 100);
        scopepaint::drawScope (canvas.g, scopeArea, columns.view(), 0.5f, alpha, 1.0f);
        std::vector<RecordingGraphics::Operation> found;
        for (const auto& operation : canvas.recording->operations)
            if (operation.kind == Kind::path && (operation.colour.withAlpha ((juce::uint8) 255) == juce::Colour (0xff55d8ff)
                                                 || operation.colour.withAlpha ((juce::uint8) 255) == juce::Colour (0xffff7f6f)))
                found.push_back (operation);
        return found;
    };

    // An overlay of 0, a tiny 0.001 or NaN hides both traces entirely.
    EXPECT_TRUE (traces (0.0f).empty());
    EXPECT_TRUE (traces (0.001f).empty());
    EXPECT_TRUE (traces (std::nanf ("")).empty());

    const auto shown = traces (1.0f);
    // One trace per hit-level array, drawn in order: array 0, then array 1.
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_EQ (shown[0].colour, juce::Colour (0xe055d8ff));   // 0.88 x 255 = 224
    EXPECT_EQ (shown[1].colour, juce::Colour (0xe0ff7f6f));
    // pad 8: H = 84, base at 92; level 0.5 at 50, level 1 at 8 (the NaN column dips to the base, not beyond).
    EXPECT_NEAR (shown[0].bounds.getCentreY(), 50.0f, 0.01f);
    // The level-1 trace lies at y = 8; the stroke's half width puts its top edge at 7.5.
    EXPECT_NEAR (shown[1].bounds.getY(), 7.5f, 0.01f);
    EXPECT_LE (shown[1].bounds.getBottom(), 94.0f);

    // The alpha scales with the overlay: 0.88 x 0.5 x 255 ≈ 112.
    EXPECT_EQ (traces (0.5f)[0].colour.getAlpha(), 112);
}

TEST (TriggerEditor, ScopeColumnsShorterThanTheScopeAreDrawnAsFarAsTheyGo)
{
    // The columns cover only 50 of the scope's 200 px, and one hit-level array is emptied
    // entirely, which still may not stop the draw.
    Columns columns (50);
    std::fill (columns.envelope.begin(), columns.envelope.end(), 0.2f);
    columns.onsets[49] = 1;
    columns.hitLevels[1].clear();

    Canvas canvas (200, 100);
    scopepaint::drawScope (canvas.g, scopeArea, columns.view(), 0.5f, 1.0f, 1.0f);
    ASSERT_EQ (canvas.ofColour (envelopeFill).size(), 1u);
    // The envelope ends at the last column that has data, x = 49.
    EXPECT_NEAR (canvas.ofColour (envelopeFill).front().bounds.getRight(), 49.0f, 0.01f);
    // The onset in the last column still gives a complete marker: two fills.
    EXPECT_EQ (canvas.ofColour (markerColour).size(), 2u);
}

TEST (TriggerEditor, ScopeEdgesFadeToDark)
{
    Canvas canvas (400, 100);
    // Empty columns and detail 1 put both threshold lines on the centre, so row 20 shows only the
    // background and the fades.
    scopepaint::drawScope (canvas.g, { 0, 0, 400, 100 }, Columns().view(), 1.0f, 0.0f, 1.0f);
    // fw = 0.04 x 400 = 16: the outermost column is darkened by half, the middle is the plain background.
    const auto edge = canvas.image.getPixelAt (0, 20);
    const auto middle = canvas.image.getPixelAt (200, 20);
    EXPECT_EQ (middle, juce::Colour (0xff0f1721));
    // Both outer columns must be well under two-thirds of the middle's blue, so the fade is
    // applied at both edges; x = 20 lies past the 16 px fade and must be exactly the background.
    EXPECT_LT (edge.getBlue(), middle.getBlue() * 2 / 3);
    EXPECT_EQ (canvas.image.getPixelAt (20, 20), middle);
    EXPECT_LT (canvas.image.getPixelAt (399, 20).getBlue(), middle.getBlue() * 2 / 3);
}

//==============================================================================
namespace
{
    // Rebuilds the meter's segment grid on the test side: segment 0 is the top one, and each later
    // segment is one step lower.
    struct MeterDrawing
    {
        std::vector<RecordingGraphics::Operation> operations;
        float segmentTop (int i) const { return y0 + (float) i * step; }
        float y0 = 0.0f, step = 0.0f;

        // Lit segments are the gradient fills (recorded without a solid colour).
        std::vector<juce::Rectangle<float>> litAreas() const
        {
            std::vector<juce::Rectangle<float>> found;
            for (const auto& operation : operations)
                if (operation.kind == Kind::rectangle && operation.colour == juce::Colour())
                    found.push_back (operation.bounds);
            return found;
        }

        // Maps a y position back to a segment index using the same grid, e.g. a centre at y0 + 2.5
        // x step gives segment 2.
        int segmentAt (float y) const { return (int) std::floor ((y - y0) / step); }
    };

    // The column sits at (2, 4), is 8 x s wide and 216 tall, and holds 36 segments with 35 gaps
    // between them. At s = 1 the segment height is (216 - 35 x 0.8) / 36 ≈ 5.222 and the step ≈
    // 6.022.
    MeterDrawing drawMeter (float levelDb, float holdDb, float s = 1.0f)
    {
        Canvas canvas (20, 240);
        const juce::Rectangle<float> column (2.0f, 4.0f, 8.0f * s, 216.0f);
        scopepaint::drawMeterColumn (canvas.g, column, levelDb, holdDb, s);
        MeterDrawing drawing;
        drawing.operations = canvas.recording->operations;
        // Gap sizes for the scales 1, 1.5 and 2; any other s gets the 2.0 gap.
        const auto gap = s == 1.0f ? 0.8f : (s == 1.5f ? 1.2f : 1.6f);
        const auto segmentHeight = (216.0f - 35.0f * gap) / 36.0f;
        drawing.step = segmentHeight + gap;
        drawing.y0 = column.getY();
        return drawing;
    }
}

// Segment i is centred at 11 - 2i dB: segment 0 covers 12..10 dB and segment 35 covers -58..-60
// dB.
TEST (TriggerEditor, MeterSegmentColoursRunFromGreenToRed)
{
    using scopepaint::meterSegmentColour;
    const juce::Colour red (0xff9b292d), yellow (0xffc6bf3c), orange (0xffd88926), green (0xff44bf35);

    // Segments 0..5 lie above 0 dB and are all plain red.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (meterSegmentColour (11.0f - 2.0f * (float) i), red) << i;

    // From 0 down to -12 dB the colour blends from orange to yellow; the fraction toward orange is
    // (12 + dB) / 12, so -1 gives 11/12.
    EXPECT_EQ (meterSegmentColour (-1.0f), yellow.interpolatedWith (orange, 11.0f / 12.0f));
    EXPECT_EQ (meterSegmentColour (-11.0f), yellow.interpolatedWith (orange, 1.0f / 12.0f));
    // From -12 down to -36 dB the colour blends from yellow to green; the fraction toward yellow
    // is (36 + dB) / 24, so -13 gives 23/24.
    EXPECT_EQ (meterSegmentColour (-13.0f), green.interpolatedWith (yellow, 23.0f / 24.0f));
    EXPECT_EQ (meterSegmentColour (-35.0f), green.interpolatedWith (yellow, 1.0f / 24.0f));

    // Segments 24..35 (-37 dB and below) are plain green.
    for (int i = 24; i < 36; ++i)
        EXPECT_EQ (meterSegmentColour (11.0f - 2.0f * (float) i), green) << i;
}

TEST (TriggerEditor, MeterLightsSegmentsUpToTheLevel)
{
    // 0 dB: the 30 segments up to 0 dB, fully; the six red ones dark.
    auto drawing = drawMeter (0.0f, -60.0f);
    auto lit = drawing.litAreas();
    ASSERT_EQ (lit.size(), 30u);
    for (const auto& area : lit)
        EXPECT_GE (drawing.segmentAt (area.getCentreY()), 6);

    // Fully lit: each lit area is the whole inner segment (height = segment height - 0.36).
    EXPECT_NEAR (lit.front().getHeight(), drawing.step - 0.8f - 0.36f, 0.01f);

    // -60 lights nothing, 12 dB and above light all 36 segments, and NaN behaves like the floor.
    EXPECT_TRUE (drawMeter (-60.0f, -60.0f).litAreas().empty());
    EXPECT_EQ (drawMeter (12.0f, -60.0f).litAreas().size(), 36u);
    EXPECT_EQ (drawMeter (40.0f, -60.0f).litAreas().size(), 36u);
    EXPECT_TRUE (drawMeter (std::nanf (""), std::nanf ("")).litAreas().empty());

    // On a boundary the segment below is lit fully and the one above not at all.
    drawing = drawMeter (-2.0f, -60.0f);
    lit = drawing.litAreas();
    ASSERT_EQ (lit.size(), 29u);
    EXPECT_EQ (drawing.segmentAt (lit.front().getCentreY()), 7);

    // A quarter into a segment glows (brighter outline) before it lights.
    drawing = drawMeter (-1.6f, -60.0f);
    EXPECT_EQ (drawing.litAreas().size(), 29u);
    const auto colour = scopepaint::meterSegmentColour (-1.0f);
    int glowing = 0;
    for (const auto& operation : drawing.operations)
        if (operation.colour == colour.withAlpha ((juce::uint8) juce::roundToInt ((0.13f + 0.74f * (0.2f / 0.35f)) * 255.0f)))
            ++glowing;
    EXPECT_GT (glowing, 0);

    // Part of a segment: fill 0.625 lights half of its inner height from the bottom.
    drawing = drawMeter (-0.75f, -60.0f);
    lit = drawing.litAreas();
    ASSERT_EQ (lit.size(), 30u);
    EXPECT_EQ (drawing.segmentAt (lit.front().getCentreY()), 6);
    EXPECT_NEAR (lit.front().getHeight(), (drawing.step - 0.8f - 0.36f) * 0.5f, 0.01f);
}

TEST (TriggerEditor, MeterPeakHoldMarksItsSegment)
{
    // With the level at the floor, the only solid rectangle drawn in its own segment's colour is
    // the hold mark, so its index is collected.
    const auto holdSegments = [] (float holdDb)
    {
        const auto drawing = drawMeter (-60.0f, holdDb);
        std::vector<int> segments;
        for (const auto& operation : drawing.operations)
        {
            const auto i = drawing.segmentAt (operation.bounds.getCentreY());
            if (operation.kind == Kind::rectangle && operation.colour == scopepaint::meterSegmentColour (11.0f - 2.0f * (float) i))
                segments.push_back (i);
        }
        return segments;
    };

    // A hold of exactly -12 dB marks the -14..-12 segment (index 12).
    EXPECT_EQ (holdSegments (-12.0f), (std::vector<int> { 12 }));
    // Just above -12 dB moves the mark up into segment 11, while exactly -12 belongs to the
    // segment below.
    EXPECT_EQ (holdSegments (-11.9f), (std::vector<int> { 11 }));
    // Holds at or above the top clamp to segment 0.
    EXPECT_EQ (holdSegments (12.0f), (std::vector<int> { 0 }));
    EXPECT_EQ (holdSegments (30.0f), (std::vector<int> { 0 }));
    // No hold at the floor: it must exceed -59.9.
    EXPECT_TRUE (holdSegments (-60.0f).empty());
    // The hold must be above -59.9 to show; -59.8 marks the bottom segment, 35.
    EXPECT_TRUE (holdSegments (-59.95f).empty());
    EXPECT_EQ (holdSegments (-59.8f), (std::vector<int> { 35 }));
    EXPECT_TRUE (holdSegments (std::nanf ("")).empty());
}

TEST (TriggerEditor, GainMetersPlaceTwoColumnsAndTheirLabels)
{
    Canvas canvas (60, 240);
    // The input meter sits at 0 dB (30 lit segments) and the output at 12 dB (all 36). The input's
    // fills come first, so front and back pick one from each column.
    scopepaint::drawGainMeters (canvas.g, { 0, 0, 60, 240 }, 0.0f, -60.0f, 12.0f, -60.0f, 1.0f);
    std::vector<juce::Rectangle<float>> lit;
    for (const auto& operation : canvas.recording->operations)
        if (operation.kind == Kind::rectangle && operation.colour == juce::Colour())
            lit.push_back (operation.bounds);
    ASSERT_EQ (lit.size(), 66u);   // 30 in, 36 out

    // innerW = 48: xL = 6 + 24 - 11 = 19, xR = 33; each 8 wide.
    EXPECT_NEAR (lit.front().getX(), 19.8f, 0.01f);
    EXPECT_NEAR (lit.back().getX(), 33.8f, 0.01f);

    // Two one-letter labels.
    EXPECT_EQ (canvas.recording->fillsIn (juce::Colour (0xf2d7d7d7)).size(), 2u);
}

//==============================================================================
TEST (TriggerEditor, IndicatorValueTexts)
{
    using namespace scopepaint;
    EXPECT_EQ (roundRobinModeText (0), "CYCLE");
    EXPECT_EQ (roundRobinModeText (1), "RANDOM");
    EXPECT_EQ (roundRobinModeText (2), "NOREP");
    // Any mode value above 2 falls back to the last text.
    EXPECT_EQ (roundRobinModeText (7), "NOREP");
    EXPECT_EQ (roundRobinResetText (0), "OFF");
    EXPECT_EQ (roundRobinResetText (1), "HOST");
    EXPECT_EQ (roundRobinResetText (2), "TIMEOUT");
    // 57.5 rounds up while 56.5 rounds down; these expected texts pin the rounding the function
    // uses.
    EXPECT_EQ (highPassText (57.5f), "58Hz");
    EXPECT_EQ (highPassText (56.5f), "56Hz");
    EXPECT_EQ (highPassText (20.0f), "20Hz");
    // The low-pass text is in kHz with one decimal: 1234 Hz gives 1.2, 8760 Hz gives 8.8.
    EXPECT_EQ (lowPassText (20000.0f), "20.0kHz");
    EXPECT_EQ (lowPassText (1234.0f), "1.2kHz");
    EXPECT_EQ (lowPassText (8760.0f), "8.8kHz");
}

TEST (TriggerEditor, FilterCellFillsItsBarAndDarkensTheTextOverIt)
{
    Canvas canvas (80, 60);
    const juce::Rectangle<int> cell (0, 0, 80, 60);
    scopepaint::drawFilterCell (canvas.g, cell, "HPF", "58Hz", 0.5f, 1.0f);

    // Bar: (4, 11, 72, 46); half of it filled.
    const auto bar = canvas.recording->fillsIn (juce::Colour (0xa686c1d9));
    ASSERT_EQ (bar.size(), 1u);
    // A fill of 0.5 covers half of the bar's 72 px width: 36.
    EXPECT_EQ (bar.front().bounds, juce::Rectangle<float> (4.0f, 11.0f, 36.0f, 46.0f));
    // The value in the light colour, then in dark where it lies over the bar.
    EXPECT_EQ (canvas.recording->fillsIn (juce::Colour (0xff86c1d9)).size(), 4u);
    EXPECT_EQ (canvas.recording->fillsIn (juce::Colour (0xff03111a)).size(), 4u);

    // Nothing filled: no dark text.
    Canvas empty (80, 60);
    // A NaN fill may give no bar or a zero-width one, but never any dark text.
    scopepaint::drawFilterCell (empty.g, cell, "LPF", "20.0kHz", std::nanf (""), 1.0f);
    EXPECT_TRUE (empty.recording->fillsIn (juce::Colour (0xa686c1d9)).empty()
                 || empty.recording->fillsIn (juce::Colour (0xa686c1d9)).front().bounds.getWidth() == 0.0f);
    EXPECT_TRUE (empty.recording->fillsIn (juce::Colour (0xff03111a)).empty());
}

TEST (TriggerEditor, WaveCellTraceFlipsWithThePhase)
{
    // A transient that swings up first: most of it above the centre line, or below while inverted.
    std::array<float, 256> envelope {};
    // Silent for 60 samples, then a decaying swing that alternates between +1 and -0.3 of the
    // envelope, so the positive side dominates.
    for (size_t i = 0; i < 256; ++i)
        envelope[i] = i < 60 ? 0.0f : std::exp (-(float) (i - 60) / 20.0f) * (i % 2 == 0 ? 1.0f : -0.3f);

    const juce::Rectangle<int> cell (0, 0, 120, 60);
    // top 8, areaH 52, yMid 8 + 26 = 34, amp 21.84.
    const auto trace = [&] (bool inverted, int count)
    {
        Canvas canvas (120, 60);
        scopepaint::drawWaveCell (canvas.g, cell, envelope.data(), count, inverted, 1.0f);
        const auto found = canvas.ofColour (waveColour);
        return found.empty() ? juce::Rectangle<float>() : found.front().bounds;
    };

    const auto upright = trace (false, 256);
    const auto flipped = trace (true, 256);
    // Upright, the peak rises more than 0.9 x amp above the centre, while the trough stays within
    // 0.5 x amp below it.
    EXPECT_LT (upright.getY(), 34.0f - 0.9f * 21.84f);
    EXPECT_LT (upright.getBottom(), 34.0f + 0.5f * 21.84f);
    EXPECT_GT (flipped.getBottom(), 34.0f + 0.9f * 21.84f);
    EXPECT_GT (flipped.getY(), 34.0f - 0.5f * 21.84f);
    // A mirror image about the centre line.
    EXPECT_NEAR (upright.getBottom() - 34.0f, 34.0f - flipped.getY(), 0.01f);
    EXPECT_NEAR (34.0f - upright.getY(), flipped.getBottom() - 34.0f, 0.01f);
    // 192 values over areaW = 110: from x = 5 to 5 + 109.
    EXPECT_NEAR (upright.getX(), 5.0f, 1.0f);
    EXPECT_NEAR (upright.getRight(), 114.0f, 1.0f);

    // No preview: frame, centre line and label only.
    EXPECT_TRUE (trace (false, 0).isEmpty());
    // A short preview is shown whole, without reading past its values.
    EXPECT_FALSE (trace (false, 5).isEmpty());
}

// Active cells use the accent outline and inactive ones the border colour, never both. The label
// glyphs (five) and value glyphs (two) are counted in their own colours.
TEST (TriggerEditor, ValueCellOutlineIsTheAccentOnlyWhileActive)
{
    for (const bool active : { false, true })
    {
        Canvas canvas (80, 40);
        scopepaint::drawValueCell (canvas.g, { 0, 0, 80, 40 }, "PHASE", "ON", active, 1.0f);
        EXPECT_EQ (canvas.recording->fillsIn (indicatorAccent).size(), active ? 1u : 0u);
        EXPECT_EQ (canvas.recording->fillsIn (indicatorBorder).size(), active ? 0u : 1u);
        EXPECT_EQ (canvas.recording->fillsIn (juce::Colour (0xcc86c1d9)).size(), 5u);   // "PHASE"
        EXPECT_EQ (canvas.recording->fillsIn (juce::Colour (0xff86c1d9)).size(), 2u);   // "ON"
    }
}

//==============================================================================
namespace
{
    // The processor is declared before the editor, so it is built first and destroyed last,
    // outliving the editor that is given a reference to it.
    struct IndicatorRig
    {
        IndicatorRig()
        {
            makeEmbeddedInterTheDefaultFace (getPluginTypefaceRegistry());
            editor = std::make_unique<Editor> (processor);
        }

        // Takes a value in the parameter's own units, converts it to 0..1 and sets it with host
        // notification, e.g. rrMode 1 for the second mode.
        void setPlain (const char* id, float plain)
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        }

        // The glyphs drawn inside a cell, by colour.
        int glyphsIn (juce::Rectangle<int> cell, juce::Colour colour)
        {
            // Repaints the whole panel each time and counts only the fills inside the cell grown
            // by 2 px, which also takes in an outline drawn on the cell's edge.
            return (int) paint()->fillsIn (colour, cell.toFloat().expanded (2.0f)).size();
        }

        std::unique_ptr<RecordingGraphics> paint()
        {
            // A new image sized to the editor for each repaint, so no fills from an earlier paint
            // can be counted.
            image = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
            auto recording = std::make_unique<RecordingGraphics> (image);
            juce::Graphics g (*recording);
            editor->drawStatusIndicators (g, editor->indicatorPanelBounds);
            return recording;
        }

        Processor processor;
        std::unique_ptr<Editor> editor;
        juce::Image image;
    };

    const juce::Colour valueText (0xff86c1d9);
}

TEST (TriggerEditor, IndicatorCellsShowTheParameters)
{
    IndicatorRig rig;
    auto& editor = *rig.editor;

    // Defaults: CYCLE, HOST (the reset's default), OFF.
    EXPECT_EQ (rig.glyphsIn (editor.rrModeCellBounds, valueText), 5);
    rig.setPlain ("rrMode", 1.0f);
    EXPECT_EQ (rig.glyphsIn (editor.rrModeCellBounds, valueText), 6);   // RANDOM
    rig.setPlain ("rrReset", 2.0f);
    EXPECT_EQ (rig.glyphsIn (editor.rrResetCellBounds, valueText), 7);  // TIMEOUT

    // PHASE on: "ON" with the accent border.
    EXPECT_EQ (rig.glyphsIn (editor.phaseCellBounds, valueText), 3);
    rig.setPlain ("phaseInvert", 1.0f);
    EXPECT_EQ (rig.glyphsIn (editor.phaseCellBounds, valueText), 2);
    EXPECT_EQ (rig.glyphsIn (editor.phaseCellBounds, indicatorAccent), 1);
}

TEST (TriggerEditor, LinkCellIsOnOnlyWithASelectionInHardMode)
{
    IndicatorRig rig;
    auto& editor = *rig.editor;
    const auto linkCell = editor.linkCellBounds;

    // No selection: OFF.
    rig.setPlain ("instanceLinkMode", 0.0f);
    EXPECT_EQ (rig.glyphsIn (linkCell, valueText), 3);
    EXPECT_EQ (rig.glyphsIn (linkCell, indicatorAccent), 0);

    // In mode 0, any non-empty selection is enough to turn the cell ON.
    editor.linkSelection = { 42u };
    EXPECT_EQ (rig.glyphsIn (linkCell, valueText), 2);
    EXPECT_EQ (rig.glyphsIn (linkCell, indicatorAccent), 1);

    // Another mode: OFF again.
    rig.setPlain ("instanceLinkMode", 1.0f);
    EXPECT_EQ (rig.glyphsIn (linkCell, valueText), 3);
    EXPECT_EQ (rig.glyphsIn (linkCell, indicatorAccent), 0);
}

TEST (TriggerEditor, NameCellIsEmptyWithTheAccentWhileTheNameIsEdited)
{
    IndicatorRig rig;
    auto& editor = *rig.editor;
    const auto name = rig.processor.getInstanceLinkName();
    ASSERT_TRUE (name.isNotEmpty());

    // Spaces draw no glyph fill, so the expected count is the name's length without them.
    EXPECT_EQ (rig.glyphsIn (editor.nameCellBounds, valueText), name.removeCharacters (" ").length());
    EXPECT_EQ (rig.glyphsIn (editor.nameCellBounds, indicatorBorder), 1);

    // While the name is being edited the cell shows no text, and its outline switches from the
    // border colour to the accent.
    editor.instanceNameEditing = true;
    EXPECT_EQ (rig.glyphsIn (editor.nameCellBounds, valueText), 0);
    EXPECT_EQ (rig.glyphsIn (editor.nameCellBounds, indicatorAccent), 1);
}

TEST (TriggerEditor, EditorScopeAndMetersDrawFromTheEditorsOwnValues)
{
    IndicatorRig rig;
    auto& editor = *rig.editor;
    rig.setPlain ("detail", 0.5f);

    // The editor's own copies, as the refresh timer leaves them.
    const auto w = (size_t) editor.scopeBounds.getWidth();
    editor.scopeColumns.envelope.assign (w, 0.0f);
    editor.scopeColumns.onsets.assign (w, 0);
    editor.scopeColumns.hitLevels[0].assign (w, 0.0f);
    editor.scopeColumns.hitLevels[1].assign (w, 0.0f);
    editor.ensureScopeColumnBuffers ((int) w);
    // A single trigger column at 100 gives one marker, two fills, centred at scope x + 100.
    editor.scopeColumns.onsets[100] = 1;
    editor.inputLevelDb = 0.0f;
    // The input is at 0 dB (30 lit segments); the output has no level and a hold at -12 dB, which
    // marks the segment centred at -13 dB.
    editor.outputPeakHoldDb = -12.0f;

    rig.image = juce::Image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    RecordingGraphics recording (rig.image);
    {
        juce::Graphics g (recording);
        editor.drawScope (g, editor.scopeBounds);
        editor.drawGainMeters (g, editor.meterBounds);
    }

    const auto scope = editor.scopeBounds.toFloat();
    const auto lines = recording.fillsIn (thresholdColour);
    ASSERT_EQ (lines.size(), 2u);
    // Detail 0.5 gives the same 0.289 offset as in the stand-alone scope test, here scaled by the
    // editor scope's own half height.
    EXPECT_NEAR (lines[0].bounds.getCentreY(), scope.getCentreY() - 0.289f * scope.getHeight() / 2.0f, 0.2f);
    ASSERT_EQ (recording.fillsIn (markerColour).size(), 2u);
    EXPECT_NEAR (recording.fillsIn (markerColour)[0].bounds.getCentreX(), scope.getX() + 100.0f, 0.01f);

    // The input meter lit to 0 dB; the output meter dark but for its hold at -12 dB.
    const auto meters = editor.meterBounds.toFloat();
    int lit = 0;
    for (const auto& operation : recording.operations)
        lit += operation.kind == Kind::rectangle && operation.colour == juce::Colour() && meters.contains (operation.bounds) ? 1 : 0;
    EXPECT_EQ (lit, 30);
    EXPECT_EQ (recording.countFills ([] (const RecordingGraphics::Operation& operation)
                                     { return operation.kind == Kind::rectangle && operation.colour == scopepaint::meterSegmentColour (-13.0f); }), 1);
}

TEST (TriggerEditor, BadScopeAndMeterValuesDrawLikeTheirClampedValues)
{
    // Draws the scope and both meters from the same bad or clamped inputs, with two onsets so that
    // a marker is part of the comparison too.
    const auto picture = [] (float envelope, float hit, float levelDb, float holdDb, float overlay)
    {
        Columns columns (200);
        std::fill (columns.envelope.begin(), columns.envelope.end(), envelope);
        std::fill (columns.hitLevels[0].begin(), columns.hitLevels[0].end(), hit);
        std::fill (columns.hitLevels[1].begin(), columns.hitLevels[1].end(), hit);
        columns.onsets[60] = columns.onsets[61] = 1;

        Canvas canvas (260, 240);
        scopepaint::drawScope (canvas.g, scopeArea, columns.view(), 0.4f, overlay, 1.0f);
        scopepaint::drawGainMeters (canvas.g, { 200, 0, 60, 240 }, levelDb, holdDb, levelDb, holdDb, 1.0f);
        return canvas.image;
    };

    // Returns the number of differing pixels, so 0 means the two images match exactly.
    const auto sameImage = [] (const juce::Image& a, const juce::Image& b)
    {
        int differing = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return differing;
    };

    const auto nan = std::nanf ("");
    const auto inf = std::numeric_limits<float>::infinity();
    // NaN draws the same as silence, zero hit levels and meters at the -60 floor.
    EXPECT_EQ (sameImage (picture (nan, nan, nan, nan, 1.0f), picture (0.0f, 0.0f, -60.0f, -60.0f, 1.0f)), 0);
    // Infinity and out-of-range values draw like their clamped values: envelope 1, hit level 1, 12
    // dB and overlay 1.
    EXPECT_EQ (sameImage (picture (inf, 5.0f, inf, inf, 7.0f), picture (1.0f, 1.0f, 12.0f, 12.0f, 1.0f)), 0);
    // Negative infinity in the envelope draws like 1 (its magnitude), -2 in the hit levels like 0,
    // and the meters like the floor.
    EXPECT_EQ (sameImage (picture (-inf, -2.0f, -inf, -inf, 1.0f), picture (1.0f, 0.0f, -60.0f, -60.0f, 1.0f)), 0);
}
