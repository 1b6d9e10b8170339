/*
 * Tests the editor's about overlay: how it paints at each UI scale preset and fade level, how a
 * click on the logo opens it, how the timer fades it in and out, and how it takes every click
 * while open without dimming the header and footer. AboutRig builds a processor with a chosen
 * scale preset and an editor on it inside a fake editor environment. It steps the fade by calling
 * timerCallback directly and paints the overlay alone into a RecordingGraphics, so that fills can
 * be checked by colour and bounds. Expected coordinates are written at 100% and multiplied by the
 * preset's scale.
 */
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "FakeEditorEnvironment.h"
#include "PluginEditor.h"
#include "RecordingGraphics.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;
using Processor = VelmoraautosamplerAudioProcessor;
using editortest::RecordingGraphics;
using Kind = RecordingGraphics::Kind;

namespace
{
    struct AboutRig
    {
        explicit AboutRig (int preset = 0)
        {
            // Set before the editor is constructed so that the editor starts at that scale; with
            // preset 2 its width is 1400.
            processor.uiScalePreset = preset;
            editor = std::make_unique<Editor> (processor);
        }

        // Each call is one fade step, with no waiting for real time.
        void tick (int times = 1)
        {
            for (int i = 0; i < times; ++i)
                editor->timerCallback();
        }

        // Opens the overlay and lets it fade in for `ticks`; returns the level reached.
        float openFor (int ticks)
        {
            editor->openAboutOverlay();
            tick (ticks);
            return editor->aboutOverlayAlpha;
        }

        std::unique_ptr<RecordingGraphics> paintOverlay()
        {
            // A fresh transparent image sized to the editor is made on each call, so a repeated
            // paint never sees earlier drawing.
            image = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
            auto recording = std::make_unique<RecordingGraphics> (image);
            juce::Graphics g (*recording);
            // Only the overlay's paint runs, so every recorded operation belongs to the overlay.
            editor->aboutOverlay.paint (g);
            return recording;
        }

        juce::Point<float> logoCentre() const
        {
            // logoBounds is in unscaled layout units; multiplying by the applied preset's scale
            // gives the point a click must hit in the scaled editor.
            return editor->logoBounds.toFloat().getCentre() * Editor::scaleForPreset (editor->appliedUiScalePreset);
        }

        // Declared first, so the environment is constructed before the processor and editor and
        // destroyed after them.
        FakeEditorEnvironment environment;
        Processor processor;
        std::unique_ptr<Editor> editor;
        juce::Image image;
    };
}

TEST (AboutOverlay, ColoursAndPlacesAtFullFade)
{
    // Every expected rectangle is scaled by s, so one set of 100% coordinates checks all three
    // presets.
    for (const auto preset : { 0, 1, 2 })
    {
        SCOPED_TRACE (preset);
        AboutRig rig (preset);
        const auto s = Editor::scaleForPreset (preset);
        rig.editor->aboutOverlayOpen = true;
        rig.editor->aboutOverlayAlpha = 1.0f;
        const auto recording = rig.paintOverlay();

        // The scrim covers exactly the body band from y 69 to y 274, between the header and the
        // footer.
        EXPECT_EQ (recording->fillsIn (juce::Colour (0xB8000000), juce::Rectangle<float> (0, 69, 700, 205) * s).size(), 1u);
        const auto fill = recording->fillsIn (juce::Colour (0x2EF2E8D1));
        ASSERT_EQ (fill.size(), 1u);
        EXPECT_EQ (fill[0].bounds, juce::Rectangle<float> (32, 91, 636, 161) * s);
        // The outline's fill area is the panel grown by half a pixel on each side: 32 - 0.5 = 31.5
        // and 636 + 1 = 637.
        EXPECT_EQ (recording->fillsIn (juce::Colour (0x73D5BF7A), juce::Rectangle<float> (31.5f, 90.5f, 637, 162) * s).size(), 1u);

        // "Version 0.2.0" inside the version row (48, 151, 604, 20), centred.
        const auto glyphs = recording->fillsIn (juce::Colour (0xF2F6F1E2));
        // The union of all glyph fills forms the text's bounding box, which must lie inside the
        // row and be centred within 4 scaled pixels of x 350.
        ASSERT_GE (glyphs.size(), 11u);
        auto text = glyphs.front().bounds;

        for (const auto& glyph : glyphs)
            text = text.getUnion (glyph.bounds);

        EXPECT_TRUE ((juce::Rectangle<float> (48, 151, 604, 20) * s).contains (text)) << text.toString();
        EXPECT_NEAR (text.getCentreX(), 350.0f * s, 4.0f * s);

        // The logo inside its row (48, 105, 604, 38).
        const auto logo = recording->countFills ([&] (const auto& op)
        {
            // Counts path fills inside the logo row, with half a pixel allowed for edges, that are
            // visible and are not the panel's own colour.
            return op.kind == Kind::path && (juce::Rectangle<float> (48, 105, 604, 38) * s).expanded (0.5f).contains (op.bounds)
                   && op.colour.getAlpha() > 0 && op.colour != juce::Colour (0x2EF2E8D1);
        });
        EXPECT_GT (logo, 0);

        // Nothing over the header or the footer.
        EXPECT_EQ (recording->countFills ([&] (const auto& op) { return op.bounds.getY() < 69.0f * s || op.bounds.getBottom() > 274.0f * s; }), 0);
    }
}

TEST (AboutOverlay, FadeScalesEveryAlphaAndZeroDrawsNothing)
{
    AboutRig rig;
    rig.editor->aboutOverlayAlpha = 0.5f;
    auto recording = rig.paintOverlay();
    EXPECT_EQ (recording->fillsIn (juce::Colour (0x5C000000)).size(), 1u);   // round (255 x 0.72 x 0.5) = 92
    EXPECT_EQ (recording->fillsIn (juce::Colour (0x17F2E8D1)).size(), 1u);   // 23
    EXPECT_EQ (recording->fillsIn (juce::Colour (0x39D5BF7A)).size(), 1u);   // 57 (57.375)

    // Zero, negative and NaN levels are all treated as no fade, so nothing is recorded.
    for (const auto level : { 0.0f, -1.0f, std::nanf ("") })
    {
        rig.editor->aboutOverlayAlpha = level;
        EXPECT_TRUE (rig.paintOverlay()->operations.empty()) << level;
    }

    // Above 1 it paints as 1.
    rig.editor->aboutOverlayAlpha = 7.0f;
    // A level above 1 is clamped, which gives the full-fade scrim alpha.
    EXPECT_EQ (rig.paintOverlay()->fillsIn (juce::Colour (0xB8000000)).size(), 1u);

    // An empty body draws nothing.
    rig.editor->bodyBounds = {};
    EXPECT_TRUE (rig.paintOverlay()->operations.empty());
}

TEST (AboutOverlay, TheLogoOpensItAndTheTimerFadesItIn)
{
    AboutRig rig;
    auto& editor = *rig.editor;
    // Hidden until it is opened.
    ASSERT_FALSE (editor.aboutOverlay.isVisible());

    // Beside the logo nothing opens.
    editortest::mouseDown (editor, { 200.0f, 30.0f });
    EXPECT_FALSE (editor.aboutOverlayOpen);

    editortest::mouseDown (editor, rig.logoCentre());
    EXPECT_TRUE (editor.aboutOverlayOpen);
    EXPECT_TRUE (editor.aboutOverlay.isVisible());
    // Opening sets the level to zero; only timer ticks raise it.
    EXPECT_EQ (editor.aboutOverlayAlpha, 0.0f);

    float expected = 0.0f;

    for (int i = 0; i < 5; ++i)
    {
        rig.tick();
        // Each tick moves alpha 22% of the remaining way to 1: 0.22, then 0.3916, then 0.5254, so
        // it approaches 1 without overshooting.
        expected += (1.0f - expected) * 0.22f;
        EXPECT_NEAR (editor.aboutOverlayAlpha, expected, 1.0e-6f) << i;
    }

    // The overlay covers every control for clicks, header and footer included, yet leaves them undimmed.
    editor.setVisible (true);
    // getComponentAt finds nothing in a hidden component, so the editor is made visible first; the
    // header and footer buttons must also resolve to the overlay.
    for (auto* control : { (juce::Component*) &editor.exportButton, (juce::Component*) &editor.helpButton,
                           (juce::Component*) &editor.listenButton })
        EXPECT_EQ (editor.getComponentAt (control->getBounds().getCentre()), &editor.aboutOverlay);
}

TEST (AboutOverlay, HeaderAndFooterStayUndimmed)
{
    AboutRig rig;
    auto& editor = *rig.editor;
    // Snapshots of the whole editor are taken before and after opening, then compared band by
    // band.
    const auto before = editortest::snapshot (editor);

    editor.openAboutOverlay();
    editor.aboutOverlayAlpha = 1.0f;
    const auto after = editortest::snapshot (editor);

    auto differing = [&] (juce::Rectangle<int> area)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;

        return count;
    };

    EXPECT_EQ (differing ({ 0, 0, 700, 69 }), 0);
    EXPECT_EQ (differing ({ 0, 274, 700, 30 }), 0);
    // More than half of the body's pixels must change, which shows the scrim darkens it.
    EXPECT_GT (differing ({ 0, 69, 700, 205 }), 700 * 205 / 2);
}

TEST (AboutOverlay, AClickClosesItAndTheFadeReverses)
{
    AboutRig rig;
    auto& editor = *rig.editor;
    // Two 22% steps reach 0.3916, inside the asserted range.
    const auto reached = rig.openFor (2);
    ASSERT_GT (reached, 0.3f);
    ASSERT_LT (reached, 0.5f);

    // A click in the header during the fade-in lands on the overlay and closes it.
    editortest::mouseDown (editor.aboutOverlay, { 650.0f, 30.0f });
    EXPECT_FALSE (editor.aboutOverlayOpen);
    rig.tick();
    // While it closes, each tick keeps 66% of the level, so the overlay is still visible after the
    // first tick.
    EXPECT_NEAR (editor.aboutOverlayAlpha, reached * 0.66f, 1.0e-6f);
    EXPECT_TRUE (editor.aboutOverlay.isVisible());

    // Clicks while it fades out do nothing more.
    editortest::mouseDown (editor.aboutOverlay, { 350.0f, 290.0f });
    EXPECT_FALSE (editor.aboutOverlayOpen);

    int ticks = 1;

    // The 100-tick cap keeps the loop finite; the fade must end, with alpha exactly 0 and the
    // overlay hidden, in under 20 ticks.
    while (editor.aboutOverlay.isVisible() && ticks < 100)
    {
        rig.tick();
        ++ticks;
    }

    EXPECT_FALSE (editor.aboutOverlay.isVisible());
    EXPECT_EQ (editor.aboutOverlayAlpha, 0.0f);
    EXPECT_LT (ticks, 20);
}

TEST (AboutOverlay, OpeningTwiceChangesNothingAndNeedsTheLogo)
{
    AboutRig rig;
    auto& editor = *rig.editor;
    const auto level = rig.openFor (3);
    editortest::mouseDown (editor, rig.logoCentre());
    EXPECT_TRUE (editor.aboutOverlayOpen);
    // A second logo click neither restarts the fade nor changes its level.
    EXPECT_EQ (editor.aboutOverlayAlpha, level);

    // Without a logo picture there is nothing to click.
    AboutRig bare;
    // With no logo drawable, a click where the logo would be opens nothing.
    bare.editor->logoDrawable = nullptr;
    editortest::mouseDown (*bare.editor, bare.logoCentre());
    EXPECT_FALSE (bare.editor->aboutOverlayOpen);
}

TEST (AboutOverlay, LogoClickAtTwoHundredPercent)
{
    AboutRig rig (2);
    ASSERT_EQ (rig.editor->getWidth(), 1400);
    editortest::mouseDown (*rig.editor, rig.logoCentre());
    EXPECT_TRUE (rig.editor->aboutOverlayOpen);
    // At 200% the overlay still covers the whole editor.
    EXPECT_EQ (rig.editor->aboutOverlay.getBounds(), rig.editor->getLocalBounds());
}
