/*
 * Tests for the editor's status overlays: timed messages over the matrix or the BIN list, and held
 * messages that stay until a click area over their box is clicked. showSampleStatusOverlay and
 * showHeldSampleStatusOverlay set an overlay's text and timing. updateSampleStatusOverlays, run
 * once per tick, moves it through fade-in, hold and fade-out. paintOverChildren draws the box that
 * layoutSampleStatusOverlay places. Later tests raise held messages from real causes: a settings
 * file set aside at start, saves that fail through a dangling link or on a full disk, and a
 * standalone audio device that delivers nothing. They drive these through timerCallback or the
 * rig's tick.
 */
#include <gtest/gtest.h>

#include "AudioDeliveryWatch.h"
#include "AudioFixtures.h"
#include "CraftedXml.h"
#include "FakeAudioDevice.h"
#include "EditorRig.h"
#include "FullDisk.h"
#include "RecordingGraphics.h"
#include "RepaintRecorder.h"
#include "SettingsFiles.h"

#include <unistd.h>

using editorrig::EditorRig;
using Editor = NewProjectAudioProcessorEditor;
using Target = Editor::SampleStatusOverlayTarget;
using editortest::RecordingGraphics;

namespace
{
    // What paintOverChildren draws, recorded.
    std::unique_ptr<RecordingGraphics> paintOver (Editor& editor)
    {
        // A blank image the size of the editor gives RecordingGraphics a target, so each draw call
        // from paintOverChildren is kept as an operation.
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        auto recording = std::make_unique<RecordingGraphics> (image);
        juce::Graphics g (*recording);
        editor.paintOverChildren (g);
        return recording;
    }

    // Keeps path fills whose RGB is 09 0B 0F, the fill these tests count as an overlay box; alpha
    // is ignored so faded boxes still count.
    std::vector<RecordingGraphics::Operation> boxFills (const RecordingGraphics& recording)
    {
        std::vector<RecordingGraphics::Operation> boxes;
        for (const auto& op : recording.operations)
            if (op.kind == RecordingGraphics::Kind::path && op.colour.getRed() == 0x09 && op.colour.getGreen() == 0x0B
                && op.colour.getBlue() == 0x0F)
                boxes.push_back (op);
        return boxes;
    }
}

// A timed message stays visible for 132 ticks over the matrix and 144 over the BIN list. It then
// turns invisible but keeps its text while it fades, and the text is emptied on the tick where
// 0.88 times the previous alpha falls under 0.01. The loop stops at 200 ticks in any case, and
// alpha must end at exactly 0.
TEST (StatusOverlays, HoldEndsOnTick133And145)
{
    struct Case
    {
        Target target;
        int lastVisibleTick;
    };

    for (const auto& c : { Case { Target::matrix, 132 }, Case { Target::bin, 144 } })
    {
        EditorRig rig;
        rig.editor->showSampleStatusOverlay (c.target, "Loaded");
        const auto& overlay = rig.editor->getSampleStatusOverlay (c.target);

        for (int tick = 1; tick <= c.lastVisibleTick; ++tick)
        {
            rig.editor->updateSampleStatusOverlays();
            ASSERT_TRUE (overlay.visible) << tick;
        }

        rig.editor->updateSampleStatusOverlays();
        EXPECT_FALSE (overlay.visible);
        EXPECT_EQ (overlay.text, "Loaded");

        // The fade-out empties the text once alpha drops below 0.01.
        int ticks = 0;
        while (overlay.text.isNotEmpty() && ticks < 200)
        {
            const auto before = overlay.alpha;
            rig.editor->updateSampleStatusOverlays();
            ++ticks;
            if (overlay.text.isEmpty())
            {
                EXPECT_LT (before * 0.88f, 0.01f);
            }
        }
        EXPECT_EQ (overlay.alpha, 0.0f);
        EXPECT_GT (ticks, 20);
    }
}

TEST (StatusOverlays, EmptyTextChangesNothingAndANewTextRestarts)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    editor.showSampleStatusOverlay (Target::matrix, "first");
    for (int i = 0; i < 10; ++i)
        editor.updateSampleStatusOverlays();

    // The snapshot lets the test show that an empty text changes neither the text, the alpha nor
    // the time left.
    const auto before = editor.matrixStatusOverlay;
    editor.showSampleStatusOverlay (Target::matrix, {});
    EXPECT_EQ (editor.matrixStatusOverlay.text, before.text);
    EXPECT_EQ (editor.matrixStatusOverlay.alpha, before.alpha);
    EXPECT_EQ (editor.matrixStatusOverlay.secondsLeft, before.secondsLeft);

    // New text restarts the overlay at alpha 0 with 2.2 seconds left, and a single tick raises
    // alpha to 0.26.
    editor.showSampleStatusOverlay (Target::matrix, "second");
    EXPECT_EQ (editor.matrixStatusOverlay.alpha, 0.0f);
    EXPECT_FLOAT_EQ (editor.matrixStatusOverlay.secondsLeft, 2.2f);
    editor.updateSampleStatusOverlays();
    EXPECT_FLOAT_EQ (editor.matrixStatusOverlay.alpha, 0.26f);
}

// Repaints happen only while an overlay changes, and they cover matrixBounds grown by 8 and
// clipped to the editor's bounds.
TEST (StatusOverlays, FadeRepaintsTheGrownAreaOnlyWhileMoving)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    auto& repaints = editortest::RepaintRecorder::install (editor);

    editor.updateSampleStatusOverlays();
    EXPECT_TRUE (repaints.areas.empty()) << "idle overlays repaint nothing";

    editor.showSampleStatusOverlay (Target::matrix, "x");
    repaints.clear();
    editor.updateSampleStatusOverlays();
    EXPECT_TRUE (repaints.covered (editor.matrixBounds.expanded (8).getIntersection (editor.getLocalBounds())));
}

// For presets 0 and 2, one word gets the smallest box: 120 wide and one 13-pixel line plus 8
// padding above and below, each scaled and then rounded. At preset 0 that is 120 by 13 + 16 = 29,
// centred on matrixBounds with integer halving and drawn at 0.9 of full alpha.
TEST (StatusOverlays, OneWordGetsTheSmallestBoxCentredOverTheMatrix)
{
    for (const int preset : { 0, 2 })
    {
        EditorRig rig (preset);
        auto& editor = *rig.editor;
        editor.matrixStatusOverlay = { "Loaded", 1.0f, 1.0f, true };
        const auto recording = paintOver (editor);
        const auto boxes = boxFills (*recording);
        ASSERT_EQ (boxes.size(), 1u) << preset;

        const auto s = editor.getUiScale();
        const auto width = (float) juce::roundToInt (120.0f * s), height = (float) (juce::roundToInt (13.0f * s) + 2 * juce::roundToInt (8.0f * s));
        const auto& m = editor.matrixBounds;
        EXPECT_EQ (boxes[0].bounds.getWidth(), width) << preset;
        EXPECT_EQ (boxes[0].bounds.getHeight(), height) << preset;
        EXPECT_EQ (boxes[0].bounds.getX(), (float) (m.getX() + m.getWidth() / 2 - (int) width / 2));
        EXPECT_EQ (boxes[0].bounds.getY(), (float) (m.getY() + m.getHeight() / 2 - (int) height / 2));
        EXPECT_EQ (boxes[0].colour.getAlpha(), juce::roundToInt (255.0f * 0.9f));
        if (preset == 0)
        {
            EXPECT_EQ (width, 120.0f);
            EXPECT_EQ (height, 29.0f);
        }
    }
}

TEST (StatusOverlays, AtMostThreeLinesAndFullAlphaAboveOne)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    // An alpha of 3.0 still draws at 0.9 of 255, and five lines are cut to three, giving 3 × 13 +
    // 16 = 55 pixels of height.
    editor.matrixStatusOverlay = { "one\ntwo\nthree\nfour\nfive", 3.0f, 1.0f, true };
    const auto boxes = boxFills (*paintOver (editor));
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].bounds.getHeight(), 3.0f * 13.0f + 16.0f);
    EXPECT_EQ (boxes[0].colour.getAlpha(), juce::roundToInt (255.0f * 0.9f));

    // Nothing at alpha 0.001 or with no text.
    editor.matrixStatusOverlay.alpha = 0.001f;
    EXPECT_TRUE (boxFills (*paintOver (editor)).empty());
    editor.matrixStatusOverlay = { {}, 1.0f, 1.0f, true };
    EXPECT_TRUE (boxFills (*paintOver (editor)).empty());
}

TEST (StatusOverlays, BrowserHidesTheMatrixMessageAndFadesTheBinMessage)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    editor.showSampleStatusOverlay (Target::matrix, "kept running");
    editor.matrixStatusOverlay.alpha = 1.0f;
    editor.sampleBrowserAlpha = 0.5f;

    EXPECT_TRUE (boxFills (*paintOver (editor)).empty()) << "not drawn over the browser";
    editor.updateSampleStatusOverlays();
    EXPECT_LT (editor.matrixStatusOverlay.secondsLeft, 2.2f) << "its time runs on";

    // The BIN message: inset in its list and multiplied by the browser's fade.
    editor.binListBounds = { 400, 150, 200, 120 };
    editor.binStatusOverlay = { "Added 3 files", 1.0f, 1.0f, true };
    const auto boxes = boxFills (*paintOver (editor));
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].colour.getAlpha(), juce::roundToInt (255.0f * 0.9f * 0.5f));
    EXPECT_EQ (boxes[0].bounds.getCentreX(), 500.0f);

    // Closed browser: the matrix message shows again, the BIN one not at all.
    editor.sampleBrowserAlpha = 0.0f;
    const auto closed = boxFills (*paintOver (editor));
    ASSERT_EQ (closed.size(), 1u);
    EXPECT_TRUE (editor.matrixBounds.toFloat().contains (closed[0].bounds.getCentre()));

    // An area of no width draws nothing.
    const juce::Image image (juce::Image::ARGB, 10, 10, true);
    RecordingGraphics recording (image);
    juce::Graphics g (recording);
    editor.drawSampleStatusOverlay (g, { 5, 5, 0, 40 }, "x", 1.0f);
    EXPECT_TRUE (recording.operations.empty());
}

// A 30-pixel-wide area still gets the 120-pixel box, centred on the area and spilling past both
// sides: x = 100 + 15 − 60 = 55.
TEST (StatusOverlays, NarrowAreaStillGetsTheSmallestBox)
{
    EditorRig rig;
    const juce::Image image (juce::Image::ARGB, 300, 100, true);
    RecordingGraphics recording (image);
    juce::Graphics g (recording);
    rig.editor->drawSampleStatusOverlay (g, { 100, 20, 30, 60 }, "Word", 1.0f);
    const auto boxes = boxFills (recording);
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].bounds.getWidth(), 120.0f);
    EXPECT_EQ (boxes[0].bounds.getX(), 100.0f + 15.0f - 60.0f);
}

// An unreadable settings file is moved to a .bak file when the processor is built, and only the
// first editor made afterwards holds a message about it.
TEST (StatusOverlays, ASettingsFileSetAsideAtStartIsHeldByTheFirstEditorOnly)
{
    const fixtures::ScopedTempHome home;
    FakeEditorEnvironment environment;
    const auto file = home.get().getChildFile (".config/VELMORA_DSP/Vastrin/ui_settings.properties");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // The crafted document nests elements 100000 deep; the .bak check below shows that loading it
    // was refused and the file set aside.
    ASSERT_TRUE (file.replaceWithText (craftedxml::inside ("PROPERTIES", craftedxml::nested (100000))));

    NewProjectAudioProcessor processor;
    ASSERT_TRUE (file.getSiblingFile ("ui_settings.properties.bak").existsAsFile());
    const auto dash = juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 "));

    {
        Editor editor (processor);
        EXPECT_TRUE (editor.matrixStatusOverlay.visible);
        EXPECT_TRUE (editor.matrixStatusOverlay.held);
        EXPECT_EQ (editor.matrixStatusOverlay.text, "Settings file unreadable" + dash + "defaults in use; old file kept as "
                                                    "ui_settings.properties.bak in\n" + file.getParentDirectory().getFullPathName());

        // It stays until dismissed, with the folder and the way to dismiss it on lines of their own.
        for (int tick = 0; tick < 600; ++tick)
            editor.timerCallback();

        EXPECT_TRUE (editor.matrixStatusOverlay.visible);
        const auto layout = editor.layoutSampleStatusOverlay (editor.matrixBounds, editor.matrixStatusOverlay.text, true);
        // The layout breaks the text at its newline, so the folder gets its own line and the
        // dismiss hint is added as a third.
        EXPECT_EQ (layout.lines.size(), 3);
        EXPECT_EQ (layout.lines[1], file.getParentDirectory().getFullPathName());
        EXPECT_EQ (layout.lines[2], "Click to dismiss");
    }

    // A second editor on the same processor shows nothing, so the notice is given only once.
    Editor again (processor);
    EXPECT_FALSE (again.matrixStatusOverlay.visible);

    // Both of the standalone program's files at once; one that could not be moved stays unread.
    const auto folder = home.get().getChildFile (".config");
    // The formatter takes pairs of a refused file and where it was moved. Two pairs give the
    // plural wording, list both backup names and put each folder on a line of its own; a pair
    // whose backup is a default juce::File gives the "not saved" wording with no folder.
    EXPECT_EQ (Editor::formatRefusedSettingsMessage ({ { folder.getChildFile ("Vastrin.settings"), folder.getChildFile ("Vastrin.settings.bak") },
                                                       { file, file.getSiblingFile ("ui_settings.properties(2).bak") } }),
               "Settings files unreadable" + dash + "defaults in use; old files kept as Vastrin.settings.bak, ui_settings.properties(2).bak in\n"
                   + folder.getFullPathName() + "\n" + file.getParentDirectory().getFullPathName());
    EXPECT_EQ (Editor::formatRefusedSettingsMessage ({ { file, juce::File() } }), "Settings file unreadable" + dash + "defaults in use, not saved");
}

TEST (StatusOverlays, AHeldMessageStaysUntilItsClickAreaIsClickedAndOutlastsTimedOnes)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    const auto& overlay = editor.matrixStatusOverlay;
    auto& clickArea = editor.sampleStatusOverlayClickArea;

    // A timed message gives way to a held one at once.
    editor.showSampleStatusOverlay (Target::matrix, "3 files added");
    // Held texts queue in order without duplicates, and the first one replaces the timed message
    // at once.
    editor.showHeldSampleStatusOverlay (Target::matrix, "First held");
    editor.showHeldSampleStatusOverlay (Target::matrix, "Second held");
    editor.showHeldSampleStatusOverlay (Target::matrix, "First held");   // said once
    EXPECT_EQ (overlay.text, "First held");
    EXPECT_EQ (overlay.heldTexts, juce::StringArray ("First held", "Second held"));

    // 400 ticks would end any timed message, but the held one stays at about full alpha.
    for (int tick = 0; tick < 400; ++tick)
        editor.updateSampleStatusOverlays();

    EXPECT_TRUE (overlay.visible);
    EXPECT_NEAR (overlay.alpha, 1.0f, 0.01f);

    // The click area lies over the box, above every other child, only while the box is drawn.
    ASSERT_TRUE (clickArea.isVisible());
    // The click area must match exactly the box the layout gives for the held text with its
    // dismiss line.
    EXPECT_EQ (clickArea.getBounds(), editor.layoutSampleStatusOverlay (editor.matrixBounds, overlay.text, true).box);
    // Children are walked from last to first, which JUCE treats as front to back, and the first
    // visible one containing the point is returned.
    const auto frontmostAt = [&editor] (juce::Point<int> point) -> juce::Component*
    {
        for (int i = editor.getNumChildComponents(); --i >= 0;)
            if (auto* child = editor.getChildComponent (i); child->isVisible() && child->getBounds().contains (point))
                return child;
        return nullptr;
    };
    EXPECT_EQ (frontmostAt (clickArea.getBounds().getCentre()), &clickArea);

    // A timed message shows over it, and it comes back once that has faded.
    editor.showSampleStatusOverlay (Target::matrix, "Loaded");
    EXPECT_FALSE (overlay.held);
    EXPECT_FALSE (clickArea.isVisible());

    for (int tick = 0; tick < 200; ++tick)
        editor.updateSampleStatusOverlays();

    EXPECT_TRUE (overlay.held);
    EXPECT_EQ (overlay.text, "First held");

    // A click dismisses it; the next held message follows once it has faded.
    ASSERT_TRUE (clickArea.isVisible());
    // A click dismisses the held message at once. After the fade the next queued text shows, and
    // once the last one is dismissed the overlay is empty with its click area hidden.
    clickArea.onClick();
    EXPECT_FALSE (overlay.visible);
    EXPECT_FALSE (clickArea.isVisible());

    for (int tick = 0; tick < 60; ++tick)
        editor.updateSampleStatusOverlays();

    EXPECT_EQ (overlay.text, "Second held");
    EXPECT_TRUE (overlay.visible);
    clickArea.onClick();

    for (int tick = 0; tick < 60; ++tick)
        editor.updateSampleStatusOverlays();

    EXPECT_TRUE (overlay.text.isEmpty());
    EXPECT_FALSE (overlay.visible);
    EXPECT_FALSE (clickArea.isVisible());
}

// A failed save is held once, further failures stay silent, and the message is only given again
// after a save has succeeded.
TEST (StatusOverlays, ASettingsSaveThatFailsIsHeldOnceAndSaidAgainAfterASuccess)
{
    const fixtures::ScopedTempHome home;
    FakeEditorEnvironment environment;
    settingsfiles::takeSaveFailures();

    // The UI settings file a link into a folder on a drive that is not mounted.
    const auto file = home.get().getChildFile (".config/VELMORA_DSP/Vastrin/ui_settings.properties");
    const auto drive = home.get().getChildFile ("drive");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // The relative target climbs three folders from the settings file's folder to the temporary
    // home, so the link points into home/drive, which does not exist yet.
    ASSERT_EQ (::symlink ("../../../drive/Vastrin/ui_settings.properties", file.getFullPathName().toRawUTF8()), 0);

    NewProjectAudioProcessor processor;
    Editor editor (processor);
    const auto dash = juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 "));
    const auto said = "Settings not saved" + dash + "its folder does not exist (a drive that is not mounted?)\n"
                    + file.getFullPathName() + "\nSaved again at the next change";
    EXPECT_TRUE (editor.matrixStatusOverlay.held);
    EXPECT_EQ (editor.matrixStatusOverlay.text, said);

    // Further failed saves are not said again; the link stays and no folder is made where it leads.
    editor.dismissHeldSampleStatusOverlay (Target::matrix);
    NewProjectAudioProcessor::getSharedUiScalePresetIndex().store (2);
    processor.saveUiSettings();

    for (int tick = 0; tick < 60; ++tick)
        editor.timerCallback();

    EXPECT_FALSE (editor.matrixStatusOverlay.visible);
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_FALSE (drive.exists());

    // The drive back: the next change is saved through the link. Gone again: the next failure is said again.
    ASSERT_TRUE (drive.getChildFile ("Vastrin").createDirectory());
    NewProjectAudioProcessor::getSharedUiScalePresetIndex().store (1);
    processor.saveUiSettings();
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_TRUE (drive.getChildFile ("Vastrin/ui_settings.properties").existsAsFile());

    // Removing the drive again after that success makes the next failure bring back the same held
    // message.
    ASSERT_TRUE (drive.deleteRecursively());
    NewProjectAudioProcessor::getSharedUiScalePresetIndex().store (0);
    processor.saveUiSettings();
    for (int tick = 0; tick < 3; ++tick)   // the first follows the changed scale only
        editor.timerCallback();
    EXPECT_TRUE (editor.matrixStatusOverlay.held);
    EXPECT_EQ (editor.matrixStatusOverlay.text, said);
    EXPECT_FALSE (drive.exists());
}

// ~/.config full, so Vastrin's own folder in it cannot be made: the reason said is the full disk, not a missing
// folder (the write that follows would meet one).
TEST (StatusOverlays, AUiSettingsSaveOnAFullDiskSaysTheDiskIsFull)
{
    const fixtures::ScopedTempHome home;
    const auto config = home.get().getChildFile (".config");
    ASSERT_TRUE (config.createDirectory());
    fixtures::ScopedFullDisk fullDisk (config);

    // The full-disk case needs a small file system mounted over .config; without one the test is
    // skipped.
    if (! fullDisk.isMounted())
        GTEST_SKIP() << "no small file system can be mounted here (needs root)";

    // With the file system full, creating the settings subfolder fails, and that failure must be
    // reported as a full disk.
    fullDisk.fill();
    FakeEditorEnvironment environment;
    settingsfiles::takeSaveFailures();

    NewProjectAudioProcessor processor;
    Editor editor (processor);
    EXPECT_FALSE (editor.matrixStatusOverlay.visible) << "a full disk is not told before a save tries";

    NewProjectAudioProcessor::getSharedUiScalePresetIndex().store (1);
    processor.saveUiSettings();

    for (int tick = 0; tick < 3; ++tick)   // the first follows the changed scale only
        editor.timerCallback();

    const auto file = config.getChildFile ("VELMORA_DSP/Vastrin/ui_settings.properties");
    EXPECT_TRUE (editor.matrixStatusOverlay.held);
    EXPECT_EQ (editor.matrixStatusOverlay.text,
               juce::String (juce::CharPointer_UTF8 ("Settings not saved \xe2\x80\x94 the disk is full\n"))
                   + file.getFullPathName() + "\nSaved again at the next change");
    // The failed save leaves no settings folder behind on the full disk.
    EXPECT_FALSE (file.getParentDirectory().exists());
}

TEST (StatusOverlays, AStandaloneDeviceThatDeliversNothingIsHeldUntilItDeliversOrIsLeft)
{
    juce::AudioDeviceManager deviceManager;
    // Two fake two-channel devices are installed, and the one that opens is named in the expected
    // message below.
    auto& devices = fakeaudio::installFakeAudioDevices (deviceManager, { fakeaudio::makeFakeDevice ("Interface A", 2),
                                                                         fakeaudio::makeFakeDevice ("Interface B", 2) });
    auto* device = devices.openDevice();
    ASSERT_NE (device, nullptr);

    EditorRig rig;
    auto& overlay = rig.editor->matrixStatusOverlay;
    const auto message = Editor::formatSilentDeviceMessage ({ "Interface A" });
    EXPECT_EQ (message, "The audio device \"Interface A\" delivers no audio\nChoose another one under Options, Audio/MIDI Settings");

    // In a plug-in no watch is installed: nothing is said however long nothing comes.
    for (int i = 0; i < 400; ++i)
        rig.tick();
    EXPECT_TRUE (overlay.heldTexts.isEmpty());

    // With a watch on the device manager, the editor's tick starts checking whether audio blocks
    // arrive.
    AudioDeliveryWatch watch (deviceManager);
    const auto ticksUntilHeld = [&] (const juce::String& text)
    {
        for (int tick = 1; tick <= 400; ++tick)
        {
            rig.tick();

            if (overlay.heldTexts.contains (text))
                return tick;
        }

        return -1;
    };

    // About 3 s of 16 ms ticks without a block (the editor looks every 250 ms).
    const auto ticks = ticksUntilHeld (message);
    // 3 s of 16 ms ticks is about 188 ticks; the range from 187 to 205 allows for the editor
    // checking only every 250 ms.
    EXPECT_GE (ticks, 187);
    EXPECT_LE (ticks, 205);

    // A block takes it back.
    juce::AudioBuffer<float> input (2, 64);
    input.clear();
    // A single rendered block counts as delivery, and within 20 ticks the held message is
    // withdrawn.
    device->renderBlock (input);
    for (int i = 0; i < 20; ++i)
        rig.tick();
    EXPECT_TRUE (overlay.heldTexts.isEmpty());

    // Silent again, then another device chosen: the message names the device silent now, and only it.
    ASSERT_GT (ticksUntilHeld (message), 0);
    // Switching to Interface B while A's message is held replaces it, once B has also been silent
    // long enough, so heldTexts holds B's message alone.
    auto setup = deviceManager.getAudioDeviceSetup();
    setup.inputDeviceName = setup.outputDeviceName = "Interface B";
    ASSERT_TRUE (deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
    const auto messageB = Editor::formatSilentDeviceMessage ({ "Interface B" });
    ASSERT_GT (ticksUntilHeld (messageB), 0);
    EXPECT_EQ (overlay.heldTexts, juce::StringArray (messageB));

    // No device at all: nothing to say.
    deviceManager.closeAudioDevice();
    for (int i = 0; i < 20; ++i)
        rig.tick();
    EXPECT_TRUE (overlay.heldTexts.isEmpty());
}
