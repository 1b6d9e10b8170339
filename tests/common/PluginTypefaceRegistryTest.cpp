/*
 * Tests the shared registry of the two embedded Inter faces and the lookup of embedded resources
 * by file name. getPluginTypefaceRegistry hands out one registry for the whole process, and
 * makeEmbeddedInterTheDefaultFace installs its faces as JUCE's default only when both faces were
 * made. ScopedEmbeddedResourceOverride swaps a resource's bytes until its scope ends, which lets
 * the tests feed damaged fonts, PNGs and SVGs to the loaders and expect an invalid image or
 * nullptr back.
 */
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "EmbeddedResources.h"
#include "PluginTypefaceRegistry.h"

namespace
{
    // Typefaces are compared by pointer, so a check passes only for the very object the registry
    // holds, not merely one with the same name.
    juce::Typeface* faceOf (const juce::Font& font) { return font.getTypefacePtr().get(); }
}

TEST (PluginTypefaceRegistry, MakesBothEmbeddedInterFacesOnce)
{
    auto& registry = getPluginTypefaceRegistry();
    ASSERT_NE (registry.regularTypeface, nullptr);
    ASSERT_NE (registry.boldTypeface, nullptr);
    EXPECT_EQ (registry.regularTypeface->getName(), "Inter");
    EXPECT_EQ (registry.boldTypeface->getName(), "Inter");
    EXPECT_EQ (registry.boldTypeface->getStyle(), "Bold");
    // Both faces report the family "Inter", so the pointers are what tell them apart.
    EXPECT_NE (registry.regularTypeface, registry.boldTypeface);

    // Every later call returns the same registry with the same faces.
    auto* regular = registry.regularTypeface.get();
    EXPECT_EQ (&getPluginTypefaceRegistry(), &registry);
    EXPECT_EQ (getPluginTypefaceRegistry().regularTypeface.get(), regular);
}

TEST (PluginTypefaceRegistry, DefaultFontTextIsDrawnInInterAndBoldTextInTheBoldFace)
{
    auto& registry = getPluginTypefaceRegistry();
    // The shared registry holds both faces (asserted in the test above), so installing them is
    // expected to succeed.
    ASSERT_TRUE (makeEmbeddedInterTheDefaultFace (registry));

    EXPECT_EQ (faceOf (juce::Font (12.0f)), registry.regularTypeface.get());
    EXPECT_EQ (faceOf (juce::Font (12.0f, juce::Font::bold)), registry.boldTypeface.get());
    // Asking for the family by name reaches the same registry objects as the default font does.
    EXPECT_EQ (faceOf (juce::Font ("Inter", 9.0f, juce::Font::plain)), registry.regularTypeface.get());
    EXPECT_EQ (faceOf (juce::Font ("Inter", 9.0f, juce::Font::bold)), registry.boldTypeface.get());
    EXPECT_EQ (juce::Font (12.0f).getTypefacePtr()->getName(), "Inter");

    // A label with no font set takes it from the default look-and-feel, so it shows whether the
    // install reached components too.
    juce::Label label ({}, "INPUT");
    EXPECT_EQ (faceOf (label.getFont()), registry.regularTypeface.get());

    // Other families are left to the platform.
    EXPECT_NE (faceOf (juce::Font ("DejaVu Sans", 12.0f, juce::Font::plain)), registry.regularTypeface.get());

    // A second editor's call changes nothing.
    auto* installed = &juce::LookAndFeel::getDefaultLookAndFeel();
    // Repeating the call still reports success, but the default look-and-feel object stays the one
    // installed first.
    EXPECT_TRUE (makeEmbeddedInterTheDefaultFace (registry));
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed);
}

TEST (PluginTypefaceRegistry, AMissingBoldFaceLeavesTheDefaultFaceAlone)
{
    const auto regular = getEmbeddedResource ("Inter-Regular.otf");
    ASSERT_TRUE (regular.isValid());

    auto* defaultLookAndFeel = &juce::LookAndFeel::getDefaultLookAndFeel();
    // Captured before the failed install so that the platform's face can be compared after it.
    auto* platformFace = faceOf (juce::Font (12.0f));

    // Null data of size zero stands for a missing bold face.
    PluginTypefaceRegistry withoutBold (regular.data, regular.size, nullptr, 0);
    EXPECT_NE (withoutBold.regularTypeface, nullptr);
    EXPECT_EQ (withoutBold.boldTypeface, nullptr);

    EXPECT_FALSE (makeEmbeddedInterTheDefaultFace (withoutBold));
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), defaultLookAndFeel);
    EXPECT_EQ (faceOf (juce::Font (12.0f)), platformFace);
}

TEST (PluginTypefaceRegistry, DataThatIsNoFaceGivesNoFace)
{
    const char garbage[] = "not a font at all, just some text that is long enough to look like data";
    // sizeof counts the terminating null, so all of the text is handed over as both faces.
    PluginTypefaceRegistry broken (garbage, sizeof (garbage), garbage, sizeof (garbage));
    EXPECT_EQ (broken.regularTypeface, nullptr);
    EXPECT_EQ (broken.boldTypeface, nullptr);
    EXPECT_FALSE (broken.hasBothFaces());

    // A face cut short after its header.
    const auto regular = getEmbeddedResource ("Inter-Regular.otf");
    // Only the first 64 bytes of the real font are passed.
    PluginTypefaceRegistry truncated (regular.data, 64, nullptr, 0);
    EXPECT_EQ (truncated.regularTypeface, nullptr);
}

TEST (EmbeddedResources, FoundByFileNameAndReplaceableForAScope)
{
    const auto regular = getEmbeddedResource ("Inter-Regular.otf");
    ASSERT_TRUE (regular.isValid());
    // More than 100000 bytes tells the real font apart from a short stub.
    EXPECT_GT (regular.size, 100000u);
    EXPECT_FALSE (getEmbeddedResource ("no-such-file.png").isValid());

    {
        ScopedEmbeddedResourceOverride damaged ("Inter-Regular.otf", editortest::bytesOf ("xx"));
        EXPECT_EQ (getEmbeddedResource ("Inter-Regular.otf").size, 2u);
    }

    // Once the override's scope has ended, the lookup returns the original bytes at their original
    // address.
    EXPECT_EQ (getEmbeddedResource ("Inter-Regular.otf").data, regular.data);
}

TEST (EmbeddedResources, DamagedPicturesDecodeToNothing)
{
    const auto picture = loadEmbeddedPng ("background.png");
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getWidth() % 700, 0);

    {
        // A PNG signature followed by junk, and a real PNG cut short.
        ScopedEmbeddedResourceOverride junk ("background.png", editortest::bytesOf ("\x89PNG\r\n\x1a\n not an image at all"));
        EXPECT_FALSE (loadEmbeddedPng ("background.png").isValid());
    }

    {
        const auto real = getEmbeddedResource ("background.png");
        // Half of a real PNG keeps its signature and header but loses the rest of its data.
        ScopedEmbeddedResourceOverride cut ("background.png", juce::MemoryBlock (real.data, real.size / 2));
        EXPECT_FALSE (loadEmbeddedPng ("background.png").isValid());
    }

    EXPECT_NE (loadEmbeddedSvg ("logo.svg"), nullptr);
    // This override lasts until the end of the test, so the SVG loader below sees PNG bytes.
    ScopedEmbeddedResourceOverride notSvg ("logo.svg", editortest::bytesOf ("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ (loadEmbeddedSvg ("logo.svg"), nullptr);
    EXPECT_EQ (loadEmbeddedSvg ("no-such-file.svg"), nullptr);
}

TEST (EmbeddedResources, PngPixelsArePremultipliedArgb)
{
    // A 2 x 1 PNG: opaque red, then white at half alpha.
    juce::Image source (juce::Image::ARGB, 2, 1, true);
    source.setPixelAt (0, 0, juce::Colour (0xFFFF0000));
    source.setPixelAt (1, 0, juce::Colour (0x80FFFFFF));
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream (source, stream);

    ScopedEmbeddedResourceOverride tiny ("background.png", stream.getMemoryBlock());
    const auto image = loadEmbeddedPng ("background.png");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xFFFF0000));
    // Stored premultiplied, half-alpha white keeps red at about 0x80; reading it back divides by
    // the alpha again (0x80 × 255 / 0x80 gives about 255), and the tolerance of 6 covers the
    // rounding.
    EXPECT_EQ (image.getPixelAt (1, 0).getAlpha(), 0x80);
    EXPECT_NEAR (image.getPixelAt (1, 0).getRed(), 255, 6);
}
