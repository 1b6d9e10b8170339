/*
 * Tests the editor's sample-browser panel through an EditorRig, which builds a fresh processor and
 * editor for each test. The tests cover how the panel's inner width is split between the browser
 * columns and the BIN side, how the BIN is rebuilt from the active slot, and which folder opening
 * starts in. They also cover which buttons carry the availability marker, how widget visibility
 * follows the fade alpha, and closing on a press outside. Layout checks go through layOutPanel,
 * because the bounds are only recomputed when updateSampleBrowserBounds runs after
 * browserPanelBounds is set.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "BrowserTestSupport.h"
#include "EditorRig.h"

using editorrig::EditorRig;
using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;
using browsertest::writeSample;

namespace
{
    // Availability is a component property, defaulting to false when it was never set, and is
    // separate from isEnabled: the tests expect unavailable buttons to stay enabled.
    bool available (const juce::Button& button)
    {
        return (bool) button.getProperties().getWithDefault ("browserActionAvailable", false);
    }

    // An inner width of innerWidth at the rig's scale: the panel is the inner area plus 8 on each side.
    void layOutPanel (EditorRig& rig, int innerWidth, int height = 300)
    {
        // The first test's expected x of 8 shows this margin is 8 at the default scale, so an
        // inner width of 300 gives a 316-wide panel.
        const auto margin = editormetrics::scaled (8.0f, rig.editor->getUiScale());
        rig.editor->browserPanelBounds = { 0, 0, innerWidth + 2 * margin, height };
        // Must follow the assignment above; the tests read bounds that only this call lays out.
        rig.editor->updateSampleBrowserBounds();
    }
}

// Heights follow from the 300-high panel: the top row is 8..28 and the columns start 6 below it at
// 34. The path bar sits at 272 = 300 − 8 − 20, and the columns stop 6 above it at 266, giving 232.
TEST (EditorBrowserPanel, InnerWidth300GivesTwoHundredForColumnsAndTheRestToTheBin)
{
    EditorRig rig;
    layOutPanel (rig, 300);
    auto& e = *rig.editor;

    // Columns 0..199 from x0 = 8, the BIN side from 8 + 200 + 4, 96 wide.
    EXPECT_EQ (e.browserColumnLists[0]->getBounds(), juce::Rectangle<int> (8, 34, 64, 232));
    // The zone spans the button row plus the list area (20 + 6 + 232 = 258 high) from x 212 to the
    // inner right edge 308, and grows by 3 on every side.
    EXPECT_EQ (e.binListBounds, juce::Rectangle<int> (212, 8, 96, 20 + 6 + 232).expanded (3));
    // The three 21-wide BIN buttons step by 25 (21 + a gap of 4) from 212, and CANCEL fills
    // 287..307.
    EXPECT_EQ (e.removeFromBinButton.getBounds(), juce::Rectangle<int> (212, 8, 21, 20));
    EXPECT_EQ (e.clearBinButton.getBounds(), juce::Rectangle<int> (237, 8, 21, 20));
    EXPECT_EQ (e.loadBinButton.getBounds(), juce::Rectangle<int> (262, 8, 21, 20));
    EXPECT_EQ (e.browserCancelButton.getBounds(), juce::Rectangle<int> (287, 8, 20, 20));
    EXPECT_EQ (e.binLabel.getBounds(), juce::Rectangle<int> (212, 34, 80, 18));
    // The list starts under the 18-high label at 52 and ends with the columns at 266, so it is 214
    // high.
    EXPECT_EQ (e.binList->getBounds(), juce::Rectangle<int> (212, 52, 96, 214));
    EXPECT_EQ (e.sampleBrowserPathBar.getBounds(), juce::Rectangle<int> (8, 272, 300, 20));
    // ADD SEL and ADD ALL end where the columns end; the left group stops 4 before ADD SEL.
    EXPECT_EQ (e.addSelectedToBinButton.getBounds(), juce::Rectangle<int> (92, 8, 56, 20));
    // ADD ALL ends at 208 = 8 + 200, the right edge of the column area; ADD SEL sits 4 to its left
    // at 92..148, and the 80-wide title ends at 88.
    EXPECT_EQ (e.addAllToBinButton.getBounds(), juce::Rectangle<int> (152, 8, 56, 20));
    EXPECT_EQ (e.sampleBrowserTitleLabel.getBounds(), juce::Rectangle<int> (8, 8, 80, 20));
    // A zero width means the layout gives BACK no space here.
    EXPECT_EQ (e.browserBackButton.getWidth(), 0);
}

// Once the BIN side is dropped, the bin widgets are not laid out again, so they keep the bounds
// from the 300-wide layout.
TEST (EditorBrowserPanel, NoBinSideAt204OrLessAndTheBinWidgetsKeepTheirBounds)
{
    EditorRig rig;
    layOutPanel (rig, 300);
    auto& e = *rig.editor;
    const auto removeBefore = e.removeFromBinButton.getBounds();
    const auto listBefore = e.binList->getBounds();

    // At 204 the BIN side would be 0 wide (204 − 200 columns − 4 gap), and 150 is narrower than
    // the columns alone; both must give no BIN zone.
    for (const auto innerWidth : { 204, 150 })
    {
        layOutPanel (rig, innerWidth);
        EXPECT_TRUE (e.binListBounds.isEmpty()) << innerWidth;
        // With no BIN side, ADD ALL moves to the panel's inner right edge.
        EXPECT_EQ (e.addAllToBinButton.getRight(), 8 + innerWidth) << innerWidth;
        EXPECT_EQ (e.removeFromBinButton.getBounds(), removeBefore) << innerWidth;
        EXPECT_EQ (e.binList->getBounds(), listBefore) << innerWidth;
    }
}

TEST (EditorBrowserPanel, AtOneAndAHalfTheBinZoneGrowsByFour)
{
    EditorRig rig (1);
    layOutPanel (rig, 700, 400);
    const auto& e = *rig.editor;
    const auto side = e.binList->getBounds();
    // At scale 1 the zone reaches 3 past the list on each side (first test); here it reaches 4.
    EXPECT_EQ (e.binListBounds.getX(), side.getX() - 4);
    EXPECT_EQ (e.binListBounds.getRight(), side.getRight() + 4);
    EXPECT_EQ (e.binListBounds.getY(), e.removeFromBinButton.getY() - 4);
    EXPECT_EQ (e.binListBounds.getBottom(), side.getBottom() + 4);
    // 192 logical pixels of BIN side where there is room.
    EXPECT_EQ (side.getWidth(), 288);
}

TEST (EditorBrowserPanel, OpeningRebuildsTheBinFromTheSlotInTagOrder)
{
    EditorRig rig;
    fixtures::TempFolder folder;
    const auto a = writeSample (folder / "tom_v2.wav"), b = writeSample (folder / "tom_v1.wav"),
               c = writeSample (folder / "tom_v3.wav");
    // The files are loaded in the order v2, v1, v3, so the rebuilt order below shows the BIN is
    // sorted rather than following load order.
    ASSERT_TRUE (rig.processor.loadSampleSetIntoActiveSlot ({ a, b, c }, nullptr, folder.get().getFullPathName()));

    auto& e = *rig.editor;
    // Stale staged contents and an out-of-range selection must both be replaced by the rebuild.
    e.binFiles = { folder / "staged_before.wav" };
    e.binSelectedRow = 7;
    e.rebuildSampleBrowserBinFromSlot();

    ASSERT_EQ (e.binFiles.size(), 3);
    EXPECT_EQ (e.binFiles[0], b);
    EXPECT_EQ (e.binFiles[1], a);
    EXPECT_EQ (e.binFiles[2], c);
    // Row 7 does not exist in a three-file BIN; the selection lands on the last row, 2.
    EXPECT_EQ (e.binSelectedRow, 2);

    // A slot file deleted since is left out.
    ASSERT_TRUE (c.deleteFile());
    e.rebuildSampleBrowserBinFromSlot();
    EXPECT_EQ (e.binFiles.size(), 2);
    // With only two files left, the selection moves to the new last row, 1.
    EXPECT_EQ (e.binSelectedRow, 1);
}

TEST (EditorBrowserPanel, ADeletedFolderWithNoLastSampleDirectoryOpensAtTheRoot)
{
    EditorRig rig;
    auto& e = *rig.editor;
    {
        // The folder is deleted when this scope ends, so the stored current directory no longer
        // exists when the browser opens.
        fixtures::TempFolder gone;
        e.browserCurrentDirectory = gone.get();
    }
    ASSERT_TRUE (rig.processor.getLastSampleDirectory().isEmpty());

    EditorRig::clickButton (e.sampleBrowserButton);
    EXPECT_TRUE (e.sampleBrowserOpen);
    // With neither the old folder nor a last sample directory to use, opening falls back to the
    // filesystem root.
    EXPECT_EQ (e.browserCurrentDirectory, juce::File ("/"));
    EXPECT_TRUE (e.browserBackHistory.isEmpty());

    // At the root UP is unavailable yet clickable, and lists the root again without history.
    EXPECT_FALSE (available (e.browserUpButton));
    EXPECT_TRUE (e.browserUpButton.isEnabled());
    EditorRig::clickButton (e.browserUpButton);
    EXPECT_EQ (e.browserCurrentDirectory, juce::File ("/"));
    EXPECT_TRUE (e.browserBackHistory.isEmpty());
}

// Opening also closes the info panel, clears the BIN status overlay and hides the auto-trim
// button.
TEST (EditorBrowserPanel, OpeningStartsAtTheLastSampleDirectoryAndMarksWhatIsAvailable)
{
    EditorRig rig;
    fixtures::TempFolder folder;
    rig.processor.setLastSampleDirectory (folder.get().getFullPathName());
    auto& e = *rig.editor;
    e.infoPanelOpen = true;
    e.binStatusOverlay.text = "old";

    EditorRig::clickButton (e.sampleBrowserButton);
    EXPECT_EQ (e.browserCurrentDirectory, folder.get());
    EXPECT_FALSE (e.infoPanelOpen);
    EXPECT_TRUE (e.binStatusOverlay.text.isEmpty());
    EXPECT_FALSE (e.autoTrimButton.isVisible());
    EXPECT_TRUE (available (e.browserUpButton));

    // An empty slot: the BIN opens empty and LOAD BIN is unavailable; every button stays enabled.
    EXPECT_TRUE (e.binFiles.isEmpty());
    EXPECT_FALSE (available (e.loadBinButton));
    EXPECT_FALSE (available (e.clearBinButton));
    EXPECT_FALSE (available (e.removeFromBinButton));
    EXPECT_FALSE (available (e.browserBackButton));
    EXPECT_TRUE (available (e.browserPlacesButton));
    EXPECT_TRUE (available (e.browserCancelButton));
    // Availability is shown only through the property; no button here is disabled to mark it.
    for (auto* button : { &e.loadBinButton, &e.clearBinButton, &e.removeFromBinButton, &e.browserBackButton,
                          &e.addSelectedToBinButton, &e.addAllToBinButton })
        EXPECT_TRUE (button->isEnabled());
}

TEST (EditorBrowserPanel, WidgetsShowOnlyWhileOpenAndFadeWithThePanel)
{
    EditorRig rig;
    auto& e = *rig.editor;
    EditorRig::clickButton (e.sampleBrowserButton);
    // One tick is enough for the widgets to show, while their alpha is still partway through the
    // fade.
    rig.tick();
    EXPECT_TRUE (e.binList->isVisible());
    EXPECT_TRUE (e.browserCancelButton.isVisible());
    EXPECT_NEAR (e.browserCancelButton.getAlpha(), e.sampleBrowserAlpha, 1.0f / 255.0f);   // components keep alpha as a byte
    for (int i = 0; i < 60; ++i)
        rig.tick();
    EXPECT_GT (e.sampleBrowserAlpha, 0.99f);

    EditorRig::clickButton (e.browserCancelButton);
    // Closing takes effect at once: the flag drops, the BIN zone empties and auto-trim returns
    // before any tick.
    EXPECT_FALSE (e.sampleBrowserOpen);
    EXPECT_TRUE (e.binListBounds.isEmpty());
    EXPECT_TRUE (e.autoTrimButton.isVisible());
    rig.tick();
    // One tick hides the buttons, but the panel's alpha still fades down over the following ticks.
    EXPECT_FALSE (e.browserCancelButton.isVisible());
    for (int i = 0; i < 60; ++i)
        rig.tick();
    EXPECT_LE (e.sampleBrowserAlpha, 0.01f);
    EXPECT_FALSE (e.binList->isVisible());
}

TEST (EditorBrowserPanel, APressOutsideThePanelClosesIt)
{
    EditorRig rig;
    auto& e = *rig.editor;
    EditorRig::clickButton (e.sampleBrowserButton);
    ASSERT_TRUE (e.sampleBrowserOpen);

    // A press at the panel's centre counts as inside and keeps the browser open.
    rig.press (EditorRig::centreOf (e.browserPanelBounds));
    EXPECT_TRUE (e.sampleBrowserOpen);

    // 4 pixels below the panel's bottom edge is outside, so the browser closes.
    rig.press ({ (float) e.browserPanelBounds.getX() + 10.0f, (float) e.browserPanelBounds.getBottom() + 4.0f });
    EXPECT_FALSE (e.sampleBrowserOpen);
}
