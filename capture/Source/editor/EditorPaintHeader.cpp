// Main panel painting: background and header display of the capture editor.
#include "PluginEditor.h"
#include "editor/EditorPainting.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;
using Processor = VelmoraautosamplerAudioProcessor;
using namespace panelpaint;

namespace
{
    constexpr float canvasWidth = 700.0f;
    constexpr float canvasHeight = 304.0f;
    const juce::Colour noAudioRed { 0xffe2583e };
}

// Clamps the slot into 0..numSlots-1 before indexing, so an out-of-range slot gets the nearest
// end's colour; for example, -1 gives slot 0's colour.
juce::Colour Editor::getSlotColour (int slot) const
{
    return activeColours[(size_t) juce::jlimit (0, numSlots - 1, slot)];
}

void Editor::paint (juce::Graphics& g)
{
    // Everything after the backdrop is in logical pixels of the 700 x 304 canvas; only the header and
    // footer bands keep the background.
    paintBackdrop (g);
    // The backdrop applies the scale itself, so the canvas transform is added only after it;
    // adding it earlier would scale the backdrop twice.
    g.addTransform (juce::AffineTransform::scale (scaleForPreset (appliedUiScalePreset)));
    g.setColour (juce::Colours::black);
    // The black body covers bodyBounds in canvas units, hiding the background between the header
    // and footer bands.
    g.fillRect (bodyBounds);

    // The logo.
    if (logoDrawable != nullptr && ! logoBounds.isEmpty())
        logoDrawable->drawWithin (g, logoBounds.toFloat(), juce::RectanglePlacement::centred, 1.0f);

    // The display, the steppers, the slot rows and the take matrix.
    if (! displayBounds.isEmpty())
        paintHeaderDisplay (g);

    paintSteppers (g);
    paintSlotRows (g);

    // The take matrix is skipped unless its bounds are at least 1 x 1.
    if (matrixBounds.getWidth() >= 1 && matrixBounds.getHeight() >= 1)
        paintTakeMatrix (g);

    // Drawn last, so the warning lies on top of everything painted before it.
    paintNoAudioLine (g);
}

void Editor::paintNoAudioLine (juce::Graphics& g)
{
    // Nothing is drawn without any reported device names or without a place for the line.
    if (silentDeviceSaid.isEmpty() || noAudioLineBounds.isEmpty())
        return;

    // NO AUDIO in the warning red, then the device as the box named it; a long name is squeezed, then cut.
    const auto area = noAudioLineBounds;
    const auto wordFont = font (9.5f, true);
    const juce::String word ("NO AUDIO");
    // The measured width is rounded up and given 1 extra pixel so the word fits its box
    // unsqueezed; for example, 40.3 becomes 41 + 1 = 42.
    const auto wordWidth = juce::roundToInt (std::ceil (wordFont.getStringWidthFloat (word))) + 1;
    const auto dotSize = 6.0f;
    // The 6 px dot is centred vertically at the left edge; the word starts 11 px in, leaving a 5
    // px gap after the dot.
    const auto dot = juce::Rectangle<float> ((float) area.getX(), (float) area.getCentreY() - dotSize / 2.0f, dotSize, dotSize);

    g.setColour (noAudioRed);
    g.fillEllipse (dot);
    text (g, word, { area.getX() + 11, area.getY(), wordWidth, area.getHeight() }, noAudioRed, wordFont,
          juce::Justification::centredLeft, 1, 1.0f);

    juce::String names;

    // Names are quoted and joined with " and ", skipping empty ones; for example, {A, "", B} gives
    // "A" and "B" in quotes.
    for (const auto& name : silentDeviceSaid)
        if (name.isNotEmpty())   // none where no device is listed
            names << (names.isEmpty() ? "" : " and ") << "\"" << name << "\"";

    // The names begin 7 px after the word. The width is clamped at 0 for when the area is narrower
    // than the dot and word.
    const auto namesLeft = area.getX() + 11 + wordWidth + 7;
    text (g, names, { namesLeft, area.getY(), juce::jmax (0, area.getRight() - namesLeft), area.getHeight() },
          juce::Colour (0xfff6f1e2), font (9.5f, false), juce::Justification::centredLeft, 1, 0.72f);
}

void Editor::paintBackdrop (juce::Graphics& g)
{
    const auto scale = scaleForPreset (appliedUiScalePreset);

    // Without a picture, the background is painted directly under the scale. The save state keeps
    // that transform from adding to the one paint() applies next.
    if (! backgroundImage.isValid())
    {
        juce::Graphics::ScopedSaveState state (g);
        g.fillAll (juce::Colours::black);
        g.addTransform (juce::AffineTransform::scale (scale));
        paintBackground (g);
        return;
    }

    // The glows drawn later keep the quality the picture asked for.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The canvas size and scale go to backdrop.draw; the lambda paints the background into
    // whatever Graphics it is handed.
    backdrop.draw (g, { canvasWidth, canvasHeight }, scale, [this] (juce::Graphics& cache) { paintBackground (cache); });
}

void Editor::paintBackground (juce::Graphics& g)
{
    // The picture is stretched on each axis separately to fill 700 x 304; for example, a 1400 x
    // 608 image is drawn at 0.5 x 0.5.
    if (backgroundImage.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageTransformed (backgroundImage,
                                juce::AffineTransform::scale (canvasWidth / (float) backgroundImage.getWidth(),
                                                              canvasHeight / (float) backgroundImage.getHeight()));
        return;
    }

    // Without a picture: dark bands fading into the header and the footer.
    const auto headerEnd = 79.04f, footerStart = 224.96f;

    // A vertical gradient at the canvas centre x = 350 runs from the top down to headerEnd, with
    // an extra stop at 44 %.
    juce::ColourGradient header (juce::Colour (0xff34312b), 350.0f, 0.0f, juce::Colour (0xff020304), 350.0f, headerEnd, false);
    header.addColour (0.44, juce::Colour (0xff171714));
    g.setGradientFill (header);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, canvasWidth, headerEnd));

    // The footer runs the other way, dark at footerStart and lighter at the bottom edge.
    juce::ColourGradient footer (juce::Colour (0xff020304), 350.0f, footerStart, juce::Colour (0xff302d27), 350.0f, canvasHeight, false);
    footer.addColour (0.42, juce::Colour (0xff12120f));
    g.setGradientFill (footer);
    g.fillRect (juce::Rectangle<float> (0.0f, footerStart, canvasWidth, canvasHeight));

    // Thin divider lines mark both band edges.
    g.setColour (juce::Colour (0xb8252a2e));
    g.drawLine (0.0f, headerEnd, canvasWidth, headerEnd, 1.0f);
    g.drawLine (0.0f, footerStart, canvasWidth, footerStart, 1.0f);

    g.setColour (juce::Colour (0xdb07090c));
    // The body fill spans y 80.04 to 223.96, leaving a gap inside each divider line.
    g.fillRect (juce::Rectangle<float> (0.0f, 80.04f, canvasWidth, 143.92f));
}

void Editor::paintHeaderDisplay (juce::Graphics& g)
{
    auto& p = captureProcessor;
    // The selected slot is clamped so the per-slot arrays and the mask shift below stay in range.
    const auto sel = juce::jlimit (0, numSlots - 1, selectedSlot);
    const auto accent = getSlotColour (sel);

    // Learn state of the selected slot.
    const auto remaining = p.learnSamplesRemaining.load();
    // The selected slot counts as learning while samples remain and its bit is set in the mask or
    // it is the target slot; for example, slot 2 needs mask bit 0b100.
    const auto learning = remaining > 0 && ((p.learnSlotMask.load() & (1 << sel)) != 0 || p.learnTargetSlot.load() == sel);
    // A queued request for this slot shows the indicator before the learn itself starts.
    const auto pending = p.pendingNoiseFloorLearnRequest.load() == sel;
    const auto indicator = learning || pending;
    const auto rate = p.currentSampleRate.load();
    float progress = 0.0f;
    int countdown = 0;

    if (pending)
    {
        // While pending, the label reads "5 sec" and progress stays 0.
        countdown = 5;
    }
    else if (learning && rate > 0.0)
    {
        // Remaining seconds are rounded up and held in 1..5; for example, 96000 samples at 48000
        // Hz gives 2. If the rate isn't positive, countdown and progress both stay 0.
        countdown = juce::jlimit (1, 5, (int) std::ceil ((double) remaining / rate));
        // Progress is the elapsed fraction, with the duration floored at 1 to avoid dividing by
        // zero; for example, 60000 left of 240000 gives 0.75.
        progress = clamp01 (1.0f - (float) remaining / (float) juce::jmax (1, p.learnDurationSamples.load()));
    }

    const auto floorDb = p.slotNoiseFloorDb[(size_t) sel].load();
    const auto learned = p.slotNoiseFloorLearned[(size_t) sel].load();

    // createWaveformPaths uses the same geometry, so the notch here matches the gap in the
    // waveform.
    const auto geometry = getHeaderDisplayGeometry();
    const auto dx = (float) displayBounds.getX(), dy = (float) displayBounds.getY();
    const auto dw = (float) displayBounds.getWidth(), dh = (float) displayBounds.getHeight();
    const auto lx = learnButtonBounds.getX(), ly = learnButtonBounds.getY();
    const auto lw = learnButtonBounds.getWidth(), lh = learnButtonBounds.getHeight();
    const auto plotLeft = geometry.plotLeft, plotWidth = geometry.plotWidth, centre = geometry.centre;
    const auto notchStart = geometry.notchStart, notchWidth = geometry.notchWidth, notchEnd = geometry.notchEnd;
    const auto panelTop = geometry.panelTop, panelHeight = geometry.panelHeight, edgeFade = geometry.edgeFade;

    juce::Graphics::ScopedSaveState displayState (g);
    // Clipping is inset 3 px on each side, and the sizes are clamped at 0 for tiny displays.
    g.reduceClipRegion (displayBounds.getX() + 3, displayBounds.getY() + 3, juce::jmax (0, displayBounds.getWidth() - 6),
                        juce::jmax (0, displayBounds.getHeight() - 6));
    g.setColour (juce::Colour (0x2e000000));
    g.fillRoundedRectangle (box (dx + 4.0f, dy + 3.0f, dw - 8.0f, dh - 6.0f), 2.0f);

    // Live waveform, from the tick's copy.
    const auto overlay = clamp01 (learnOverlayAmount);
    // The waveform keeps the colour of the slot it was captured from, not necessarily the selected
    // one.
    const auto waveColour = waveformLastIndex >= 0 ? getSlotColour (waveformSlot) : accent;
    juce::Colour currentColour;

    // A negative last index means no waveform data yet, so only a faint gold centre line is drawn.
    if (waveformLastIndex < 0)
    {
        currentColour = optionsGold.withAlpha ((juce::uint8) 0x33);
        g.setColour (currentColour);
        g.drawLine (plotLeft, centre, plotLeft + plotWidth, centre, 0.8f);
    }
    else
    {
        const auto [upper, lower] = createWaveformPaths (geometry);
        // A waveform that isn't valid is drawn at lower brightness.
        const auto brightness = waveformValid ? 0.96f : 0.54f;
        const juce::PathStrokeType lowerStroke (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        const juce::PathStrokeType upperStroke (1.15f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

        juce::Path both (upper);
        both.addPath (lower);
        waveformGlow.draw (g, both, atAlpha (waveColour, 0.34f * brightness), 8);

        g.setColour (atAlpha (waveColour, 0.28f * brightness));
        g.strokePath (lower, lowerStroke);
        // The upper outline is lightened toward white, twice as much when showing a preview.
        g.setColour (atAlpha (toward (waveColour, juce::Colours::white, waveformShowsPreview ? 0.24f : 0.12f), brightness));
        g.strokePath (upper, upperStroke);

        // The baseline below takes the waveform's colour at lower alpha.
        currentColour = atAlpha (waveColour, 0.24f * brightness);
    }

    // Baseline and the learn panel.
    g.setColour (currentColour);

    // An overlay of 0.01 or less counts as off, the same threshold createWaveformPaths uses.
    if (overlay <= 0.01f)
    {
        g.drawLine (plotLeft, centre, plotLeft + plotWidth, centre, 0.6f);
    }
    else
    {
        // The baseline is split around the notch, with both ends clamped to the plot edges.
        g.drawLine (plotLeft, centre, juce::jmax (notchStart, plotLeft), centre, 0.6f);
        g.drawLine (juce::jmin (notchEnd, plotLeft + plotWidth), centre, plotLeft + plotWidth, centre, 0.6f);

        const auto panel = atAlpha (juce::Colours::black, 0.94f * overlay);
        const auto clear = juce::Colours::black.withAlpha ((juce::uint8) 0);
        const auto mid = panelTop + panelHeight / 2.0f;

        g.setColour (panel);
        // The panel has a solid core, and its left and right edges fade from clear to the panel
        // colour over edgeFade pixels.
        g.fillRect (box (notchStart + edgeFade, panelTop, notchWidth - 2.0f * edgeFade, panelHeight));
        g.setGradientFill (juce::ColourGradient (clear, notchStart, mid, panel, notchStart + edgeFade, mid, false));
        g.fillRect (box (notchStart, panelTop, edgeFade, panelHeight));
        g.setGradientFill (juce::ColourGradient (panel, notchEnd - edgeFade, mid, clear, notchEnd, mid, false));
        g.fillRect (box (notchEnd - edgeFade, panelTop, edgeFade, panelHeight));
    }

    // The learn panel's icon and "Shhh".
    const auto content = clamp01 (learnOverlayContentAmount);

    if (content > 0.01f)
    {
        if (displayIconDrawable != nullptr)
        {
            // The icon is recoloured on a copy, so displayIconDrawable itself keeps its black.
            auto icon = displayIconDrawable->createCopy();
            icon->replaceColour (juce::Colours::black, accent);
            icon->drawWithin (g, geometry.iconBox, juce::RectanglePlacement::centred, content);
        }

        // With no learn running, three static dots are shown.
        int dots = 3;

        if (indicator)
        {
            // The dots cycle five times over the learn, showing 0 to 3 dots; for example, progress
            // 0.3 gives cycle 1.5, fraction 0.5, and 2 dots. While pending, progress is 0, so no
            // dots show.
            const auto cycle = 5.0f * progress;
            dots = juce::jlimit (0, 3, (int) std::floor (4.0f * (cycle - std::floor (cycle))));
        }

        text (g, "Shhh" + juce::String::repeatedString (".", dots), geometry.shhhBox, atAlpha (accent, 0.96f * content), font (8.9f, true), juce::Justification::centredLeft, 1, 0.72f);
    }

    // Readouts.
    const auto readoutFont = font (7.9f, true);
    const auto flash = clamp01 (noiseFloorFlash);
    // A learned floor is shown rounded, so -61.6 reads "NF -62dB"; the flash pulls the colour
    // toward white.
    text (g, learned ? "NF " + juce::String (juce::roundToInt (floorDb)) + "dB" : juce::String ("NF --"),
          { displayBounds.getX() + 10, displayBounds.getBottom() - 12, 72, 8 },
          atAlpha (toward (accent, juce::Colours::white, 0.58f * flash), 0.96f + 0.04f * flash), readoutFont,
          juce::Justification::centredLeft, 1, 0.72f);
    // Slots are shown 1-based, so slot 0 reads SL1.
    text (g, "SL" + juce::String (sel + 1), { displayBounds.getRight() - 40, displayBounds.getBottom() - 12, 30, 8 },
          accent.withAlpha ((juce::uint8) 0xf5), readoutFont, juce::Justification::centredRight, 1, 0.72f);

    // The LEARN control.
    const auto learnBox = box ((float) lx + 0.5f, (float) ly + 0.5f, (float) lw - 1.0f, (float) lh - 1.0f);
    const auto hint = clamp01 (learnHintFlash);
    // While the indicator is on, the label becomes the countdown, such as "3 sec".
    const auto label = indicator ? juce::String (countdown) + " sec" : juce::String ("LEARN");
    // The label box is inset 2 px horizontally, and its sizes are clamped at 0.
    const juce::Rectangle<int> labelBox { lx + 2, ly, juce::jmax (0, lw - 4), juce::jmax (0, lh) };

    g.setColour (juce::Colour (0x1a000000));
    g.fillRoundedRectangle (learnBox, 2.0f);

    // The glow and tint appear only while the hint flash is above zero.
    if (hint > 0.0f)
    {
        learnHintGlow.draw (g, roundedRectangle (box (learnBox.getX() - 1.0f, learnBox.getY() - 1.0f, learnBox.getWidth() + 2.0f,
                                                      learnBox.getHeight() + 2.0f), 2.5f),
                            atAlpha (toward (accent, juce::Colours::white, 0.45f), 0.58f * hint), 8);
        g.setColour (atAlpha (accent, 0.18f * hint));
        g.fillRoundedRectangle (learnBox, 2.0f);
    }

    // The bar starts full and shrinks to the left; its alpha ramps up over the first 8 % of the learn.
    const auto barWidth = juce::jmax (0.0f, (1.0f - progress) * learnBox.getWidth());
    // For example, progress 0.04 gives alpha 0.5. While pending, progress is 0, so the full-width
    // bar is drawn fully transparent.
    const auto barAlpha = juce::jmin (1.0f, progress / 0.08f);
    // The bar is drawn only while the indicator is on and the bar is wider than half a pixel.
    const auto barDrawn = indicator && barWidth > 0.5f;

    if (barDrawn)
    {
        juce::Graphics::ScopedSaveState barState (g);
        g.reduceClipRegion (learnBox.toNearestInt());
        g.setColour (atAlpha (accent, 0.78f * barAlpha));
        g.fillRect (learnBox.withWidth (barWidth));
    }

    // The outline is near-opaque during a learn; otherwise it is 0.66, rising with the hint flash.
    const auto outline = atAlpha (toward (accent, juce::Colours::white, 0.42f * hint), indicator ? 0.96f : 0.66f + 0.3f * hint);
    g.setColour (outline);
    g.drawRoundedRectangle (learnBox, 2.0f, 1.0f + 0.6f * hint);
    text (g, label, labelBox, outline, readoutFont, juce::Justification::centred, 1, 0.72f);

    // The label is drawn a second time in black, clipped to the bar, so text over the bar reads
    // dark while the rest keeps the outline colour.
    if (barDrawn)
    {
        juce::Graphics::ScopedSaveState darkTextState (g);
        g.reduceClipRegion (juce::roundToInt (learnBox.getX()), juce::roundToInt (learnBox.getY()),
                            juce::roundToInt (barWidth), juce::roundToInt (learnBox.getHeight()));
        text (g, label, labelBox, atAlpha (juce::Colours::black, 0.88f * barAlpha), readoutFont,
              juce::Justification::centred, 1, 0.72f);
    }
}

Editor::HeaderDisplayGeometry Editor::getHeaderDisplayGeometry() const
{
    HeaderDisplayGeometry geometry;
    const auto dx = (float) displayBounds.getX(), dy = (float) displayBounds.getY();
    const auto lw = (float) learnButtonBounds.getWidth();

    // The plot is inset 9 px on each side horizontally and 7 px top and bottom; sizes are clamped
    // at 0.
    geometry.plotWidth = juce::jmax (0.0f, (float) displayBounds.getWidth() - 18.0f);
    geometry.plotHeight = juce::jmax (0.0f, (float) displayBounds.getHeight() - 14.0f);
    geometry.plotLeft = dx + 9.0f;
    geometry.centre = dy + 7.0f + geometry.plotHeight / 2.0f;
    // Peaks reach 0.48 of the plot height above the centre and 0.72 of that below it.
    geometry.amplitudeScale = 0.48f * geometry.plotHeight;

    // The notch around the LEARN label, where the learn panel hides the waveform.
    const auto labelCentre = (float) (learnButtonBounds.getX() + learnButtonBounds.getWidth() / 2);
    // The notch is 1.1 button widths centred on the button; for example, width 40 centred at 300
    // gives 278 to 322.
    geometry.notchStart = labelCentre - 0.55f * lw;
    geometry.notchWidth = 1.1f * lw;
    geometry.notchEnd = geometry.notchStart + geometry.notchWidth;
    geometry.panelTop = dy + 2.0f;
    // The panel runs from 2 px below the display top to 2 px above the LEARN button.
    geometry.panelHeight = juce::jmax (0.0f, (float) (learnButtonBounds.getY() - displayBounds.getY() - 4));
    // The fade is capped at half the notch width so the two fades never overlap.
    geometry.edgeFade = juce::jmin (7.0f, geometry.notchWidth / 2.0f);

    // The icon size follows the panel height but stays within 20..28 px.
    const auto iconSize = juce::jlimit (20.0f, 28.0f, geometry.panelHeight - 3.0f);
    geometry.iconBox = { geometry.notchStart + 5.0f, dy + 3.0f, iconSize, iconSize };
    // The "Shhh" box starts 24 px into the notch, and its width is notchWidth - 32 (at least 1)
    // plus 7.
    geometry.shhhBox = { juce::roundToInt (geometry.notchStart + 24.0f), juce::roundToInt (dy + 15.0f),
                         juce::roundToInt (juce::jmax (1.0f, geometry.notchWidth - 32.0f) + 7.0f), 10 };
    return geometry;
}

Editor::WaveformPaths Editor::createWaveformPaths (const HeaderDisplayGeometry& geometry) const
{
    WaveformPaths paths;

    // With no waveform data, both paths stay empty.
    if (waveformLastIndex < 0)
        return paths;

    const auto overlay = clamp01 (learnOverlayAmount);
    const auto notchStart = geometry.notchStart, notchEnd = geometry.notchEnd;

    // 1 outside the notch, 0 inside it, with 7 px smooth edges.
    const auto visibility = [&] (float x)
    {
        if (x < notchStart)
            return 1.0f;

        if (x < notchStart + 7.0f)
            return 1.0f - smoothstep ((x - notchStart) / 7.0f);

        if (x <= notchEnd - 7.0f)
            return 0.0f;

        if (x <= notchEnd)
            return smoothstep ((x - (notchEnd - 7.0f)) / 7.0f);

        return 1.0f;
    };

    bool pathOpen = false;
    constexpr auto length = Processor::displayRingLength;

    for (int i = 0; i < length; ++i)
    {
        // Reading starts just after the last written index, so points go oldest to newest; for
        // example, length 4 and last index 1 read 2, 3, 0, 1.
        const auto value = waveformPoints[(size_t) ((waveformLastIndex + 1 + i) % length)];
        // Dividing by length - 1 puts the first point at plotLeft and the last at the right edge.
        const auto x = geometry.plotLeft + (float) i * geometry.plotWidth / (float) (length - 1);
        // The factor blends visibility by overlay, so at full overlay points inside the notch
        // scale to 0 and points outside keep 1.
        const auto factor = overlay > 0.01f ? 1.0f - overlay * (1.0f - visibility (x)) : 1.0f;

        // A hidden point ends both lines; the next one shown starts them again.
        if (overlay > 0.01f && factor <= 0.015f)
        {
            pathOpen = false;
            continue;
        }

        // The value is clamped, then square-rooted to lift quiet levels; for example, 0.25 is
        // drawn at half height.
        const auto amp = juce::jmin (1.0f, std::sqrt (clamp01 (value))) * factor * geometry.amplitudeScale;
        const juce::Point<float> top { x, geometry.centre - amp }, bottom { x, geometry.centre + 0.72f * amp };

        if (pathOpen)
        {
            paths.upper.lineTo (top);
            paths.lower.lineTo (bottom);
        }
        else
        {
            paths.upper.startNewSubPath (top);
            paths.lower.startNewSubPath (bottom);
            pathOpen = true;
        }
    }

    return paths;
}

void Editor::paintOverChildren (juce::Graphics& g)
{
    // The bubble is drawn only in help mode and only when there is hint text.
    if (! helpModeEnabled || helpHintText.isEmpty())
        return;

    // The same canvas scale as paint() is applied, so the bubble bounds are in canvas units.
    g.addTransform (juce::AffineTransform::scale (scaleForPreset (appliedUiScalePreset)));

    const auto bubbleBox = getHelpBubbleBounds();
    const auto x = bubbleBox.getX(), y = bubbleBox.getY(), width = bubbleBox.getWidth(), height = bubbleBox.getHeight();
    const juce::Rectangle<float> bubble ((float) x, (float) y, (float) width, (float) height);
    g.setColour (juce::Colour (0xe6000000));
    g.fillRoundedRectangle (bubble, 5.0f);
    g.setColour (optionsGold.withAlpha ((juce::uint8) 0xeb));
    g.drawRoundedRectangle (bubble, 5.0f, 1.0f);
    // The text sits 8 px in and 5 px down, in a 222 x 30 box holding up to two lines.
    text (g, helpHintText, { x + 8, y + 5, 222, 30 }, juce::Colour (0xf0f6f1e2), font (9.3f, true),
          juce::Justification::centredLeft, 2, 0.78f);
}

juce::Rectangle<int> Editor::getHelpBubbleBounds() const
{
    // The 238 x 40 bubble sits beside the mouse and stays 6 px inside the canvas.
    constexpr int width = 238, height = 40;
    auto x = juce::roundToInt (helpHintPosition.x + 12.0f);
    auto y = juce::roundToInt (helpHintPosition.y + 12.0f);

    // 457 is the first x at which the bubble would cross the 6 px right margin (700 - 6 - 238 =
    // 456), so it flips to the mouse's left side.
    if (x >= 457)
        x = juce::roundToInt (helpHintPosition.x - (float) width - 12.0f);

    // Likewise, 304 - 6 - 40 = 258, so a lower y flips the bubble above the mouse.
    if (y >= 259)
        y = juce::roundToInt (helpHintPosition.y - (float) height - 12.0f);

    // The final clamp keeps a flipped bubble inside the 6 px margins near the other edges too.
    return { juce::jlimit (6, 456, x), juce::jlimit (6, 258, y), width, height };
}
