/*
 * Checks how the capture editor sizes and places its parts at the three UI scale presets, and how
 * a preset is chosen and stored. Each test builds a Processor, sets its stored preset where
 * needed, and only then builds an Editor, which lays itself out from that preset at construction.
 * The scale-menu tests use FakeEditorEnvironment, which records each menu shown and can answer it
 * later by position or by text. menuTicks reads the tick marks of such a recorded menu back into a
 * Ticks value, so they can be compared case by case.
 */
#include <gtest/gtest.h>

#include "FakeEditorEnvironment.h"
#include "PluginEditor.h"
#include "StandaloneTestSupport.h"

using namespace standalonetest;

namespace
{
    // Records which of the three scale items carries a tick; the test compares it field by field
    // against each case's expectation.
    struct Ticks
    {
        bool ticked100, ticked150, ticked200;
    };

    // Walks every item of the menu and fails the test if any item is disabled. Item ID 1 sets
    // ticked100, ID 2 sets ticked150, and any other ID sets ticked200.
    Ticks menuTicks (const juce::PopupMenu& menu)
    {
        // Value-initialised, so a scale with no item in the menu reads as unticked.
        Ticks ticks {};

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            EXPECT_TRUE (item.isEnabled);
            (item.itemID == 1 ? ticks.ticked100 : (item.itemID == 2 ? ticks.ticked150 : ticks.ticked200)) = item.isTicked;
        }

        return ticks;
    }
}

TEST (CaptureEditorLayout, ChildBoundsAtEveryScale)
{
    // floor of the scaled left and top, ceil of the scaled right and bottom.
    struct Case { int preset; juce::Rectangle<int> listen, exportButton, settings, preset_, help, uiScale, velocity; };
    // Worked example for preset 1 (scale 1.5): LISTEN's logical (7, 76, 68, 35) spans x 10.5 to
    // 112.5 and y 114 to 166.5, so floor and ceil give x 10, width 103, y 114 and height 53.
    const Case cases[] {
        { 0, { 7, 76, 68, 35 }, { 540, 23, 64, 28 }, { 612, 23, 64, 28 }, { 275, 283, 150, 14 }, { 661, 283, 14, 14 },
          { 679, 283, 14, 14 }, { 7, 193, 68, 35 } },
        { 1, { 10, 114, 103, 53 }, { 810, 34, 96, 43 }, { 918, 34, 96, 43 }, { 412, 424, 226, 22 }, { 991, 424, 22, 22 },
          { 1018, 424, 22, 22 }, { 10, 289, 103, 53 } },
        { 2, { 14, 152, 136, 70 }, { 1080, 46, 128, 56 }, { 1224, 46, 128, 56 }, { 550, 566, 300, 28 }, { 1322, 566, 28, 28 },
          { 1358, 566, 28, 28 }, { 14, 386, 136, 70 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        // A fresh processor and editor per case, with the preset stored before the editor exists,
        // so the layout checked is the one made at construction.
        ScopedStandaloneWrapper standalone;
        Processor processor;
        processor.uiScalePreset = c.preset;
        Editor editor (processor);

        EXPECT_EQ (editor.listenButton.getBounds(), c.listen);
        EXPECT_EQ (editor.exportButton.getBounds(), c.exportButton);
        EXPECT_EQ (editor.settingsButton.getBounds(), c.settings);
        EXPECT_EQ (editor.presetButton.getBounds(), c.preset_);
        EXPECT_EQ (editor.helpButton.getBounds(), c.help);
        EXPECT_EQ (editor.uiScaleButton.getBounds(), c.uiScale);
        EXPECT_EQ (editor.velocitySlider.getBounds(), c.velocity);
        // The slider and its label share one rectangle.
        EXPECT_EQ (editor.velocityLabel.getBounds(), c.velocity);
        // The About overlay covers the whole editor, and the status label has no area at any
        // scale.
        EXPECT_EQ (editor.aboutOverlay.getBounds(), editor.getLocalBounds());
        EXPECT_TRUE (editor.statusLabel.getBounds().isEmpty());

        // The logical layout does not change with the scale.
        EXPECT_EQ (editor.helpButtonBounds, juce::Rectangle<int> (661, 283, 14, 14));
        // These logical rectangles equal the preset-0 pixel bounds in the table above, since scale
        // 1 leaves them unchanged.
        EXPECT_EQ (editor.velocityStepperBounds, juce::Rectangle<int> (7, 193, 68, 35));
        EXPECT_EQ (editor.slotMeterBounds[3], juce::Rectangle<int> (145, 76, 10, 191));
        EXPECT_EQ (editor.slotGainBounds[2], juce::Rectangle<int> (96, 178, 40, 8));
    }
}

TEST (CaptureEditorLayout, ApplyingAPresetSizesTheEditorAndTellsTheButtons)
{
    Processor processor;
    Editor editor (processor);

    // Passing false applies the scale without storing it: 700 x 304 logical becomes 1400 x 608 at
    // 2.0, while the processor keeps preset 0.
    editor.applyUiScalePreset (Editor::scale200, false);
    EXPECT_EQ (editor.getWidth(), 1400);
    EXPECT_EQ (editor.getHeight(), 608);
    EXPECT_EQ (processor.uiScalePreset, 0) << "not stored without persist";
    EXPECT_EQ (editor.appliedUiScalePreset, Editor::scale200);
    EXPECT_TRUE (editor.uiScaleButton.getButtonText().isEmpty());

    // Every listed button carries the applied scale as its uiScale property.
    for (auto* button : { &editor.listenButton, &editor.clearButton, &editor.exportButton, &editor.helpButton,
                          &editor.uiScaleButton, &editor.settingsButton, &editor.presetButton })
        EXPECT_EQ ((double) button->getProperties()["uiScale"], 2.0);

    // Message boxes over the editor take its scale, in Pendrel's colours.
    EXPECT_EQ (editor.messageBoxAnchor.getBounds(), editor.getLocalBounds());
    // The anchor spans the editor but stays hidden; its look carries the scale and palette that
    // message boxes are given.
    EXPECT_FALSE (editor.messageBoxAnchor.isVisible());
    EXPECT_EQ (editor.messageBoxAnchor.getLook().getScale(), 2.0f);
    EXPECT_EQ (editor.messageBoxAnchor.getLook().getPalette().title, optionsGold);

    // With persist true the preset is also stored in the processor: 700 x 1.5 = 1050 and 304 x 1.5
    // = 456.
    editor.applyUiScalePreset (Editor::scale150, true);
    EXPECT_EQ (editor.getWidth(), 1050);
    EXPECT_EQ (editor.getHeight(), 456);
    EXPECT_EQ (processor.uiScalePreset, 1);
    EXPECT_EQ (editor.messageBoxAnchor.getLook().getScale(), 1.5f);
}

TEST (CaptureEditorLayout, UiScaleMenuOffersTheThreeScales)
{
    // Item height and minimum width scale with the preset: 22 and 72 at 1.0 become 33 and 108 at
    // 1.5, and 44 and 144 at 2.0.
    struct Case { int preset; int itemHeight; int minimumWidth; Ticks ticks; };
    const Case cases[] { { 0, 22, 72, { true, false, false } },
                         { 1, 33, 108, { false, true, false } },
                         { 2, 44, 144, { false, false, true } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        FakeEditorEnvironment environment;
        Processor processor;
        processor.uiScalePreset = c.preset;
        Editor editor (processor);

        // Calls the click handler directly; the fake environment records the menu instead of
        // showing it.
        editor.uiScaleButton.onClick();
        ASSERT_EQ (environment.menus.size(), 1u);
        const auto& shown = environment.menus.front();
        EXPECT_EQ (shown.itemTexts(), juce::StringArray ({ "100%", "150%", "200%" }));
        // The menu is attached to the scale button itself.
        EXPECT_EQ (shown.options.getTargetComponent(), &editor.uiScaleButton);
        EXPECT_EQ (shown.options.getStandardItemHeight(), c.itemHeight);
        EXPECT_EQ (shown.options.getMinimumWidth(), c.minimumWidth);

        const auto ticks = menuTicks (shown.menu);
        EXPECT_EQ (ticks.ticked100, c.ticks.ticked100);
        EXPECT_EQ (ticks.ticked150, c.ticks.ticked150);
        EXPECT_EQ (ticks.ticked200, c.ticks.ticked200);
    }
}

TEST (CaptureEditorLayout, ChoosingAScaleStoresItAndDismissingChangesNothing)
{
    FakeEditorEnvironment environment;
    Processor processor;
    Editor editor (processor);

    editor.showUiScaleMenu();
    // Index 0 is the first item, 100%, so the stored preset stays 0 and the width is 700.
    ASSERT_TRUE (environment.chooseMenuItem (0));
    EXPECT_EQ (processor.uiScalePreset, 0);
    EXPECT_EQ (editor.getWidth(), 700);
    EXPECT_EQ (editor.appliedUiScalePreset, Editor::scale100);

    editor.showUiScaleMenu();
    ASSERT_TRUE (environment.chooseMenuItem ("150%"));
    EXPECT_EQ (processor.uiScalePreset, 1);
    EXPECT_EQ (editor.getWidth(), 1050);
    EXPECT_EQ (editor.getHeight(), 456);

    editor.showUiScaleMenu();
    ASSERT_TRUE (environment.chooseMenuItem ("200%"));
    EXPECT_EQ (processor.uiScalePreset, 2);
    EXPECT_EQ (editor.getWidth(), 1400);

    // The next tick finds the stored value in force and keeps it.
    editor.timerCallback();
    // The tick compares the stored preset with the applied one; both are 200% here, so the size is
    // kept.
    EXPECT_EQ (editor.getWidth(), 1400);

    editor.showUiScaleMenu();
    ASSERT_TRUE (environment.chooseMenuItem ("100%"));
    EXPECT_EQ (processor.uiScalePreset, 0);
    EXPECT_EQ (editor.getWidth(), 700);
}

TEST (CaptureEditorLayout, AMenuAnsweredAfterTheEditorWentDoesNothing)
{
    FakeEditorEnvironment environment;
    Processor processor;
    auto editor = std::make_unique<Editor> (processor);

    editor->showUiScaleMenu();
    // The editor is destroyed while its menu is still open.
    editor = nullptr;
    // The environment still delivers the answer, but no preset is stored.
    ASSERT_TRUE (environment.chooseMenuItem ("200%"));
    EXPECT_EQ (processor.uiScalePreset, 0);
}
