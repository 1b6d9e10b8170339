/*
 * Tests how the capture editor is built: whether the settings and preset controls exist depends on
 * the processor's wrapper type, how the user presets file is read and written, how each header
 * button and stepper is set up, how the layout scales, and which fonts and embedded pictures are
 * loaded. Each test builds a fresh Processor and then an Editor, because the editor reads the
 * processor, the presets file and the embedded resources while it is constructed. ScopedTempHome,
 * ScopedStandaloneWrapper and the resource overrides are set up before the Processor so that
 * construction sees them. The last test destroys an editor while dialogs are still open.
 */
#include "CaptureTestSupport.h"
#include "EditorTestSupport.h"
#include "EmbeddedResources.h"
#include "FakeEditorEnvironment.h"
#include "MessageQueue.h"
#include "PluginEditor.h"
#include "PluginTypefaceRegistry.h"
#include "StandaloneTestSupport.h"

using namespace capturetest;
using Editor = VelmoraautosamplerAudioProcessorEditor;

namespace
{
    // Resolved again on every call rather than cached, so each test sees the location as it stands
    // under its own home fixture.
    juce::File presetsFile()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Pendrel").getChildFile ("UserPresets.xml");
    }

    // Checks only direct parentage, so a component nested one level deeper would count as not a
    // child.
    bool isChild (const juce::Component& parent, const juce::Component& child)
    {
        return child.getParentComponent() == &parent;
    }
}

// A valid preset is written first, so an empty list shows the editor skips reading outside
// standalone rather than merely finding nothing.
TEST (CaptureEditorConstruction, OutsideTheStandaloneApplicationThereAreNoSettingsOrPresets)
{
    fixtures::ScopedTempHome home;
    ASSERT_TRUE (presetsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (presetsFile().replaceWithText ("<PENDREL_USER_PRESETS><PRESET name=\"Kit\"><VELMORA_AUTOSAMPLER_STATE/></PRESET></PENDREL_USER_PRESETS>"));

    Processor processor;
    // Guards the premise: without ScopedStandaloneWrapper the processor must not report the
    // standalone wrapper type.
    ASSERT_NE (processor.wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    Editor editor (processor);

    EXPECT_FALSE (editor.settingsButton.isVisible());
    EXPECT_FALSE (editor.presetButton.isVisible());
    EXPECT_FALSE (isChild (editor, editor.settingsButton));
    EXPECT_FALSE (isChild (editor, editor.presetButton));
    EXPECT_TRUE (editor.userPresets.empty());
    EXPECT_TRUE (editor.presetBaselineSnapshot.isEmpty());
    // With SETTINGS absent, EXPORT takes the rightmost slot at x 612, which SETTINGS occupies in
    // the standalone layout.
    EXPECT_EQ (editor.exportButton.getBounds(), juce::Rectangle<int> (612, 23, 64, 28));
}

TEST (CaptureEditorConstruction, TheStandaloneApplicationReadsItsPresetsByTheFileRules)
{
    fixtures::ScopedTempHome home;
    ASSERT_TRUE (presetsFile().getParentDirectory().createDirectory());
    // Each entry tests one reading rule: names are trimmed, a name that is default after trimming
    // is dropped, so is a preset without VELMORA_AUTOSAMPLER_STATE, one whose attribute is spelt
    // Name, and one with a blank name. The lowercase tags are still accepted, and a duplicate name
    // is kept in file order.
    ASSERT_TRUE (presetsFile().replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<PENDREL_USER_PRESETS>\n"
        "  <PRESET name=\"  Room Kit \"><VELMORA_AUTOSAMPLER_STATE columns=\"6\"/><AUDIO_SETUP inputDevice=\"x\"/></PRESET>\n"
        "  <PRESET name=\" default \"><VELMORA_AUTOSAMPLER_STATE/></PRESET>\n"
        "  <PRESET name=\"No State\"><AUDIO_SETUP/></PRESET>\n"
        "  <PRESET Name=\"Capital\"><VELMORA_AUTOSAMPLER_STATE/></PRESET>\n"
        "  <PRESET name=\"   \"><VELMORA_AUTOSAMPLER_STATE/></PRESET>\n"
        "  <preset name=\"lower\"><velmora_autosampler_state/></preset>\n"
        "  <PRESET name=\"Room Kit\"><VELMORA_AUTOSAMPLER_STATE/></PRESET>\n"
        "</PENDREL_USER_PRESETS>\n"));

    standalonetest::ScopedStandaloneWrapper standalone;
    Processor processor;
    ASSERT_EQ (processor.wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    Editor editor (processor);

    // Three of the seven entries survive: "  Room Kit " trimmed, "lower", and the second "Room
    // Kit".
    ASSERT_EQ (editor.userPresets.size(), 3u);
    EXPECT_EQ (editor.userPresets[0].name, "Room Kit");
    EXPECT_EQ (editor.userPresets[0].stateXml->getIntAttribute ("columns"), 6);
    ASSERT_NE (editor.userPresets[0].audioSetupXml, nullptr);
    EXPECT_EQ (editor.userPresets[1].name, "lower");
    // AUDIO_SETUP is optional: without it audioSetupXml is null and the preset is still kept.
    EXPECT_EQ (editor.userPresets[1].audioSetupXml, nullptr);
    EXPECT_EQ (editor.userPresets[2].name, "Room Kit");

    EXPECT_TRUE (editor.presetButton.isVisible());
    EXPECT_TRUE (editor.settingsButton.isVisible());
    // No preset is loaded at start, so the label reads DEFAULT and the baseline equals the current
    // snapshot, leaving presetModified false.
    EXPECT_EQ (editor.presetButton.getButtonText(), "DEFAULT");
    EXPECT_EQ (editor.currentPresetName, "DEFAULT");
    EXPECT_FALSE (editor.presetModified);
    EXPECT_EQ (editor.presetBaselineSnapshot, editor.createCurrentPresetSnapshotXml());
    EXPECT_TRUE (editor.presetBaselineSnapshot.contains ("<PENDREL_PRESET_SNAPSHOT><VELMORA_AUTOSAMPLER_STATE"));
    // The baseline is compared as a whole string, and this checks that it is written on a single
    // line.
    EXPECT_FALSE (editor.presetBaselineSnapshot.containsChar ('\n'));

    // Showing SETTINGS moves EXPORT left.
    EXPECT_EQ (editor.exportButton.getBounds(), juce::Rectangle<int> (540, 23, 64, 28));
    EXPECT_EQ (editor.settingsButton.getBounds(), juce::Rectangle<int> (612, 23, 64, 28));
    // The preset button is a 150 x 14 strip at (275, 283).
    EXPECT_EQ (editor.presetButton.getBounds(), juce::Rectangle<int> (275, 283, 150, 14));

    // A saved list reads back the same; a list saved empty is a root without children.
    editor.saveUserPresets ({});
    // Saving and then reading back leaves the same three entries.
    editor.readUserPresets();
    EXPECT_EQ (editor.userPresets.size(), 3u);
    // Writing an empty list still writes the root element, so parsing the file back gives
    // PENDREL_USER_PRESETS with no children.
    standalonetest::writePresetList (editor, {});
    const auto saved = juce::parseXML (presetsFile());
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getTagName(), "PENDREL_USER_PRESETS");
    EXPECT_EQ (saved->getNumChildElements(), 0);
}

TEST (CaptureEditorConstruction, AMissingOrUnreadablePresetsFileGivesNoPresets)
{
    // nullptr means no file is written. The other two entries are text that is not XML and XML
    // under the wrong root, and both must count as unreadable.
    for (const auto* content : { (const char*) nullptr, "not xml at all <", "<OTHER_ROOT><PRESET name=\"A\"><VELMORA_AUTOSAMPLER_STATE/></PRESET></OTHER_ROOT>" })
    {
        SCOPED_TRACE (content == nullptr ? "missing" : content);
        // The home is created inside the loop, so one case's file cannot carry over into the next.
        fixtures::ScopedTempHome home;

        if (content != nullptr)
        {
            ASSERT_TRUE (presetsFile().getParentDirectory().createDirectory());
            ASSERT_TRUE (presetsFile().replaceWithText (content));
        }

        standalonetest::ScopedStandaloneWrapper standalone;
        // Its messageBoxes list is where the editor's message boxes are counted below.
        FakeEditorEnvironment environment;
        Processor processor;
        Editor editor (processor);
        EXPECT_TRUE (editor.userPresets.empty());
        EXPECT_EQ (editor.presetButton.getButtonText(), "DEFAULT");

        // A file that is there but cannot be read is said in a message box; a missing one is no failure.
        ASSERT_EQ (environment.messageBoxes.size(), content == nullptr ? 0u : 1u);

        if (content != nullptr)
            EXPECT_EQ (environment.messageBoxes[0].title, "PRESETS NOT READ");
    }

    // A folder in the file's place.
    fixtures::ScopedTempHome home;
    // A directory at the presets path is treated like a missing file: no presets and no message
    // box.
    ASSERT_TRUE (presetsFile().createDirectory());
    standalonetest::ScopedStandaloneWrapper standalone;
    FakeEditorEnvironment environment;
    Processor processor;
    Editor editor (processor);
    EXPECT_TRUE (editor.userPresets.empty());
    EXPECT_TRUE (environment.messageBoxes.empty());
}

TEST (CaptureEditorConstruction, ControlsAreSetUpAsTheirTableSays)
{
    Processor processor;
    // The dimensions and retrigger time are set before construction, so the stepper values below
    // prove the editor read them while being built.
    processor.setMatrixDimensions (7, 4);
    processor.retriggerMs = 120;
    Editor editor (processor);

    // One expected setup per header button. borderAlpha is checked only for gold buttons, and -1
    // marks it as unused.
    struct Case
    {
        juce::TextButton* button;
        const char* text;
        const char* id;
        bool toggles;
        bool gold;
        double cornerSize;
        double borderAlpha;
    };

    const Case cases[] {
        { &editor.listenButton, "LISTEN", "", true, false, 3.0, -1.0 },
        { &editor.clearButton, "CLEAR", "", false, false, 3.0, -1.0 },
        { &editor.exportButton, "EXPORT", "", false, true, 3.0, 1.0 },
        { &editor.helpButton, "?", "helpButton", true, true, 2.0, 0.72 },
        { &editor.uiScaleButton, "", "uiScaleButton", false, true, 2.0, 0.72 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto& properties = c.button->getProperties();
        EXPECT_TRUE (c.button->isVisible());
        EXPECT_EQ (c.button->getButtonText(), c.text);
        EXPECT_EQ (c.button->getComponentID(), c.id);
        EXPECT_EQ (c.button->getClickingTogglesState(), c.toggles);
        EXPECT_EQ (&c.button->getLookAndFeel(), &editor.headerLookAndFeel);
        // These values are read back from the button's properties and cast from var, so a missing
        // property would read as 0 or false.
        EXPECT_EQ ((double) properties["buttonCornerSize"], c.cornerSize);
        EXPECT_TRUE ((bool) properties["scaleCornerWithUi"]);
        EXPECT_EQ ((double) properties["activeFillAlpha"], 0.14);
        EXPECT_EQ ((double) properties["uiScale"], 1.0);
        EXPECT_NE (c.button->onClick, nullptr);

        // Gold buttons have a transparent fill, gold text and fill colours, and no hover fill.
        if (c.gold)
        {
            EXPECT_TRUE ((bool) properties["transparentFill"]);
            EXPECT_EQ ((double) properties["borderAlpha"], c.borderAlpha);
            EXPECT_EQ ((double) properties["hoverFillAlpha"], 0.0);
            EXPECT_EQ (c.button->findColour (juce::TextButton::textColourOffId), optionsGold);
            EXPECT_EQ (c.button->findColour (juce::TextButton::buttonColourId), optionsGold);
        }
        else
        {
            EXPECT_EQ (c.button->findColour (juce::TextButton::buttonColourId), juce::Colour (0xff020304));
            EXPECT_EQ (c.button->findColour (juce::TextButton::textColourOffId), juce::Colour (0xff86c1d9));
        }
    }

    EXPECT_EQ (editor.listenButton.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff8f2f2f));
    EXPECT_EQ (editor.clearButton.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xffd5bf7a));

    // Steppers: hidden, valued from the processor, labelled.
    struct Stepper { juce::Slider* slider; juce::Label* label; const char* title; double min, max, interval, value; };
    // Velocity 7 and round robin 4 come from setMatrixDimensions (7, 4), and retrigger 120 comes
    // from retriggerMs. Retrigger moves in steps of 10 between 20 and 500.
    const Stepper steppers[] {
        { &editor.velocitySlider, &editor.velocityLabel, "VELOCITY", 1.0, 12.0, 1.0, 7.0 },
        { &editor.roundRobinSlider, &editor.roundRobinLabel, "ROUND ROBIN", 1.0, 5.0, 1.0, 4.0 },
        { &editor.retriggerSlider, &editor.retriggerLabel, "RETRIGGER", 20.0, 500.0, 10.0, 120.0 },
    };

    for (const auto& s : steppers)
    {
        SCOPED_TRACE (s.title);
        // The steppers are attached to the editor but hidden, so they hold values without being
        // drawn.
        EXPECT_TRUE (isChild (editor, *s.slider));
        EXPECT_FALSE (s.slider->isVisible());
        EXPECT_FALSE (s.label->isVisible());
        EXPECT_EQ (s.label->getText(), s.title);
        EXPECT_EQ (s.label->getFont().getHeight(), 9.0f);
        EXPECT_EQ (s.slider->getSliderStyle(), juce::Slider::IncDecButtons);
        EXPECT_EQ (s.slider->getMinimum(), s.min);
        EXPECT_EQ (s.slider->getMaximum(), s.max);
        EXPECT_EQ (s.slider->getInterval(), s.interval);
        EXPECT_EQ (s.slider->getValue(), s.value);
        EXPECT_EQ (&s.slider->getLookAndFeel(), &editor.headerLookAndFeel);
    }

    EXPECT_FALSE (editor.statusLabel.isVisible());
    EXPECT_TRUE (editor.statusLabel.getBounds().isEmpty());
    EXPECT_FALSE ((bool) editor.statusLabel.getProperties()["valueLabel"]);
    EXPECT_FALSE (editor.slotNameEditor.isVisible());
    EXPECT_TRUE (isChild (editor, editor.slotNameEditor));
    EXPECT_FALSE (editor.aboutOverlay.isVisible());
    EXPECT_EQ (editor.aboutOverlay.getBounds(), editor.getLocalBounds());
    // Slot 0 starts selected: its select amount is 1, slot 1's is 0, and the processor's
    // displaySlot stays 0.
    EXPECT_EQ (editor.slotSelectAmount[0], 1.0f);
    EXPECT_EQ (editor.slotSelectAmount[1], 0.0f);
    EXPECT_EQ (editor.flashMessage, "READY");
    EXPECT_EQ (processor.displaySlot.load(), 0);
    EXPECT_TRUE (editor.isTimerRunning());
}

// uiScalePreset 1 makes the editor 1.5 times the 700-wide base, giving a width of 1050.
TEST (CaptureEditorConstruction, LayoutScalesLogicalRectangles)
{
    Processor processor;
    processor.uiScalePreset = 1;
    Editor editor (processor);

    EXPECT_EQ (editor.getWidth(), 1050);
    EXPECT_EQ (editor.listenButton.getBounds(), juce::Rectangle<int> (10, 114, 103, 53));
    // matrixBounds holds the same rectangle that the hit tests use as the logical matrix area,
    // while the button's uiScale property carries the 1.5 factor.
    EXPECT_EQ (editor.matrixBounds, juce::Rectangle<int> (161, 76, 529, 191));
    EXPECT_EQ (editor.slotRowBounds[4], juce::Rectangle<int> (79, 232, 62, 35));
    EXPECT_EQ ((double) editor.listenButton.getProperties()["uiScale"], 1.5);
}

TEST (CaptureEditorConstruction, DefaultFontsAreTheEmbeddedInterFaces)
{
    Processor processor;
    Editor editor (processor);
    // The regular face is expected on the stepper labels and the bold face on the status line, and
    // both are named Inter.
    auto& registry = getPluginTypefaceRegistry();
    ASSERT_TRUE (registry.hasBothFaces());
    EXPECT_EQ (editor.velocityLabel.getFont().getTypefacePtr(), registry.regularTypeface);
    EXPECT_EQ (editor.statusLabel.getFont().getTypefacePtr(), registry.boldTypeface);
    EXPECT_EQ (editor.statusLabel.getFont().getTypefacePtr()->getName(), "Inter");
}

TEST (CaptureEditorConstruction, BackgroundFallsBackAndDamagedPicturesLeaveTheEditorUsable)
{
    // The bytes begin with the PNG signature and are followed by junk, so the format is recognised
    // but decoding fails.
    const auto garbage = editortest::bytesOf ("\x89PNG\r\n\x1a\n damaged");
    {
        // Only the main background is damaged here, and a valid 2800 x 1216 image is still loaded.
        ScopedEmbeddedResourceOverride first ("background.png", garbage);
        Processor processor;
        Editor editor (processor);
        ASSERT_TRUE (editor.backgroundImage.isValid());
        EXPECT_EQ (editor.backgroundImage.getWidth(), 2800);
        EXPECT_EQ (editor.backgroundImage.getHeight(), 1216);
    }

    ScopedEmbeddedResourceOverride first ("background.png", garbage);
    ScopedEmbeddedResourceOverride second ("background_plain.png", garbage);
    ScopedEmbeddedResourceOverride logo ("logo.svg", editortest::bytesOf ("no"));
    // An empty resource and a non-SVG one must both leave their drawables null rather than stop
    // construction.
    ScopedEmbeddedResourceOverride icon ("display_icon.svg", {});
    Processor processor;
    Editor editor (processor);
    EXPECT_FALSE (editor.backgroundImage.isValid());
    EXPECT_EQ (editor.logoDrawable, nullptr);
    EXPECT_EQ (editor.displayIconDrawable, nullptr);

    // With every picture missing, the editor must still paint at 700 wide, run a timer tick and
    // take a LISTEN click.
    const auto image = editortest::snapshot (editor);
    EXPECT_EQ (image.getWidth(), 700);
    editor.timerCallback();
    editor.listenButton.triggerClick();
    messagequeue::runPendingMessages();
}

TEST (CaptureEditorConstruction, EmbeddedPicturesDecode)
{
    Processor processor;
    Editor editor (processor);
    ASSERT_TRUE (editor.backgroundImage.isValid());
    EXPECT_EQ (editor.backgroundImage.getWidth(), 2800);
    EXPECT_EQ (editor.backgroundImage.getHeight(), 1216);
    EXPECT_NE (editor.logoDrawable, nullptr);
    ASSERT_NE (editor.displayIconDrawable, nullptr);
    // The display icon's drawable must end no further right than x 32.
    EXPECT_LE (editor.displayIconDrawable->getDrawableBounds().getRight(), 32.0f);
}

TEST (CaptureEditorConstruction, DestroyedWithDialogsAndPanelsOpenFreesThemAndCallsNothing)
{
    FakeEditorEnvironment environment;
    Processor processor;
    auto editor = std::make_unique<Editor> (processor);

    // The chooser first: none opens while a question is.
    int quits = 0, finished = 0;
    // beginSave opens a file chooser, and the three dialogs that follow are opened while it is
    // still pending.
    editor->beginSave (false);
    ASSERT_EQ (environment.fileChoosers.size(), 1u);
    editor->showStandaloneUnexportedSamplesDialog ([&quits] { ++quits; }, [&finished] { ++finished; });
    editor->showSaveDisabledSlotsDialog();
    // The accept callback fails the test if it ever runs, including after OK is pressed.
    editor->showPresetNameDialog ("SAVE PRESET", "Name", "Kit", [] (juce::String) { FAIL() << "accepted"; });
    ASSERT_NE (editor->presetNameDialog, nullptr);
    editor->presetNameDialog->okButton.onClick();

    // CLOSE in the prompt posts its work; the editor goes before it runs.
    editor->unexportedSamplesDialog->button2.onClick();
    // Destroys the editor while the chooser, the prompt and the name dialog are all open.
    editor = nullptr;

    // Posted work, the chooser's answer and queued messages all run after destruction, and both
    // counters staying 0 show that no callback reaches the destroyed editor.
    environment.runPostedWork();
    environment.answerFileChooser ({ juce::File ("/nonexistent/Kit") });
    messagequeue::runPendingMessages();
    EXPECT_EQ (quits, 0);
    EXPECT_EQ (finished, 0);
}
