#include "EditorPaintTestSupport.h"
#include "EmbeddedResources.h"
#include "EditorTestSupport.h"

using namespace capturepainttest;

namespace
{
    // The points of every sub-path of a path, in order.
    std::vector<std::vector<juce::Point<float>>> subPaths (const juce::Path& path)
    {
        std::vector<std::vector<juce::Point<float>>> result;

        for (juce::Path::Iterator it (path); it.next();)
        {
            if (it.elementType == juce::Path::Iterator::startNewSubPath)
                result.emplace_back();

            if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
                result.back().push_back ({ it.x1, it.y1 });
        }

        return result;
    }

    // Fills the ring as the audio thread would: entry i holds values[i], the newest at `lastIndex`.
    void setRing (Processor& processor, const std::function<float (int)>& value, int lastIndex)
    {
        for (int i = 0; i < Processor::displayRingLength; ++i)
            processor.displayRing[(size_t) i].store (value (i));

        processor.displayRingLastIndex.store (lastIndex);
        processor.displayRingValid.store (true);
    }
}

TEST (CaptureEditorHeaderPaint, DisplayGeometryOfTheFixedLayout)
{
    PaintRig rig;
    const auto geometry = rig.editor->getHeaderDisplayGeometry();

    EXPECT_FLOAT_EQ (geometry.plotWidth, 199.0f);
    EXPECT_FLOAT_EQ (geometry.plotHeight, 34.0f);
    EXPECT_FLOAT_EQ (geometry.plotLeft, 260.0f);
    EXPECT_FLOAT_EQ (geometry.centre, 35.0f);
    EXPECT_FLOAT_EQ (geometry.amplitudeScale, 16.32f);
    EXPECT_NEAR (geometry.notchStart, 332.6f, 1e-4f);
    EXPECT_NEAR (geometry.notchWidth, 52.8f, 1e-4f);
    EXPECT_NEAR (geometry.notchEnd, 385.4f, 1e-4f);
    EXPECT_FLOAT_EQ (geometry.panelTop, 13.0f);
    EXPECT_FLOAT_EQ (geometry.panelHeight, 30.0f);
    EXPECT_FLOAT_EQ (geometry.edgeFade, 7.0f);
    EXPECT_EQ (geometry.shhhBox, juce::Rectangle<int> (357, 26, 28, 10));
    EXPECT_EQ (geometry.iconBox.getWidth(), 27.0f);
    EXPECT_EQ (geometry.iconBox.getHeight(), 27.0f);
}

TEST (CaptureEditorHeaderPaint, WaveformRunsFromTheOldestEntryAndComesFromTheTicksCopy)
{
    PaintRig rig;
    auto& editor = *rig.editor;
    const auto geometry = editor.getHeaderDisplayGeometry();

    setRing (rig.processor, [] (int i) { return i == 6 ? 1.0f : (i == 5 ? 0.25f : 0.0f); }, 5);

    // Painting never reads the ring: nothing is drawn from it before a tick copied it.
    EXPECT_TRUE (editor.createWaveformPaths (geometry).upper.isEmpty());

    editor.timerCallback();
    const auto [upper, lower] = editor.createWaveformPaths (geometry);
    const auto points = subPaths (upper);
    ASSERT_EQ (points.size(), 1u);
    ASSERT_EQ (points[0].size(), 192u);

    // Entry 6 first, entry 5 last; the amplitude is sqrt(v) x 16.32 above the centre and 0.72 of it below.
    EXPECT_FLOAT_EQ (points[0].front().x, 260.0f);
    EXPECT_FLOAT_EQ (points[0].front().y, 35.0f - 16.32f);
    EXPECT_FLOAT_EQ (points[0].back().x, 459.0f);
    EXPECT_FLOAT_EQ (points[0].back().y, 35.0f - 0.5f * 16.32f);
    EXPECT_FLOAT_EQ (subPaths (lower)[0].front().y, 35.0f + 0.72f * 16.32f);

    // The ring changes; the picture follows at the next tick only.
    setRing (rig.processor, [] (int) { return 0.0f; }, 5);
    EXPECT_FLOAT_EQ (subPaths (editor.createWaveformPaths (geometry).upper)[0].front().y, 35.0f - 16.32f);
    editor.timerCallback();
    EXPECT_FLOAT_EQ (subPaths (editor.createWaveformPaths (geometry).upper)[0].front().y, 35.0f);

    // An empty ring draws the flat gold line across the plot, and the baseline over it in the same colour.
    rig.processor.displayRingLastIndex.store (-1);
    editor.timerCallback();
    EXPECT_TRUE (editor.createWaveformPaths (geometry).upper.isEmpty());
    const auto recording = rig.paint();
    EXPECT_EQ (recording->countFills ([] (const auto& op)
    {
        return op.colour == optionsGold.withAlpha ((juce::uint8) 0x33) && op.bounds.getX() < 260.5f && op.bounds.getRight() > 458.5f;
    }), 2);
}

TEST (CaptureEditorHeaderPaint, LearnPanelBreaksTheWaveformAroundTheNotch)
{
    PaintRig rig;
    auto& editor = *rig.editor;
    const auto geometry = editor.getHeaderDisplayGeometry();
    setRing (rig.processor, [] (int) { return 1.0f; }, 191);
    editor.timerCallback();

    // Fully shown: both paths break between ns + 7 and ne - 7.
    editor.learnOverlayAmount = 1.0f;

    for (const auto& path : { editor.createWaveformPaths (geometry).upper, editor.createWaveformPaths (geometry).lower })
    {
        const auto parts = subPaths (path);
        ASSERT_EQ (parts.size(), 2u);
        EXPECT_LE (parts[0].back().x, 332.6f + 7.0f);
        EXPECT_GE (parts[1].front().x, 385.4f - 7.0f);

        for (const auto& part : parts)
            for (auto point : part)
                EXPECT_FALSE (point.x > 339.6f && point.x < 378.4f) << point.x;
    }

    // Half shown: one path, drawn at half height inside the notch and full height outside it.
    editor.learnOverlayAmount = 0.5f;
    const auto parts = subPaths (editor.createWaveformPaths (geometry).upper);
    ASSERT_EQ (parts.size(), 1u);

    for (auto point : parts[0])
    {
        if (point.x > 339.6f && point.x < 378.4f)
        {
            EXPECT_NEAR (point.y, 35.0f - 0.5f * 16.32f, 1e-4f);
        }
        else if (point.x < 332.6f || point.x > 385.4f)
        {
            EXPECT_NEAR (point.y, 35.0f - 16.32f, 1e-4f);
        }
    }

    // Barely shown: the notch plays no part.
    editor.learnOverlayAmount = 0.005f;
    const auto whole = subPaths (editor.createWaveformPaths (geometry).upper);
    ASSERT_EQ (whole.size(), 1u);

    for (auto point : whole[0])
        EXPECT_NEAR (point.y, 35.0f - 16.32f, 1e-4f);
}

TEST (CaptureEditorHeaderPaint, ReadoutsSlotLabelAndLearnControl)
{
    PaintRig rig;
    auto& p = rig.processor;
    auto& editor = *rig.editor;
    const auto accent = juce::Colour (0xffa83902);
    const auto readout = boldFont (7.9f);

    struct Case { bool learned; float floorDb; const char* text; };
    const Case cases[] { { true, -61.6f, "NF -62dB" }, { true, -61.4f, "NF -61dB" }, { false, -61.6f, "NF --" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        p.slotNoiseFloorLearned[0].store (c.learned);
        p.slotNoiseFloorDb[0].store (c.floorDb);
        const auto recording = rig.paint();
        const auto found = recording->findText (c.text, readout, at (accent, 0.96f));
        ASSERT_EQ (found.size(), 1u);
        EXPECT_TRUE (juce::Rectangle<float> (261.0f, 40.0f, 72.0f, 16.0f).contains (found[0])) << found[0].toString();
    }

    // The slot label and the LEARN text follow the selected slot's accent.
    p.setCaptureSlotInput (3, 2, false);
    editor.selectCaptureSlot (3);
    {
        const auto recording = rig.paint();
        const auto green = juce::Colour (0xff00c179);
        const auto labels = recording->findText ("SL4", readout, green.withAlpha ((juce::uint8) 0xf5));
        ASSERT_EQ (labels.size(), 2u) << "the display's label and the row's";
        EXPECT_GT (labels[0].getX(), 428.0f);
        EXPECT_LT (labels[0].getX(), 458.0f);
        EXPECT_NEAR (labels[0].getBottom(), 55.0f, 2.0f);
        EXPECT_EQ (recording->findText ("LEARN", readout, at (green, 0.66f)).size(), 1u);
    }

    // A pending request: "5 sec" and no visible bar; a request of another slot leaves this display alone.
    p.pendingNoiseFloorLearnRequest.store (0);
    EXPECT_EQ (rig.paint()->findText ("LEARN", readout).size(), 1u);
    p.pendingNoiseFloorLearnRequest.store (3);
    {
        const auto recording = rig.paint();
        EXPECT_EQ (recording->findText ("5 sec", readout, at (juce::Colour (0xff00c179), 0.96f)).size(), 1u);
        EXPECT_EQ (rig.countFills (*recording, at (juce::Colour (0xff00c179), 0.78f), { 335.5f, 45.5f, 47.0f, 9.0f }), 0);
    }

    // Learning, two of five seconds gone at 48 kHz: "3 sec" and a bar of 60 % of the box.
    p.pendingNoiseFloorLearnRequest.store (-1);
    p.currentSampleRate.store (48000.0);
    p.learnDurationSamples.store (240000);
    p.learnSamplesRemaining.store (144000);
    p.learnSlotMask.store (1 << 3);
    {
        const auto recording = rig.paint();
        // The outline-coloured text, and the dark copy over the bar.
        EXPECT_EQ (recording->findText ("3 sec", readout, at (juce::Colour (0xff00c179), 0.96f)).size(), 1u);
        EXPECT_EQ (recording->findText ("3 sec", readout, at (juce::Colours::black, 0.88f)).size(), 1u);
        EXPECT_EQ (rig.countFills (*recording, at (juce::Colour (0xff00c179), 0.78f), { 335.5f, 45.5f, 47.0f * 0.6f, 9.0f }), 1);
    }

    // Without a rate the countdown reads 0 and no bar is drawn.
    p.currentSampleRate.store (0.0);
    EXPECT_EQ (rig.paint()->findText ("0 sec", readout, at (juce::Colour (0xff00c179), 0.96f)).size(), 1u);
}

TEST (CaptureEditorHeaderPaint, LearnPanelContentShowsTheIconAndShhh)
{
    PaintRig rig;
    auto& editor = *rig.editor;
    editor.learnOverlayAmount = 1.0f;
    editor.learnOverlayContentAmount = 1.0f;
    const auto accent = juce::Colour (0xffa83902);

    // Not learning: three dots.
    const auto recording = rig.paint();
    const auto shhh = recording->findText ("Shhh...", boldFont (8.9f), at (accent, 0.96f));
    ASSERT_EQ (shhh.size(), 1u);
    EXPECT_NEAR (shhh[0].getX(), 357.0f, 1.0f);
    EXPECT_NEAR (shhh[0].getCentreY(), 31.0f, 2.0f) << shhh[0].toString();

    // The icon, recoloured to the accent, inside its 27 x 27 box.
    const auto icon = recording->countFills ([&] (const auto& op)
    {
        return op.kind == Kind::path && op.colour == accent
            && juce::Rectangle<float> (332.6f + 5.0f, 14.0f, 27.0f, 27.0f).expanded (0.01f).contains (op.bounds);
    });
    EXPECT_GT (icon, 0);

    // Learning at 0.3 of the way: the fifth of a second is at 0.5, two dots.
    auto& p = rig.processor;
    p.learnDurationSamples.store (1000);
    p.learnSamplesRemaining.store (700);
    p.learnTargetSlot.store (0);
    EXPECT_EQ (rig.paint()->findText ("Shhh..", boldFont (8.9f)).size(), 1u);
    EXPECT_EQ (rig.paint()->findText ("Shhh...", boldFont (8.9f)).size(), 0u);
}

// While "3 sec" counts down, the learn panel's microphone and "Shhh" stay clear of the LEARN pill at every scale:
// no pixel the panel's content changes lies in the pill.
TEST (CaptureEditorHeaderPaint, LearnPanelContentLeavesTheCountdownPillClear)
{
    for (int preset = 0; preset <= 2; ++preset)
    {
        SCOPED_TRACE (preset);
        PaintRig rig (preset);
        auto& editor = *rig.editor;
        auto& p = rig.processor;
        p.currentSampleRate.store (48000.0);
        p.learnDurationSamples.store (240000);
        p.learnSamplesRemaining.store (144000);
        p.learnSlotMask.store (1);
        editor.learnOverlayAmount = 1.0f;

        editor.learnOverlayContentAmount = 0.0f;
        rig.paint();
        const auto without = rig.image.createCopy();
        editor.learnOverlayContentAmount = 1.0f;
        rig.paint();

        juce::Rectangle<int> changed;
        for (int y = 0; y < without.getHeight(); ++y)
            for (int x = 0; x < without.getWidth(); ++x)
                if (without.getPixelAt (x, y) != rig.image.getPixelAt (x, y))
                    changed = changed.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : changed.getUnion ({ x, y, 1, 1 });

        const auto pill = editor.toScaled (editor.learnButtonBounds);
        EXPECT_FALSE (changed.isEmpty()) << "the icon and Shhh were not drawn";
        EXPECT_FALSE (changed.intersects (pill)) << changed.toString() << " reaches into the pill " << pill.toString();
    }
}

TEST (CaptureEditorHeaderPaint, HelpBubbleStaysInsideTheCanvas)
{
    struct Case { juce::Point<float> hint; juce::Rectangle<float> bubble; };
    const Case cases[] {
        { { 600.0f, 280.0f }, { 350.0f, 228.0f, 238.0f, 40.0f } },
        { { 100.0f, 100.0f }, { 112.0f, 112.0f, 238.0f, 40.0f } },
        { { -50.0f, -50.0f }, { 6.0f, 6.0f, 238.0f, 40.0f } },
        { { 470.0f, 250.0f }, { 220.0f, 198.0f, 238.0f, 40.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hint.toString());
        PaintRig rig;
        rig.editor->helpModeEnabled = true;
        rig.editor->helpHintText = "Toggle contextual hints for controls under the mouse.";
        rig.editor->helpHintPosition = c.hint;
        const auto recording = rig.paint (true);
        EXPECT_EQ (rig.countFills (*recording, juce::Colour (0xe6000000), c.bubble), 1);
        EXPECT_EQ (recording->findText ("contextual hints", boldFont (9.3f), juce::Colour (0xf0f6f1e2)).size(), 1u);
    }

    // No bubble without help mode or without a hint.
    PaintRig rig;
    rig.editor->helpHintText = "Some hint.";
    EXPECT_TRUE (rig.paint (true)->operations.empty());
    rig.editor->helpModeEnabled = true;
    rig.editor->helpHintText = {};
    EXPECT_TRUE (rig.paint (true)->operations.empty());
}

TEST (CaptureEditorHeaderPaint, LargerPresetsPaintTheSamePictureLarger)
{
    // Every fill at 150 % and 200 % is the 100 % fill scaled, in the same colour and order.
    auto record = [] (int preset)
    {
        PaintRig rig (preset);
        rig.processor.setCaptureSlotInput (1, 2, true);
        rig.processor.captureSlots[1].muted.store (true);
        rig.editor->learnHintFlash = 0.6f;
        setRing (rig.processor, [] (int i) { return (float) (i % 7) / 7.0f; }, 40);
        rig.editor->timerCallback();
        rig.editor->slotMeterDb[0] = -20.0f;
        return rig.paint()->operations;
    };

    const auto base = record (0);
    ASSERT_GT (base.size(), 100u);

    for (const auto& [preset, scale] : { std::pair<int, float> { 1, 1.5f }, std::pair<int, float> { 2, 2.0f } })
    {
        SCOPED_TRACE (scale);
        const auto scaled = record (preset);
        ASSERT_EQ (scaled.size(), base.size());
        int mismatches = 0;

        for (size_t i = 0; i < base.size(); ++i)
        {
            const auto& a = base[i];
            const auto& b = scaled[i];
            const auto expected = a.bounds.transformedBy (juce::AffineTransform::scale (scale));

            // Glyph boxes come from the font's own height; images (the glows) are drawn at their own size; a layer
            // covers its clip rounded out to whole pixels.
            const auto loose = a.kind == Kind::glyph || a.kind == Kind::image || a.kind == Kind::maskedFill || a.kind == Kind::beginLayer;
            const auto tolerance = loose ? 2.0f * scale : 0.02f;

            if (a.kind != b.kind || a.colour != b.colour || a.glyph != b.glyph || ! nearlySame (expected, b.bounds, tolerance))
                ++mismatches;
        }

        EXPECT_EQ (mismatches, 0);
    }

    // A preset in force outside 0..2 paints at scale 1.
    PaintRig rig;
    rig.editor->appliedUiScalePreset = (Editor::UiScalePreset) 7;
    rig.processor.uiScalePreset = 7;
    EXPECT_EQ (rig.paint()->operations.size(), PaintRig().paint()->operations.size());
}

TEST (CaptureEditorHeaderPaint, BackgroundIsResampledOncePerScale)
{
    PaintRig rig;

    // The direct resampling of the picture over black that the cache stands for.
    const auto direct = [&rig] (float scale)
    {
        const auto& picture = rig.editor->backgroundImage;
        juce::Image image (juce::Image::RGB, juce::roundToInt (700.0f * scale), juce::roundToInt (304.0f * scale), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageTransformed (picture, juce::AffineTransform::scale (700.0f * scale / (float) picture.getWidth(),
                                                                       304.0f * scale / (float) picture.getHeight()));
        return image;
    };

    for (const auto& [preset, scale] : { std::pair { Editor::scale100, 1.0f }, std::pair { Editor::scale150, 1.5f },
                                         std::pair { Editor::scale200, 2.0f } })
    {
        SCOPED_TRACE (scale);
        rig.editor->applyUiScalePreset (preset, false);
        editortest::expectBackdropCachedAcrossPaints ([&rig] { rig.paint(); return rig.image; }, rig.editor->backdrop,
                                                      rig.editor->getLocalBounds(), direct (scale));
    }
}

TEST (CaptureEditorHeaderPaint, GlowsKeepTheirBlurWhileTheirShapeStays)
{
    for (const auto preset : { Editor::scale100, Editor::scale150, Editor::scale200 })
    {
        SCOPED_TRACE ((int) preset);
        PaintRig rig (preset);
        auto& editor = *rig.editor;
        setRing (rig.processor, [] (int i) { return 0.02f * (float) (i % 7); }, 5);
        editor.timerCallback();
        editor.learnHintFlash = 1.0f;

        rig.paint();
        const auto first = rig.image.createCopy();
        const auto waveform = editor.waveformGlow.getImage();
        const auto hint = editor.learnHintGlow.getImage();
        ASSERT_TRUE (waveform.isValid());
        ASSERT_TRUE (hint.isValid());

        // An idle refresh paints the same picture from the same masks; the fading hint keeps its mask too.
        rig.paint();
        EXPECT_EQ (editortest::countDifferentPixels (rig.image, first), 0);
        editor.learnHintFlash = 0.4f;
        rig.paint();
        EXPECT_EQ (editortest::pixelStorage (editor.waveformGlow.getImage()), editortest::pixelStorage (waveform));
        EXPECT_EQ (editortest::pixelStorage (editor.learnHintGlow.getImage()), editortest::pixelStorage (hint));

        // A new waveform at the next tick blurs again.
        setRing (rig.processor, [] (int i) { return 0.03f * (float) (i % 5); }, 9);
        editor.timerCallback();
        rig.paint();
        EXPECT_NE (editortest::pixelStorage (editor.waveformGlow.getImage()), editortest::pixelStorage (waveform));
    }
}

TEST (CaptureEditorHeaderPaint, BackgroundImageOrItsFallback)
{
    {
        PaintRig rig;
        ASSERT_TRUE (rig.editor->backgroundImage.isValid());
        const auto recording = rig.paint();
        EXPECT_EQ (recording->countFills ([] (const auto& op)
        {
            return op.kind == Kind::image && nearlySame (op.bounds, { 0.0f, 0.0f, 700.0f, 304.0f });
        }), 1);
        EXPECT_EQ (rig.countFills (*recording, juce::Colour (0xdb07090c), { 0.0f, 80.04f, 700.0f, 143.92f }), 0);
    }

    // A picture that does not decode: the gradient bands, the two lines and the dark middle.
    const auto garbage = editortest::bytesOf ("\x89PNG\r\n\x1a\n damaged");
    ScopedEmbeddedResourceOverride first ("background.png", garbage);
    ScopedEmbeddedResourceOverride second ("background_plain.png", garbage);
    PaintRig rig;
    ASSERT_FALSE (rig.editor->backgroundImage.isValid());
    const auto recording = rig.paint();

    EXPECT_EQ (recording->countFills ([] (const auto& op) { return op.kind == Kind::image && op.bounds.getWidth() >= 700.0f; }), 0);
    EXPECT_EQ (rig.countFills (*recording, juce::Colour (0xdb07090c), { 0.0f, 80.04f, 700.0f, 143.92f }), 1);
    EXPECT_EQ (recording->countFills ([] (const auto& op)
    {
        return op.kind == Kind::rectangle && op.colour == juce::Colour() && nearlySame (op.bounds, { 0.0f, 0.0f, 700.0f, 79.04f });
    }), 1);
    EXPECT_EQ (recording->countFills ([] (const auto& op)
    {
        return op.colour == juce::Colour (0xb8252a2e) && std::abs (op.bounds.getCentreY() - 224.96f) < 0.6f;
    }), 1);

    // The body is black over either background and the editor goes on working.
    EXPECT_EQ (rig.image.getPixelAt (400, 271), juce::Colours::black);
    EXPECT_NE (rig.image.getPixelAt (10, 10), juce::Colours::black);
    rig.editor->timerCallback();
}
