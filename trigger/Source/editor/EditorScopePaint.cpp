// Scope, meters and indicator painting of the plug-in editor.
#include "editor/EditorScopePaint.h"

#include "EditorFont.h"
#include "editor/EditorMetrics.h"
#include "engine/Parameters.h"
#include "PluginEditor.h"

#include <cmath>

using Editor = NewProjectAudioProcessorEditor;
using namespace editormetrics;

namespace
{
    // These colours are shared by the three cell kinds, through drawCellFrame and drawCellLabel,
    // so the value, filter and wave cells match. The accent colour is used only for the frame of
    // an active value cell.
    const juce::Colour indicatorLabel (0xff86c1d9);
    const juce::Colour indicatorBorder (0xff2b4f63);
    const juce::Colour indicatorAccent (0xff4d8eb0);
    const juce::Colour cellFill (0x18000000);
    const juce::Colour cellLabel (0xcc86c1d9);

    // Every path stroke in this file uses these two styles.
    const juce::PathStrokeType::JointStyle mitered = juce::PathStrokeType::mitered;
    const juce::PathStrokeType::EndCapStyle butt = juce::PathStrokeType::butt;

    // Paths rebuilt on every paint keep their storage here between paints (painting is message-thread only).
    struct ScratchPaths
    {
        // Each shape has its own path. drawScope fills `envelope` and then builds `upper` and
        // `lower`, and it builds both traces before stroking either, so these shapes cannot share
        // one path.
        juce::Path envelope, upper, lower, traceA, traceB, wave, marker;
    };

    // Every call returns the same instance, created on first use. Each user clears its path before
    // rebuilding it, so nothing from a previous paint remains.
    ScratchPaths& scratch()
    {
        static ScratchPaths paths;
        return paths;
    }

    // Limited to lo..hi, NaN read as lo.
    float limitOrLow (float value, float lo, float hi) noexcept
    {
        // A NaN fails `value > lo` and so takes the lo branch. For example, limitOrLow(20, -60,
        // 12) gives 12 and limitOrLow(-70, -60, 12) gives -60.
        return value > lo ? (value < hi ? value : hi) : lo;
    }

    float at (const std::vector<float>& series, int index) noexcept
    {
        // A negative or too-large index reads as 0. This lets the marker loop in drawScope look at
        // columns past the end of a shorter series.
        return index >= 0 && (size_t) index < series.size() ? series[(size_t) index] : 0.0f;
    }

    void drawCellFrame (juce::Graphics& g, juce::Rectangle<int> r, juce::Colour outline, float s)
    {
        // The fill and the outline use the same corner radius, so the outline sits exactly on the
        // filled shape.
        const auto corner = byScale (s, 3.0f, 4.5f, 6.0f);
        g.setColour (cellFill);
        g.fillRoundedRectangle (r.toFloat(), corner);
        g.setColour (outline);
        g.drawRoundedRectangle (r.toFloat(), corner, (float) lineUnit (s));
    }

    void drawCellLabel (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& label, int labelHeight, float s)
    {
        g.setColour (cellLabel);
        g.setFont (makeEditorFont (byScale (s, 8.0f, 12.0f, 16.0f)));
        // The label takes only the top strip of the cell, labelHeight tall, on a single line.
        g.drawFittedText (label, r.withHeight (labelHeight), juce::Justification::centred, 1);
    }
}

//==============================================================================
float scopepaint::scopeAmplitude (float v) noexcept
{
    constexpr auto floor = 0.00501187f;   // -46 dB
    constexpr auto span = 0.3708255f;     // up to -8.5 dB
    // v != v is true only for NaN, so NaN maps to 0 before any arithmetic.
    if (v != v)
        return 0.0f;

    // The sign is dropped, so negative samples sit at the same height as positive ones. For
    // example, v = 0.1 gives (0.1 - 0.00501) / 0.37083 ≈ 0.256. A value under the floor goes
    // negative and is limited to 0. Anything at or above about 0.376 gives 1.
    return limitOrLow ((juce::jmin (1.0f, std::abs (v)) - floor) / span, 0.0f, 1.0f);
}

juce::String scopepaint::roundRobinModeText (int choiceIndex)
{
    // Any index other than 0 or 1, including a negative one, shows "NOREP".
    return choiceIndex == 0 ? "CYCLE" : (choiceIndex == 1 ? "RANDOM" : "NOREP");
}

juce::String scopepaint::roundRobinResetText (int choiceIndex)
{
    // Any index other than 0 or 1 shows "TIMEOUT".
    return choiceIndex == 0 ? "OFF" : (choiceIndex == 1 ? "HOST" : "TIMEOUT");
}

juce::String scopepaint::highPassText (float hz)
{
    return juce::String (r (hz)) + "Hz";
}

juce::String scopepaint::lowPassText (float hz)
{
    // The value is divided by 1000 before formatting, so 20000 Hz is formatted as 20.
    return VastrinParameters::oneDecimalText (hz / 1000.0f) + "kHz";
}

//==============================================================================
void scopepaint::drawValueCell (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& label,
                                const juce::String& value, bool active, float s)
{
    // Frame, accented while active.
    drawCellFrame (g, r, active ? indicatorAccent : indicatorBorder, s);

    // Capping labelHeight at the cell height keeps the value's area below from going negative in a
    // very short cell.
    const auto labelHeight = juce::jmin (r.getHeight(), byScale (s, 8, 12, 16));
    drawCellLabel (g, r, label, labelHeight, s);

    // The value under the label.
    g.setColour (indicatorLabel);
    g.setFont (makeEditorFont (byScale (s, 12.0f, 18.0f, 24.0f), juce::Font::bold));
    // The value may be squeezed to 0.8 of its width to fit on one line before it is shortened.
    g.drawFittedText (value, r.withTrimmedTop (labelHeight), juce::Justification::centred, 1, 0.8f);
}

void scopepaint::drawFilterCell (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& label,
                                 const juce::String& value, float norm, float s)
{
    // Unlike a value cell, a filter cell's frame is never accented.
    drawCellFrame (g, r, indicatorBorder, s);

    // The bar under the label.
    const auto labelHeight = juce::jmin (r.getHeight(), byScale (s, 8, 12, 16));
    const auto padX = byScale (s, 4, 6, 8);
    const auto padY = byScale (s, 3, 4, 6);
    // The bar is inset by padX on each side and by padY above and below, and it starts under the
    // label. The jmax calls make it empty, not negative, in a tiny cell.
    const juce::Rectangle<int> bar (r.getX() + padX, r.getY() + padY + labelHeight, juce::jmax (0, r.getWidth() - 2 * padX),
                                    juce::jmax (0, r.getHeight() - labelHeight - 2 * padY));

    // Its filled part.
    const auto filled = bar.withWidth (editormetrics::r ((float) bar.getWidth() * unitClamp (norm)));
    // The filled part grows from the left by the clamped norm. For example, a bar 100 wide with
    // norm 0.37 fills about 37 pixels.
    g.setColour (juce::Colour (0xa686c1d9));
    g.fillRect (filled);

    drawCellLabel (g, r, label, labelHeight, s);

    // The text, then its part over the filled bar again in dark.
    const auto height = juce::jlimit (8.0f * s, 13.0f * s, 0.62f * (float) bar.getHeight());
    // The font height is 0.62 of the bar height, kept between 8·s and 13·s. For example, with s =
    // 1 and a bar 30 high, 18.6 is limited to 13.
    g.setFont (makeEditorFont ((float) editormetrics::r (height), juce::Font::bold));
    g.setColour (indicatorLabel);
    g.drawFittedText (value, bar, juce::Justification::centred, 1, 1.0f);

    if (! filled.isEmpty())
    {
        // The saved state restores the clip region and colour after the dark pass. The pass is
        // skipped when nothing is filled, since an empty clip would draw nothing.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (filled);
        g.setColour (juce::Colour (0xff03111a));
        g.drawFittedText (value, bar, juce::Justification::centred, 1, 1.0f);
    }
}

void scopepaint::drawWaveCell (juce::Graphics& g, juce::Rectangle<int> r, const float* envelope, int count,
                               bool phaseInverted, float s)
{
    // k is the width of both the centre line and the wave stroke.
    const auto k = (float) lineUnit (s);
    const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    drawCellFrame (g, r, indicatorBorder, s);

    // The plot area under the label.
    const auto labelHeight = juce::jmin (h, byScale (s, 8, 12, 16));
    const auto padX = byScale (s, 5, 8, 10);
    // `top` uses the same scale values as the label height, so the plot area begins just under the
    // label. yMid is the middle of that area.
    const auto top = byScale (s, 8, 12, 16);
    const auto areaWidth = juce::jmax (0, w - 2 * padX);
    const auto areaHeight = juce::jmax (0, h - top);
    const auto yMid = y + top + areaHeight / 2;

    // Centre line.
    g.setColour (juce::Colour (0xff1f2630));
    g.drawLine ((float) (x + padX), (float) yMid, (float) (x + padX + areaWidth), (float) yMid, k);

    // The envelope, when there are enough points and room.
    if (envelope != nullptr && w - 2 * padX >= 3 && h - top >= 3 && count >= 2)
    {
        // Only the first 256 values are searched. The strict `>` keeps the first of several equal
        // peaks.
        const auto n = juce::jmin (count, 256);
        int peak = 0;
        float peakLevel = 0.0f;

        for (int i = 0; i < n; ++i)
        {
            if (std::abs (envelope[i]) > peakLevel)
            {
                peakLevel = std::abs (envelope[i]);
                peak = i;
            }
        }

        // Never more values than there are: a short preview is shown whole.
        const auto window = juce::jmin (n, juce::jmax (24, juce::jmin (n, 192)));
        // The window starts a fifth of its length before the peak and is clamped to lie within
        // 0..n. For example, with n = 256, window = 192 and peak = 100, start is 62. With peak =
        // 250, start becomes 212 and is clamped to 64.
        auto start = peak - window / 5;
        start = start < 0 ? 0 : juce::jmin (start, juce::jmax (0, n - window));

        // count ≥ 2 makes window ≥ 2, so the divisor is never 0. For example, areaWidth 101 and
        // window 192 give a step of about 0.524 pixels.
        const auto xStep = (float) (areaWidth - 1) / (float) (window - 1);
        const auto amp = 0.42f * (float) areaHeight;
        const auto yOf = [&] (float v)
        {
            // A NaN plots on the centre line and other values are clamped to ±1. With phase
            // inverted, positive values go downward instead of upward.
            const auto limited = v == v ? juce::jlimit (-1.0f, 1.0f, v) : 0.0f;
            return phaseInverted ? (float) yMid + limited * amp : (float) yMid - limited * amp;
        };

        auto& path = scratch().wave;
        path.clear();
        path.startNewSubPath ((float) (x + padX), yOf (envelope[start]));

        for (int i = 1; i < window; ++i)
            path.lineTo ((float) (x + padX) + (float) i * xStep, yOf (envelope[start + i]));

        g.setColour (juce::Colour (0xeb86c1d9));
        g.strokePath (path, juce::PathStrokeType (k, mitered, butt));
    }

    drawCellLabel (g, r, "WAVE", labelHeight, s);
}

//==============================================================================
void scopepaint::buildEnvelopeOutline (juce::Path& path, juce::Rectangle<int> area, const std::vector<float>& envelope,
                                       bool upper)
{
    // The path is cleared first, so an empty envelope or zero-width area leaves it empty. There is
    // one point per pixel column, up to the shorter of width and series length.
    path.clear();
    const auto columns = juce::jmin (area.getWidth(), (int) envelope.size());

    if (columns <= 0)
        return;

    const auto x = (float) area.getX();
    const auto centreY = (float) area.getY() + (float) area.getHeight() / 2.0f;
    const auto halfHeight = (float) area.getHeight() / 2.0f;
    const auto yOf = [&] (int i)
    {
        // For example, an area 200 high and an envelope value of 0.1 give 0.256 × 100 ≈ 25.6
        // pixels from the centre.
        const auto offset = scopeAmplitude (envelope[(size_t) i]) * halfHeight;
        return upper ? centreY - offset : centreY + offset;
    };

    path.startNewSubPath (x, yOf (0));

    for (int i = 1; i < columns; ++i)
        path.lineTo (x + (float) i, yOf (i));
}

void scopepaint::drawScope (juce::Graphics& g, juce::Rectangle<int> area, const ScopeColumnsView& columns, float detail,
                            float overlayAlpha, float s)
{
    auto& paths = scratch();
    const auto x = (float) area.getX(), y = (float) area.getY();
    const auto w = area.getWidth();
    const auto h = (float) area.getHeight();
    const auto k = (float) lineUnit (s);

    // Nothing draws outside the scope.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area);

    // Background.
    g.setColour (juce::Colour (0xff0f1721));
    g.fillRect (area);
    const auto centreY = y + h / 2.0f;
    const auto halfHeight = h / 2.0f;

    // The threshold's distance from the centre line.
    const auto thresholdDb = VastrinParameters::detailToThresholdDb (unitClamp (detail));
    // A threshold at or below -100 dB counts as silence and puts both lines on the centre. For
    // example, -20 dB gives 0.1, which sits at 0.256 of the half height.
    const auto amplitude = thresholdDb > -100.0f ? std::pow (10.0f, thresholdDb / 20.0f) : 0.0f;
    const auto thresholdOffset = scopeAmplitude (amplitude) * halfHeight;

    // Line widths.
    const auto mainWidth = (float) juce::jmax (1, r (1.1f * s));
    const auto thinWidth = (float) juce::jmax (1, r (0.9f * s));

    // The envelope.
    const auto envelopeColumns = juce::jmin (w, (int) columns.envelope.size());

    if (envelopeColumns > 0)
    {
        auto& shape = paths.envelope;
        shape.clear();
        // The shape starts on the centre line, runs left to right along the upper edge, and
        // returns right to left along the lower edge. This makes a band mirrored about the centre.
        shape.startNewSubPath (x, centreY);

        for (int i = 0; i < envelopeColumns; ++i)
            shape.lineTo (x + (float) i, centreY - scopeAmplitude (columns.envelope[(size_t) i]) * halfHeight);

        // `--i >= 0` visits envelopeColumns - 1 down to 0.
        for (int i = envelopeColumns; --i >= 0;)
            shape.lineTo (x + (float) i, centreY + scopeAmplitude (columns.envelope[(size_t) i]) * halfHeight);

        shape.closeSubPath();
        g.setColour (juce::Colour (0x38f6f1e2));
        g.fillPath (shape);

        // The outlines use the same column count as the fill, so the strokes follow its edges.
        buildEnvelopeOutline (paths.upper, area, columns.envelope, true);
        buildEnvelopeOutline (paths.lower, area, columns.envelope, false);
        g.setColour (juce::Colour (0xe0f6f1e2));
        g.strokePath (paths.upper, juce::PathStrokeType (thinWidth, mitered, butt));
        g.strokePath (paths.lower, juce::PathStrokeType (thinWidth, mitered, butt));
    }

    // The threshold lines, above and below the centre.
    g.setColour (juce::Colour (0xebffa24b));
    // The threshold lines are drawn after the envelope, so they stay visible over it.
    g.drawLine (x, centreY - thresholdOffset, x + (float) w, centreY - thresholdOffset, mainWidth);
    g.drawLine (x, centreY + thresholdOffset, x + (float) w, centreY + thresholdOffset, mainWidth);

    // The hit-level traces.
    const auto& levels = columns.hitLevels;

    // Both series must be non-empty, because buildTrace reads index 0 of each.
    if (overlayAlpha > 0.001f && ! levels[0].empty() && ! levels[1].empty())
    {
        const auto pad = byScale (s, 8.0f, 12.0f, 16.0f);
        const auto traceHeight = juce::jmax (0.0f, h - 2.0f * pad);
        const auto base = y + pad + traceHeight;
        // The traces have their own vertical scale: level 0 sits pad above the bottom and level 1
        // sits traceHeight higher. heightScale is at least 1.
        const auto heightScale = juce::jmax (1.0f, traceHeight);
        // n never exceeds either series or the scope width, so every index in buildTrace is in
        // range.
        const auto n = juce::jmin ((int) levels[0].size(), (int) levels[1].size(), r ((float) juce::jmax (0, w)));

        if (n > 0)
        {
            const auto buildTrace = [&] (juce::Path& path, const std::vector<float>& series)
            {
                path.clear();
                path.startNewSubPath (x, base - unitClamp (series[0]) * heightScale);

                for (int i = 1; i < n; ++i)
                    path.lineTo (x + (float) i, base - unitClamp (series[(size_t) i]) * heightScale);
            };

            buildTrace (paths.traceA, levels[0]);
            buildTrace (paths.traceB, levels[1]);

            // The traces fade with overlayAlpha and reach at most 0.88 of full opacity.
            const auto alpha = alphaByte (unitClamp (overlayAlpha) * 0.88f * 255.0f);
            g.setColour (juce::Colour (0xff55d8ff).withAlpha (alpha));
            g.strokePath (paths.traceA, juce::PathStrokeType (k, mitered, butt));
            g.setColour (juce::Colour (0xffff7f6f).withAlpha (alpha));
            g.strokePath (paths.traceB, juce::PathStrokeType (byScale (s, 1.0f, 2.0f, 3.0f), mitered, butt));
        }
    }

    // One marker per run of trigger columns, at the run's weighted centre.
    const auto onsetColumns = juce::jmin (w, (int) columns.onsets.size());
    const auto markerPad = byScale (s, 2, 3, 4);
    g.setColour (juce::Colour (0xf5e95c3f));

    for (int i = 0; i < onsetColumns;)
    {
        // Columns with no onset are skipped. Each run of non-zero columns is handled once, and
        // then i jumps past it.
        if (columns.onsets[(size_t) i] == 0)
        {
            ++i;
            continue;
        }

        const auto runStart = i;
        auto runEnd = i;

        while (runEnd < onsetColumns && columns.onsets[(size_t) runEnd] != 0)
            ++runEnd;

        double weighted = 0.0, total = 0.0;

        for (int j = runStart; j < runEnd; ++j)
        {
            // Each column is weighted by the larger of its envelope height and its first hit
            // level, with a floor of 0.001. For example, columns 10, 11 and 12 with weights 0.1,
            // 0.1 and 0.4 give 6.9 / 0.6 = 11.5.
            const auto weight = juce::jmax (scopeAmplitude (at (columns.envelope, j)), unitClamp (at (levels[0], j)), 0.001f);
            weighted += (double) j * weight;
            total += weight;
        }

        const auto centre = total > 0.0 ? (float) (weighted / total) : (float) (runStart + runEnd - 1) / 2.0f;

        float peak = 0.0f;

        // The marker height comes from the envelope peak over the run, widened by markerPad
        // columns on each side and limited to the scope width.
        for (int j = juce::jmax (0, runStart - markerPad); j <= juce::jmin (runEnd - 1 + markerPad, w - 1); ++j)
            peak = juce::jmax (peak, scopeAmplitude (at (columns.envelope, j)));

        const auto mx = x + centre;
        // The marker is at least 6·s on each side of the centre and stays 7·s inside the top and
        // bottom so the triangles fit. For example, with s = 1, h = 200 and peak 1, yTop is y + 7.
        const auto half = juce::jmax (peak * halfHeight, 6.0f * s);
        const auto yTop = juce::jmax (centreY - half, y + 7.0f * s);
        const auto yBottom = juce::jmin (centreY + half, y + h - 7.0f * s);

        g.drawLine (mx, yTop, mx, yBottom, k);

        auto& marker = paths.marker;
        marker.clear();
        // Both triangles point inward, toward the centre, from just beyond the line's ends. Being
        // in one path, they are filled in a single call.
        marker.addTriangle (mx - 3.0f * s, yTop - s, mx + 3.0f * s, yTop - s, mx, yTop + 3.0f * s);
        marker.addTriangle (mx - 3.0f * s, yBottom + s, mx + 3.0f * s, yBottom + s, mx, yBottom - 3.0f * s);
        g.fillPath (marker);

        i = runEnd;
    }

    // Both ends fade into the dark.
    const auto fadeWidth = juce::jlimit (12.0f * s, 48.0f * s, 0.04f * (float) w);

    if (fadeWidth > 1.0f)
    {
        const juce::Colour dark (0x80000000), clear (0x00000000);
        g.setGradientFill (juce::ColourGradient (dark, x, y, clear, x + fadeWidth, y, false));
        g.fillRect (juce::Rectangle<float> (x, y, fadeWidth, h));
        const auto right = x + (float) w;
        g.setGradientFill (juce::ColourGradient (clear, right - fadeWidth, y, dark, right, y, false));
        g.fillRect (juce::Rectangle<float> (right - fadeWidth, y, fadeWidth, h));
    }
}

//==============================================================================
juce::Colour scopepaint::meterSegmentColour (float middleDb)
{
    const auto m = middleDb;

    // Above 0 dB the colour is fixed. From -12 to 0 dB it blends by (m + 12) / 12; for example, m
    // = -3 gives 0.75. The colour at -12 dB ends one blend and starts the next, so the change is
    // continuous.
    if (m > 0.0f)
        return juce::Colour (0xff9b292d);
    if (m >= -12.0f)
        return juce::Colour (0xffc6bf3c).interpolatedWith (juce::Colour (0xffd88926), (m + 12.0f) / 12.0f);
    if (m >= -36.0f)
        return juce::Colour (0xff44bf35).interpolatedWith (juce::Colour (0xffc6bf3c), (m + 36.0f) / 24.0f);

    return juce::Colour (0xff44bf35);
}

void scopepaint::drawMeterColumn (juce::Graphics& g, juce::Rectangle<float> r, float levelDb, float holdDb, float s)
{
    // 36 segments of 2 dB, centred in the column.
    const auto gap = byScale (s, 0.8f, 1.2f, 1.6f);
    // The column height, less 35 gaps, is split into 36 segments, each at least one gap tall. For
    // example, a height of 300 with gap 1.2 gives (300 - 42) / 36 ≈ 7.17.
    const auto segmentHeight = juce::jmax (gap, (r.getHeight() - 35.0f * gap) / 36.0f);
    const auto step = segmentHeight + gap;
    const auto y0 = r.getY() + r.getHeight() / 2.0f - (36.0f * segmentHeight + 35.0f * gap) / 2.0f;
    const auto outlineWidth = byScale (s, 1.0f, 1.0f, 2.0f);
    const auto highlightWidth = (float) juce::jmax (1, editormetrics::r (0.75f * s));

    // Limiting to -60..12 matches the 36 × 2 dB span, and a NaN level reads as -60.
    const auto level = limitOrLow (levelDb, -60.0f, 12.0f);
    const auto hold = limitOrLow (holdDb, -60.0f, 12.0f);

    for (int i = 0; i < 36; ++i)
    {
        // The segment's 2 dB span, top down.
        const auto topDb = 12.0f - 2.0f * (float) i;
        const auto bottomDb = topDb - 2.0f;
        // The colour is taken at the segment's middle: i = 0 gives 11 dB and i = 6 gives -1 dB.
        const auto colour = meterSegmentColour (11.0f - 2.0f * (float) i);

        // How far the level fills it.
        const auto fill = juce::jlimit (0.0f, 1.0f, (level - bottomDb) / 2.0f);
        const auto glow = juce::jlimit (0.0f, 1.0f, fill / 0.35f);
        const auto lit = juce::jlimit (0.0f, 1.0f, (fill - 0.25f) / 0.75f);

        // Frame and dim body.
        const juce::Rectangle<float> segment (r.getX(), y0 + (float) i * step, r.getWidth(), segmentHeight);
        // The lit part is drawn inside this inset, so the frame stays visible around it.
        const auto inner = segment.reduced (0.8f * s, 0.18f * s);
        g.setColour (juce::Colour (0xf0000000));
        g.fillRect (segment);
        g.setColour (atAlpha (colour, 0.1f));
        g.fillRect (inner);
        g.setColour (atAlpha (colour, 0.13f + 0.74f * glow));
        g.drawRect (segment, outlineWidth);

        // The lit part, from the bottom up.
        if (lit > 0.0f && ! inner.isEmpty())
        {
            const auto litHeight = inner.getHeight() * lit;
            const auto litTop = inner.getBottom() - litHeight;
            const auto midY = litTop + litHeight / 2.0f;
            // The gradient runs across the width, from darker at the left to brighter at the
            // right, with the base colour at 0.52.
            juce::ColourGradient gradient (atAlpha (colour.darker (0.45f), 0.72f), inner.getX(), midY,
                                           atAlpha (colour.brighter (0.26f), 0.88f), inner.getRight(), midY, false);
            gradient.addColour (0.52, atAlpha (colour, 0.96f));
            g.setGradientFill (gradient);
            g.fillRect (juce::Rectangle<float> (inner.getX(), litTop, inner.getWidth(), litHeight));

            // The highlight on the lit top edge fades as the lit part shrinks.
            g.setColour (atAlpha (colour.brighter (0.45f), 0.18f * lit));
            g.drawLine (inner.getX() + 0.5f * s, litTop + 0.25f * s, inner.getRight() - 0.5f * s, litTop + 0.25f * s,
                        highlightWidth);
        }

        // The segment holding the peak is lit in full.
        if (hold > -59.9f && bottomDb < hold && hold <= topDb)
        {
            // For example, hold -5 falls in (-6, -4], which is segment 8. A hold at or below
            // -59.9, including the -60 that NaN or silence gives, shows no hold segment.
            g.setColour (colour);
            g.fillRect (inner);
            g.drawRect (segment, outlineWidth);
        }
    }
}

void scopepaint::drawGainMeters (juce::Graphics& g, juce::Rectangle<int> area, float inputDb, float inputHoldDb,
                                 float outputDb, float outputHoldDb, float s)
{
    const auto x = (float) area.getX(), y = (float) area.getY();

    // The area inside the margins.
    const auto innerWidth = juce::jmax (0.0f, (float) area.getWidth() - 12.0f * s);
    const auto innerHeight = juce::jmax (0.0f, (float) area.getHeight() - 8.0f * s);
    const auto labelHeight = juce::jmin (innerHeight, 6.0f * s);
    const auto barHeight = innerHeight - labelHeight;

    // The two columns' places.
    const auto xLeft = x + 6.0f * s + innerWidth / 2.0f - 11.0f * s;
    const auto xRight = xLeft + 14.0f * s;
    const auto top = y + 4.0f * s;

    // Input and output meters.
    drawMeterColumn (g, { xLeft, top, 8.0f * s, barHeight }, inputDb, inputHoldDb, s);
    drawMeterColumn (g, { xRight, top, 8.0f * s, barHeight }, outputDb, outputHoldDb, s);

    // Their I and O labels.
    g.setColour (juce::Colour (0xf2d7d7d7));
    g.setFont (makeEditorFont (byScale (s, 9.0f, 13.5f, 18.0f)));
    const auto labelY = r (top + barHeight + 3.0f * s);
    // Each label box is 12·s wide and starts 2·s left of its 8·s column, which centres it under
    // the column.
    g.drawFittedText ("I", { r (xLeft - 2.0f * s), labelY, r (12.0f * s), r (labelHeight) }, juce::Justification::centred, 1);
    g.drawFittedText ("O", { r (xRight - 2.0f * s), labelY, r (12.0f * s), r (labelHeight) }, juce::Justification::centred, 1);
}

//==============================================================================
namespace
{
    // A parameter's current choice index (its plain value rounded), 0 when there is no such parameter.
    int choiceIndexOf (const NewProjectAudioProcessor& processor, const char* parameterID)
    {
        const auto* value = processor.parameters.getRawParameterValue (parameterID);
        return value != nullptr ? r (value->load (std::memory_order_relaxed)) : 0;
    }

    float plainValueOf (const NewProjectAudioProcessor& processor, const char* parameterID)
    {
        const auto* value = processor.parameters.getRawParameterValue (parameterID);
        return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
    }

    float normalisedValueOf (const NewProjectAudioProcessor& processor, const char* parameterID)
    {
        const auto* parameter = processor.parameters.getParameter (parameterID);
        // This reads the normalised 0..1 value from the parameter object, not the raw value, so it
        // can drive the bar fill directly.
        return parameter != nullptr ? parameter->getValue() : 0.0f;
    }
}

void Editor::drawStatusIndicators (juce::Graphics& g, juce::Rectangle<int> area)
{
    using namespace scopepaint;
    namespace ids = VastrinParameters;
    const auto s = getUiScale();

    // Panel shade.
    g.setColour (juce::Colour (0x1a000000));
    g.fillRect (area);

    // The same flag flips the wave preview and accents the PHASE cell.
    const auto phaseOn = plainValueOf (audioProcessor, ids::phaseInvert) > 0.5f;
    const auto linkOn = isInstanceLinkShownOn();

    drawValueCell (g, rrModeCellBounds, "RR MODE", roundRobinModeText (choiceIndexOf (audioProcessor, ids::rrMode)), false, s);
    drawValueCell (g, rrResetCellBounds, "RR RESET", roundRobinResetText (choiceIndexOf (audioProcessor, ids::rrReset)), false, s);
    drawValueCell (g, phaseCellBounds, "PHASE", phaseOn ? "ON" : "OFF", phaseOn, s);
    drawFilterCell (g, hpfCellBounds, "HPF", highPassText (plainValueOf (audioProcessor, ids::inputHPF)),
                    normalisedValueOf (audioProcessor, ids::inputHPF), s);
    drawFilterCell (g, lpfCellBounds, "LPF", lowPassText (plainValueOf (audioProcessor, ids::inputLPF)),
                    normalisedValueOf (audioProcessor, ids::inputLPF), s);
    drawValueCell (g, linkCellBounds, "LINK", linkOn ? "ON" : "OFF", linkOn, s);
    drawWaveCell (g, waveCellBounds, wavePreviewEnvelope.data(), wavePreviewPointCount, phaseOn, s);
    // While the name is being edited, the cell is accented and shows no value.
    drawValueCell (g, nameCellBounds, "NAME", instanceNameEditing ? juce::String() : audioProcessor.getInstanceLinkName(),
                   instanceNameEditing, s);
}

void Editor::drawScope (juce::Graphics& g, juce::Rectangle<int> area)
{
    // This is called with the scope's pixel width before the columns are read, since drawScope
    // draws one column per pixel.
    ensureScopeColumnBuffers (area.getWidth());
    // The view holds references to the editor's own buffers.
    scopepaint::drawScope (g, area, { scopeColumns.envelope, scopeColumns.hitLevels, scopeColumns.onsets },
                           plainValueOf (audioProcessor, VastrinParameters::detail), selectedKnobOverlayAlpha,
                           getUiScale());
}

void Editor::drawGainMeters (juce::Graphics& g, juce::Rectangle<int> area)
{
    scopepaint::drawGainMeters (g, area, inputLevelDb, inputPeakHoldDb, outputLevelDb, outputPeakHoldDb, getUiScale());
}
