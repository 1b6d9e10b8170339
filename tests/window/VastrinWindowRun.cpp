// Vastrin's standalone program in its real window on an X server, used as a person uses it: JUCE's standalone
// window around its holder, as the shipped program makes it; mouse, keys and file drops through the window's
// peer; audio from the fake device playing a generated WAV file in real time, every device block under the
// real-time guard. ctest runs this program under `xvfb-run -a`; without a display it is skipped. Screenshots of
// each step go to VELMORA_WINDOW_SHOTS_DIR; with VELMORA_WINDOW_EXPORT_DIR set (ctest hands over Pendrel's run's
// export), the exported kit is dropped and played last.
#include <gtest/gtest.h>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "AudioFixtures.h"
#include "editor/EditorUiScale.h"
#include "FakeAudioDevice.h"
#include "MessageQueue.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "RealWindow.h"
#include "SettingsFiles.h"
#include "WindowRun.h"

#include <memory>

using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;
namespace peer = realwindow::peer;

namespace
{
    constexpr const char* processorClass = "NewProjectAudioProcessor";

    // A stereo track: a second of silence, then hits of rising and falling strength every 300 ms.
    juce::AudioBuffer<float> makeHits (double rate, int hits)
    {
        juce::AudioBuffer<float> track (2, (int) (rate * (1.3 + 0.3 * hits)));
        track.clear();

        for (int n = 0; n < hits; ++n)
        {
            const auto peak = juce::Decibels::decibelsToGain (-18.0f + 15.0f * (float) ((n * 5) % hits) / (float) hits);
            const auto hit = fixtures::makeDecayingNoiseBurst (2, (int) (rate * 0.2), rate, peak, 0.04, n + 11);
            fixtures::mixInto (track, hit, (int) (rate * (1.0 + 0.3 * n)));
        }

        return track;
    }

    int occupiedCells (const Processor& processor, int slot)
    {
        int count = 0;

        for (int row = 0; row < Processor::matrixRoundRobinRows; ++row)
            for (int column = 0; column < Processor::matrixVelocityColumns; ++column)
                count += processor.getCellInfo (slot, column, row).occupied ? 1 : 0;

        return count;
    }

    float largestFlash (const Editor& editor)
    {
        float largest = 0.0f;

        for (auto flash : editor.matrixCellFlash)
            largest = juce::jmax (largest, flash);

        return largest;
    }

    float largestScopeEnvelope (const Editor& editor)
    {
        float largest = 0.0f;

        for (auto value : editor.scopeColumns.envelope)
            largest = juce::jmax (largest, value);

        return largest;
    }

    juce::StringArray pathsOf (const juce::Array<juce::File>& files)
    {
        juce::StringArray paths;

        for (const auto& file : files)
            paths.add (file.getFullPathName());

        return paths;
    }

    //==============================================================================
    class VastrinWindowRun : public WindowRun
    {
    protected:
        VastrinWindowRun() : WindowRun (processorClass, "vastrin") {}

        void SetUp() override
        {
            WindowRun::SetUp();

            if (IsSkipped())
                return;

            Processor::getSharedUiScalePresetIndex().store (0);

            // As the standalone application makes it: settings in ~/.config/Vastrin.settings, the window around
            // its own holder.
            settings = std::make_unique<settingsfiles::SettingsFile> (settingsfiles::standaloneOptions ("Vastrin"));

            const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
            window = std::make_unique<juce::StandaloneFilterWindow> ("Vastrin", background, settings.get(), false);
            window->setVisible (true);
            window->toFront (true);
            pump = std::make_unique<realwindow::XEventPump>();

            // The sound card: two inputs, two outputs.
            devices = &fakeaudio::installFakeAudioDevices (holder().deviceManager, { fakeaudio::makeFakeDevice ("Interface", 2) });
            ASSERT_TRUE (messagequeue::runUntil ([this] { return window->getPeer() != nullptr && editor() != nullptr; }));
            realwindow::waitMs (300);
        }

        void TearDown() override
        {
            stopInputAndPump();
            window = nullptr;
            messagequeue::runPendingMessages();
            settings = nullptr;
            Processor::getSharedUiScalePresetIndex().store (0);
        }

        juce::StandalonePluginHolder& holder() { return *window->getPluginHolder(); }
        Processor& processor() { return *dynamic_cast<Processor*> (window->getAudioProcessor()); }
        Editor* editor() { return dynamic_cast<Editor*> (processor().getActiveEditor()); }

        juce::File writeSample (const juce::String& name, float peak, double seconds = 0.25)
        {
            const auto file = samples / name;
            const auto rate = 48000.0;
            EXPECT_TRUE (fixtures::writeWav (file, fixtures::makeDecayingNoiseBurst (1, (int) (rate * seconds), rate, peak, 0.05,
                                                                                     name.hashCode()), rate));
            return file;
        }

        // Plays a track through the fake device in real time, as a WAV file of a user's recording, while `during`
        // watches the editor; returns the device's report.
        fakeaudio::RealtimeInputReport play (const juce::AudioBuffer<float>& track, const std::function<void (double)>& during)
        {
            return fakeaudio::playInRealTime (*devices, track, samples / "track.wav", audioThreadCheck(),
                                              [&during] (double seconds) { during (seconds); return true; });
        }

        std::unique_ptr<settingsfiles::SettingsFile> settings;
        std::unique_ptr<juce::StandaloneFilterWindow> window;
        fixtures::TempFolder samples;
    };
}

TEST_F (VastrinWindowRun, LoadsByDropPlaysAndScales)
{
    auto* ed = editor();
    ASSERT_NE (ed, nullptr);
    juce::Component::SafePointer<Editor> safeEditor (ed);

    if (! steps.run ("window-opens", [&]
    {
        EXPECT_EQ (ed->getWidth(), 700);
        EXPECT_EQ (ed->getHeight(), 400);
        EXPECT_TRUE (ed->isShowing());
        EXPECT_EQ (window->getName(), "Vastrin");
        EXPECT_EQ (processor().getActiveEditor(), ed);
        ASSERT_NE (devices->openDevice(), nullptr);
        EXPECT_TRUE (devices->openDevice()->isPlaying());
        // JUCE's standalone window mutes the input of a program with inputs and outputs until the user says.
        EXPECT_TRUE ((bool) holder().getMuteInputValue().getValue());
        EXPECT_EQ (window->getContentComponent()->getHeight(), 400 + 30);
    }))
        return;

    if (! steps.run ("input-unmuted-in-settings", [&]
    {
        // "Settings..." in the window's notice opens JUCE's audio settings; its feedback switch unmutes, Escape closes.
        auto* settingsButton = realwindow::findButton (*window, "Settings...");
        ASSERT_NE (settingsButton, nullptr);
        peer::click (*settingsButton);
        ASSERT_TRUE (messagequeue::runUntil ([&] { return realwindow::otherWindow (*window) != nullptr; }));
        auto* dialog = realwindow::otherWindow (*window);
        realwindow::waitMs (200);

        auto* muteSwitch = realwindow::findButton<juce::ToggleButton> (*dialog, "Mute audio input");
        ASSERT_NE (muteSwitch, nullptr);
        peer::click (*muteSwitch);
        EXPECT_FALSE ((bool) holder().getMuteInputValue().getValue());
        steps.capture ("audio-settings");

        peer::typeKey (*dialog, juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_TRUE (messagequeue::runUntil ([&] { return realwindow::otherWindow (*window) == nullptr; }));
        EXPECT_TRUE (messagequeue::runUntil ([&] { return window->getContentComponent()->getHeight() == 400; }));
        EXPECT_EQ (ed->getScreenBounds().getWidth(), 700);
    }))
        return;

    const juce::Array<juce::File> kit { writeSample ("kick_v1.wav", 0.1f), writeSample ("kick_v2.wav", 0.2f),
                                        writeSample ("kick_v3.wav", 0.4f), writeSample ("kick_v4.wav", 0.8f) };
    const auto matrixCentre = ed->matrixBounds.getCentre().toFloat();

    // The mouse rests on the cell of `file` in slot `slot`: after 1.5 s its tooltip shows, the path on one line,
    // its folders shortened to fit and the file name whole.
    const auto checkCellTooltip = [&] (int slot, const juce::File& file, const juce::String& shotName)
    {
        int column = -1, row = -1;
        for (int c = 0; c < Processor::matrixVelocityColumns && column < 0; ++c)
            for (int r = 0; r < Processor::matrixRoundRobinRows && column < 0; ++r)
                if (processor().getCellInfo (slot, c, r).file == file)
                    column = c, row = r;
        ASSERT_GE (column, 0) << file.getFullPathName();

        if (processor().activeSlot.load() != slot)
            peer::click (ed->matrixSlotButtons[(size_t) slot]);

        const auto L = Editor::computeMatrixLayout (ed->matrixBounds, ed->getUiScale());
        const juce::Point<float> cell { L.originX + L.gap + (float) column * (L.cellWidth + L.gap) + L.cellWidth / 2.0f,
                                        L.originY + L.gap + (float) row * (L.cellHeight + L.gap) + L.cellHeight / 2.0f };
        peer::moveTo (*ed, cell);
        peer::moveTo (*ed, cell + juce::Point<float> (1.0f, 0.0f));
        ASSERT_TRUE (messagequeue::runUntil ([&] { return ed->tooltipBubble.isVisible(); }, 5000)) << "no tooltip";
        realwindow::waitMs (200);

        const auto& text = ed->tooltipBubble.text;
        const auto pathLine = text.fromLastOccurrenceOf ("\n", false, false);
        EXPECT_TRUE (pathLine.startsWith ("Path: /")) << pathLine;
        EXPECT_TRUE (pathLine.endsWith (juce::File::getSeparatorString() + file.getFileName())) << pathLine;
        const auto lines = Editor::wrapTooltipText (text, Editor::getTooltipFont (ed->getUiScale()), ed->getTooltipWrapWidth());
        EXPECT_EQ (lines[lines.size() - 1], pathLine) << "the path took more than one line";
        EXPECT_TRUE (ed->getLocalBounds().contains (ed->tooltipBubble.getBounds()));
        steps.capture (shotName);

        peer::moveTo (*ed, { 4.0f, 4.0f });
        EXPECT_TRUE (messagequeue::runUntil ([&] { return ! ed->tooltipBubble.isVisible(); }));
    };

    if (! steps.run ("tagged-samples-dropped", [&]
    {
        EXPECT_TRUE (peer::dragFilesOver (*ed, matrixCentre, pathsOf (kit)));
        EXPECT_TRUE (ed->matrixDropHighlight);
        steps.capture ("drop-highlight");

        EXPECT_TRUE (peer::dropFiles (*ed, matrixCentre, pathsOf (kit)));
        EXPECT_FALSE (ed->matrixDropHighlight);
        EXPECT_EQ (processor().getLoadedLayerFiles().size(), 4);
        EXPECT_EQ (occupiedCells (processor(), 0), 4);
        EXPECT_EQ (ed->matrixStatusOverlay.text, "Added 4 samples to matrix.");
        EXPECT_TRUE (ed->matrixStatusOverlay.visible);
        EXPECT_EQ (processor().getLastSampleDirectory(), samples.get().getFullPathName());

        // Placed by their tags: v1 to v4 in that order along the velocity columns.
        int lastColumn = -1;
        for (const auto& file : kit)
            for (int column = 0; column < Processor::matrixVelocityColumns; ++column)
                if (processor().getCellInfo (0, column, 0).file == file)
                {
                    EXPECT_GT (column, lastColumn) << file.getFileName();
                    lastColumn = column;
                }
        EXPECT_GE (lastColumn, 3);
        realwindow::waitMs (300);
    }))
        return;

    if (! steps.run ("mixed-drop-skips-and-loads-the-rest", [&]
    {
        const auto folder = samples / "more";
        ASSERT_TRUE (folder.createDirectory());
        const auto notes = samples / "notes.txt";
        ASSERT_TRUE (notes.replaceWithText ("not audio"));
        const auto broken = samples / "broken_v6.wav";
        ASSERT_TRUE (broken.replaceWithText ("RIFF but not really"));
        const auto tooLong = writeSample ("long_v7.wav", 0.5f, 31.0);
        const auto snare = writeSample ("kick_v5.wav", 0.9f);

        peer::dropFiles (*ed, matrixCentre, { notes.getFullPathName(), folder.getFullPathName(), broken.getFullPathName(),
                                              tooLong.getFullPathName(), snare.getFullPathName() });

        const auto loaded = processor().getLoadedLayerFiles();
        EXPECT_EQ (loaded.size(), 5);
        EXPECT_TRUE (Processor::containsSampleFile (loaded, snare));
        EXPECT_FALSE (Processor::containsSampleFile (loaded, tooLong));
        for (const auto& file : kit)
            EXPECT_TRUE (Processor::containsSampleFile (loaded, file)) << "lost " << file.getFileName();

        const auto& message = ed->matrixStatusOverlay.text;
        // The text file and the folder are no sample files: the drop leaves them out before the load.
        EXPECT_EQ (message, "Added 1 sample to matrix. Skipped 1 file too long, 1 file unreadable.");
        realwindow::waitMs (400);
    }))
        return;

    if (! steps.run ("cell-tooltip-keeps-the-file-name", [&] { checkCellTooltip (0, kit[0], "cell-tooltip"); }))
        return;

    if (! steps.run ("drum-track-plays", [&]
    {
        // The flashes of the loads have faded before the audio starts (a step per editor tick, so their time
        // follows the message thread's pace).
        EXPECT_TRUE (messagequeue::runUntil ([&] { return largestFlash (*ed) == 0.0f; }));
        realwindow::waitMs (100);   // the last step's repaint reaches the screen
        const auto before = realwindow::readShot (steps.capture ("before-playback"));

        float flashSeen = 0.0f, scopeSeen = 0.0f, inputMeterSeen = -60.0f, outputMeterSeen = -60.0f;
        juce::File duringShot;
        const auto rate = devices->openDevice()->getCurrentSampleRate();
        const auto report = play (makeHits (rate, 10), [&] (double seconds)
        {
            flashSeen = juce::jmax (flashSeen, largestFlash (*ed));
            scopeSeen = juce::jmax (scopeSeen, largestScopeEnvelope (*ed));
            inputMeterSeen = juce::jmax (inputMeterSeen, ed->inputLevelDb);
            outputMeterSeen = juce::jmax (outputMeterSeen, ed->outputLevelDb);

            // Mid-way, a few ticks after a hit (its repaint has reached the screen, its flash still bright):
            // flashing cells, a moving scope and meters on the screen.
            const auto flash = largestFlash (*ed);

            if (duringShot == juce::File() && seconds > 2.45 && flash > 0.6f && flash < 0.95f)
                duringShot = steps.capture ("playing");
        });

        fakeaudio::expectCleanAudioThread (report);
        EXPECT_GT (flashSeen, 0.5f);
        EXPECT_GT (scopeSeen, 0.0f);
        EXPECT_GT (inputMeterSeen, -30.0f);
        EXPECT_GT (outputMeterSeen, -30.0f);
        EXPECT_GT (report.outputs.getMagnitude (0, report.outputs.getNumSamples()), 0.05f) << "nothing played";

        ASSERT_NE (duringShot, juce::File());
        const auto during = realwindow::readShot (duringShot);
        const auto inShot = [&] (juce::Rectangle<int> area) { return area + (ed->getScreenPosition() - window->getScreenPosition()); };
        EXPECT_GT (realwindow::changedShare (before, during, inShot (ed->scopeBounds)), 0.01f) << "the scope did not move";
        EXPECT_GT (realwindow::changedShare (before, during, inShot (ed->meterBounds)), 0.01f) << "the meters did not move";
        EXPECT_GT (realwindow::changedShare (before, during, inShot (ed->matrixBounds)), 0.001f) << "no cell flashed";
    }))
        return;

    if (! steps.run ("browser-stages-and-loads-bin", [&]
    {
        // A folder of tagged snares beside the kit; the browser opens in the folder the kit was loaded from.
        const auto snares = samples / "snares";
        ASSERT_TRUE (snares.createDirectory());
        const juce::Array<juce::File> snareFiles { writeSample ("snares/snare_v1.wav", 0.2f), writeSample ("snares/snare_v2.wav", 0.4f),
                                                   writeSample ("snares/snare_v3.wav", 0.8f) };

        peer::click (ed->matrixSlotButtons[2]);
        ASSERT_EQ (processor().activeSlot.load(), 2);
        peer::click (ed->sampleBrowserButton);
        ASSERT_TRUE (ed->sampleBrowserOpen);
        EXPECT_EQ (ed->browserCurrentDirectory, samples.get());
        EXPECT_TRUE (ed->binFiles.isEmpty());   // the empty slot's files
        EXPECT_TRUE (messagequeue::runUntil ([&] { return ed->sampleBrowserAlpha > 0.99f; }));

        // A row is clicked on its left part, away from a folder's favourite star.
        const auto clickRow = [&] (juce::ListBox& list, int row, bool twice)
        {
            const auto bounds = list.getRowPosition (row, true).toFloat();
            const juce::Point<float> where { bounds.getX() + juce::jmin (30.0f, bounds.getWidth() / 3.0f), bounds.getCentreY() };
            if (twice)
                peer::doubleClick (list, where);
            else
                peer::click (list, where);
        };
        const auto rowIn = [&] (int column, const juce::File& file) { return ed->browserColumnFiles[(size_t) column].indexOf (file); };
        const auto columnShowing = [&] (const juce::File& folder)
        {
            for (int c = 0; c < 4; ++c)
                if (ed->browserColumnDirectories[(size_t) c] == folder && ed->browserColumnLists[(size_t) c]->isShowing())
                    return c;
            return -1;
        };

        // The folder's row opens it in the columns.
        auto column = columnShowing (samples.get());
        ASSERT_GE (column, 0);
        ASSERT_GE (rowIn (column, snares), 0);
        clickRow (*ed->browserColumnLists[(size_t) column], rowIn (column, snares), false);
        EXPECT_EQ (ed->browserCurrentDirectory, snares);
        column = columnShowing (snares);
        ASSERT_GE (column, 0);
        auto& snareList = *ed->browserColumnLists[(size_t) column];
        for (const auto& file : snareFiles)
            EXPECT_GE (rowIn (column, file), 0) << file.getFileName();

        // A file's row selected and staged with ADD SEL, another staged by a double click.
        clickRow (snareList, rowIn (column, snareFiles[2]), false);
        EXPECT_EQ (ed->selectedSampleFilePath, (snareFiles[2]).getFullPathName());
        peer::click (ed->addSelectedToBinButton);
        clickRow (snareList, rowIn (column, snareFiles[0]), true);
        ASSERT_EQ (ed->binFiles.size(), 2);
        EXPECT_EQ (ed->binFiles[0], snareFiles[0]);   // tag order
        EXPECT_EQ (ed->binFiles[1], snareFiles[2]);
        EXPECT_EQ (ed->binList->getModel()->getNumRows(), 2);
        EXPECT_EQ (occupiedCells (processor(), 2), 0);
        realwindow::waitMs (200);
        steps.capture ("bin-staged");

        peer::click (ed->loadBinButton);
        EXPECT_FALSE (ed->sampleBrowserOpen);
        const auto loaded = processor().getLoadedLayerFiles();
        EXPECT_EQ (loaded.size(), 2);
        EXPECT_TRUE (Processor::containsSampleFile (loaded, snareFiles[0]));
        EXPECT_TRUE (Processor::containsSampleFile (loaded, snareFiles[2]));
        EXPECT_EQ (occupiedCells (processor(), 2), 2);
        EXPECT_EQ (occupiedCells (processor(), 0), 5);   // slot 1 keeps its samples
        EXPECT_EQ (processor().getLastSampleDirectory(), snares.getFullPathName());

        // The browser fades out and its lists go with it.
        EXPECT_TRUE (messagequeue::runUntil ([&] { return ! snareList.isVisible(); }));
        realwindow::waitMs (300);
    }))
        return;

    if (! steps.run ("scale-200", [&]
    {
        peer::click (ed->uiScaleButton);
        ASSERT_TRUE (messagequeue::runUntil ([&] { return ed->uiScaleCalloutBox != nullptr && ed->uiScaleCalloutBox->isShowing(); }));
        realwindow::waitMs (300);   // the box ignores clicks in its first moments
        auto* content = dynamic_cast<UiScaleCalloutContent*> (ed->uiScaleCalloutBox->getChildComponent (0));
        ASSERT_NE (content, nullptr);
        steps.capture ("scale-chooser");

        peer::click (*content, content->getRowBounds (2).getCentre().toFloat());
        EXPECT_TRUE (messagequeue::runUntil ([&] { return ed->uiScaleCalloutBox == nullptr; }));
        EXPECT_EQ (ed->appliedUiScalePreset, 2);
        EXPECT_EQ (ed->getWidth(), 1400);
        EXPECT_EQ (ed->getHeight(), 800);
        EXPECT_TRUE (messagequeue::runUntil ([&] { return window->getContentComponent()->getWidth() == 1400
                                                          && window->getContentComponent()->getHeight() == 800; }));
        EXPECT_EQ (processor().uiScalePresetIndex.load(), 2);
        realwindow::waitMs (300);
    }))
        return;

    const auto* exported = std::getenv ("VELMORA_WINDOW_EXPORT_DIR");
    const auto kitRoot = exported != nullptr ? juce::File (exported) : juce::File();

    if (! kitRoot.isDirectory())
        return;

    if (! steps.run ("pendrel-kit-dropped-on-slot-2", [&]
    {
        peer::click (ed->matrixSlotButtons[1]);
        EXPECT_EQ (processor().activeSlot.load(), 1);

        // A person opens the kit's slot folders in a file manager and drags each one's files over.
        const auto slotFolders = kitRoot.findChildFiles (juce::File::findDirectories, true);
        juce::Array<juce::File> kitFiles;
        for (const auto& folder : slotFolders)
            if (kitFiles.isEmpty())
                kitFiles = folder.findChildFiles (juce::File::findFiles, false, "*.wav");
        ASSERT_FALSE (kitFiles.isEmpty()) << kitRoot.getFullPathName();

        EXPECT_TRUE (peer::dropFiles (*ed, ed->matrixBounds.getCentre().toFloat(), pathsOf (kitFiles)));
        EXPECT_EQ (processor().getLoadedLayerFiles().size(), kitFiles.size());
        EXPECT_EQ (occupiedCells (processor(), 1), kitFiles.size());
        EXPECT_TRUE (ed->matrixStatusOverlay.text.startsWith ("Added " + juce::String (kitFiles.size()))) << ed->matrixStatusOverlay.text;
        EXPECT_EQ (occupiedCells (processor(), 0), 5);   // slots 1 and 3 keep their samples
        EXPECT_EQ (occupiedCells (processor(), 2), 2);
        realwindow::waitMs (600);
        checkCellTooltip (1, kitFiles.getFirst(), "kit-cell-tooltip-200");
    }))
        return;

    if (! steps.run ("pendrel-kit-plays", [&]
    {
        float flashSeen = 0.0f;
        const auto rate = devices->openDevice()->getCurrentSampleRate();
        const auto report = play (makeHits (rate, 6), [&] (double) { flashSeen = juce::jmax (flashSeen, largestFlash (*ed)); });
        fakeaudio::expectCleanAudioThread (report);
        EXPECT_GT (flashSeen, 0.5f);
        EXPECT_GT (report.outputs.getMagnitude (0, report.outputs.getNumSamples()), 0.05f) << "nothing played";
        steps.capture ("after-kit-playback");
    }))
        return;
}

// Linked by mouse to another instance of the process (Kick In), then given an unlinked instance's state as a preset
// (what "Load a saved state..." and a host's preset hand the processor): the sound comes, while the name, the link,
// LINK's ON in its cell and the button naming Kick In stay, on the screen as before.
TEST_F (VastrinWindowRun, APresetLeavesTheLinkAsTheWindowShowsIt)
{
    auto* ed = editor();
    ASSERT_NE (ed, nullptr);

    Processor kick;
    kick.setInstanceLinkName ("Kick In");

    juce::MemoryBlock unlinkedPreset;
    {
        Processor unlinked;
        unlinked.setInstanceLinkName ("Overheads");
        auto* mix = unlinked.parameters.getParameter (VastrinParameters::mix);
        mix->setValueNotifyingHost (mix->convertTo0to1 (0.3f));
        unlinked.getStateInformation (unlinkedPreset);
    }

    const auto linkMode = [this] { return processor().parameters.getRawParameterValue (VastrinParameters::instanceLinkMode)->load(); };
    juce::Image linked;

    if (! steps.run ("linked-to-kick", [&]
    {
        peer::click (ed->instanceLinkButton);
        ASSERT_TRUE (messagequeue::runUntil ([&] { return ed->instanceLinkList->isVisible() && ed->instanceLinkEndpoints.size() == 1; }));
        auto& list = *ed->instanceLinkList;
        const auto row = list.getRowPosition (1, true).toFloat().getCentre();
        peer::click (list, row);
        EXPECT_EQ (processor().getSelectedInstanceLinkIds(), std::vector<std::uint64_t> { kick.instanceLinkId.load() });
        peer::click (ed->instanceLinkButton);
        ASSERT_TRUE (messagequeue::runUntil ([&] { return ! ed->instanceLinkList->isVisible() && ed->instanceLinkButton.getButtonText() == "Kick In"; }));
        EXPECT_EQ (linkMode(), 0.0f);
        EXPECT_TRUE (ed->isInstanceLinkShownOn());

        // The pointer away from the button, so that no tooltip covers the cells in either picture.
        peer::moveTo (*ed, { 4.0f, 4.0f });
        EXPECT_TRUE (messagequeue::runUntil ([&] { return ! ed->tooltipBubble.isVisible(); }));
        realwindow::waitMs (300);
        linked = realwindow::readShot (steps.capture ("linked"));
    }))
        return;

    if (! steps.run ("preset-loaded", [&]
    {
        const auto ownName = processor().getInstanceLinkName();
        processor().setStateInformation (unlinkedPreset.getData(), (int) unlinkedPreset.getSize());
        ASSERT_TRUE (messagequeue::runUntil ([&] { return std::abs (processor().parameters.getRawParameterValue (VastrinParameters::mix)->load() - 0.3f) < 1.0e-4f; }));
        realwindow::waitMs (500);

        EXPECT_EQ (linkMode(), 0.0f) << "LINK was turned off";
        EXPECT_TRUE (ed->isInstanceLinkShownOn());
        EXPECT_EQ (ed->instanceLinkButton.getButtonText(), "Kick In");
        EXPECT_EQ (processor().getInstanceLinkName(), ownName);
        EXPECT_EQ (processor().getSelectedInstanceLinkIds(), std::vector<std::uint64_t> { kick.instanceLinkId.load() });

        // On the screen: the LINK and NAME cells and the button as they were.
        const auto after = realwindow::readShot (steps.capture ("after-preset"));
        const auto origin = ed->getScreenPosition() - window->getScreenPosition();
        for (const auto area : { ed->linkCellBounds, ed->nameCellBounds, ed->instanceLinkButton.getBounds() })
            EXPECT_LT (realwindow::changedShare (linked, after, area + origin), 0.01f) << area.toString();
    }))
        return;
}
